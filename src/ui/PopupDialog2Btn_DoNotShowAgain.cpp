/*
 * Extends the two-button question with a "Do Not Show Anymore" toggle (id 2) and folds the toggle
 * into the answer. Choosing button 0 always gives 0. Any other id is returned with 0x80 added when
 * the toggle is ticked, so button 1 with the toggle on gives 1 | 0x80 = 129. Escape is set to id
 * 0.
 */
#include "PopupDialog2Btn_DoNotShowAgain.h"

PopupDialog2Btn_DoNotShowAgain::PopupDialog2Btn_DoNotShowAgain (const juce::String& messageText,
                                                                const juce::String& button0,
                                                                const juce::String& button1,
                                                                bool deleteOnClose)
    : PopupDialog2Btn (messageText, button0, button1, 0, deleteOnClose)
{
    // The toggle controls no button: it only marks the answer.
    addToggle ("Do Not Show Anymore", toggleId, -1);
}

bool PopupDialog2Btn_DoNotShowAgain::isDoNotShowOn() const
{
    // getButtonBar is not const, hence the cast. A toggle that cannot be found counts as off.
    auto* toggle =
        const_cast<PopupDialog2Btn_DoNotShowAgain*> (this)->getButtonBar().getButton (toggleId);
    return toggle != nullptr && toggle->getToggleState();
}

int PopupDialog2Btn_DoNotShowAgain::getResult() const
{
    const auto chosen = getChosenId();
    // Button 0 drops the toggle bit, so a caller never sees 0x80 without a second-button choice.
    if (chosen == 0)
        return 0;
    return chosen | (isDoNotShowOn() ? doNotShowBit : 0);
}

int PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain (const juce::String& title,
                                                               const juce::String& message,
                                                               const juce::String& button0,
                                                               const juce::String& button1)
{
    PopupDialog2Btn_DoNotShowAgain popup (message, button0, button1);
    runMessagePopup (popup, title);
    return popup.getResult();
}
