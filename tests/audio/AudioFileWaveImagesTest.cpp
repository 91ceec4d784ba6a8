/*
 * Tests the wave images an AudioFile computes for display: per-channel peaks over 512 bins, bar
 * heights scaled to the loudest bin, and the scan that fills them on a background thread. Each
 * test writes a wav file, loads it through the fixture's cache, calls start() and pumps the
 * message loop until the images report complete. The fixture's BackgroundThreadOwner supplies the
 * thread; a test that changes the shared thread with SharedBackgroundThread::set puts the
 * fixture's thread back. Listeners hear of progress from the scanning thread, and the images keep
 * the file alive until the scan ends.
 */
#include "WavFixtures.h"
#include "audio/AudioFileCache.h"
#include "audio/BackgroundThreadOwner.h"
#include "audio/SharedBackgroundThread.h"
#include <filesystem>

using WavFixtures::Bytes;

namespace
{
/** Waits (pumping messages) until the images are complete; generous, never a speed check. */
bool waitUntilComplete (const AudioFile::WaveImages& images, int timeoutMs = 30000)
{
    // Running the dispatch loop in 10 ms slices delivers messages while waiting; the result is the
    // completion state, false once the timeout passes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! images.isComplete() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return images.isComplete();
}

// Alternating +a / -a samples: every examined stretch holds the full amplitude.
std::function<float (int, int)> square (std::function<float (int channel, int frame)> amplitude)
{
    // Even frames get +a and odd frames -a, so any bin of two or more frames holds both signs and
    // peaks at a.
    return [amplitude] (int c, int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * amplitude (c, i); };
}

struct RecordingListener final : public AudioFile::Listener
{
    // Called from the scanning thread, so every field is read and written under lock.
    void audioFileWaveImagesChanged (AudioFile::Ptr f) override
    {
        const juce::ScopedLock sl (lock);
        ++calls;
        // Once any call arrives on the message thread this stays true.
        onMessageThread =
            onMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Kept only to compare identity; it is never dereferenced.
        lastFile = f.get();
    }
    juce::CriticalSection lock;
    int calls = 0;
    bool onMessageThread = false;
    AudioFile* lastFile = nullptr;
};
} // namespace

class AudioFileWaveImagesTest : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return temp.folder.getChildFile (name); }

    WavFixtures::TempFolder temp;
    AudioFileCache cache;
    BackgroundThreadOwner background;
};

TEST_F (AudioFileWaveImagesTest, PeaksFollowEachChannel)
{
    // 512 bins of 200 frames each: the right channel's 0.25 covers bins 0 to 255, so bin 300 is
    // silent.
    constexpr int frames = 512 * 200;
    auto f = file ("stereo.wav");
    // Left: 0.5 throughout. Right: 0.25 in the first half, silent in the second.
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 48000, 16, frames, {}, square ([] (int c, int i) {
                                            return c == 0 ? 0.5f : (i < frames / 2 ? 0.25f : 0.0f);
                                        })));
    auto loaded = cache.load (f);
    RecordingListener listener;
    loaded->addListener (&listener);
    auto& images = loaded->getWaveImages();

    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));
    // The listener lives on the stack, so it is removed before the images could call it after it
    // is gone.
    loaded->removeListener (&listener);

    ASSERT_EQ (images.getNumChannels(), 2);
    EXPECT_NEAR (images.getChannelMax (0), 0.5f, 1.0e-3f);
    EXPECT_NEAR (images.getChannelMax (1), 0.25f, 1.0e-3f);
    for (int bin : { 0, 100, 255, 300, 511 })
        EXPECT_NEAR (images.getPeak (0, bin), 0.5f, 1.0e-3f) << bin;
    EXPECT_NEAR (images.getPeak (1, 10), 0.25f, 1.0e-3f);
    EXPECT_EQ (images.getPeak (1, 300), 0.0f);
    EXPECT_EQ (images.getPeak (2, 0), 0.0f); // out of range reads as silence
    EXPECT_EQ (images.getPeak (0, 512), 0.0f);

    const juce::ScopedLock sl (listener.lock);
    EXPECT_GT (listener.calls, 1);
    EXPECT_FALSE (listener.onMessageThread);
    EXPECT_EQ (listener.lastFile, loaded.get());
}

