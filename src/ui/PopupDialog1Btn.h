#pragma once

#include "BasePopupDialog.h"

/** A message with one button (id 0), which Escape also clicks. Threads: message thread only. */
class PopupDialog1Btn : public BasePopupDialog
{
public:
    PopupDialog1Btn (const juce::String& message,
                     const juce::String& buttonText,
                     bool deleteWhenClosed = false);

    /** Shows the message over the main window and returns when it is closed. */
    static void showMessage1 (const juce::String& title,
                              const juce::String& message,
                              const juce::String& buttonText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialog1Btn)
};
