/*
 * Paints a head-band button from its own colour IDs. The fill is buttonColourId, or
 * buttonOnColourId when toggled on, lightened slightly on press or hover. The label is centred in
 * a 15-point font.
 */
#include "HeadDrawing.h"

namespace HeadDrawing
{
    void drawHeadButton (juce::Graphics& g, juce::Button& button, bool isMouseOver, bool isButtonDown)
    {
        auto bounds = button.getLocalBounds().toFloat();
        auto on = button.getToggleState();
        auto base = button.findColour (juce::TextButton::buttonColourId);
        if (on)
            base = button.findColour (juce::TextButton::buttonOnColourId);
        else if (isButtonDown)
            base = base.brighter (0.2f);
        else if (isMouseOver)
            base = base.brighter (0.1f);
        g.setColour (base);
        // The fill is inset 1 by 2 pixels, while the text is centred over the full bounds.
        g.fillRect (bounds.reduced (1.0f, 2.0f));
        g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.setFont (15.0f);
        g.drawText (button.getButtonText(), bounds, juce::Justification::centred);
    }
} // namespace HeadDrawing
