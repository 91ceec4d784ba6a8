/*
 * Hands a block list to waiting workers by bumping a generation number; the caller and every
 * worker then claim blocks through an atomic index until none are left, and render waits until all
 * are done and no worker still holds the list.
 */
#include "ParallelSourceRenderer.h"

ParallelSourceRenderer::ParallelSourceRenderer (int numThreads)
{
    // numThreads - 1 workers; 1 or less starts none.
    for (int i = 1; i < numThreads; ++i)
        workers.emplace_back ([this] { workerLoop(); });
}

ParallelSourceRenderer::~ParallelSourceRenderer()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }
    wake.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void ParallelSourceRenderer::render (const std::vector<Block>& blocks)
{
    if (blocks.empty())
        return;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = &blocks;
        nextIndex = 0;
        done = 0;
        ++generation;
    }
    wake.notify_all();
    renderAvailable (blocks);

    // Wait for the last block, and for every worker to have let go of the list, which belongs to
    // the caller and may be gone as soon as we return.
    std::unique_lock<std::mutex> lock (mutex);
    // The caller's own claims count too; `active` covers a worker that woke late and found nothing
    // left.
    finished.wait (lock, [&] { return done == blocks.size() && active == 0; });
    current = nullptr;
}

void ParallelSourceRenderer::renderAvailable (const std::vector<Block>& blocks)
{
    size_t rendered = 0;
    // Each fetch-and-increment hands out one index, so no block is rendered twice; indices past
    // the end just end the loop.
    for (size_t i = nextIndex++; i < blocks.size(); i = nextIndex++)
    {
        const auto& b = blocks[i];
        b.source->getNextAudioBlock (
            juce::AudioSourceChannelInfo (b.buffer, b.startSample, b.numSamples));
        ++rendered;
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done += rendered;
    }
    finished.notify_all();
}

void ParallelSourceRenderer::workerLoop()
{
    juce::uint64 seen = 0;
    for (;;)
    {
        const std::vector<Block>* blocks = nullptr;
        {
            std::unique_lock<std::mutex> lock (mutex);
            // A worker joins each render call at most once, as it remembers the generation it
            // served.
            wake.wait (lock,
                       [&] { return quitting || (generation != seen && current != nullptr); });
            if (quitting)
                return;
            seen = generation;
            blocks = current;
            ++active;
        }
        renderAvailable (*blocks);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            --active;
        }
        finished.notify_all();
    }
}
