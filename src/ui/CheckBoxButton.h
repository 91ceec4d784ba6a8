#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A check box with a radio mode. State 0 is clear, 1 checked, 2 radio-selected.
    Without a radio group (group 0) a click toggles between 0 and 1. In a radio group (1 or
    more) a click switches between 0 and 2 and clears every other CheckBoxButton of the same
    parent, so a parent holds one radio set. Clicks reach the toolkit's Button::Listener (the
    clicked button only; the cleared siblings are not told).
    The tick box is the look and feel's, drawn radio style through the "RADIO" property.
    Threads: message thread only. */
class CheckBoxButton final : public juce::Button
{
public:
    explicit CheckBoxButton (const juce::String& buttonText, const juce::String& tooltip = {});

    int getState() const noexcept { return state; }
    /** Sets 0, 1 or 2 without touching the siblings and without telling listeners. */
    void setState (int newState);

    void setRadioGroup (int groupId);

    /** The side of the tick box for a button height: 15 pixels at most, 0.75 of the height. */
    static float getBoxSize (int height);

protected:
    using juce::Button::clicked;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    int state = 0;
    int radioGroup = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckBoxButton)
};
