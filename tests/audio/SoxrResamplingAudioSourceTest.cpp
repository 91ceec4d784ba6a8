#include "audio/SoxrResamplingAudioSource.h"
#include "AudioTestHelpers.h"

#include <soxr.h>

using audiotest::Spectrum;
using audiotest::toDb;

namespace
{
struct RateCase
{
    const char* name;
    double inRate;
    double outRate;
    double stopBandTone; // a tone in the stop band of the converter's filter
    double alias;        // where it lands in the output if not rejected
};
void PrintTo (const RateCase& c, std::ostream* os) { *os << c.name; }

// Downsampling folds what lies above the output's Nyquist frequency back into the band;
// upsampling mirrors the input band around the input's Nyquist frequency.
const RateCase rateCases[] = {
    { "Down48000To44100", 48000.0, 44100.0, 23500.0, 44100.0 - 23500.0 },
    { "Up44100To96000", 44100.0, 96000.0, 21000.0, 44100.0 - 21000.0 },
};

constexpr juce::int64 fileFrames = 3 * 48000 + 17; // not a whole number of blocks

/** Pulls the whole output of the source, asking for the given block sizes in turn. */
std::vector<float> renderAll (SoxrResamplingAudioSource& source,
                              int channel,
                              const std::vector<int>& blockSizes,
                              int numChannels = 1)
{
    std::vector<float> result;
    const auto total = source.getTotalLength();
    juce::AudioBuffer<float> block (numChannels, 1 << 16);
    for (size_t i = 0; source.getNextReadPosition() < total; ++i)
    {
        const int n = blockSizes[i % blockSizes.size()];
        block.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        result.insert (
            result.end(), block.getReadPointer (channel), block.getReadPointer (channel) + n);
    }
    return result;
}
} // namespace

class SoxrResamplingAudioSourceTest : public ::testing::TestWithParam<RateCase>
{
protected:
    void SetUp() override { formats.registerBasicFormats(); }

    /** A wav file at the case's input rate: channel 0 a 1 kHz sine at half scale, channel 1 the
        stop-band tone at half scale. */
    std::unique_ptr<SoxrResamplingAudioSource> openFile (int blockSize,
                                                         juce::int64 frames = fileFrames)
    {
        const auto& c = GetParam();
        const auto file = temp.dir.getChildFile ("in.wav");
        const auto tone = audiotest::sine (1000.0, c.inRate, 0.5f);
        const auto high = audiotest::sine (c.stopBandTone, c.inRate, 0.5f);
        EXPECT_TRUE (audiotest::writeWav (file, c.inRate, 2, frames, [&] (int ch, juce::int64 f) {
            return ch == 0 ? tone (0, f) : high (0, f);
        }));
        auto* reader = formats.createReaderFor (file);
        EXPECT_NE (reader, nullptr);
        auto source = std::make_unique<SoxrResamplingAudioSource> (
            new juce::AudioFormatReaderSource (reader, true), 2, true);
        source->setResamplingRatio (c.inRate / c.outRate);
        source->prepareToPlay (blockSize, c.outRate);
        EXPECT_TRUE (source->getLastError().isEmpty()) << source->getLastError();
        return source;
    }

    audiotest::TempFolder temp;
    juce::AudioFormatManager formats;
};

TEST_P (SoxrResamplingAudioSourceTest, WholeFileGivesExactLengthInTimeWithTheInput)
{
    const auto& c = GetParam();
    auto source = openFile (4096);
    const auto expectedLength =
        (juce::int64) std::llround ((double) fileFrames * c.outRate / c.inRate);
    ASSERT_EQ (source->getTotalLength(), expectedLength);

    const auto out = renderAll (*source, 0, { 4096 });
    ASSERT_GE ((juce::int64) out.size(), expectedLength);

    // Away from the edges (where the filter rings on the abrupt start and end) every output
    // sample lies on the ideal sine: no delay, no lost or doubled sample at any block boundary.
    double worst = 0.0;
    for (juce::int64 n = 2000; n < expectedLength - 2000; ++n)
    {
        const double ideal =
            0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) n / c.outRate);
        worst = juce::jmax (worst, std::abs ((double) out[(size_t) n] - ideal));
    }
    EXPECT_LT (worst, 1.0e-5);

    // The last real samples are there, and nothing follows them.
    float tail = 0.0f, after = 0.0f;
    for (juce::int64 n = expectedLength - 200; n < expectedLength; ++n)
        tail = juce::jmax (tail, std::abs (out[(size_t) n]));
    for (size_t n = (size_t) expectedLength; n < out.size(); ++n)
        after = juce::jmax (after, std::abs (out[n]));
    EXPECT_GT (tail, 0.3f);
    EXPECT_EQ (after, 0.0f);
}

