/*
 * Tells the desktop about the end of a timed export or import run. runStarted() stamps a start
 * time; runEnded() clears the stamp and, when the run lasted at least the minimum duration, builds
 * the body with summarise() and hands title and body to send(). send() first checks that a session
 * bus can be found, then starts the gdbus argument vector from getCommand(), in which every text
 * passes through toVariantLiteral(). The only state is the start stamp. It is -1 between runs, so
 * a runEnded() without a matching runStarted(), or a second runEnded(), sends nothing.
 */
#include "DesktopNotification.h"

#include "ToolLauncher.h"
#include "core/Settings.h"

namespace
{
// The job lines of a report (see JobErrors::formatReportLines).
const juce::String jobLineStart ("{#F1}{#CD}- ");
// summarise() counts a job line as an error only when it also starts with jobLineStart and ends
// with this suffix.
const juce::String jobErrorEnd (": {#CR}Error{#CD}");
// Goes into the Notify call twice: as the icon argument and as the desktop-entry hint.
const juce::String desktopEntry ("com.vortaneaudio.Plexa2");

/** The report's markup codes ("{#CR}", "{#F2}", ...) taken out. */
juce::String plainText (const juce::String& line)
{
    // Each markup code is five characters: '{', '#', two more, then '}'. Adding 4 to i, plus the
    // loop's own step, drops all five, so "{#CR}Error" becomes "Error".
    juce::String plain;
    for (int i = 0; i < line.length(); ++i)
    {
        if (line[i] == '{' && line[i + 1] == '#' && line[i + 4] == '}')
            i += 4;
        else
            plain << line[i];
    }
    // Trimming removes the spaces left at either end where codes stood.
    return plain.trim();
}

juce::String counted (int count, const juce::String& singular)
{
    // The plural is a plain appended "s": counted (1, "item") gives "1 item", and counted (0,
    // "error") gives "0 errors".
    return juce::String (count) + " " + singular + (count == 1 ? "" : "s");
}

bool hasSessionBus()
{
    // A set bus address is taken as proof of a bus without further checking.
    if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty())
        return true;
    // Without the variable, gdbus looks for the bus in the user's runtime folder.
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // The runtime folder must be absolute, so an empty or relative value never makes the check
    // look in the current folder.
    return juce::File::isAbsolutePath (runtime)
           && juce::File (runtime).getChildFile ("bus").exists();
}
} // namespace

DesktopNotification::DesktopNotification (const juce::String& name,
                                          const juce::String& done,
                                          juce::RelativeTime minimum)
    : runName (name), doneWord (done), minimumDuration (minimum)
{}

DesktopNotification::DesktopNotification (const juce::String& name, const juce::String& done)
    : DesktopNotification (name,
                           done,
                           juce::RelativeTime::seconds (Settings::getUserSettings().getIntValue (
                               minimumSecondsKey, defaultMinimumSeconds)))
{}

// Uses the high-resolution millisecond counter rather than the wall clock, so setting the clock
// during a run does not change the measured duration.
void DesktopNotification::runStarted() { startedMs = juce::Time::getMillisecondCounterHiRes(); }

bool DesktopNotification::runEnded (const juce::StringArray& reportLines)
{
    if (startedMs < 0.0)
        return false;
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - startedMs;
    // The stamp is cleared before the duration test, so a short run also uses it up. With a 5 s
    // minimum, a run of 3200 ms returns false and leaves nothing to send later.
    startedMs = -1.0;
    if (tookMs < minimumDuration.inMilliseconds())
        return false;
    return send (runName + " finished", summarise (reportLines, doneWord));
}

juce::String DesktopNotification::summarise (const juce::StringArray& reportLines,
                                             const juce::String& done)
{
    int items = 0, errors = 0;
    for (auto& line : reportLines)
    {
        if (! line.startsWith (jobLineStart))
            continue;
        ++items;
        if (line.endsWith (jobErrorEnd))
            ++errors;
    }
    // With no job lines (for example a cancelled run), the first line that is non-empty once its
    // markup is removed becomes the whole body.
    if (items == 0)
    {
        for (auto& line : reportLines)
            if (auto plain = plainText (line); plain.isNotEmpty())
                return plain;
        return "Nothing was " + done;
    }
    // Example: 5 job lines, 1 of them ending in the error suffix, give "4 items exported, 1
    // error".
    auto summary = counted (items - errors, "item") + " " + done;
    if (errors > 0)
        summary << ", " << counted (errors, "error");
    return summary;
}

juce::String DesktopNotification::toVariantLiteral (const juce::String& text)
{
    juce::String literal ("\"");
    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            literal << '\\' << c;
        else if (c < 0x20 || c == 0x7f)
            literal << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            literal << c;
    }
    return literal << "\"";
}

// The arguments follow Notify's order: app name, replaces-id 0 (a new bubble), icon, summary,
// body, an empty action list, the hints, and timeout -1 (the server's default).
std::vector<std::string> DesktopNotification::getCommand (const juce::String& title,
                                                          const juce::String& body)
{
    // Every argument is typed, so the call reads the same whether or not gdbus could look up
    // the method's signature first.
    return { "gdbus",
             "call",
             "--session",
             "--dest",
             "org.freedesktop.Notifications",
             "--object-path",
             "/org/freedesktop/Notifications",
             "--method",
             "org.freedesktop.Notifications.Notify",
             toVariantLiteral (PLEXA2_PRODUCT_NAME).toStdString(),
             "uint32 0",
             toVariantLiteral (desktopEntry).toStdString(),
             toVariantLiteral (title).toStdString(),
             toVariantLiteral (body).toStdString(),
             "@as []",
             ("@a{sv} {'desktop-entry': <" + toVariantLiteral (desktopEntry) + ">}").toStdString(),
             "int32 -1" };
}

bool DesktopNotification::send (const juce::String& title, const juce::String& body)
{
    if (! hasSessionBus())
        return false;
    // A list of one command is passed, so the result is simply whether that gdbus call could be
    // started.
    return ToolLauncher::startFirstOf ({ getCommand (title, body) });
}
