/*
 * Checks a mixer whose inputs are keyed by integer id, each with its own gain, pan, mute and level
 * meter. Each input's first channel is panned onto even (left) and odd (right) outputs. The
 * fixture prepares the mixer in SetUp, so any source added in a test is prepared at once unless
 * the mixer forgets its rate. keep() stores the sources in a fixture vector declared before the
 * mixer; members are destroyed in reverse order, so the mixer goes first. render() fills the
 * outputs with 7.0 so a mixer that only added to them would fail.
 */
#include "audio/MyMixerAudioSource.h"
#include "AudioTestHelpers.h"

using audiotest::ConstantSource;

namespace
{
constexpr int blockSize = 512;

// left and right are the gains expected for each side. The positive-pan rows fit left = 0.5 × (1 −
// pan): 0.5 gives 0.25, 0.001 gives 0.4995 and 1 gives 0. Centre keeps both sides at 1.
struct PanCase
{
    const char* name;
    float pan;
    float left;
    float right;
};
void PrintTo (const PanCase& c, std::ostream* os) { *os << c.name; }

const PanCase panCases[] = {
    { "HardLeft", -1.0f, 1.0f, 0.0f },  { "HalfRight", 0.5f, 0.25f, 1.0f },
    { "Centre", 0.0f, 1.0f, 1.0f },     { "HardRight", 1.0f, 0.0f, 1.0f },
    { "HalfLeft", -0.5f, 1.0f, 0.25f }, { "JustOffCentre", 0.001f, 0.4995f, 1.0f },
};

// Counts notifications so the tests can tell how often, and on which thread, the mixer reported
// levels.
struct LevelCounter final : MyMixerAudioSource::Listener
{
    void mixerLevelsChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

class MyMixerAudioSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { mixer.prepareToPlay (blockSize, 44100.0); }

    /** Sources live as long as the fixture, longer than the mixer that refers to them. */
    ConstantSource& keep (std::vector<float> values)
    {
        // Holding each source in a unique_ptr keeps the returned reference valid when the vector
        // reallocates.
        sources.push_back (std::make_unique<ConstantSource> (std::move (values)));
        return *sources.back();
    }

    juce::AudioBuffer<float> render (int numChannels = 2, int numSamples = blockSize)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();
        for (int c = 0; c < numChannels; ++c) // garbage the mixer must clear first
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 7.0f, numSamples);
        mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, numSamples));
        return out;
    }

    std::vector<std::unique_ptr<ConstantSource>> sources;
    MyMixerAudioSource mixer;
};

class MyMixerPanTest : public MyMixerAudioSourceTest, public ::testing::WithParamInterface<PanCase>
{};

TEST_P (MyMixerPanTest, PanLawOnEvenAndOddOutputs)
{
    const auto& c = GetParam();
    auto& source = keep ({ 0.5f });
    mixer.addInputSource (0, &source);
    mixer.setPan (0, c.pan);

    EXPECT_FLOAT_EQ (MyMixerAudioSource::leftGainForPan (c.pan), c.left);
    // The static pan-law helpers are checked on their own, apart from the rendered output they
    // drive.
    EXPECT_FLOAT_EQ (MyMixerAudioSource::rightGainForPan (c.pan), c.right);

    // Four outputs: 0 and 2 are left sides, 1 and 3 right sides.
    const auto out = render (4);
    for (int ch = 0; ch < 4; ++ch)
    {
        // Even outputs take the left gain and odd outputs the right gain, each scaled by the 0.5
        // constant source.
        const float expected = 0.5f * ((ch % 2) == 0 ? c.left : c.right);
        EXPECT_NEAR (out.getSample (ch, 0), expected, 1e-6f) << "output " << ch;
        EXPECT_NEAR (out.getSample (ch, blockSize - 1), expected, 1e-6f) << "output " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MyMixerPanTest,
                          ::testing::ValuesIn (panCases),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param.name);
                          });

class MyMixerMeterTest : public MyMixerAudioSourceTest, public ::testing::WithParamInterface<bool>
{};

TEST_P (MyMixerMeterTest, MutedChannelIsSilentAndMetersFollowPrePost)
{
    const bool pre = GetParam();
    mixer.setPre (pre);
    auto& muted = keep ({ 0.8f });
    auto& heard = keep ({ -0.4f });
    // Ids 3 and 1 are added out of order, leaving ids 0 and 2 with no input at all.
    mixer.addInputSource (3, &muted);
    mixer.addInputSource (1, &heard);
    mixer.setMute (3, true);
    mixer.setGain (1, 0.5f);

    const auto out = render();
    // Only the unmuted input sounds: −0.4 × 0.5 gain = −0.2, with full gain on both sides at
    // centre pan.
    EXPECT_NEAR (out.getSample (0, 10), -0.2f, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 10), -0.2f, 1e-6f);

    juce::Array<float> levels;
    mixer.getLevels (levels);
    ASSERT_EQ (levels.size(), 4); // indexed by input id, up to the highest
    EXPECT_FLOAT_EQ (levels[0], 0.0f);
    EXPECT_FLOAT_EQ (levels[2], 0.0f);
    // A pre-fader meter still reads the muted input's 0.8, while a post-fader meter reads 0.
    EXPECT_FLOAT_EQ (levels[3], pre ? 0.8f : 0.0f);
    // Levels are magnitudes: 0.4 before the 0.5 gain and 0.2 after it.
    EXPECT_FLOAT_EQ (levels[1], pre ? 0.4f : 0.2f);

    // The effective gain combines mute with gain, so a muted input reports 0.
    EXPECT_FLOAT_EQ (mixer.getEffectiveGain (3), 0.0f);
    EXPECT_FLOAT_EQ (mixer.getEffectiveGain (1), 0.5f);
    EXPECT_FLOAT_EQ (mixer.getEffectiveGain (9), 0.0f); // never added
}