TEST_P (SoxrResamplingAudioSourceTest, ToneKeepsLevelAndFrequencyAndStopBandIsRejected)
{
    const auto& c = GetParam();
    auto source = openFile (4096);
    const auto tone = renderAll (*source, 0, { 4096 });
    source->setNextReadPosition (0);
    const auto high = renderAll (*source, 1, { 4096 }, 2);

    // A long window in the middle, in double precision.
    const size_t n = 1 << 16, start = 8000;
    ASSERT_GE (tone.size(), start + n);
    const Spectrum toneSpectrum = Spectrum::of (
        std::vector<double> (tone.begin() + start, tone.begin() + start + n), c.outRate);
    size_t peakBin = 0;
    const double toneLevel = toneSpectrum.peakBetween (0.0, c.outRate / 2, &peakBin);
    juce::ignoreUnused (toneLevel);
    EXPECT_NEAR (toDb (toneSpectrum.levelOf (1000.0)), toDb (0.5), 0.01);
    EXPECT_NEAR ((double) peakBin * toneSpectrum.binHz, 1000.0, toneSpectrum.binHz);

    const Spectrum highSpectrum = Spectrum::of (
        std::vector<double> (high.begin() + start, high.begin() + start + n), c.outRate);
    // Downsampling: the whole output band is unwanted. Upsampling: the tone itself is wanted,
    // only its images above the input's Nyquist frequency are not.
    const double unwantedFrom = c.outRate < c.inRate ? 0.0 : c.inRate / 2.0;
    const double leaked = highSpectrum.peakBetween (unwantedFrom, c.outRate / 2);
    const double atAlias = highSpectrum.peakBetween (c.alias - 20.0, c.alias + 20.0);
    EXPECT_LT (toDb (atAlias) - toDb (0.5), -150.0);
    EXPECT_LT (toDb (leaked) - toDb (0.5), -150.0);
}

TEST_P (SoxrResamplingAudioSourceTest, OutputDoesNotDependOnBlockSizes)
{
    const std::vector<std::vector<int>> blockPatterns = {
        { 1 }, { 17, 4096, 333 }, { 65536 }, { 4095, 1, 2 }
    };
    auto reference = openFile (4096, 48000);
    const auto expected = renderAll (*reference, 0, { 4096 });

    for (const auto& pattern : blockPatterns)
    {
        auto source = openFile (pattern.front(), 48000);
        auto out = renderAll (*source, 0, pattern);
        out.resize ((size_t) source->getTotalLength());
        auto want = expected;
        want.resize (out.size());
        EXPECT_EQ (out, want) << "first block size " << pattern.front();
    }
}

TEST_P (SoxrResamplingAudioSourceTest, RepositioningRestartsInTime)
{
    const auto& c = GetParam();
    auto source = openFile (1024);
    const juce::int64 jumpTo = (juce::int64) c.outRate; // one second in
    source->setNextReadPosition (jumpTo);
    EXPECT_EQ (source->getNextReadPosition(), jumpTo);
    juce::AudioBuffer<float> block (2, 8192);
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 8192));

    double worst = 0.0;
    for (int i = 4000; i < 8192; ++i) // past the restart's ringing
    {
        const double ideal = 0.5
                             * std::sin (juce::MathConstants<double>::twoPi * 1000.0
                                         * (double) (jumpTo + i) / c.outRate);
        worst = juce::jmax (worst, std::abs ((double) block.getSample (0, i) - ideal));
    }
    EXPECT_LT (worst, 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          SoxrResamplingAudioSourceTest,
                          ::testing::ValuesIn (rateCases),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param.name);
                          });

