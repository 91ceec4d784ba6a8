#pragma once

#include <juce_core/juce_core.h>

/** The questions and messages the engine may need to put to the user. The engine never opens a
    window itself: the application installs an implementation that shows popups; without one
    (the command-line companion, tests) messages go to the log and questions get the safe answer.
    Threads: message thread only. */
class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    /** A modal warning with one "OK" button. */
    virtual void showWarning (const juce::String& title, const juce::String& text)
    {
        juce::Logger::writeToLog (title + ": " + text);
    }

    /** A modal question with two buttons; true when the first one (the "Yes, ..." button) was
        chosen. Without prompts installed the answer is no, so nothing changes unasked. */
    virtual bool confirm (const juce::String& title,
                          const juce::String& text,
                          const juce::String& yesButton,
                          const juce::String& noButton)
    {
        juce::Logger::writeToLog (title + ": " + text + " [" + yesButton + " / " + noButton
                                  + "] -> no");
        return false;
    }

    /** The prompts in use: the installed one, or a logging default. */
    static UserPrompts& get();
    /** Installs the prompts (not owned); nullptr restores the default. */
    static void install (UserPrompts* prompts);
};
