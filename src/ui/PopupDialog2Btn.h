#pragma once

#include "BasePopupDialog.h"

/** A message with two buttons (ids 0 and 1); Escape clicks the caller's escape id, none by
    default. Threads: message thread only. */
class PopupDialog2Btn : public BasePopupDialog
{
public:
    PopupDialog2Btn (const juce::String& message,
                     const juce::String& button0,
                     const juce::String& button1,
                     int escapeId = -1,
                     bool deleteWhenClosed = false);

    /** Shows the question and returns the chosen id, 0 or 1 (the escape id when dismissed). */
    static int showMessage2 (const juce::String& title,
                             const juce::String& message,
                             const juce::String& button0,
                             const juce::String& button1,
                             int escapeId = -1);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialog2Btn)
};
