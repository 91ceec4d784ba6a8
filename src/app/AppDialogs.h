#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "UserPrompts.h"

/** The modal questions the main window asks. Message thread only. */
namespace AppDialogs
{
    /** Returns true for "Yes". */
    bool askYesNo (const juce::String& title, const juce::String& text);
    void showInfo (const juce::String& title, const juce::String& text);
    void showWarning (const juce::String& title, const juce::String& text);
    /** Returns 0 for the first button, 1 for the second, -1 when dismissed otherwise. */
    int askTwoButtons (const juce::String& title,
                       const juce::String& text,
                       const juce::String& button0,
                       const juce::String& button1);

    /** The engine's prompts, shown as dialogs over the main window. */
    class WindowPrompts final : public UserPrompts
    {
    public:
        void showWarning (const juce::String& title, const juce::String& text) override
        {
            AppDialogs::showWarning (title, text);
        }
    };
} // namespace AppDialogs
