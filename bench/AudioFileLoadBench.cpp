// Loading 2,000 distinct small wav files through the audio file cache, against soxi reading the
// same headers, then the cache hit path, and the caller's cost of starting the wave images of a
// ten-minute 24-channel file. Prints times and ratios; asserts nothing.
#include "audio/AudioFileCache.h"
#include "audio/BackgroundThreadOwner.h"
#include "core/FileFunctions.h"
#include <filesystem>
#include <iostream>

namespace
{
constexpr int numFiles = 2000;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Varies the format with the index so the cache parses a mix of headers: odd indices get 48000 Hz
// (44100 + 3900), even ones 44100 Hz, every third index 24 bits and the rest 16, and lengths run
// from 500 to 599 frames. Index 3, for one, gives 48000 Hz, 24 bits and 503 frames.
bool writeSmallWav (const juce::File& file, int index)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), 44100 + (index % 2) * 3900, 2, index % 3 == 0 ? 24 : 16, {}, 0));
    if (writer == nullptr)
        return false;
    // A writer that was created takes ownership of the stream in this JUCE API, so the unique_ptr
    // lets go of it here; on the early return above, the unique_ptr still frees it.
    stream.release();
    juce::AudioBuffer<float> buffer (2, 500 + index % 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * std::sin ((float) (i + index) * 0.01f));
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Returns the wall time in milliseconds of the whole shell pipeline, or -1 if the shell could not
// be started; the wait allows up to 120 seconds.
double runSoxi (const juce::File& folder)
{
    // Batched through xargs, so that process start-up is spread over many files as well.
    const auto command = "cd '" + folder.getFullPathName() + "' && ls | xargs soxi > /dev/null";
    juce::ChildProcess child;
    const auto start = nowMs();
    if (! child.start (juce::StringArray { juce::String ("sh"), juce::String ("-c"), command }))
        return -1.0;
    child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    return nowMs() - start;
}

void wavesOfALongFile (const juce::File& folder)
{
    // 28,800,000 frames of 24 channels at 2 bytes give 1,382,400,000 data bytes, so 36 + dataBytes
    // still fits the 32-bit RIFF size written below.
    constexpr juce::int64 frames = 10 * 60 * 48000, dataBytes = frames * 24 * 2;
    auto file = folder.getChildFile ("long.wav");
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (36 + dataBytes));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    // Format tag 1 is PCM; then 24 channels, 48000 Hz, a byte rate of 48000 x 48, blocks of 24 x 2
    // = 48 bytes and 16 bits per sample.
    header.writeShort (1);
    header.writeShort (24);
    header.writeInt (48000);
    header.writeInt (48000 * 48);
    header.writeShort (48);
    header.writeShort (16);
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    file.replaceWithData (header.getData(), header.getDataSize());
    // Only the 44-byte header is written; growing the file to its full length makes every sample
    // zero without writing them.
    std::filesystem::resize_file (file.getFullPathName().toStdString(),
                                  (std::uintmax_t) (44 + dataBytes));

    BackgroundThreadOwner background;
    auto loaded = AudioFile::Load (file);
    auto start = nowMs();
    // startMs times only this call on this thread; totalMs runs from the same start until
    // completion is seen, polling every 5 ms, so it can be late by up to one poll.
    loaded->getWaveImages().start();
    const auto startMs = nowMs() - start;
    while (! loaded->getWaveImages().isComplete())
        juce::Thread::sleep (5);
    const auto totalMs = nowMs() - start;
    std::cout << "wave images, 10 min x 24 ch: start() on the caller " << startMs
              << " ms, computed in background " << totalMs << " ms\n";
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto folder = juce::File::createTempFile ("plexa2-bench");
    folder.createDirectory();
    auto wavFolder = folder.getChildFile ("wavs");
    wavFolder.createDirectory();

    juce::Array<juce::File> files;
    for (int i = 0; i < numFiles; ++i)
    {
        // Zero-padded names, f0000 to f1999, make ls in runSoxi list the files in creation order.
        files.add (wavFolder.getChildFile ("f" + juce::String (i).paddedLeft ('0', 4) + ".wav"));
        if (! writeSmallWav (files.getLast(), i))
        {
            std::cerr << "cannot write " << files.getLast().getFullPathName() << "\n";
            return 1;
        }
    }
    runSoxi (wavFolder); // warms the page cache for both sides

    AudioFileCache cache;
    auto start = nowMs();
    // First pass: each file is new to the cache, so every load parses it; a sample rate of 0 is
    // reported and the loop goes on.
    for (auto& f : files)
        if (cache.load (f)->getSampleRate() == 0)
            std::cerr << "not loaded: " << f.getFullPathName() << "\n";
    const auto loadMs = nowMs() - start;

    start = nowMs();
    // All files are now cached, so these ten rounds time only hits, averaged per round.
    for (int round = 0; round < 10; ++round)
        for (auto& f : files)
            cache.load (f);
    const auto hitMs = (nowMs() - start) / 10.0;

    const auto soxiMs = runSoxi (wavFolder);

    // Per-file figures are 1000 x ms / 2000, so 500 ms reads as 250 us per file.
    std::cout << numFiles << " files\n"
              << "load (parse):   " << loadMs << " ms, " << 1000.0 * loadMs / numFiles
              << " us per file\n"
              << "soxi (headers): " << soxiMs << " ms, " << 1000.0 * soxiMs / numFiles
              << " us per file\n"
              << "cache hit:      " << hitMs << " ms, " << 1000.0 * hitMs / numFiles
              << " us per file\n"
              << "ratio soxi / load:      " << soxiMs / loadMs << "\n"
              << "ratio load / cache hit: " << loadMs / hitMs << "\n";

    wavesOfALongFile (folder);
    folder.deleteRecursively();
    return 0;
}
