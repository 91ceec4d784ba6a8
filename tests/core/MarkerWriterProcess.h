#pragma once

#include "core/CompletionMarker.h"
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

/** A writer in another process: a forked child writes the completion marker into the folder,
    tells the parent whether that worked, and then waits until it is killed. The child never
    returns into the test runner. */
class MarkerWriterProcess final
{
public:
    explicit MarkerWriterProcess (const juce::File& folder)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (fds[0]);
            CompletionMarker marker;
            const char ok =
                marker.write (folder) == CompletionMarker::WriteResult::written ? '1' : '0';
            if (::write (fds[1], &ok, 1) != 1)
                ::_exit (2);
            for (;;)
                ::pause();
        }
        ::close (fds[1]);
        char ok = '0';
        started = pid > 0 && ::read (fds[0], &ok, 1) == 1 && ok == '1';
        ::close (fds[0]);
    }

    ~MarkerWriterProcess() { kill(); }

    /** Kills the writer as a crash or a pulled plug would: it removes nothing. */
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (MarkerWriterProcess)
};
