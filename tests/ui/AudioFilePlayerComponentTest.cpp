/*
 * Tests the audio file player component. A table covers the position text; other tests cover the
 * starting state, files and channels it refuses, a saved device that cannot open and, when a JACK
 * server answers, real playback and playing to the end. The fixture sets up the settings, writes a
 * two-second four-channel wav file and owns the device holder the player is built on.
 * selectJackOutput stores a device setup in Settings before the player plays. TearDown closes the
 * device before the settings fixture is torn down.
 */
#include "ui/AudioFilePlayerComponent.h"
#include "MessagePump.h"
#include "audio/AudioDeviceHolder.h"
#include "audio/BackgroundThreadOwner.h"
#include "audio/WavFixtures.h"
#include "core/SettingsFixture.h"

namespace
{
struct PositionCase
{
    const char* name;
    double seconds;
    const char* text;
};

void PrintTo (const PositionCase& c, std::ostream* os) { *os << c.name; }

// Positions are cut down to whole seconds: 9.99 shows 9 s, 754 is 12 min 34 s, and 3725.5 is 1 h 2
// min 5 s. A negative position shows the start.
const PositionCase positionCases[] = {
    { "Start", 0.0, "00:00:00" },
    { "Seconds", 9.99, "00:00:09" },
    { "MinutesAndSeconds", 754.0, "00:12:34" },
    { "Hours", 3725.5, "01:02:05" },
    { "NegativeIsStart", -3.0, "00:00:00" },
};

class AudioFilePlayerPositionTest : public ::testing::TestWithParam<PositionCase>
{};
} // namespace

