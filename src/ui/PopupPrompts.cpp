/*
 * Implements the engine's warnings and yes/no questions with the one- and two-button popups.
 */
#include "PopupPrompts.h"
#include "PopupDialog1Btn.h"
#include "PopupDialog2Btn.h"

void PopupPrompts::showWarning (const juce::String& title, const juce::String& text)
{
    PopupDialog1Btn::showMessage1 (title, text, "OK");
}

// Yes is button 0, so only clicking it returns true. Button 1 and Escape both give false.
bool PopupPrompts::confirm (const juce::String& title,
                            const juce::String& text,
                            const juce::String& yesButton,
                            const juce::String& noButton)
{
    // Escape answers "No": a dismissed question never changes anything.
    return PopupDialog2Btn::showMessage2 (title, text, yesButton, noButton, 1) == 0;
}
