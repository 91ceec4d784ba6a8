/*
 * Builds a two-button question popup with ids 0 and 1 and an escape id chosen by the caller. It
 * then runs one over the main window and returns whatever id runMessagePopup reports.
 */
#include "PopupDialog2Btn.h"

PopupDialog2Btn::PopupDialog2Btn (const juce::String& messageText,
                                  const juce::String& button0,
                                  const juce::String& button1,
                                  int escapeId,
                                  bool deleteOnClose)
    : BasePopupDialog (deleteOnClose)
{
    setMessage (messageText);
    addButton (button0, 0);
    addButton (button1, 1);
    // The default -1 matches neither button id, so Escape then clicks no button.
    getButtonBar().setEscapeId (escapeId);
}

int PopupDialog2Btn::showMessage2 (const juce::String& title,
                                   const juce::String& message,
                                   const juce::String& button0,
                                   const juce::String& button1,
                                   int escapeId)
{
    PopupDialog2Btn popup (message, button0, button1, escapeId);
    return runMessagePopup (popup, title);
}
