/*
 * Checks that ParallelSourceRenderer, run with 1, 2 or 4 threads, gives sample-for-sample the same
 * output as calling each source in turn. Tracks builds nine resamplers, each over a seeded
 * noise-and-sine buffer, so two Tracks objects hold identical input. renderAll feeds both through
 * eleven 4096-frame blocks, serially or through the renderer. A second test uses atomic counters
 * to check that each source in a block list is called exactly once per render call.
 */
#include "audio/ParallelSourceRenderer.h"
#include "AudioTestHelpers.h"
#include "audio/SoxrResamplingAudioSource.h"

namespace
{
constexpr int numTracks = 9;
constexpr int blockSize = 4096;

/** One resampler per track over a noise-and-tone buffer of its own. */
struct Tracks
{
    Tracks()
    {
        for (int t = 0; t < numTracks; ++t)
        {
            juce::AudioBuffer<float> in (1, 48000);
            // The seed depends only on the track index, so the serial and the parallel Tracks get
            // the same input while the tracks differ from each other.
            juce::Random random (t + 1);
            for (int i = 0; i < in.getNumSamples(); ++i)
                in.setSample (0,
                              i,
                              0.5f * (random.nextFloat() - 0.5f)
                                  + 0.3f * (float) std::sin (0.01 * (t + 1) * i));
            auto source = std::make_unique<SoxrResamplingAudioSource> (
                new juce::MemoryAudioSource (in, true), 1, true);
            // A ratio of 48000 / 44100 reads about 1.088 input samples per output sample.
            source->setResamplingRatio (48000.0 / 44100.0);
            source->prepareToPlay (blockSize, 44100.0);
            sources.push_back (std::move (source));
            // The last block starts at 40960 and ends at 45056, past 44100, so each output has
            // 4096 spare frames.
            outputs.emplace_back (1, 44100 + blockSize);
        }
    }

    void renderAll (ParallelSourceRenderer* renderer)
    {
        // pos takes the values 0, 4096, …, 40960: eleven blocks.
        for (int pos = 0; pos < 44100; pos += blockSize)
        {
            std::vector<ParallelSourceRenderer::Block> blocks;
            for (int t = 0; t < numTracks; ++t)
                blocks.push_back (
                    { sources[(size_t) t].get(), &outputs[(size_t) t], pos, blockSize });
            // A null renderer selects the reference path, which calls each source directly in
            // order.
            if (renderer != nullptr)
                renderer->render (blocks);
            else
                for (auto& b : blocks)
                    b.source->getNextAudioBlock (
                        juce::AudioSourceChannelInfo (b.buffer, b.startSample, b.numSamples));
        }
    }

    std::vector<std::unique_ptr<SoxrResamplingAudioSource>> sources;
    std::vector<juce::AudioBuffer<float>> outputs;
};
} // namespace

class ParallelSourceRendererTest : public ::testing::TestWithParam<int>
{};

TEST_P (ParallelSourceRendererTest, SameResultAsRenderingOneAfterTheOther)
{
    // Two independent Tracks are needed because each resampler keeps its own state and can only be
    // read through once.
    Tracks serial, parallel;
    serial.renderAll (nullptr);
    ParallelSourceRenderer renderer (GetParam());
    EXPECT_EQ (renderer.getNumThreads(), GetParam());
    parallel.renderAll (&renderer);

    for (int t = 0; t < numTracks; ++t)
        for (int i = 0; i < 44100; ++i)
            ASSERT_EQ (serial.outputs[(size_t) t].getSample (0, i),
                       parallel.outputs[(size_t) t].getSample (0, i))
                << "track " << t << " sample " << i;
}

TEST_P (ParallelSourceRendererTest, EverySourceRendersOncePerCall)
{
    struct Counting final : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            ++calls;
            info.clearActiveBufferRegion();
        }
        // Atomic because the renderer may call sources from its worker threads.
        std::atomic<int> calls { 0 };
    };
    std::vector<std::unique_ptr<Counting>> sources;
    juce::AudioBuffer<float> buffer (1, 16);
    std::vector<ParallelSourceRenderer::Block> blocks;
    // Five blocks share one 16-sample buffer; only the call counts are checked.
    for (int i = 0; i < 5; ++i)
    {
        sources.push_back (std::make_unique<Counting>());
        blocks.push_back ({ sources.back().get(), &buffer, 0, 16 });
    }
    ParallelSourceRenderer renderer (GetParam());
    for (int round = 0; round < 200; ++round)
        renderer.render (blocks);
    // An empty block list must be accepted and must call no source, so each count stays at 200.
    renderer.render ({});
    for (auto& s : sources)
        EXPECT_EQ (s->calls.load(), 200);
}

INSTANTIATE_TEST_SUITE_P (Threads,
                          ParallelSourceRendererTest,
                          ::testing::Values (1, 2, 4),
                          [] (const auto& paramInfo) {
                              return "Threads" + std::to_string (paramInfo.param);
                          });
