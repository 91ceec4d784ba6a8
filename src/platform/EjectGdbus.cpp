/*
 * Runs one UDisks2 call through the gdbus tool and turns its output into a Bus::Reply. When gdbus
 * exits with 0, its trimmed output is the value. Any other end goes through parseFailure, which
 * takes the D-Bus error name and text from the first line of output.
 */
#include "EjectGdbus.h"

EjectDrive::Bus::Reply EjectGdbus::call (const juce::String& objectPath,
                                         const juce::String& method,
                                         const juce::StringArray& args)
{
    // Power-off waits for the drive; a password prompt for the unmount waits for the user.
    juce::StringArray argv { "gdbus",
                             "call",
                             "--system",
                             "--dest",
                             "org.freedesktop.UDisks2",
                             "--object-path",
                             objectPath,
                             "--method",
                             method,
                             "--timeout",
                             "120" };
    argv.addArray (args);
    juce::ChildProcess process;
    if (! process.start (argv, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { false, {}, "org.freedesktop.DBus.Error.NoServer", "gdbus cannot be started" };
    const auto output = process.readAllProcessOutput();
    // A wait past 5 s or a non-zero exit code is a failure, parsed from the same output.
    if (process.waitForProcessToFinish (5000) && process.getExitCode() == 0)
        return { true, output.trim(), {}, {} };
    return parseFailure (output);
}

EjectDrive::Bus::Reply EjectGdbus::parseFailure (const juce::String& output)
{
    Reply reply;
    const auto line = juce::StringArray::fromLines (output.trim())[0];
    if (line.startsWith ("Error connecting") || output.trim().isEmpty())
    {
        // No system bus at all (a container, a machine without a session).
        reply.errorName = "org.freedesktop.DBus.Error.NoServer";
        reply.errorText = line;
        return reply;
    }
    const auto tag = line.indexOf ("GDBus.Error:");
    if (tag < 0)
    {
        // Without the D-Bus error tag the name stays empty, and the text is what follows "Error: "
        // (empty when that is missing).
        reply.errorText = line.fromFirstOccurrenceOf ("Error: ", false, false);
        return reply;
    }
    // 12 skips "GDBus.Error:", so "Error: GDBus.Error:org.freedesktop.UDisks2.Error.DeviceBusy:
    // Target is busy" gives that error name and the text "Target is busy".
    const auto rest = line.substring (tag + 12);
    reply.errorName = rest.upToFirstOccurrenceOf (":", false, false).trim();
    reply.errorText = rest.fromFirstOccurrenceOf (":", false, false).trim();
    return reply;
}
