/*
 * Exercises the transport source by opening a WAV written into a temporary folder and pulling
 * blocks from it by hand, as an audio device would. The checks cover channel picking, the fade on
 * stop, end-of-stream handling and its change messages, gain ramps, the conversion of positions
 * when the file rate differs, and read-ahead on a background thread. The fixture owns the format
 * manager, the reader source and the transport. open() must run before render(): it sets the
 * source and prepares the transport at 44100 Hz with 1024-sample blocks. TearDown detaches the
 * reader source from the transport before destroying it.
 */
#include "audio/MutableAudioTransportSource.h"
#include "AudioTestHelpers.h"

#include <thread>

namespace
{
constexpr double rate = 44100.0;
// The end-of-stream test counts blocks against this size, and the pick test expects the read
// position to advance by exactly this amount.
constexpr int blockSize = 1024;

// Channel c of the six-channel file holds the constant (c + 1) / 10.
float sixChannelValue (int channel) { return (float) (channel + 1) / 10.0f; }

// channelToPlay -1 sends file channel c to output c. Any other value copies that one file channel
// onto outputs 0 and 1. For example, 2 gives (2 + 1) / 10 = 0.3 on both, and 7 names no channel of
// the six-channel file, so the outputs stay silent.
struct PickCase
{
    const char* name;
    int channelToPlay;
    std::vector<float> expectedOutputs; // four outputs
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const PickCase& c, std::ostream* os) { *os << c.name; }

const PickCase pickCases[] = {
    { "AllChannels", -1, { 0.1f, 0.2f, 0.3f, 0.4f } },
    { "ThirdChannel", 2, { 0.3f, 0.3f, 0.0f, 0.0f } },
    { "LastChannel", 5, { 0.6f, 0.6f, 0.0f, 0.0f } },
    { "ChannelBeyondFile", 7, { 0.0f, 0.0f, 0.0f, 0.0f } },
};

// JUCE delivers change broadcasts asynchronously on the message thread, so the count only grows
// while a dispatch loop runs.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace

class MutableAudioTransportSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { formats.registerBasicFormats(); }

    void TearDown() override
    {
        // Detaching first means the transport never points at a reader source that has already
        // been destroyed.
        transport.setSource (nullptr);
        readerSource.reset();
    }

    void open (const juce::File& file, int maxChannels)
    {
        readerSource =
            std::make_unique<juce::AudioFormatReaderSource> (formats.createReaderFor (file), true);
        // A read-ahead size of 0 with no thread means blocks are read on the rendering thread
        // itself, so the first render already carries file data. Passing 0.0 as the source rate
        // differs from the explicit 48000 used in the rate test.
        transport.setSource (readerSource.get(), 0, nullptr, 0.0, maxChannels);
        transport.prepareToPlay (blockSize, rate);
    }

    juce::AudioBuffer<float> render (int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, blockSize);
        // Output channels the transport leaves untouched then read as 0, which the expected zeros
        // in the pick table rely on.
        out.clear();
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));
        return out;
    }

    audiotest::TempFolder temp;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    MutableAudioTransportSource transport;
};

class MutableTransportPickTest : public MutableAudioTransportSourceTest,
                                 public ::testing::WithParamInterface<PickCase>
{};

TEST_P (MutableTransportPickTest, ChannelPickOnSixChannelFile)
{
    const auto file = temp.dir.getChildFile ("six.wav");
    ASSERT_TRUE (audiotest::writeWav (
        file, rate, 6, 20000, [] (int c, juce::int64) { return sixChannelValue (c); }));
    open (file, 6);
    transport.setChannelToPlay (GetParam().channelToPlay);
    transport.start();

    const auto out = render (4);
    for (int ch = 0; ch < 4; ++ch)
    {
        // Checking both the first and the last sample shows that the whole block carries the
        // constant, not only its start.
        EXPECT_FLOAT_EQ (out.getSample (ch, 0), GetParam().expectedOutputs[(size_t) ch])
            << "output " << ch;
        EXPECT_FLOAT_EQ (out.getSample (ch, blockSize - 1), GetParam().expectedOutputs[(size_t) ch])
            << "output " << ch;
    }
    // One rendered block moves the read position by exactly blockSize frames.
    EXPECT_EQ (transport.getNextReadPosition(), blockSize);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MutableTransportPickTest,
                          ::testing::ValuesIn (pickCases),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param.name);
                          });

TEST_F (MutableAudioTransportSourceTest, StopFadesTheNextBlockOutThenPlaysSilence)
{
    const auto file = temp.dir.getChildFile ("dc.wav");
    ASSERT_TRUE (
        audiotest::writeWav (file, rate, 2, 100000, [] (int, juce::int64) { return 0.5f; }));
    open (file, 2);
    // Playing a single channel duplicates it onto outputs 0 and 1, which is why channel 1 is
    // checked below as well.
    transport.setChannelToPlay (0);
    transport.start();
    EXPECT_FLOAT_EQ (render().getSample (0, 700), 0.5f);

    // stop() waits for the audio thread to notice: run it beside the "audio" thread (this one).
    std::thread stopper ([this] { transport.stop(); });
    // isPlaying turns false once stop() has flagged the change. The block rendered next, on this
    // thread, is the one stop() waits for.
    while (transport.isPlaying())
        std::this_thread::yield();
    const auto fading = render();
    // Joining only after the render matters: stop() cannot return until this thread has produced
    // the fading block.
    stopper.join();

    EXPECT_NEAR (fading.getSample (0, 0), 0.5f, 1e-6f);
    // The values fit a linear fade over 256 samples: 0.5 × (1 − 128 / 256) = 0.25 at sample 128,
    // nearly zero at sample 255, and exact zero from sample 256 on.
    EXPECT_NEAR (fading.getSample (1, 128), 0.25f, 0.01f);
    EXPECT_LT (fading.getSample (0, 255), 0.01f);
    EXPECT_FLOAT_EQ (fading.getMagnitude (0, 256, blockSize - 256), 0.0f);
    EXPECT_FLOAT_EQ (render().getMagnitude (0, blockSize), 0.0f);
    // A stop is not an end of stream: the file still has frames left.
    EXPECT_FALSE (transport.hasStreamFinished());
}

