/*
 * Checks PreviewGraph, which builds one transport per playable track of a song and feeds them into
 * a MyMixerAudioSource keyed by the track's channel. Files whose rate differs from the device are
 * resampled. Offline tests prepare the mixer by hand, wait for the read-ahead thread and pull
 * blocks themselves. The device test instead goes through build(), attach() and a real JACK
 * output. The fixture starts the read-ahead thread in SetUp. In TearDown it clears the graph
 * before stopping that thread, since the transports read on it.
 */
#include "audio/PreviewGraph.h"
#include "AudioTestHelpers.h"
#include "audio/AudioDeviceHolder.h"
#include "core/SettingsFixture.h"

namespace
{
constexpr double deviceRate = 44100.0;
constexpr int blockSize = 512;

/** Keeps the last levels and how often the mixer reported them. */
struct LevelWatcher final : MyMixerAudioSource::Listener
{
    // Registering in the constructor and unregistering in the destructor ties the listener's
    // lifetime to the watcher's.
    explicit LevelWatcher (MyMixerAudioSource& m) : mixer (m) { mixer.setListener (this); }
    ~LevelWatcher() override { mixer.setListener (nullptr); }
    void mixerLevelsChanged() override
    {
        ++calls;
        juce::Array<float> levels;
        mixer.getLevels (levels);
        // Keeps the highest level seen across all callbacks and all ids.
        for (auto l : levels)
            loudest = juce::jmax (loudest, l);
    }
    MyMixerAudioSource& mixer;
    int calls = 0;
    float loudest = 0.0f;
};

/** A song of three usable tracks, one missing file and one track without a strip. */
juce::Array<PreviewGraph::TrackSource> writeSong (const juce::File& dir)
{
    const auto a = dir.getChildFile ("Guitar.wav");
    const auto b = dir.getChildFile ("Bass.wav");
    const auto c = dir.getChildFile ("Keys.wav");
    const auto e = dir.getChildFile ("Voice.wav");
    // Guitar is 2 s of a 0.5 sine at 44.1 kHz and 24 bits; the 2 s sets the graph length checked
    // later.
    audiotest::writeWav (a, 44100.0, 1, 88200, audiotest::sine (1000.0, 44100.0, 0.5f), 24);
    // Bass is at 48 kHz, so on a 44.1 kHz device it is the only track that needs a resampler.
    audiotest::writeWav (b, 48000.0, 1, 96000, audiotest::sine (1000.0, 48000.0, 0.4f), 24);
    audiotest::writeWav (
        c, 44100.0, 2, 88200, [] (int ch, juce::int64) { return ch == 0 ? 0.2f : 0.7f; });
    audiotest::writeWav (e, 44100.0, 1, 88200, audiotest::sine (500.0, 44100.0, 0.9f));
    juce::Array<PreviewGraph::TrackSource> song;
    song.add ({ 0, "Guitar", a });
    song.add ({ 1, "Bass", b });
    song.add ({ 2, "Keys", c });
    // No file is written for Drums, so this track cannot be built.
    song.add ({ 3, "Drums", dir.getChildFile ("missing.wav") });
    song.add ({ 5, "Voice", e });
    return song;
}

// Channel 5 (Voice) has no strip and is left out, although its file exists.
bool hasStrip (int channel) { return channel != 5; }
} // namespace

class PreviewGraphTest : public ::testing::Test
{
protected:
    void SetUp() override { readAhead.startThread(); }
    void TearDown() override
    {
        graph.clear();
        readAhead.stopThread (10000);
    }

    juce::AudioBuffer<float> render()
    {
        juce::AudioBuffer<float> out (2, blockSize);
        // The output is not cleared first; the mixer overwrites it.
        graph.getMixer().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));
        return out;
    }

    /** Gives the read-ahead (started by prepareToPlay) time to fill before anything is
        rendered: offline renders run far faster than real time and would outrun it. */
    static void letReadAheadFill() { juce::Thread::sleep (500); }

    audiotest::TempFolder temp;
    juce::TimeSliceThread readAhead { "BackgroundThread" };
    PreviewGraph graph;
};

TEST_F (PreviewGraphTest, BuildsOneTransportPerPlayableTrackInOrder)
{
    ASSERT_EQ (graph.buildForRate (deviceRate, writeSong (temp.dir), hasStrip, readAhead, nullptr),
               3);
    EXPECT_EQ (graph.getTrack (0).name, "Guitar");
    EXPECT_EQ (graph.getTrack (1).channel, 1);
    EXPECT_EQ (graph.getTrack (2).name, "Keys");
    EXPECT_EQ (graph.getTrack (0).resampler, nullptr);
    EXPECT_NE (graph.getTrack (1).resampler, nullptr); // 48000 on a 44100 device
    EXPECT_EQ (graph.getTrack (1).fileSampleRate, 48000.0);
    EXPECT_EQ (graph.getTrack (2).resampler, nullptr);
}

