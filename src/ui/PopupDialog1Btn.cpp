/*
 * Builds a message popup with a single button, id 0, and shows one over the main window until the
 * user closes it.
 */
#include "PopupDialog1Btn.h"

PopupDialog1Btn::PopupDialog1Btn (const juce::String& messageText,
                                  const juce::String& buttonText,
                                  bool deleteOnClose)
    : BasePopupDialog (deleteOnClose)
{
    setMessage (messageText);
    addButton (buttonText, 0);
    // Escape is tied to id 0, the only button, so dismissing the popup counts as clicking it.
    getButtonBar().setEscapeId (0);
}

void PopupDialog1Btn::showMessage1 (const juce::String& title,
                                    const juce::String& message,
                                    const juce::String& buttonText)
{
    PopupDialog1Btn popup (message, buttonText);
    runMessagePopup (popup, title);
}
