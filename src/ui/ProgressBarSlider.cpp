/*
 * A bar-style slider in the program's colours whose value text reads the value as a number of
 * seconds.
 */
#include "ProgressBarSlider.h"

#include "MyLookAndFeel.h"
#include "core/Vocabulary.h"

ProgressBarSlider::ProgressBarSlider (const juce::String& tooltip)
    : juce::Slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft)
{
    setTooltip (tooltip);
    setRange (0.0, 1.0, 0.0);
    setColour (juce::Slider::trackColourId, MyLookAndFeel::colourAccent);
    setColour (juce::Slider::textBoxTextColourId, MyLookAndFeel::colourText);
}

juce::String ProgressBarSlider::getTextFromValue (double seconds)
{
    // Negative values show as 0, and the cast drops fractions, so 65.9 is formatted as 65 seconds.
    return formatDuration ((juce::int64) juce::jmax (0.0, seconds));
}