TEST_F (PreviewGraphTest, TracksAreMixedAtTheDeviceRateThroughTheirFirstChannel)
{
    graph.buildForRate (deviceRate, writeSong (temp.dir), hasStrip, readAhead, nullptr);
    auto& mixer = graph.getMixer();
    // Preparing the mixer prepares the track transports and starts their read-ahead.
    mixer.prepareToPlay (blockSize, deviceRate);
    letReadAheadFill();
    graph.start();
    for (int i = 0; i < 4; ++i)
        render();

    juce::Array<float> levels;
    mixer.getLevels (levels);
    EXPECT_NEAR (levels[0], 0.5f, 0.01f);
    EXPECT_NEAR (levels[1], 0.4f, 0.01f);
    EXPECT_FLOAT_EQ (levels[2], 0.2f); // the two-channel file's first channel only

    // Only the resampled track: its 1 kHz tone must still be 1 kHz at the device rate
    // (played unconverted it would drop to 919 Hz).
    mixer.setMute (0, true);
    mixer.setMute (2, true);
    int crossings = 0, first = -1, last = -1;
    float previous = 0.0f;
    // 86 blocks of 512 samples make 44032 samples.
    const int blocks = 44100 / blockSize; // about one second
    for (int b = 0; b < blocks; ++b)
    {
        const auto out = render();
        for (int i = 0; i < blockSize; ++i)
        {
            const float s = out.getSample (0, i);
            // Crossings are counted in both directions, two per cycle of the tone.
            if ((s > 0.0f && previous <= 0.0f) || (s < 0.0f && previous >= 0.0f))
            {
                ++crossings;
                last = b * blockSize + i;
                if (first < 0)
                    first = last;
            }
            previous = s;
        }
    }
    ASSERT_GT (crossings, 1000);
    const double seconds = (double) (last - first) / deviceRate;
    // (crossings − 1) / 2 full cycles lie between the first and the last crossing. Roughly 2000
    // crossings across about one second give close to 1000 Hz.
    EXPECT_NEAR ((crossings - 1) / 2.0 / seconds, 1000.0, 3.0);
}

TEST_F (PreviewGraphTest, PositionAndLengthFollowTheFirstTrack)
{
    graph.buildForRate (deviceRate, writeSong (temp.dir), hasStrip, readAhead, nullptr);
    graph.getMixer().prepareToPlay (blockSize, deviceRate);
    // The 88200 frames at 44.1 kHz of the first track give 2 s.
    EXPECT_NEAR (graph.getLength(), 2.0, 1e-6);
    graph.setPosition (1.25);
    EXPECT_NEAR (graph.getPosition(), 1.25, 1e-3);
    // The position reaches the other tracks as well, including the resampled Bass.
    EXPECT_NEAR (graph.getTrack (1).transport->getCurrentPosition(), 1.25, 1e-3);
}

TEST_F (PreviewGraphTest, RebuildingReplacesTheTracks)
{
    graph.buildForRate (deviceRate, writeSong (temp.dir), hasStrip, readAhead, nullptr);
    // The second build keeps only channel 1, replacing the three tracks of the first.
    graph.buildForRate (
        deviceRate,
        writeSong (temp.dir),
        [] (int channel) { return channel == 1; },
        readAhead,
        nullptr);
    ASSERT_EQ (graph.getNumTracks(), 1);
    graph.getMixer().prepareToPlay (blockSize, deviceRate);
    letReadAheadFill();
    graph.start();
    render();
    juce::Array<float> levels;
    graph.getMixer().getLevels (levels);
    EXPECT_EQ (levels.size(), 2); // ids 0 (gone) and 1
    EXPECT_FLOAT_EQ (levels[0], 0.0f);
    EXPECT_NEAR (levels[1], 0.4f, 0.01f);
}

// Plays a song through the application's device manager on a real (JACK) output device.
class PreviewGraphDeviceTest : public SettingsFixture
{};

TEST_F (PreviewGraphDeviceTest, PlaysASongOnTheJackOutputForOneSecond)
{
    // Provides the application's device manager.
    AudioDeviceHolder devices;
    auto& manager = devices.getAudioDeviceManager();
    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    ASSERT_NE (jack, nullptr) << "JUCE was built without JACK support";
    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    // Without a reachable JACK output the test skips rather than fails.
    if (outputs.isEmpty())
        GTEST_SKIP()
            << "No JACK server reachable: start one with 'jackd --no-realtime -d dummy' (./test does)";

    // The saved audio state selects the JACK device, as the settings panel would have stored it.
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    state.setAttribute ("audioOutputDeviceName", outputs[0]);
    state.setAttribute ("audioInputDeviceName", "");
    // build() is expected to open the device that this stored state names, as the checks below
    // confirm.
    Settings::setAudioSettingsXml (&state);

    audiotest::TempFolder songDir;
    juce::TimeSliceThread readAhead ("BackgroundThread");
    readAhead.startThread();
    {
        PreviewGraph graph;
        auto result = graph.build (devices, writeSong (songDir.dir), hasStrip, readAhead, nullptr);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (graph.getNumTracks(), 3);

        // The watcher is registered before attach() so it hears the first level reports.
        LevelWatcher watcher (graph.getMixer());
        graph.attach (manager);
        graph.start();
        // One second of message loop lets the device play and level notifications arrive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

        EXPECT_GT (watcher.calls, 0);
        EXPECT_GT (watcher.loudest, 0.1f);
        EXPECT_GT (graph.getPosition(), 0.3); // moved on; how far depends on the machine's load
        graph.stop();
        // The graph is stopped and cleared inside this scope, before the read-ahead thread stops
        // and the device closes.
        graph.clear();
    }
    readAhead.stopThread (10000);
    manager.closeAudioDevice();
}
