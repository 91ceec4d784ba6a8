/*
 * Paints a titled group box (filled area, grey title band, accent strip on the right) and reports
 * the content area that is left for its owner's layout.
 */
#include "AreaGroupComponent.h"

#include "MyLookAndFeel.h"

AreaGroupComponent::AreaGroupComponent (const juce::String& groupTitle) : title (groupTitle)
{
    setName (groupTitle);
}

void AreaGroupComponent::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void AreaGroupComponent::setMargins (int newMargins)
{
    // Negative margins are clamped to 0.
    margins = juce::jmax (0, newMargins);
    resized();
}

juce::Rectangle<int> AreaGroupComponent::getContentArea() const
{
    auto area = getLocalBounds();
    // The title band and the strip are removed before the margins, so the margins apply only
    // inside them.
    area.removeFromTop (titleHeight);
    area.removeFromRight (stripWidth);
    return area.reduced (margins);
}

void AreaGroupComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    g.setColour (MyLookAndFeel::colourArea);
    g.fillRect (area);

    auto band = area.removeFromTop (titleHeight);
    g.setColour (MyLookAndFeel::colourMidGrey);
    g.fillRect (band);
    g.setColour (MyLookAndFeel::colourAccent);
    g.fillRect (area.removeFromRight (stripWidth));

    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getEmbeddedFont (1, 15.0f));
    // The title is inset 8 pixels from each side and kept to one line.
    g.drawFittedText (title, band.reduced (8, 0), juce::Justification::centredLeft, 1);
}
