#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What every command of plexa2-cli shares: the message manager, the settings file (the user's,
    or the one given with --settings) and the parsed arguments. */
class CliContext final
{
public:
    /** Takes the arguments after the command name. Removes "--settings FILE" and "--json". */
    explicit CliContext (juce::StringArray args);
    ~CliContext();

    juce::StringArray& getArgs() { return args; }
    bool wantsJson() const { return json; }

    /** Removes "--name VALUE" from the arguments and returns VALUE (or the fallback). */
    juce::String takeOption (const juce::String& name, const juce::String& fallback = {});
    /** Removes "--name" and returns whether it was there. */
    bool takeFlag (const juce::String& name);

    /** Prints to standard output / standard error. */
    static void out (const juce::String& text);
    static void err (const juce::String& text);

private:
    juce::StringArray args;
    bool json = false;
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
