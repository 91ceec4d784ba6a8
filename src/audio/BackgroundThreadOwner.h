#pragma once

#include <juce_core/juce_core.h>

/** Owns a "BackgroundThread" time-slice thread and offers it as the shared one (see
    SharedBackgroundThread::get()) for as long as it lives, for owners without a main window: the
    command-line companion, tests and tools. The main window's content owns its own.

    On destruction it withdraws the thread, stops it (waiting up to 10 s) and releases the wave
    images that were still being computed on it.
    Threads: construct and destroy on one thread (normally the message thread). */
class BackgroundThreadOwner final
{
public:
    BackgroundThreadOwner();
    ~BackgroundThreadOwner();

    juce::TimeSliceThread& getThread() noexcept { return thread; }

    /** Stops a time-slice thread and releases the wave images left registered with it. */
    static void stopAndRelease (juce::TimeSliceThread& thread);

private:
    juce::TimeSliceThread thread { "BackgroundThread" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundThreadOwner)
};
