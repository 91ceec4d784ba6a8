/*
 * Builds a three-button question popup with ids 0, 1 and 2, runs one over the main window through
 * runMessagePopup and returns the id it reports.
 */
#include "PopupDialog3Btn.h"

PopupDialog3Btn::PopupDialog3Btn (const juce::String& messageText,
                                  const juce::String& button0,
                                  const juce::String& button1,
                                  const juce::String& button2,
                                  bool deleteOnClose)
    : BasePopupDialog (deleteOnClose)
{
    setMessage (messageText);
    addButton (button0, 0);
    addButton (button1, 1);
    addButton (button2, 2);
    // Escape is tied to the last button, id 2, so dismissing the popup answers exactly as if
    // button 2 had been clicked.
    getButtonBar().setEscapeId (2);
}

int PopupDialog3Btn::showMessage3 (const juce::String& title,
                                   const juce::String& message,
                                   const juce::String& button0,
                                   const juce::String& button1,
                                   const juce::String& button2)
{
    PopupDialog3Btn popup (message, button0, button1, button2);
    return runMessagePopup (popup, title);
}
