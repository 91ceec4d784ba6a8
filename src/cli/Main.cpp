/*
 * Entry point of plexa2-cli: it handles --help and --version, finds the command word among the
 * arguments, builds a CliContext from what is left and runs the matching entry of getCliCommands.
 * main decides from the raw arguments whether JSON output was asked for, so that finish can still
 * print a JSON failure object when a run fails before printing anything.
 */
#include "CliCommands.h"
#include "CliText.h"

namespace
{
void printHelp()
{
    CliContext::out (juce::String (PLEXA2_PRODUCT_NAME) + " " + PLEXA2_VERSION_TEXT
                     + " - command-line companion");
    CliContext::out ("usage: plexa2-cli [common options] COMMAND [ARGS...]");
    CliContext::out ("       plexa2-cli --help | --version");
    CliContext::out ("");
    CliContext::out ("commands:");
    // The list comes from getCliCommands, the same table run searches, so the help shows the
    // commands that can be run.
    for (auto& command : getCliCommands())
        CliContext::out (juce::String ("  ") + command.usage);
    CliContext::out ("");
    CliContext::out ("common options:");
    CliContext::out (
        "  --settings FILE     read this settings file instead of the user's (never written)");
    CliContext::out (
        "  --project-lib DIR   the Project Library folder (default: from the settings)");
    CliContext::out (
        "  --audio-lib DIR     the Audio File Library folder (default: from the settings)");
    CliContext::out ("  --enable MODELS     comma-separated device keys treated as enabled");
    CliContext::out (
        "                      (Quen-A, Quen-B, Orvex, Zentrix; default: from the settings)");
    CliContext::out ("  --json              print the result as JSON");
    CliContext::out ("  --quiet             print nothing but errors");
    CliContext::out ("");
    CliContext::out (
        "exit status: 0 success, 1 some item failed, 2 bad arguments or unusable input");
}

/** With --json, a failure that printed nothing on standard output still prints a JSON object. */
int finish (bool json, int exitCode)
{
    // Only failures that left standard output empty get the JSON object, so a command that already
    // printed its JSON result is not followed by a second one.
    if (json && exitCode != CliContext::exitOk && ! CliContext::hasPrintedOutput())
        CliContext::printJsonFailure (exitCode);
    return exitCode;
}

int run (juce::StringArray args)
{
    // Help takes precedence over everything else on the line; with no arguments at all it is still
    // printed, but the exit status is exitBadInput.
    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        printHelp();
        return args.isEmpty() ? CliContext::exitBadInput : CliContext::exitOk;
    }
    if (args.contains ("--version"))
    {
        CliContext::out (juce::String ("plexa2-cli ") + PLEXA2_VERSION_TEXT);
        return CliContext::exitOk;
    }

    // The command is the first argument that is not an option or an option's value.
    int commandIndex = -1;
    // Options that take a value skip that value too: for "--json --project-lib /lib scan-library",
    // index 1 jumps past "/lib" and the command is found at index 3. Any argument not starting
    // with "--" ends the search, even one with a single dash.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--settings" || args[i] == "--project-lib" || args[i] == "--audio-lib"
            || args[i] == "--enable")
        {
            ++i;
            continue;
        }
        if (! args[i].startsWith ("--"))
        {
            commandIndex = i;
            break;
        }
    }
    if (commandIndex < 0)
    {
        CliContext::err ("plexa2-cli: no command given (see --help)");
        return CliContext::exitBadInput;
    }

    auto name = args[commandIndex];
    // The command word is removed before CliContext is built, so the context sees only the options
    // and the command's own arguments; args is run's own copy, so main's list is unchanged.
    args.remove (commandIndex);
    for (auto& command : getCliCommands())
    {
        if (name == command.name)
        {
            CliContext context (args);
            // When the context cannot be used, exitBadInput is returned and the command is not
            // run.
            if (! context.isUsable())
                return CliContext::exitBadInput;
            return command.run (context);
        }
    }
    CliContext::err ("plexa2-cli: unknown command '" + CliText::escape (name) + "' (see --help)");
    return CliContext::exitBadInput;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // JSON is not assumed when help or the version is asked for, because those print plain text.
    const bool json = args.contains ("--json") && ! args.contains ("--help")
                      && ! args.contains ("-h") && ! args.contains ("--version");
    return finish (json, run (args));
}
