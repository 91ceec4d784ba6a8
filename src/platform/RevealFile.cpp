#include "RevealFile.h"

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using Command = std::vector<std::string>;

/** Starts the command; the child's pid, or -1. */
pid_t spawnCommand (Command args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

bool waitForSuccess (pid_t pid)
{
    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

namespace RevealFile
{
juce::String toFileUri (const juce::File& file)
{
    juce::String uri ("file://");
    const auto utf8 = file.getFullPathName().toStdString();
    for (auto c : utf8)
    {
        const auto byte = (unsigned char) c;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            uri << (char) byte;
        else if (byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~')
            uri << (char) byte;
        else
            uri << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }
    return uri;
}

juce::Array<juce::StringArray> getCommands (const juce::File& file, bool sessionBusAvailable)
{
    juce::Array<juce::StringArray> commands;
    if (sessionBusAvailable)
        commands.add ({ "dbus-send",
                        "--session",
                        "--print-reply",
                        "--dest=org.freedesktop.FileManager1",
                        "--type=method_call",
                        "/org/freedesktop/FileManager1",
                        "org.freedesktop.FileManager1.ShowItems",
                        "array:string:" + toFileUri (file),
                        "string:" });
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    commands.add ({ "xdg-open", folder.getFullPathName() });
    return commands;
}

bool revealFileOnDisk (const juce::File& file)
{
    if (! file.exists())
        return false;
    const auto busAddress =
        juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    // Plain standard strings: the reaping thread may outlive the program's own objects when the
    // program quits while a tool still runs.
    std::vector<Command> commands;
    for (auto& command : getCommands (file, busAddress.isNotEmpty()))
    {
        Command args;
        for (auto& a : command)
            args.push_back (a.toStdString());
        commands.push_back (std::move (args));
    }

    // The first tool that starts is reaped on its own thread; when it fails the next one runs.
    size_t first = 0;
    pid_t pid = -1;
    for (; first < commands.size() && pid < 0; ++first)
        pid = spawnCommand (commands[first]);
    if (pid < 0)
        return false;

    std::thread ([pid,
                  rest = std::vector<Command> (commands.begin() + (long) first, commands.end())] {
        auto running = pid;
        for (size_t next = 0; running >= 0; ++next)
        {
            if (waitForSuccess (running) || next >= rest.size())
                return;
            running = spawnCommand (rest[next]);
        }
    }).detach();
    return true;
}
} // namespace RevealFile
