/*
 * Starts external commands given as argument arrays through posix_spawnp, which searches PATH and
 * passes this process's environment. The first command that starts is waited for on a detached
 * thread. That thread starts the next command only when the child did not exit with status 0, and
 * it stops at a success, at a command that cannot start, or at the end of the list.
 */
#include "ToolLauncher.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
/** Starts the command; the child's pid, or -1. */
pid_t spawnCommand (ToolLauncher::Command args)
{
    if (args.empty())
        return -1;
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

namespace ToolLauncher
{
bool startFirstOf (std::vector<Command> commands)
{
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
} // namespace ToolLauncher
