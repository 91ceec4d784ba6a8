#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Flashes a grey rectangle over the component that has just received the keyboard focus and
    fades it out in steps of 0.2 every 50 ms. Message thread only. */
class FocustHighlighter final : public juce::Component,
                                private juce::Timer,
                                private juce::FocusChangeListener
{
public:
    FocustHighlighter();
    ~FocustHighlighter() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocustHighlighter)
};
