#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <mutex>
#include <thread>

/** Renders one block from each of several independent sources at once, spread over worker
    threads, the calling thread included. An export pulls one resampler per track block by block;
    a converter works on one channel, so this is how the tracks use every core.

    Threads: render is called by one thread at a time (the job's thread) and returns when every
    source has rendered its block. Each source is rendered by exactly one thread per call, so a
    source needs no locking of its own as long as only this renderer pulls it. */
class ParallelSourceRenderer final
{
public:
    struct Block
    {
        juce::AudioSource* source = nullptr;
        juce::AudioBuffer<float>* buffer = nullptr;
        int startSample = 0;
        int numSamples = 0;
    };

    /** numThreads counts the caller: 1 renders everything on the calling thread. */
    explicit ParallelSourceRenderer (int numThreads);
    ~ParallelSourceRenderer();

    void render (const std::vector<Block>& blocks);

    int getNumThreads() const noexcept { return (int) workers.size() + 1; }

private:
    void workerLoop();
    void renderAvailable (const std::vector<Block>& blocks);

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::vector<Block>* current = nullptr;
    std::atomic<size_t> nextIndex { 0 };
    size_t done = 0;
    int active = 0; // workers holding the current list
    juce::uint64 generation = 0;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParallelSourceRenderer)
};