TEST_F (AudioFileWaveImagesTest, BarHeightsNormaliseEachImageToItsLoudestBin)
{
    // 512 bins of 100 frames: the left channel reads 0.8 in bins 0 to 255 and 0.4 from bin 256.
    constexpr int frames = 512 * 100;
    auto f = file ("halves.wav");
    // Left full in the first half, half in the second; right silent.
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 44100, 24, frames, {}, square ([] (int c, int i) {
                                            return c == 0 ? (i < frames / 2 ? 0.8f : 0.4f) : 0.0f;
                                        })));
    auto loaded = cache.load (f);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));

    // Heights scale each bin against the channel's loudest: 0.8 / 0.8 * 100 = 100 at x 0, and x
    // 400 of 512 lies in the second half, giving 0.4 / 0.8 * 100 = 50.
    EXPECT_EQ (images.getBarHalfHeight (0, 512, 100, 0), 100);
    EXPECT_EQ (images.getBarHalfHeight (400, 512, 100, 0), 50);
    EXPECT_EQ (images.getBarHalfHeight (0, 512, 100, 1), 0);   // a silent channel is flat
    EXPECT_EQ (images.getBarHalfHeight (0, 512, 100, -1), 50); // mixed: the average of both
    EXPECT_EQ (images.getBarHalfHeight (0, 512, 100, 2), 0);   // no such channel
    EXPECT_EQ (images.getBarHalfHeight (0, 0, 100, 0), 0);     // no width
}

TEST_F (AudioFileWaveImagesTest, ShortFileGetsOneFramePerBin)
{
    auto f = file ("short.wav");
    ASSERT_TRUE (WavFixtures::writeWav (
        f, 1, 44100, 16, 100, {}, [] (int, int i) { return (float) (i + 1) / 128.0f; }));
    auto loaded = cache.load (f);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));

    for (int bin = 0; bin < 100; ++bin)
        EXPECT_NEAR (images.getPeak (0, bin), (float) (bin + 1) / 128.0f, 1.0e-3f) << bin;
    EXPECT_EQ (images.getPeak (0, 100), 0.0f);
}

TEST_F (AudioFileWaveImagesTest, EmptyDataCompletesAtOnce)
{
    auto f = file ("nodata.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 44100, 16, 0));
    auto loaded = cache.load (f);
    // With zero frames there is nothing to scan, so start() leaves the images complete without
    // pumping messages.
    ASSERT_TRUE (loaded->getWaveImages().start());
    EXPECT_TRUE (loaded->getWaveImages().isComplete());
    EXPECT_EQ (loaded->getWaveImages().getBarHalfHeight (3, 10, 5, -1), 0);
}

TEST_F (AudioFileWaveImagesTest, InterruptedRecordingIsScannedOverWhatTheFileHolds)
{
    auto f = file ("interrupted.wav");
    ASSERT_TRUE (WavFixtures::writeWav (
        f, 2, 48000, 24, 512 * 150, {}, square ([] (int, int) { return 0.5f; })));
    // As in an unfinished recording, both header sizes now lie far past the file's end.
    WavFixtures::patchWord (f, 4, 0xfffffff0);
    WavFixtures::patchWord (f, WavFixtures::findDataStart (f) - 4, 0xffffff00);

    auto loaded = cache.load (f);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));
    // Bins spread over the real audio, so the last bin is loud too.
    EXPECT_NEAR (images.getPeak (0, 511), 0.5f, 1.0e-3f);
}