INSTANTIATE_TEST_SUITE_P (PrePost,
                          MyMixerMeterTest,
                          ::testing::Values (true, false),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param ? "Pre" : "Post");
                          });

TEST_F (MyMixerAudioSourceTest, MultichannelSourceContributesItsFirstChannel)
{
    // The 0.9 on the second channel must not reach any output: only 0.25 appears, on both sides.
    auto& stereo = keep ({ 0.25f, 0.9f });
    mixer.addInputSource (0, &stereo);
    const auto out = render();
    EXPECT_FLOAT_EQ (out.getSample (0, 5), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 0.25f);
}

TEST_F (MyMixerAudioSourceTest, LateAddedSourceIsPreparedAndRemoveReleasesWithoutDeleting)
{
    auto& a = keep ({ 0.1f });
    auto& b = keep ({ 0.2f });
    mixer.addInputSource (0, &a);
    EXPECT_EQ (a.prepareCount, 1); // the mixer already knew its rate

    // This second mixer has never been prepared, so adding a source cannot prepare it yet.
    MyMixerAudioSource unprepared;
    unprepared.addInputSource (5, &b);
    EXPECT_EQ (b.prepareCount, 0);
    unprepared.prepareToPlay (256, 48000.0);
    // Preparing the mixer prepares inputs that were added earlier.
    EXPECT_EQ (b.prepareCount, 1);

    mixer.removeAllInputs();
    // Removal releases the source but does not delete it; the fixture still owns it and uses it
    // later.
    EXPECT_EQ (a.releaseCount, 1);
    const auto out = render();
    // With no inputs, the mixer still overwrites the 7.0 fill with silence.
    EXPECT_FLOAT_EQ (out.getMagnitude (0, blockSize), 0.0f);

    // Detaches b from the local mixer.
    unprepared.removeAllInputs();
}

TEST_F (MyMixerAudioSourceTest, BlockLongerThanPreparedIsMixedWholeAndMeteredOverAll)
{
    // A source whose value rises sample by sample: the peak is at the very end of the block.
    struct Ramp final : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (0, info.startSample + i, (float) (++position) / 10000.0f);
        }
        int position = 0;
    } ramp;

    mixer.addInputSource (0, &ramp);
    // Destroyed before ramp, its destructor removes ramp from the fixture's mixer, which outlives
    // this test body.
    struct Detach
    {
        MyMixerAudioSource& m;
        ~Detach() { m.removeAllInputs(); }
    } detach { mixer };
    // 3 × 512 + 100 = 1636 samples, longer than the 512 the mixer was prepared for.
    const int longBlock = blockSize * 3 + 100;
    const auto out = render (2, longBlock);
    EXPECT_FLOAT_EQ (out.getSample (0, longBlock - 1), (float) longBlock / 10000.0f);
    // Sample 512, just past the prepared size, holds 513 / 10000 on the right output too, so the
    // long block is panned in full.
    EXPECT_FLOAT_EQ (out.getSample (1, blockSize), (float) (blockSize + 1) / 10000.0f);

    juce::Array<float> levels;
    mixer.getLevels (levels);
    // The meter peaks at 1636 / 10000, taken from the last sample, so it covers the whole block.
    EXPECT_FLOAT_EQ (levels[0], (float) longBlock / 10000.0f);
}

TEST_F (MyMixerAudioSourceTest, ListenerHearsOfLevelsOnTheMessageThread)
{
    auto& source = keep ({ 0.3f });
    mixer.addInputSource (2, &source);
    LevelCounter counter;
    mixer.setListener (&counter);

    // Rendered on a real second thread, as the device would.
    std::thread audio ([this] { render(); });
    // Joining before the checks ensures the render has finished and any notification has been
    // posted.
    audio.join();
    EXPECT_EQ (counter.calls, 0); // not called on the audio thread
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // One rendered block gives exactly one notification.
    EXPECT_EQ (counter.calls, 1);
    // The listener is detached before the local counter is destroyed.
    mixer.setListener (nullptr);
}

TEST_F (MyMixerAudioSourceTest, ReleaseForgetsRateSoSourcesAddedLaterAreNotPrepared)
{
    auto& a = keep ({ 0.1f });
    mixer.addInputSource (0, &a);
    // Releasing the mixer releases the inputs it already has.
    mixer.releaseResources();
    EXPECT_EQ (a.releaseCount, 1);
    auto& b = keep ({ 0.1f });
    mixer.addInputSource (1, &b);
    // Once released, the mixer no longer holds a rate, so b is not prepared when added.
    EXPECT_EQ (b.prepareCount, 0);
    // Unprepared, it renders silence rather than touching a buffer it does not have.
    const auto out = render();
    EXPECT_FLOAT_EQ (out.getMagnitude (0, blockSize), 0.0f);
}
