/*
 * A head-band button that belongs to radio group 1 and toggles when clicked, so selecting one
 * clears the others. It keeps its index and leaves painting to MyLookAndFeel::drawHeadButton.
 */
#include "HeadButton.h"
#include "ui/MyLookAndFeel.h"

HeadButton::HeadButton (const juce::String& buttonText, int buttonIndex)
    : juce::Button (buttonText), index (buttonIndex)
{
    setRadioGroupId (1);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
}

void HeadButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    MyLookAndFeel::drawHeadButton (g, *this, isMouseOver, isButtonDown);
}
