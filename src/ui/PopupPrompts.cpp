#include "PopupPrompts.h"
#include "PopupDialog1Btn.h"

void PopupPrompts::showWarning (const juce::String& title, const juce::String& text)
{
    PopupDialog1Btn::showMessage1 (title, text, "OK");
}
