#pragma once

#include "core/Settings.h"

/** What a run of the real plexa2-cli printed on standard output, and its exit code (-1 when it
    did not start or did not end in time). */
struct CliOutcome
{
    juce::String output;
    int exitCode = -1;
};

/** Runs the real plexa2-cli on the test's own settings file (saved first, from the fixture's
    folder) followed by the arguments. */
inline CliOutcome
runPlexaCli (const juce::File& settingsFolder, const juce::StringArray& args, int timeoutMs = 60000)
{
    Settings::saveNow();
    auto settingsFile =
        settingsFolder.getChildFile (juce::String (PLEXA2_PRODUCT_NAME) + ".settings");
    juce::StringArray command { PLEXA2_CLI_PATH, "--settings", settingsFile.getFullPathName() };
    command.addArray (args);

    CliOutcome outcome;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return outcome;
    outcome.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        outcome.exitCode = (int) process.getExitCode();
    return outcome;
}
