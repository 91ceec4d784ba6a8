#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the six buttons in the head band that switch the panels (radio group 1). */
class HeadButton final : public juce::Button
{
public:
    HeadButton (const juce::String& buttonText, int index);

    int getIndex() const { return index; }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadButton)
};
