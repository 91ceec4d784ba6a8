#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <juce_core/juce_core.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

/** An X display of its own with a small window manager (openbox) on it, as on a user's desktop:
    the window manager decorates and places the windows, and gives the keyboard to the window
    clicked. The server and the window manager start with this object and stop with it; DISPLAY
    names the display for its life, so a harness made within it drives the program there.
    isReady() is false when Xvfb or openbox cannot be started. */
class WindowManagerDisplay final
{
public:
    WindowManagerDisplay()
    {
        hadDisplay = std::getenv ("DISPLAY") != nullptr;
        previousDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        // The first display number that no server holds.
        for (int number = 70; number < 200 && name.isEmpty(); ++number)
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
                && ! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                name = ":" + juce::String (number);
        if (name.isEmpty()
            || (server = launch ({ "Xvfb",
                                   name,
                                   "-screen",
                                   "0",
                                   "1280x1024x24",
                                   "-nolisten",
                                   "tcp",
                                   "-noreset" }))
                   <= 0)
            return;
        const auto socket = juce::File ("/tmp/.X11-unix/X" + name.substring (1));
        for (int waited = 0; waited < 10000 && ! socket.exists(); waited += 50)
            juce::Thread::sleep (50);
        if (! socket.exists())
            return;
        setenv ("DISPLAY", name.toRawUTF8(), 1);
        if ((windowManager = launch ({ "openbox", "--sm-disable" })) <= 0)
            return;
        // The window manager is there once it has named itself on the root window.
        for (int waited = 0; waited < 10000; waited += 100)
        {
            juce::ChildProcess probe;
            if (probe.start (juce::StringArray { "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" })
                && probe.readAllProcessOutput().contains ("window id"))
            {
                ready = true;
                return;
            }
            juce::Thread::sleep (100);
        }
    }

    ~WindowManagerDisplay()
    {
        // Asked to end, not killed: the server then takes its lock file and socket away.
        for (auto pid : { windowManager, server })
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                int status = 0;
                ::waitpid (pid, &status, 0);
            }
        if (hadDisplay)
            setenv ("DISPLAY", previousDisplay.toRawUTF8(), 1);
        else
            unsetenv ("DISPLAY");
    }

    bool isReady() const noexcept { return ready; }
    /** Why the display is not there, for a skipped test. */
    juce::String describe() const
    {
        return "no display with openbox ("
               + (name.isEmpty() ? juce::String ("no free number") : name)
               + "): Xvfb and openbox are needed";
    }

private:
    juce::String name, previousDisplay;
    bool hadDisplay = false, ready = false;
    pid_t server = -1, windowManager = -1;

    /** Starts the program found on PATH with its output thrown away; its process id, or -1. */
    static pid_t launch (const juce::StringArray& command)
    {
        std::vector<std::string> arguments;
        for (auto& a : command)
            arguments.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const auto failed = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return failed == 0 ? pid : -1;
    }

    JUCE_DECLARE_NON_COPYABLE (WindowManagerDisplay)
};
