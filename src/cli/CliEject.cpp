/*
 * Ejects the drive that holds a target path named by exactly one argument. The outcome is reported
 * in JSON as ok, status and message, or as plain text. Only the ejected status counts as success;
 * every other status exits with the item-failed code.
 */
#include "CliCommands.h"
#include "CliText.h"
#include "platform/EjectDrive.h"

namespace
{
// Maps each status to a fixed word for JSON. Failed, and any value outside the listed cases, falls
// through to "failed".
const char* statusName (EjectDrive::Status status)
{
    switch (status)
    {
        case EjectDrive::Status::ejected:
            return "ejected";
        case EjectDrive::Status::busy:
            return "busy";
        case EjectDrive::Status::unavailable:
            return "unavailable";
        case EjectDrive::Status::notEjectable:
            return "not-ejectable";
        case EjectDrive::Status::failed:
            break;
    }
    return "failed";
}
} // namespace

int runEject (CliContext& cli)
{
    if (! cli.checkNoOptionsLeft())
        return CliContext::exitBadInput;
    if (cli.getArgs().size() != 1)
    {
        CliContext::err ("usage: plexa2-cli eject TARGET");
        return CliContext::exitBadInput;
    }
    const auto target = CliContext::fileFromArgument (cli.getArgs()[0]);
    // A path that does not exist is bad input, not a failed eject, so it gets the bad-input exit
    // code.
    if (! target.exists())
    {
        CliContext::err ("plexa2-cli: no such target: " + CliText::escape (cli.getArgs()[0]));
        return CliContext::exitBadInput;
    }

    const auto result = EjectDrive::eject (target);
    const bool ok = result.status == EjectDrive::Status::ejected;
    if (cli.wantsJson())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ok", ok);
        o->setProperty ("status", statusName (result.status));
        o->setProperty ("message", result.message);
        CliContext::out (juce::JSON::toString (juce::var (o)));
    }
    else if (ok)
    {
        // Quiet mode hides only the success message; failures still go to stderr.
        if (! cli.isQuiet())
            CliContext::out (CliText::escape (result.message));
    }
    else
        CliContext::err ("plexa2-cli: " + CliText::escape (result.message));
    return ok ? CliContext::exitOk : CliContext::exitItemFailed;
}
