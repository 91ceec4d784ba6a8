/*
 * Starts a low-priority time-slice thread and publishes it as the shared one; destruction
 * unpublishes it only if it is still published, then stops it and releases the wave images left on
 * it.
 */
#include "BackgroundThreadOwner.h"
#include "AudioFile.h"
#include "audio/SharedBackgroundThread.h"

BackgroundThreadOwner::BackgroundThreadOwner()
{
    thread.startThread (juce::Thread::Priority::low);
    SharedBackgroundThread::set (&thread);
}

BackgroundThreadOwner::~BackgroundThreadOwner()
{
    if (SharedBackgroundThread::get() == &thread)
        SharedBackgroundThread::set (nullptr);
    stopAndRelease (thread);
}

void BackgroundThreadOwner::stopAndRelease (juce::TimeSliceThread& t)
{
    t.stopThread (10000);
    AudioFile::WaveImages::abandonAll (t);
}