TEST_F (MutableAudioTransportSourceTest, EndOfStreamStopsPlayingAndTellsListeners)
{
    const auto file = temp.dir.getChildFile ("short.wav");
    ASSERT_TRUE (
        audiotest::writeWav (file, rate, 1, 2500, [] (int, juce::int64) { return 0.25f; }));
    open (file, 1);
    ChangeCounter counter;
    transport.addChangeListener (&counter);
    transport.start();
    // Pumping the message loop for 20 ms lets the broadcast from start() reach the counter.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const int afterStart = counter.calls;
    EXPECT_GE (afterStart, 1);

    int blocks = 0;
    // The cap of 10 keeps the loop from spinning forever if the transport never reports an end.
    while (transport.isPlaying() && blocks < 10)
    {
        render();
        ++blocks;
    }
    // The three blocks end at frames 1024, 2048 and 3072, and 2500 falls inside the third.
    EXPECT_EQ (blocks, 3); // 2500 frames end within the third block of 1024
    EXPECT_TRUE (transport.hasStreamFinished());
    EXPECT_FLOAT_EQ (render().getMagnitude (0, blockSize), 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Reaching the end sends at least one more change message.
    EXPECT_GT (counter.calls, afterStart);

    // Rewinding clears the end and the transport plays again.
    transport.setPosition (0.0);
    EXPECT_FALSE (transport.hasStreamFinished());
    transport.start();
    // After the rewind, the first sample is file data again.
    EXPECT_FLOAT_EQ (render().getSample (0, 0), 0.25f);
    transport.removeChangeListener (&counter);
}

TEST_F (MutableAudioTransportSourceTest, GainChangeIsRampedOverOneBlock)
{
    const auto file = temp.dir.getChildFile ("dc.wav");
    ASSERT_TRUE (
        audiotest::writeWav (file, rate, 1, 10000, [] (int, juce::int64) { return 0.5f; }));
    open (file, 1);
    transport.start();
    // This first block plays at full gain, so the change below has a starting level to ramp from.
    render();
    transport.setGain (0.0f);
    const auto ramped = render();
    EXPECT_NEAR (ramped.getSample (0, 0), 0.5f, 1e-3f);
    // The gain ramps linearly from 1 to 0 over the 1024-sample block, so halfway, at sample 512,
    // the output is 0.5 × 0.5 = 0.25.
    EXPECT_NEAR (ramped.getSample (0, blockSize / 2), 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ (render().getMagnitude (0, blockSize), 0.0f);
}

TEST_F (MutableAudioTransportSourceTest, PositionsAreInOutputRateWhenTheSourceRateDiffers)
{
    const auto file = temp.dir.getChildFile ("48k.wav");
    ASSERT_TRUE (
        audiotest::writeWav (file, 48000.0, 1, 48000, audiotest::sine (1000.0, 48000.0, 0.5f)));
    readerSource =
        std::make_unique<juce::AudioFormatReaderSource> (formats.createReaderFor (file), true);
    // Declaring the source rate as 48000 while the transport is prepared at 44100 makes lengths
    // and positions convert between the two rates.
    transport.setSource (readerSource.get(), 0, nullptr, 48000.0, 1);
    transport.prepareToPlay (blockSize, rate);

    // 48000 source frames last one second, which is 44100 frames at the output rate.
    EXPECT_EQ (transport.getTotalLength(), 44100);
    EXPECT_NEAR (transport.getLengthInSeconds(), 1.0, 1e-9);
    transport.setPosition (0.5);
    // 0.5 s maps back to 0.5 × 48000 = 24000 source frames on the reader itself.
    EXPECT_EQ (readerSource->getNextReadPosition(), 24000);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.5, 1e-4);
}

TEST_F (MutableAudioTransportSourceTest, ReadAheadOnABackgroundThreadPlaysTheFile)
{
    const auto file = temp.dir.getChildFile ("six.wav");
    ASSERT_TRUE (audiotest::writeWav (
        file, rate, 6, 200000, [] (int c, juce::int64) { return sixChannelValue (c); }));
    juce::TimeSliceThread thread ("BackgroundThread");
    thread.startThread();
    readerSource =
        std::make_unique<juce::AudioFormatReaderSource> (formats.createReaderFor (file), true);
    // The 65536-frame read-ahead buffer is filled on the time-slice thread, not during render().
    transport.setSource (readerSource.get(), 65536, &thread, 0.0, 6);
    // File channel 4 holds (4 + 1) / 10 = 0.5, which is the value looked for on both outputs.
    transport.setChannelToPlay (4);
    transport.prepareToPlay (blockSize, rate);
    transport.start();

    // The first blocks may come before the read-ahead has anything; it must catch up.
    bool heard = false;
    // The loop allows up to 200 tries with 10 ms pauses, about two seconds, for the buffer to
    // catch up.
    for (int i = 0; i < 200 && ! heard; ++i)
    {
        const auto out = render (2);
        heard =
            out.getSample (0, blockSize - 1) == 0.5f && out.getSample (1, blockSize - 1) == 0.5f;
        if (! heard)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (heard);
    // The source is detached while both the reader source and the local thread it reads on still
    // exist.
    transport.setSource (nullptr);
    thread.stopThread (1000);
}