TEST (SoxrResamplingAudioSourceNarrowOutputTest, ChannelsWithoutRoomStayInStep)
{
    // A stereo source rendered into a mono buffer: the second converter still runs, and the
    // first channel is what a stereo render gives.
    juce::AudioBuffer<float> in (2, 44100);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        in.setSample (0, i, 0.5f * (float) std::sin (0.1 * i));
        in.setSample (1, i, 0.3f * (float) std::sin (0.2 * i));
    }
    auto makeSource = [&] {
        auto s = std::make_unique<SoxrResamplingAudioSource> (
            new juce::MemoryAudioSource (in, true), 2, true);
        s->setResamplingRatio (44100.0 / 48000.0);
        s->prepareToPlay (1000, 48000.0);
        return s;
    };
    auto stereo = makeSource();
    auto mono = makeSource();
    juce::AudioBuffer<float> a (2, 3000), b (1, 3000);
    for (int round = 0; round < 5; ++round)
    {
        stereo->getNextAudioBlock (juce::AudioSourceChannelInfo (&a, 0, 3000));
        mono->getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 3000));
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i))
                << "round " << round << " sample " << i;
    }
}

// The converters' own quality, measured in double precision through libsoxr with the same
// settings: flat to 98 % of the lower Nyquist frequency (a 2 % transition band) and more than
// 180 dB of rejection over the whole stop band.
class SoxrQualityTest : public ::testing::TestWithParam<RateCase>
{
protected:
    /** The output (steady part, 2^16 samples) of a half-scale sine at the given input frequency. */
    static Spectrum convert (double inRate, double outRate, double frequency)
    {
        const size_t n = 1 << 16;
        const size_t skip = 20000;
        const size_t inFrames = (size_t) std::ceil ((double) (n + 2 * skip) * inRate / outRate);
        std::vector<double> in (inFrames), out (n + 2 * skip + 16);
        for (size_t i = 0; i < inFrames; ++i)
            in[i] =
                0.5
                * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / inRate);

        const auto quality = SoxrResamplingAudioSource::makeQualitySpec();
        const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        size_t idone = 0, odone = 0;
        auto error = soxr_oneshot (inRate,
                                   outRate,
                                   1,
                                   in.data(),
                                   inFrames,
                                   &idone,
                                   out.data(),
                                   out.size(),
                                   &odone,
                                   &io,
                                   &quality,
                                   nullptr);
        EXPECT_EQ (error, nullptr);
        EXPECT_GE (odone, n + skip);
        return Spectrum::of (
            std::vector<double> (out.begin() + (long) skip, out.begin() + (long) (skip + n)),
            outRate);
    }
};

TEST_P (SoxrQualityTest, PassBandIsFlatToItsEnd)
{
    const auto& c = GetParam();
    const double nyquist = juce::jmin (c.inRate, c.outRate) / 2.0;
    for (double f : { 1000.0, 10000.0, 0.95 * nyquist, 0.98 * nyquist })
    {
        const auto s = convert (c.inRate, c.outRate, f);
        EXPECT_NEAR (toDb (s.levelOf (f)), toDb (0.5), 0.01) << f << " Hz";
    }
}

TEST_P (SoxrQualityTest, WholeStopBandIsRejectedBeyond180Db)
{
    const auto& c = GetParam();
    const double nyquistIn = c.inRate / 2.0, nyquistOut = c.outRate / 2.0;
    const bool down = c.outRate < c.inRate;

    // Downsampling: tones between the output's Nyquist frequency and the input's. Upsampling:
    // tones in the input's band, whose mirror images above the input's Nyquist must vanish.
    std::vector<double> tones;
    if (down)
        for (double f = nyquistOut + 5.0; f < nyquistIn; f += (nyquistIn - nyquistOut) / 7.0)
            tones.push_back (f);
    else
        for (double f : { 21000.0, 0.98 * nyquistIn, 15000.0, 5000.0 })
            tones.push_back (f);

    for (double f : tones)
    {
        const auto s = convert (c.inRate, c.outRate, f);
        double unwanted = 0.0;
        if (down)
            unwanted = s.peakBetween (0.0, nyquistOut);
        else
            unwanted =
                s.peakBetween (nyquistIn, nyquistOut); // above the input band only images live
        EXPECT_LT (toDb (unwanted) - toDb (0.5), -180.15) << f << " Hz";
    }
}

const RateCase qualityCases[] = {
    { "Down48000To44100", 48000.0, 44100.0, 0, 0 }, { "Up44100To96000", 44100.0, 96000.0, 0, 0 },
    { "Up44100To48000", 44100.0, 48000.0, 0, 0 },   { "Down96000To44100", 96000.0, 44100.0, 0, 0 },
    { "Down88200To48000", 88200.0, 48000.0, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P (Rates,
                          SoxrQualityTest,
                          ::testing::ValuesIn (qualityCases),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param.name);
                          });