TEST_F (AudioFileWaveImagesTest, NothingStartsWithoutABackgroundThreadOrReadableFile)
{
    auto f = file ("wait.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 1000));
    auto loaded = cache.load (f);

    // With no shared thread the scan cannot be scheduled, so start() fails and leaves the images
    // unstarted.
    SharedBackgroundThread::set (nullptr);
    EXPECT_FALSE (loaded->getWaveImages().start());
    EXPECT_FALSE (loaded->getWaveImages().hasStarted());
    SharedBackgroundThread::set (&background.getThread());

    auto missing = cache.load (file ("missing.wav"));
    // A missing file gives the empty view, whose images neither start nor report channels.
    EXPECT_FALSE (missing->getWaveImages().start());
    EXPECT_EQ (missing->getWaveImages().getNumChannels(), 0);

    // Once the thread is back, the same images start, so a failed start does not block a later
    // one.
    EXPECT_TRUE (loaded->getWaveImages().start());
    EXPECT_TRUE (waitUntilComplete (loaded->getWaveImages()));
}

// Ten minutes of 24 channels at 48 kHz (a sparse file of 1.4 GB): starting the images costs the
// caller a header read; the scan runs on the background thread.
TEST_F (AudioFileWaveImagesTest, LongMultichannelFileIsScannedInTheBackground)
{
    constexpr juce::int64 frames = 10 * 60 * 48000;
    // 28,800,000 frames of 24 two-byte samples is 1,382,400,000 data bytes after the 44-byte
    // header.
    constexpr juce::int64 dataBytes = frames * 24 * 2;
    auto f = file ("long.wav");
    ASSERT_TRUE (
        Bytes().riff (36 + dataBytes).fmt (24, 48000, 16).tag ("data").u32 (dataBytes).writeTo (f));
    std::error_code error;
    // The extended region reads as zero bytes, so every channel is silent and channel 23's maximum
    // is 0.
    std::filesystem::resize_file (
        f.getFullPathName().toStdString(), (std::uintmax_t) (44 + dataBytes), error);
    ASSERT_FALSE (error);

    auto loaded = cache.load (f);
    ASSERT_EQ (loaded->getLengthInSamples(), frames);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    EXPECT_FALSE (images.isComplete()); // start() only registered the work
    ASSERT_TRUE (waitUntilComplete (images));
    EXPECT_EQ (images.getNumChannels(), 24);
    EXPECT_EQ (images.getChannelMax (23), 0.0f);
}

TEST_F (AudioFileWaveImagesTest, FileDroppedWhileComputingLivesUntilTheScanEnds)
{
    auto f = file ("dropped.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 512 * 300));
    RecordingListener listener;
    {
        AudioFileCache privateCache;
        auto loaded = privateCache.load (f);
        loaded->addListener (&listener);
        ASSERT_TRUE (loaded->getWaveImages().start());
    } // the cache and the last outside reference are gone; the images keep the file alive

    const auto end = juce::Time::getMillisecondCounter() + 30000;
    // The client count falls to zero once the scan lets go; the listener, which outlives the
    // block, must have been called.
    while (background.getThread().getNumClients() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
    EXPECT_EQ (background.getThread().getNumClients(), 0);
    const juce::ScopedLock sl (listener.lock);
    EXPECT_GT (listener.calls, 0);
}

TEST_F (AudioFileWaveImagesTest, StoppedThreadReleasesImagesStillComputing)
{
    auto f = file ("abandoned.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 512 * 300));
    auto loaded = cache.load (f);
    {
        BackgroundThreadOwner shortLived;
        ASSERT_TRUE (loaded->getWaveImages().start());
    }
    // Destroying the short-lived owner leaves no shared thread, yet the images started inside the
    // block still count as complete.
    EXPECT_EQ (SharedBackgroundThread::get(), nullptr);
    EXPECT_TRUE (loaded->getWaveImages().isComplete());
    // 2 references are the cache's entry and loaded; the abandoned scan holds none.
    EXPECT_EQ (loaded->getReferenceCount(), 2); // the cache and this test, nothing else
    SharedBackgroundThread::set (&background.getThread());
}

// 512 to 1023 frames give one frame per bin and more positions than bins: the rest lands in the
// last bin.
TEST_F (AudioFileWaveImagesTest, FramesBeyondTheLastBinLandInIt)
{
    auto f = file ("oddsize.wav");
    // 900 frames over 512 bins: frames 0 to 510 each get their own bin and frames 511 to 899 all
    // fall in bin 511, so the 0.75 at frame 800 shows there while bin 510 stays silent.
    ASSERT_TRUE (WavFixtures::writeWav (
        f, 1, 22050, 8, 900, {}, [] (int, int i) { return i == 800 ? 0.75f : 0.0f; }));
    auto loaded = cache.load (f);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));
    // The wider tolerance allows for 8-bit quantisation.
    EXPECT_NEAR (images.getPeak (0, 511), 0.75f, 0.01f);
    EXPECT_EQ (images.getPeak (0, 510), 0.0f);
}

// Regression: a float file's NaN showed as a full-scale peak.
TEST_F (AudioFileWaveImagesTest, FloatSamplesAreClampedAndNaNShowsAsSilence)
{
    auto f = file ("float.wav");
    Bytes bytes;
    // The RIFF size counts the header chunks plus 12 data bytes, three 4-byte float samples.
    bytes.riff (4 + 24 + 8 + 12).fmt (1, 44100, 32, 0, 3).tag ("data").u32 (12);
    for (float v :
         { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0.5f })
    {
        juce::uint32 bits = 0;
        // memcpy moves the float's bit pattern into the word without converting its value.
        std::memcpy (&bits, &v, 4);
        bytes.u32 (bits);
    }
    ASSERT_TRUE (bytes.writeTo (f));
    auto loaded = cache.load (f);
    ASSERT_EQ (loaded->getLengthInSamples(), 3);
    auto& images = loaded->getWaveImages();
    ASSERT_TRUE (images.start());
    ASSERT_TRUE (waitUntilComplete (images));
    // NaN reads as silence, -infinity is clamped to a peak of 1.0, and 0.5 passes unchanged.
    EXPECT_EQ (images.getPeak (0, 0), 0.0f);
    EXPECT_EQ (images.getPeak (0, 1), 1.0f);
    EXPECT_EQ (images.getPeak (0, 2), 0.5f);
    // x 0 maps to bin 0, which holds the NaN's zero, so its bar is flat though another bin is at
    // full scale.
    EXPECT_EQ (images.getBarHalfHeight (0, 512, 10, 0), 0);
}
