/*
 * Implements a three-state check box whose clicks either toggle it or make it one of a radio set
 * formed by its siblings, and which paints the look and feel's tick box followed by its text.
 */
#include "CheckBoxButton.h"

#include "MyLookAndFeel.h"

CheckBoxButton::CheckBoxButton (const juce::String& buttonText, const juce::String& tooltip)
    : juce::Button (buttonText)
{
    setTooltip (tooltip);
}

void CheckBoxButton::setState (int newState)
{
    // Out-of-range states are clamped, so 5 becomes 2; an unchanged state skips the update and the
    // repaint.
    newState = juce::jlimit (0, 2, newState);
    if (newState == state)
        return;
    state = newState;
    // The toolkit's toggle state mirrors ours for accessibility and the tick-box drawing.
    setToggleState (state != 0, juce::dontSendNotification);
    repaint();
}

void CheckBoxButton::setRadioGroup (int groupId)
{
    radioGroup = juce::jmax (0, groupId);
    getProperties().set ("RADIO", radioGroup > 0);
    // A tick carries over between modes: joining a group turns a checked box into a radio-selected
    // one, and leaving turns it back.
    if (radioGroup > 0 && state == 1)
        setState (2);
    else if (radioGroup == 0 && state == 2)
        setState (1);
    repaint();
}

float CheckBoxButton::getBoxSize (int height) { return juce::jmin (15.0f, (float) height * 0.75f); }

void CheckBoxButton::clicked (const juce::ModifierKeys&)
{
    if (radioGroup <= 0)
    {
        setState (state == 0 ? 1 : 0);
        return;
    }
    // Every other CheckBoxButton under the same parent is cleared, whatever its group; other child
    // types are left alone.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* other = dynamic_cast<CheckBoxButton*> (child);
                other != nullptr && other != this)
                other->setState (0);
    // Clicking the selected box clears it, so a set can end up with none selected.
    setState (state == 2 ? 0 : 2);
}

void CheckBoxButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // Example: a 16-pixel-high button gets a 12-pixel box at y 2; a 30-pixel one is capped at 15.
    const float box = getBoxSize (getHeight());
    const float y = ((float) getHeight() - box) * 0.5f;
    getLookAndFeel().drawTickBox (
        g, *this, 2.0f, y, box, box, state != 0, isEnabled(), isHighlighted, isDown);

    auto colour = findColour (juce::ToggleButton::textColourId);
    g.setColour (isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.setFont (MyLookAndFeel::getEmbeddedFont (0, box * 1.1f));
    const int textX = (int) (box + 8.0f);
    g.drawFittedText (getButtonText(),
                      textX,
                      0,
                      juce::jmax (0, getWidth() - textX - 2),
                      getHeight(),
                      juce::Justification::centredLeft,
                      1);
}
