#pragma once

#include "AudioFile.h"
#include <juce_events/juce_events.h>

/** Keeps every AudioFile loaded in this run, so that each wav file is parsed at most once.

    The process-wide instance is created on first use and deleted at shutdown; AudioFile::Load
    goes through it. Other instances (a tool that must not keep what it loads) work the same way.
    Entries are never removed or refreshed: a file rewritten on disk keeps its first facts until
    the program restarts.

    Threads: any. One lock serialises every lookup and every load, including the file reading. */
class AudioFileCache final : public juce::DeletedAtShutdown
{
public:
    AudioFileCache();
    ~AudioFileCache() override;

    /** The cached view of `file`, loading it on a miss; never null. */
    AudioFile::Ptr load (const juce::File& file);

    int getNumEntries() const;

    JUCE_DECLARE_SINGLETON (AudioFileCache, false)

private:
    AudioFile::Ptr loadUncached (const juce::File& file);

    juce::CriticalSection lock;
    juce::HashMap<juce::int64, AudioFile::Ptr> entries { 101 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileCache)
};
