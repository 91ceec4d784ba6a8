/*
 * Wraps JUCE's alert windows as blocking calls. Each one passes no parent component and no
 * callback, so the box runs modally and the call returns only once the user has answered.
 */
#include "AppDialogs.h"

namespace AppDialogs
{
    bool askYesNo (const juce::String& title, const juce::String& text)
    {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, "Yes", "No", nullptr, nullptr);
    }

    void showInfo (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, text, "OK");
    }

    void showWarning (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    }

    int askTwoButtons (const juce::String& title,
                       const juce::String& text,
                       const juce::String& button0,
                       const juce::String& button1)
    {
        // The box returns true for its first button, which becomes 0; any other answer becomes 1.
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, text, button0, button1, nullptr, nullptr)
                   ? 0
                   : 1;
    }
} // namespace AppDialogs
