#pragma once

#include "core/Settings.h"
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

/** What a run of plexa2-cli as a child process left: its standard output, exit code and the
    peak resident memory the kernel measured for it (wait4). */
struct CliChildOutcome
{
    juce::String output;
    int exitCode = -1;
    long peakKiB = 0;
};

/** Runs the real plexa2-cli as a child with the test's settings file and the arguments; when
    interruptWhen is given, it is asked while the child runs and the child gets SIGINT (as from
    Ctrl-C) once it answers true. A `wrapper` command (found on the PATH) runs it instead, with
    its own arguments first (e.g. strace watching it). */
inline CliChildOutcome runPlexaCliChild (const juce::File& settingsFolder,
                                         const juce::StringArray& args,
                                         std::function<bool()> interruptWhen = {},
                                         const juce::StringArray& wrapper = {})
{
    Settings::saveNow();
    auto settingsFile =
        settingsFolder.getChildFile (juce::String (PLEXA2_PRODUCT_NAME) + ".settings");
    auto outputFile = settingsFolder.getNonexistentChildFile ("cli-output", ".txt");
    std::vector<std::string> strings;
    for (auto& w : wrapper)
        strings.push_back (w.toStdString());
    for (const char* s : { PLEXA2_CLI_PATH, "--settings" })
        strings.push_back (s);
    strings.push_back (settingsFile.getFullPathName().toStdString());
    for (auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    CliChildOutcome outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (
        &actions, 1, outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return outcome;

    int status = 0;
    struct rusage usage
    {};
    bool reaped = false;
    if (interruptWhen)
    {
        // Asked until it answers or the child has ended by itself.
        while (! reaped)
        {
            reaped = ::wait4 (pid, &status, WNOHANG, &usage) == pid;
            if (! reaped && interruptWhen())
            {
                ::kill (pid, SIGINT);
                break;
            }
            if (! reaped)
                ::usleep (200);
        }
    }
    if (! reaped)
        ::wait4 (pid, &status, 0, &usage);
    outcome.output = outputFile.loadFileAsString();
    outputFile.deleteFile();
    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}
