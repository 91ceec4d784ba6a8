#include "AudioFileCache.h"
#include "diagnostics/PerfTracker.h"

JUCE_IMPLEMENT_SINGLETON (AudioFileCache)

AudioFileCache::AudioFileCache() = default;

AudioFileCache::~AudioFileCache() { clearSingletonInstance(); }

AudioFile::Ptr AudioFileCache::load (const juce::File& file)
{
    // Held to the end: loads are serialised, so two threads asking for one file parse it once.
    const juce::ScopedLock sl (lock);

    const auto hash = file.hashCode64();
    if (entries.contains (hash))
    {
        // The entry serves its path for the rest of the run, whatever happens to the file. A
        // different path that shares the hash is loaded and takes the slot over: comparing the two
        // files' modification times could hand one file's facts to another.
        auto cached = entries[hash];
        if (cached->getFile() == file)
            return cached;
    }

    auto loaded = loadUncached (file);
    return loaded;
}

AudioFile::Ptr AudioFileCache::loadUncached (const juce::File& file)
{
    AudioFile::Ptr audioFile (new AudioFile (file));
    perfStart ("AudioFile::Load", audioFile.get());
    const bool ok = audioFile->readFromFile();
    perfStop ("AudioFile::Load", audioFile.get());

    if (! ok)
        return new AudioFile (file); // the empty view, not cached: a later call tries again
    entries.set (file.hashCode64(), audioFile);
    return audioFile;
}

int AudioFileCache::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}
