#pragma once

#include <juce_events/juce_events.h>

/** The process-wide time-slice thread "BackgroundThread" on which wave images are computed, or
    nullptr while nobody provides one. The main window's content provides it; owners without a
    window use BackgroundThreadOwner.
    Threads: get() may be called from any thread; set() by the owner, on the thread that owns it. */
class SharedBackgroundThread final
{
public:
    static juce::TimeSliceThread* get();
    static void set (juce::TimeSliceThread* thread);

    SharedBackgroundThread() = delete;
};
