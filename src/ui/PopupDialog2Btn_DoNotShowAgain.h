#pragma once

#include "PopupDialog2Btn.h"

/** The two-button message with the toggle "Do Not Show Anymore"; Escape chooses 0.
    Threads: message thread only. */
class PopupDialog2Btn_DoNotShowAgain : public PopupDialog2Btn
{
public:
    PopupDialog2Btn_DoNotShowAgain (const juce::String& message,
                                    const juce::String& button0,
                                    const juce::String& button1,
                                    bool deleteWhenClosed = false);

    static constexpr int toggleId = 2;
    static constexpr int doNotShowBit = 0x80;

    bool isDoNotShowOn() const;
    /** 0 when button 0 was chosen; otherwise the chosen id, with 0x80 added when the toggle is on.
     */
    int getResult() const;

    static int showMessageDoNotShowAgain (const juce::String& title,
                                          const juce::String& message,
                                          const juce::String& button0,
                                          const juce::String& button1);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialog2Btn_DoNotShowAgain)
};
