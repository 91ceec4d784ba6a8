#include "export/ResolutionReducer.h"
#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include <cmath>

namespace
{
constexpr int step16 = 1 << 16;

/** A 32-bit sample rounded to the nearest 16-bit step, worked out in floating point. */
int roundedTo16 (int value)
{
    auto steps = std::floor ((double) value / step16 + 0.5);
    steps = juce::jlimit (-32768.0, 32767.0, steps);
    return (int) steps * step16;
}

struct RoundCase
{
    const char* name;
    int value;
};
void PrintTo (const RoundCase& c, std::ostream* os) { *os << c.name; }

const RoundCase roundCases[] = {
    { "Zero", 0 },
    { "JustBelowHalfStep", step16 / 2 - 1 },
    { "HalfStep", step16 / 2 },
    { "MinusHalfStep", -step16 / 2 },
    { "JustBelowMinusHalfStep", -step16 / 2 - 1 },
    { "SmallNegative", -100 * 256 },
    { "Largest", std::numeric_limits<int>::max() },
    { "Smallest", std::numeric_limits<int>::min() },
    { "NearTop", std::numeric_limits<int>::max() - step16 / 4 },
};

class ResolutionReducerRounding : public ::testing::TestWithParam<RoundCase>
{};

/** The magnitude of one DFT bin of a channel. */
double binMagnitude (const std::vector<int>& samples, int bin)
{
    double re = 0.0, im = 0.0;
    const auto n = (double) samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * bin * (double) i / n;
        re += samples[i] * std::cos (phase);
        im -= samples[i] * std::sin (phase);
    }
    return std::sqrt (re * re + im * im);
}

double correlation (const std::vector<int>& a, const std::vector<int>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST_P (ResolutionReducerRounding, WithoutDitherRoundsToTheNearestStep)
{
    ResolutionReducer reducer (16, false, 1);
    int sample = GetParam().value;
    reducer.process (&sample, 1);
    EXPECT_EQ (sample, roundedTo16 (GetParam().value));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ResolutionReducerRounding,
                          ::testing::ValuesIn (roundCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (ResolutionReducerTest, DitherOfSilenceHasTheTriangularSpread)
{
    // TPDF dither of one step each way, then rounding: silence becomes -1, 0 or +1 step with
    // the chances 1/8, 3/4 and 1/8, and never anything else.
    ResolutionReducer reducer (16, true, 42);
    std::vector<int> samples (200000, 0);
    reducer.process (samples.data(), (int) samples.size());
    int below = 0, above = 0;
    for (auto s : samples)
    {
        ASSERT_TRUE (s == 0 || s == step16 || s == -step16) << s;
        below += s < 0 ? 1 : 0;
        above += s > 0 ? 1 : 0;
    }
    EXPECT_NEAR ((double) below / (double) samples.size(), 0.125, 0.005);
    EXPECT_NEAR ((double) above / (double) samples.size(), 0.125, 0.005);
}

/** A 24-bit sine at -100 dBFS (a third of a 16-bit step) exported into a 16-bit song. */
class ResolutionReducerExportTest : public ExportFixture
{
protected:
    static constexpr int frames = 48000;
    static constexpr int sineBin = 1000; // 1 kHz: whole cycles over the second

    void SetUp() override
    {
        ExportFixture::SetUp();
        quiet = audio.getChildFile ("quiet.wav");
        silent = audio.getChildFile ("silent.wav");
        const auto amplitude = std::pow (10.0, -100.0 / 20.0);
        writeMono (quiet, 24, [amplitude] (int i) {
            return (float) (amplitude
                            * std::sin (juce::MathConstants<double>::twoPi * sineBin * i / frames));
        });
        writeMono (silent, 24, [] (int) { return 0.0f; });
    }

    static void writeMono (const juce::File& file, int bits, std::function<float (int)> sample)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, sample (i));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }

    /** Exports the quiet sine on channel 0 and silence on channels 1 and 2 of a 16-bit Orvex
        song; returns the segment. */
    juce::File exportSong (bool dither, const juce::File& source)
    {
        auto song = makeSong (DeviceModel::Orvex,
                              dither ? "Dithered" : "Plain",
                              (double) frames / 48000.0,
                              SampleRateCode::SR48000,
                              ResolutionCode::Bits16);
        addTrack (*song, 0, "Sine", source);
        addTrack (*song, 1, "Silence A", silent);
        addTrack (*song, 2, "Silence B", silent);
        ExportTask task (this);
        auto* job =
            new Exportjob_Song (DeviceModel::Orvex,
                                *song,
                                ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song),
                                false,
                                0);
        job->setDitherWhenReducing (dither);
        task.addJob (job);
        runTask (task);
        EXPECT_EQ (title, "Export operation successfully finished.")
            << report.joinIntoString ("\n");
        return ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song)
            .getSiblingFile (song->songName + "(0001).wav");
    }

    juce::File quiet, silent;
};

TEST_F (ResolutionReducerExportTest, WithoutDitherTheQuietSineBecomesSilence)
{
    auto segment = exportSong (false, quiet);
    for (int ch = 0; ch < 3; ++ch)
    {
        auto samples = readChannel (segment, ch);
        ASSERT_EQ (samples.size(), (size_t) frames);
        EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (int s) { return s == 0; }))
            << "channel " << ch;
    }
}

TEST_F (ResolutionReducerExportTest, WithDitherTheQuietSineSurvivesInNoise)
{
    auto segment = exportSong (true, quiet);
    auto sine = readChannel (segment, 0);
    ASSERT_EQ (sine.size(), (size_t) frames);

    // The spectrum holds the sine's peak well above the noise of the bins around it.
    const auto peak = binMagnitude (sine, sineBin);
    double noise = 0.0;
    int count = 0;
    for (int bin = sineBin - 300; bin <= sineBin + 300; bin += 7)
        if (bin != sineBin)
        {
            noise += binMagnitude (sine, bin);
            ++count;
        }
    noise /= count;
    EXPECT_GT (peak, 20.0 * noise) << "peak " << peak << ", noise " << noise;
    // And the peak is the sine's own strength: a third of a 16-bit step over half the frames.
    const auto expected = std::pow (10.0, -100.0 / 20.0) * 2147483648.0 * frames / 2.0;
    EXPECT_NEAR (peak / expected, 1.0, 0.15);

    // Each track has its own noise: two silent tracks are dithered independently.
    auto a = readChannel (segment, 1), b = readChannel (segment, 2);
    EXPECT_FALSE (std::all_of (a.begin(), a.end(), [] (int s) { return s == 0; }));
    EXPECT_LT (std::abs (correlation (a, b)), 0.05);
}

TEST_F (ResolutionReducerExportTest, DitherLeavesTracksAtTheSongsResolutionAlone)
{
    // A 16-bit source in a 16-bit song loses nothing: it is written exactly as it is.
    auto source = audio.getChildFile ("sixteen.wav");
    writeMono (source, 16, [] (int i) { return 0.3f * std::sin ((float) i * 0.01f); });
    auto segment = exportSong (true, source);
    EXPECT_TRUE (readChannel (segment, 0) == readChannel (source, 0));
}
