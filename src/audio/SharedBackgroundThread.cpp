/*
 * Holds the thread pointer in one atomic, so get and set may run on different threads.
 */
#include "SharedBackgroundThread.h"

#include <atomic>

namespace
{
std::atomic<juce::TimeSliceThread*> sharedThread { nullptr };
}

juce::TimeSliceThread* SharedBackgroundThread::get() { return sharedThread.load(); }

void SharedBackgroundThread::set (juce::TimeSliceThread* thread) { sharedThread = thread; }
