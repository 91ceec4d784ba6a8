#pragma once

#include "BasePopupDialog.h"

/** A message with three buttons (ids 0, 1, 2); Escape chooses 2. Threads: message thread only. */
class PopupDialog3Btn : public BasePopupDialog
{
public:
    PopupDialog3Btn (const juce::String& message,
                     const juce::String& button0,
                     const juce::String& button1,
                     const juce::String& button2,
                     bool deleteWhenClosed = false);

    /** Shows the question and returns the chosen id. */
    static int showMessage3 (const juce::String& title,
                             const juce::String& message,
                             const juce::String& button0,
                             const juce::String& button1,
                             const juce::String& button2);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialog3Btn)
};
