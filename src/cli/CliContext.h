#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <string_view>
#include <vector>

/** What every command of plexa2-cli shares: the message manager, the settings and the common
    options. The settings are read from the user's file (or the one given with --settings) into
    memory, so the companion never writes the application's settings file nor copies it anywhere;
    --project-lib, --audio-lib and --enable change only the values in memory. */
class CliContext final
{
public:
    /** Takes the arguments after the command name and removes the common options from them. */
    explicit CliContext (juce::StringArray args);
    ~CliContext();

    /** False when a common option was malformed; the message is already printed. */
    bool isUsable() const { return usable; }

    juce::StringArray& getArgs() { return args; }
    bool wantsJson() const { return json; }
    bool isQuiet() const { return quiet; }

    /** Removes "--name VALUE" from the arguments and returns VALUE (or the fallback). */
    juce::String takeOption (const juce::String& name, const juce::String& fallback = {});
    /** Removes "--name" and returns whether it was there. */
    bool takeFlag (const juce::String& name);
    /** Prints "plexa2-cli: <message>" on stderr for unknown options left in the arguments and
        returns false when there are any. */
    bool checkNoOptionsLeft();

    /** A file named on the command line, relative to the working directory. */
    static juce::File fileFromArgument (const juce::String& text);

    /** Prints to standard output / standard error. What goes to standard error is also kept
        for the JSON failure object. */
    static void out (const juce::String& text);
    /** The same for text already in UTF-8, in pieces written one after the other (a long
        listing, written as it is). */
    static void outUtf8 (const std::vector<std::string_view>& pieces);
    static void err (const juce::String& text);

    /** With --json, a run that prints nothing on standard output must still print JSON: this
        object says the run failed, with its exit status and the messages of standard error. */
    static void printJsonFailure (int exitCode);
    static bool hasPrintedOutput();

    /** Exit codes. */
    enum
    {
        exitOk = 0,
        exitItemFailed = 1,
        exitBadInput = 2
    };

private:
    bool applyCommonOptions();

    juce::StringArray args;
    bool json = false;
    bool quiet = false;
    bool usable = true;
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::ApplicationProperties properties;

    JUCE_DECLARE_NON_COPYABLE (CliContext)
};

/** A command of plexa2-cli: returns the process exit code. */
using CliCommandFunction = int (*) (CliContext&);

struct CliCommand
{
    const char* name;
    const char* usage;
    CliCommandFunction run;
};
