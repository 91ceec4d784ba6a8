#pragma once

#include "core/UserPrompts.h"

/** The engine's prompts shown as popups over the main window (installed by the application
    object). Threads: message thread only. */
class PopupPrompts final : public UserPrompts
{
public:
    PopupPrompts() = default;

    void showWarning (const juce::String& title, const juce::String& text) override;
    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String& yesButton,
                  const juce::String& noButton) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupPrompts)
};