TEST_P (AudioFilePlayerPositionTest, ShowsHoursMinutesAndSeconds)
{
    EXPECT_EQ (AudioFilePlayerComponent::formatPosition (GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFilePlayerPositionTest,
                          ::testing::ValuesIn (positionCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class AudioFilePlayerComponentTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Two seconds of a four-channel file at 48 kHz, each channel at its own level.
        quad = temp.folder.getChildFile ("quad.wav");
        ASSERT_TRUE (WavFixtures::writeWav (
            quad, 4, 48000, 16, 96000, {}, [] (int c, int) { return 0.1f * (float) (c + 1); }));
    }

    /** Selects the first JACK output, as the settings panel would have stored it; false when no
        JACK server answers. */
    bool selectJackOutput()
    {
        auto& manager = devices.getAudioDeviceManager();
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
            {
                // JUCE device types list device names only after a scan.
                type->scanForDevices();
                const auto outputs = type->getDeviceNames (false);
                // No output names means no JACK server answered, so the caller skips the test.
                if (outputs.isEmpty())
                    return false;
                juce::XmlElement state ("DEVICESETUP");
                state.setAttribute ("deviceType", "JACK");
                state.setAttribute ("audioOutputDeviceName", outputs[0]);
                // No input device is named, so only an output is opened.
                state.setAttribute ("audioInputDeviceName", "");
                Settings::setAudioSettingsXml (&state);
                return true;
            }
        // No JACK device type is available, which is treated the same as no server.
        return false;
    }

    void TearDown() override
    {
        // Closes any device the test opened before the settings fixture is torn down.
        devices.getAudioDeviceManager().closeAudioDevice();
        SettingsFixture::TearDown();
    }

    WavFixtures::TempFolder temp;
    juce::File quad;
    AudioDeviceHolder devices;
    BackgroundThreadOwner backgroundThread;
};

TEST_F (AudioFilePlayerComponentTest, StartsAt200By100ShowingZeroWithPlayDisabled)
{
    AudioFilePlayerComponent player (devices);
    EXPECT_EQ (player.getWidth(), 200);
    EXPECT_EQ (player.getHeight(), 100);
    EXPECT_EQ (player.getPositionLabel().getText(), "00:00:00");
    EXPECT_FLOAT_EQ (player.getPositionLabel().getFont().getHeight(), 30.0f);
    EXPECT_FALSE (player.getPlayButton().isEnabled());
    // Play refuses while no file is loaded.
    EXPECT_FALSE (player.play()) << "nothing loaded";
}

TEST_F (AudioFilePlayerComponentTest, RefusesWhatItCannotPlayAndKeepsNothingLoaded)
{
    AudioFilePlayerComponent player (devices);
    const auto text = temp.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not a wav file"));

    EXPECT_FALSE (player.setFile (text));
    EXPECT_FALSE (player.setFile (temp.folder.getChildFile ("missing.wav")));
    // A four-channel file has channels 0 to 3, so 4 and -2 are both out of range.
    EXPECT_FALSE (player.setFile (quad, 4)) << "channels are 0-3";
    EXPECT_FALSE (player.setFile (quad, -2));
    // None of the failed loads left a file behind.
    EXPECT_EQ (player.getFile(), juce::File());
    EXPECT_FALSE (player.getPlayButton().isEnabled());

    ASSERT_TRUE (player.setFile (quad, 3));
    EXPECT_EQ (player.getChannel(), 3);
    // 96000 frames at 48 kHz gives 2.0 s.
    EXPECT_DOUBLE_EQ (player.getLength(), 2.0);
    EXPECT_TRUE (player.getPlayButton().isEnabled());
}

TEST_F (AudioFilePlayerComponentTest, ADeviceThatCannotOpenLeavesThePlayerStoppedAndUsable)
{
    // The saved setup names an output that does not exist; with no window there is nobody to
    // ask, so Play just fails.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("deviceType", "ALSA");
    saved.setAttribute ("audioOutputDeviceName", "No Such Output 42");
    // Stored before the player is built, so this setup is the one play uses.
    Settings::setAudioSettingsXml (&saved);

    AudioFilePlayerComponent player (devices);
    ASSERT_TRUE (player.setFile (quad));
    // The failed play leaves the player stopped, with Play still offered and enabled and the
    // position at zero.
    EXPECT_FALSE (player.play());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPlayButton().getButtonText(), "Play");
    EXPECT_TRUE (player.getPlayButton().isEnabled());
    EXPECT_EQ (player.getPositionLabel().getText(), "00:00:00");
}

// On a real output device: ./test starts a JACK server with the dummy driver.
TEST_F (AudioFilePlayerComponentTest, PlaysOneChannelOnTheDeviceAndStops)
{
    if (! selectJackOutput())
        GTEST_SKIP() << "No JACK server reachable: start one with 'jackd --no-realtime -d dummy' "
                        "(./test does)";
    AudioFilePlayerComponent player (devices);
    ASSERT_TRUE (player.setFile (quad, 2));
    // Goes through the button as a user would. The device opens asynchronously, so the test pumps
    // messages for up to 3 s until it is playing.
    player.getPlayButton().triggerClick();
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return player.isPlaying(); }, 3000))
        << "the device did not open";
    EXPECT_EQ (devices.getAudioDeviceManager().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (player.getPlayButton().getButtonText(), "Stop");

    // The display follows the transport: one second in, it reads 00:00:01.
    ASSERT_TRUE (MessagePump::pumpUntil (
        [&] { return player.getPositionLabel().getText() == "00:00:01"; }, 5000));
    EXPECT_GE (player.getPosition(), 1.0);

    player.getPlayButton().triggerClick();
    EXPECT_TRUE (MessagePump::pumpUntil ([&] { return ! player.isPlaying(); }, 3000));
    EXPECT_EQ (player.getPlayButton().getButtonText(), "Play");
}

TEST_F (AudioFilePlayerComponentTest, PlayingToTheEndReturnsToPlayAndStartsAgainFromTheTop)
{
    if (! selectJackOutput())
        GTEST_SKIP() << "No JACK server reachable: start one with 'jackd --no-realtime -d dummy' "
                        "(./test does)";
    const auto shortFile = temp.folder.getChildFile ("short.wav");
    // 9600 frames at 48 kHz is 0.2 s, so the file ends well within the 5 s wait.
    ASSERT_TRUE (WavFixtures::writeWav (shortFile, 2, 48000, 16, 9600)); // 0.2 s
    AudioFilePlayerComponent player (devices);
    ASSERT_TRUE (player.setFile (shortFile));
    ASSERT_TRUE (player.play());
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! player.isPlaying(); }, 5000));
    // Pumps a further 50 ms so any pending updates after playback ends are handled before the
    // button text is checked.
    MessagePump::pump (50);
    EXPECT_EQ (player.getPlayButton().getButtonText(), "Play");

    ASSERT_TRUE (player.play());
    // A play after reaching the end starts near the top, below the file's 0.2 s length.
    EXPECT_LT (player.getPosition(), 0.2) << "a finished file starts again from the top";
    player.stop();
}
