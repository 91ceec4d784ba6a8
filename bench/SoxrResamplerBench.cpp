// Resamples 24 tracks of 120 s, 48000 -> 44100 Hz, 24-bit, the way an export does (reader ->
// SoxrResamplingAudioSource -> wav writer, one converter per track, tracks spread over the
// cores), and races the same work done by ffmpeg (soxr filter, same precision and cutoff, one
// file at a time) and by sox (all tracks merged into one file), in the same run.
//
// Usage: bench_soxr_resampler [seconds per track, default 120] [tracks, default 24]

#include "audio/ParallelSourceRenderer.h"
#include "audio/SoxrResamplingAudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
// The resampling ratio is input per output sample: 48000 / 44100 ≈ 1.0884.
constexpr double inRate = 48000.0, outRate = 44100.0;
constexpr int blockFrames = 4096;

bool writeTestTrack (const juce::File& file, int index, int seconds)
{
    juce::WavAudioFormat wav;
    // The stream stays owned here until the writer exists. If createWriterFor returns null, the
    // unique_ptr still deletes it, and it is released only once the writer has taken it.
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), inRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::Random random (index + 1);
    juce::AudioBuffer<float> block (1, blockFrames);
    // Each track gets its own pitch and noise seed: track 0 is 110 Hz and track 23 is 2640 Hz, at
    // amplitude 0.4 plus noise within ±0.05.
    const double f = 110.0 * (index + 1);
    // 120 s gives 120 × 48000 = 5,760,000 frames. The cast to int64 comes before the multiply.
    const auto total = (juce::int64) seconds * (juce::int64) inRate;
    for (juce::int64 pos = 0; pos < total; pos += blockFrames)
    {
        const int n = (int) juce::jmin ((juce::int64) blockFrames, total - pos);
        for (int i = 0; i < n; ++i)
            block.setSample (0,
                             i,
                             (float) (0.4
                                          * std::sin (juce::MathConstants<double>::twoPi * f
                                                      * (double) (pos + i) / inRate)
                                      + 0.1 * (random.nextFloat() - 0.5f)));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

bool resampleOne (const juce::File& in, const juce::File& out)
{
    juce::WavAudioFormat wav;
    // The second argument deletes the stream if opening fails. On success the reader owns it.
    auto* reader = wav.createReaderFor (in.createInputStream().release(), true);
    if (reader == nullptr)
        return false;
    SoxrResamplingAudioSource source (new juce::AudioFormatReaderSource (reader, true), 1, true);
    // Must match the rates: the output rate passed to prepareToPlay is the one this ratio divides
    // by.
    source.setResamplingRatio (inRate / outRate);
    source.prepareToPlay (blockFrames, outRate);

    // FileOutputStream appends to an existing file, so without this a second run would add to the
    // old output.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (out.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), outRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> block (1, blockFrames);
    const auto total = source.getTotalLength();
    // Pulls at most one block at a time until the source's read position reaches its total length,
    // so the last block may be shorter.
    while (source.getNextReadPosition() < total)
    {
        const int n =
            (int) juce::jmin ((juce::int64) blockFrames, total - source.getNextReadPosition());
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

// The threads share one atomic counter. next++ hands each track index to exactly one thread, and a
// thread exits once the index passes the last track. A failure clears ok while the other tracks
// carry on, and any failure makes the result -1.
double runOurs (const juce::Array<juce::File>& inputs, const juce::File& outDir, int threads)
{
    std::atomic<int> next { 0 };
    std::atomic<bool> ok { true };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (int i = next++; i < inputs.size(); i = next++)
                if (! resampleOne (inputs[i],
                                   outDir.getChildFile ("ours" + juce::String (i) + ".wav")))
                    ok = false;
        });
    for (auto& w : workers)
        w.join();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return ok ? seconds : -1.0;
}

/** As an export pulls them: every track's next block in step, spread over the cores. */
double runOursInStep (const juce::Array<juce::File>& inputs, const juce::File& outDir, int threads)
{
    // The clock starts before the files are opened, so setting up every reader, source and writer
    // is counted.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::WavAudioFormat wav;
    std::vector<std::unique_ptr<SoxrResamplingAudioSource>> sources;
    std::vector<std::unique_ptr<juce::AudioFormatWriter>> writers;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int i = 0; i < inputs.size(); ++i)
    {
        auto* reader = wav.createReaderFor (inputs[i].createInputStream().release(), true);
        if (reader == nullptr)
            return -1.0;
        sources.push_back (std::make_unique<SoxrResamplingAudioSource> (
            new juce::AudioFormatReaderSource (reader, true), 1, true));
        sources.back()->setResamplingRatio (inRate / outRate);
        sources.back()->prepareToPlay (blockFrames, outRate);
        auto out = outDir.getChildFile ("step" + juce::String (i) + ".wav");
        out.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (out.createOutputStream().release());
        writers.emplace_back (wav.createWriterFor (stream.get(), outRate, 1, 24, {}, 0));
        if (writers.back() == nullptr)
            return -1.0;
        stream.release();
        // The buffers are addressed only after this loop ends, so moves during the vector's growth
        // cannot leave a Block pointing at a stale buffer.
        buffers.emplace_back (1, blockFrames);
    }

    ParallelSourceRenderer renderer (threads);
    // The first track's length stands for all tracks. That holds because every input was written
    // with the same number of seconds.
    const auto total = sources.front()->getTotalLength();
    std::vector<ParallelSourceRenderer::Block> blocks (sources.size());
    for (juce::int64 pos = 0; pos < total; pos += blockFrames)
    {
        const int n = (int) juce::jmin ((juce::int64) blockFrames, total - pos);
        for (size_t i = 0; i < sources.size(); ++i)
            blocks[i] = { sources[i].get(), &buffers[i], 0, n };
        // The writes happen on this thread after render returns, so the output files are written
        // one after another for each block.
        renderer.render (blocks);
        for (size_t i = 0; i < sources.size(); ++i)
            if (! writers[i]->writeFromAudioSampleBuffer (buffers[i], 0, n))
                return -1.0;
    }
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

double runCommand (const juce::StringArray& command)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return -1.0;
    process.waitForProcessToFinish (-1);
    if (process.getExitCode() != 0)
        return -1.0;
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

// Looks the tool up with which, giving it at most 5 seconds, and treats a nonzero exit as absent.
bool hasTool (const char* name)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "which", name }, 0)
           && which.waitForProcessToFinish (5000) && which.getExitCode() == 0;
}

