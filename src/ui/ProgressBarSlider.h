#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A position slider whose value is a time in seconds, shown as formatDuration of the value
    ("01:05", "1:02:05"). Threads: message thread only. */
class ProgressBarSlider final : public juce::Slider
{
public:
    explicit ProgressBarSlider (const juce::String& tooltip = {});

    juce::String getTextFromValue (double seconds) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBarSlider)
};
