#pragma once

#include "MyLabel.h"

/** A status line: a rich-text label whose tooltip can carry the longer story.
    Threads: message thread only. */
class StatusLabel final : public MyLabel, public juce::SettableTooltipClient
{
public:
    StatusLabel() = default;

    /** Shows the status (markup allowed) and sets the tooltip (empty: none). */
    void setStatus (const juce::String& markupText, const juce::String& tooltip = {});
    void clearStatus() { setStatus ({}); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLabel)
};
