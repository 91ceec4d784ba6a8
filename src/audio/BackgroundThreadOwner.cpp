#include "BackgroundThreadOwner.h"
#include "AudioFile.h"
#include "app/FileFunctions.h"

BackgroundThreadOwner::BackgroundThreadOwner()
{
    thread.startThread (juce::Thread::Priority::low);
    setBackgroundThread (&thread);
}

BackgroundThreadOwner::~BackgroundThreadOwner()
{
    if (getBackgroundThread() == &thread)
        setBackgroundThread (nullptr);
    stopAndRelease (thread);
}

void BackgroundThreadOwner::stopAndRelease (juce::TimeSliceThread& t)
{
    t.stopThread (10000);
    AudioFile::WaveImages::abandonAll (t);
}
