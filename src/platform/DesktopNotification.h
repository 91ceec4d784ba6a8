#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

/** Tells the desktop that a long export or import has ended: a notification bubble
    (org.freedesktop.Notifications, method Notify) with the outcome, e.g. "Export finished" and
    "4 items exported, 1 error", for a user who turned to other work meanwhile.

    The call is made by `gdbus`, started through ToolLauncher with an argument array, never a
    shell; each text is passed as one quoted GVariant literal, so no title or song name can
    change the call or the command. Without a session bus or without gdbus nothing happens.

    A panel owns one per kind of run: runStarted() when it starts one, runEnded() with the
    report lines (see JobErrors::formatReportLines) when it hears that the run ended. Runs
    shorter than the minimum duration send nothing.

    Threads: the owner's thread, normally the message thread. */
class DesktopNotification final
{
public:
    /** Settings key of the minimum duration in seconds; a run shorter than this is not worth a
        notification. */
    static constexpr const char* minimumSecondsKey = "NotifyAfterSeconds";
    static constexpr int defaultMinimumSeconds = 5;

    /** runName: "Export" or "Import"; doneWord: "exported" or "imported". */
    DesktopNotification (const juce::String& runName,
                         const juce::String& doneWord,
                         juce::RelativeTime minimumDuration);
    /** The same with the minimum duration from the settings (minimumSecondsKey). */
    DesktopNotification (const juce::String& runName, const juce::String& doneWord);

    void runStarted();
    /** Sends the outcome when the run started by runStarted() took at least the minimum
        duration; true when a notification was started. */
    bool runEnded (const juce::StringArray& reportLines);

    /** "3 items exported", "3 items exported, 1 error", from the report's job lines; without
        any, the report's first line as plain text (a cancelled run says so). */
    static juce::String summarise (const juce::StringArray& reportLines,
                                   const juce::String& doneWord);

    /** The text as a GVariant string literal: in double quotes, with backslash, quote and
        control characters escaped, so gdbus reads back exactly the text. */
    static juce::String toVariantLiteral (const juce::String& text);

    /** The gdbus call that shows a notification with this title and body. */
    static std::vector<std::string> getCommand (const juce::String& title,
                                                const juce::String& body);

    /** Starts the call when a session bus is known; false when there is none or gdbus could
        not be started. */
    static bool send (const juce::String& title, const juce::String& body);

private:
    juce::String runName, doneWord;
    juce::RelativeTime minimumDuration;
    double startedMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopNotification)
};
