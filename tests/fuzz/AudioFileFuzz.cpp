// libFuzzer target: AudioFile loading on arbitrary bytes. Every wav file is outside input, so
// whatever the bytes, the load must neither crash nor hang, the facts must describe audio the
// file really holds, and reading everything the readers promise must stay inside the file.
#include "audio/AudioFileCache.h"
#include "audio/SharedBackgroundThread.h"
#include "diagnostics/PerfTracker.h"
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
juce::File fuzzFile;
std::unique_ptr<juce::TimeSliceThread> idleThread; // never started: slices are run by hand

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void readAll (juce::AudioFormatReader& reader, juce::int64 frames)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, 1024);
    for (juce::int64 pos = 0; pos < frames; pos += 1024)
        reader.read (
            &buffer, 0, (int) juce::jmin ((juce::int64) 1024, frames - pos), pos, true, true);
}

void runWaveImages (AudioFile& loaded)
{
    auto& images = loaded.getWaveImages();
    if (! images.start())
        return;
    for (int slice = 0; slice < 2 * AudioFile::WaveImages::numBins && ! images.isComplete();
         ++slice)
        images.useTimeSlice();
    check (images.isComplete());
    idleThread->removeTimeSliceClient (&images);
    for (int x = 0; x < 64; ++x)
        check (images.getBarHalfHeight (x, 64, 20, -1) <= 20);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto shm = juce::File ("/dev/shm");
    auto folder =
        shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    fuzzFile = folder.getChildFile ("plexa2-fuzz-" + juce::String ((int) getpid()) + ".wav");
    idleThread = std::make_unique<juce::TimeSliceThread> ("BackgroundThread");
    SharedBackgroundThread::set (idleThread.get());
    PerfTracker::getInstance(); // created once here, so it is not taken for a leak of one input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Large inputs only slow the search down; the headers are what matters.
    if (size > 1 << 16 || ! fuzzFile.replaceWithData (data, size))
        return 0;

    AudioFileCache cache;
    auto loaded = cache.load (fuzzFile);
    check (loaded != nullptr);
    check (loaded->getLengthInSamples() >= 0);
    loaded->getLengthText();

    if (loaded->getSampleRate() > 0)
    {
        const auto bytesPerFrame =
            (juce::int64) (loaded->getBitsPerSample() / 8) * loaded->getNumChannels();
        check (bytesPerFrame > 0);
        check (loaded->getLengthInSamples() * bytesPerFrame <= (juce::int64) size);
        check (loaded->getMarkers().size() <= (int) size / 24 + 1);

        if (std::unique_ptr<juce::AudioFormatReader> reader { AudioFile::CreateReader (fuzzFile) })
            readAll (*reader, loaded->getLengthInSamples());
        if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped {
                AudioFile::CreateMemoryMappedReader (fuzzFile) })
            if (mapped->mapEntireFile())
                readAll (
                    *mapped,
                    juce::jmin (loaded->getLengthInSamples(), mapped->getMappedSection().getEnd()));
        runWaveImages (*loaded);
    }
    else
    {
        check (loaded->getLengthInSamples() == 0 && loaded->getNumChannels() == 0);
        check (loaded->getMarkers().isEmpty());
    }
    return 0;
}
