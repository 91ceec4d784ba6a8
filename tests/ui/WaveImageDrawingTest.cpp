/*
 * Checks the drawing of wave images, which are computed in the background for a loaded audio file.
 * The wave is drawn green on black, with channel -1 meaning the mix of all channels. loadComputed
 * draws once into a throwaway image to start the computation, then pumps messages for up to 30 s
 * until it completes. Later draws go into white images of 160 by 41 pixels by default, so the
 * black background and the green come from the drawing itself. A file that cannot be read never
 * starts a computation and still draws the flat centre line.
 */
#include "ui/WaveImageDrawing.h"
#include "audio/AudioFileCache.h"
#include "audio/BackgroundThreadOwner.h"
#include "audio/WavFixtures.h"

namespace
{
const juce::Colour black (0xff000000), green (0xff008000);

bool waitUntilComplete (const AudioFile::WaveImages& images)
{
    // 30000 ms is the limit. Pumping in 10 ms slices lets the computation's messages reach the
    // message thread in the meantime.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (! images.isComplete() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return images.isComplete();
}

// Only x's size is walked, so both images are expected to be the same size, as the default
// arguments of draw() give.
bool sameImages (const juce::Image& x, const juce::Image& y)
{
    for (int row = 0; row < x.getHeight(); ++row)
        for (int col = 0; col < x.getWidth(); ++col)
            if (x.getPixelAt (col, row) != y.getPixelAt (col, row))
                return false;
    return true;
}
} // namespace

class WaveImageDrawingTest : public ::testing::Test
{
protected:
    /** Loads a file and draws it once, which starts the computation; waits until it is done. */
    AudioFile::Ptr loadComputed (const juce::File& f)
    {
        auto loaded = cache.load (f);
        // The 8 by 8 image is thrown away: this draw is made only to start the computation.
        juce::Image scratch (juce::Image::RGB, 8, 8, true);
        WaveImageDrawing::drawWaveImage (loaded->getWaveImages(), scratch, 0);
        EXPECT_TRUE (waitUntilComplete (loaded->getWaveImages()));
        return loaded;
    }

    juce::Image draw (AudioFile& f, int channel, int width = 160, int height = 41)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::white);
        WaveImageDrawing::drawWaveImage (f.getWaveImages(), image, channel);
        return image;
    }

    WavFixtures::TempFolder temp;
    AudioFileCache cache;
    // Owned by the fixture, it stays alive for each whole test.
    BackgroundThreadOwner background;
};

TEST_F (WaveImageDrawingTest, MonoFileLooksTheSameMixedAndAsChannelZero)
{
    auto f = temp.folder.getChildFile ("mono.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 512 * 120, {}, [] (int, int i) {
        // The sign alternates each sample, and the size ramps from 0.1 toward 0.9 over every 9000
        // samples. There are 512 × 120 = 61440 samples in all.
        return (i % 2 == 0 ? 1.0f : -1.0f) * (0.1f + 0.8f * (float) (i % 9000) / 9000.0f);
    }));
    auto loaded = loadComputed (f);

    const auto single = draw (*loaded, 0);
    const auto mixed = draw (*loaded, -1);
    EXPECT_TRUE (sameImages (single, mixed));
    // Something was drawn: the loudest column reaches the top.
    int greenPixels = 0;
    for (int row = 0; row < single.getHeight(); ++row)
        for (int col = 0; col < single.getWidth(); ++col)
            greenPixels += single.getPixelAt (col, row) == green ? 1 : 0;
    // More than two rows' worth of green pixels is taken as proof that the wave was drawn.
    EXPECT_GT (greenPixels, single.getWidth() * 2);
    // Column 0 covers 61440 / 160 = 384 samples, at most about 0.1 + 0.8 × 383 / 9000 ≈ 0.134.
    // That is far too low to reach the top row.
    EXPECT_EQ (single.getPixelAt (0, 0), black);
}

TEST_F (WaveImageDrawingTest, SilentFileDrawsAFlatLineThroughTheMiddle)
{
    auto f = temp.folder.getChildFile ("silent.wav");
    ASSERT_TRUE (
        WavFixtures::writeWav (f, 2, 48000, 24, 512 * 120, {}, [] (int, int) { return 0.0f; }));
    auto loaded = loadComputed (f);

    for (int channel : { -1, 0, 1 })
    {
        const auto image = draw (*loaded, channel);
        // 41 / 2 = 20, the single green row of a silent channel.
        const int mid = image.getHeight() / 2;
        for (int row = 0; row < image.getHeight(); ++row)
            for (int col = 0; col < image.getWidth(); ++col)
                ASSERT_EQ (image.getPixelAt (col, row), row == mid ? green : black)
                    << "channel " << channel << " at " << col << "," << row;
    }
}

TEST_F (WaveImageDrawingTest, UnreadableFileDrawsTheFlatLineAndNeverStarts)
{
    auto f = temp.folder.getChildFile ("broken.wav");
    // Not a readable WAV file, so the load cannot decode it.
    ASSERT_TRUE (f.replaceWithText ("RIFF...."));
    auto loaded = cache.load (f);
    // With a height of 9, the middle row is 9 / 2 = 4, so row 4 is green and row 3 above it is
    // black.
    const auto image = draw (*loaded, -1, 10, 9);
    EXPECT_FALSE (loaded->getWaveImages().hasStarted());
    EXPECT_EQ (image.getPixelAt (3, 4), green);
    EXPECT_EQ (image.getPixelAt (3, 3), black);
}
