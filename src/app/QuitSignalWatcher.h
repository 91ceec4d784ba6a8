#pragma once

#include <csignal>
#include <juce_events/juce_events.h>

/** Turns SIGTERM and SIGINT into an orderly quit, as if the window had been closed: the window
    position and the settings are saved, jobs are stopped.

    The handler only sets a flag; a timer on the message thread sees it and asks the application
    to quit. The handlers replace JUCE's own SIGINT handler (installed when the message manager is
    created, it would quit without asking the application) and are put back as they were when
    this object is deleted. The application owns one for its whole life.
    Threads: constructed, polled and deleted on the message thread; the handler runs on whatever
    thread receives the signal and touches only the flag. */
class QuitSignalWatcher final : private juce::Timer
{
public:
    QuitSignalWatcher();
    ~QuitSignalWatcher() override;

private:
    using SignalAction = struct sigaction;

    void timerCallback() override;

    SignalAction previousTerm {};
    SignalAction previousInt {};
    bool quitRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};
