#pragma once

#include <string>
#include <vector>

/** Starts desktop tools (xdg-open, dbus-send) without waiting for them.

    A command is an argument array, the first entry the program, started with posix_spawnp and
    never through a shell, so no character of an argument is ever read as a command. The first
    command that starts is reaped on a small detached thread; when it exits with a failure, the
    next command is started there, and so on.

    The thread holds only standard strings: it may outlive the program's own objects when the
    program quits while a tool still runs.

    Threads: any; no shared state. */
namespace ToolLauncher
{
using Command = std::vector<std::string>;

/** Starts the first command that can be started and returns at once; false when none could. */
bool startFirstOf (std::vector<Command> commands);
} // namespace ToolLauncher