/** Largest difference between two wav files (as a level in dB) and their lengths. */
void compare (const juce::File& a, const juce::File& b)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> ra (
        wav.createReaderFor (a.createInputStream().release(), true));
    std::unique_ptr<juce::AudioFormatReader> rb (
        wav.createReaderFor (b.createInputStream().release(), true));
    if (ra == nullptr || rb == nullptr)
        return;
    // Compares only up to the shorter file; the two lengths are printed separately below.
    const auto n = juce::jmin (ra->lengthInSamples, rb->lengthInSamples);
    juce::AudioBuffer<float> ba (1, blockFrames), bb (1, blockFrames);
    float worst = 0.0f;
    for (juce::int64 pos = 0; pos < n; pos += blockFrames)
    {
        const int k = (int) juce::jmin ((juce::int64) blockFrames, n - pos);
        // The files are mono, so only the left channel is read.
        ra->read (&ba, 0, k, pos, true, false);
        rb->read (&bb, 0, k, pos, true, false);
        for (int i = 0; i < k; ++i)
            worst = juce::jmax (worst, std::abs (ba.getSample (0, i) - bb.getSample (0, i)));
    }
    // A floor of -200 dB is what identical files print. A worst difference of 0.001 prints -60 dB.
    std::cout << "  track 0, ours vs " << b.getFileName() << ": lengths " << ra->lengthInSamples
              << " / " << rb->lengthInSamples << ", largest difference "
              << juce::Decibels::gainToDecibels (worst, -200.0f) << " dB\n";
}

// A ratio below 1 means ours was faster: ours 6 s against 10 s prints 0.6.
void report (const char* name, double seconds, double ours)
{
    if (seconds < 0.0)
        std::cout << name << ": not run (missing or failed)\n";
    else
        std::cout << name << ": " << seconds << " s, ours / this = " << ours / seconds << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // atoi gives 0 for non-numeric text, and jmax then raises 0 or a negative value to 1.
    const int seconds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 120;
    const int tracks = argc > 2 ? juce::jmax (1, std::atoi (argv[2])) : 24;
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());

    // createTempFile returns a name not in use, which is then made a directory.
    auto dir = juce::File::createTempFile ("plexa2-bench");
    dir.createDirectory();
    juce::Array<juce::File> inputs;
    std::cout << "Writing " << tracks << " tracks of " << seconds << " s at 48000 Hz, 24-bit..."
              << std::endl;
    for (int i = 0; i < tracks; ++i)
    {
        inputs.add (dir.getChildFile ("in" + juce::String (i) + ".wav"));
        if (! writeTestTrack (inputs.getLast(), i, seconds))
        {
            std::cerr << "cannot write " << inputs.getLast().getFullPathName() << "\n";
            dir.deleteRecursively();
            return 1;
        }
    }

    // This run writes ours0.wav, which is later compared against ffmpeg's first output.
    const double ours = runOurs (inputs, dir, cores);
    std::cout << "SoxrResamplingAudioSource, one file per thread, " << cores << " threads: " << ours
              << " s" << std::endl;
    const double inStep = runOursInStep (inputs, dir, cores);
    std::cout << "SoxrResamplingAudioSource, all tracks in step (as an export), " << cores
              << " threads: " << inStep << " s" << std::endl;

    double ffmpeg = -1.0;
    if (hasTool ("ffmpeg"))
    {
        ffmpeg = 0.0;
        // Runs ffmpeg with one thread, one file after another, and adds up the times. It stops at
        // the first failure and leaves -1.
        for (int i = 0; i < tracks && ffmpeg >= 0.0; ++i)
        {
            const double t = runCommand (
                { "ffmpeg",
                  "-nostdin",
                  "-loglevel",
                  "error",
                  "-y",
                  "-threads",
                  "1",
                  "-i",
                  inputs[i].getFullPathName(),
                  "-af",
                  "aresample=44100:resampler=soxr:precision=29:cutoff=0.98",
                  "-c:a",
                  "pcm_s24le",
                  dir.getChildFile ("ffmpeg" + juce::String (i) + ".wav").getFullPathName() });
            ffmpeg = t < 0.0 ? -1.0 : ffmpeg + t;
        }
    }
    report ("ffmpeg (soxr, precision 29, cutoff 0.98, one file at a time)", ffmpeg, ours);
    // ffmpeg0.wav exists only if ffmpeg succeeded, so the comparison runs only then.
    if (ffmpeg > 0.0)
        compare (dir.getChildFile ("ours0.wav"), dir.getChildFile ("ffmpeg0.wav"));

    double sox = -1.0;
    if (hasTool ("sox"))
    {
        // -M merges all inputs into one multichannel file, so sox converts every track in a single
        // run at its very high quality setting.
        juce::StringArray command { "sox", "-M" };
        for (auto& f : inputs)
            command.add (f.getFullPathName());
        command.addArray (juce::StringArray {
            dir.getChildFile ("sox.wav").getFullPathName(), "rate", "-v", "44100" });
        sox = runCommand (command);
    }
    report ("sox -M ... rate -v 44100", sox, ours);

    // The check uses the slower of the two in-process runs. With ffmpeg at 20 s, it is met at 15 s
    // or less.
    if (ffmpeg > 0.0)
        std::cout << "Target: ours at most 0.75 x ffmpeg: "
                  << (juce::jmax (ours, inStep) <= 0.75 * ffmpeg ? "met" : "NOT met") << "\n";

    dir.deleteRecursively();
    // Only a failure of the in-process runs makes the exit code 1. A missing or failed external
    // tool does not.
    return ours < 0.0 || inStep < 0.0 ? 1 : 0;
}
