#include "export/MyAudioFormatWriter.h"
#include "audio/WavFixtures.h"
#include "core/SettingsFixture.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** A real file stream that notes where each of its writes starts. Unbuffered, as the export
    makes it, each write is one write to the system. */
class WriteLog final : public juce::FileOutputStream
{
public:
    WriteLog (const juce::File& f, std::vector<std::pair<juce::int64, size_t>>& w)
        : juce::FileOutputStream (f, 0), writes (w)
    {}

    bool write (const void* data, size_t numBytes) override
    {
        writes.emplace_back (getPosition(), numBytes);
        return juce::FileOutputStream::write (data, numBytes);
    }

private:
    std::vector<std::pair<juce::int64, size_t>>& writes;
};

struct HeaderCase
{
    const char* name;
    int channels;
    int bits;
    int frames;
    int framesPerWrite;
};
void PrintTo (const HeaderCase& c, std::ostream* os) { *os << c.name; }

const HeaderCase headerCases[] = {
    { "MonoWithOddDataAndItsPadByte", 1, 24, 4097, 4096 },
    { "SixteenBitStereo", 2, 16, 10000, 4096 },
    // More than the stream's 1 MiB buffer: data reaches the file while it is being written.
    { "WideFileWrittenInManyBlocks", 24, 24, 5 * 4096 + 7, 4096 },
    { "NoData", 6, 24, 0, 4096 },
};
} // namespace

class MyAudioFormatWriterCases : public SettingsFixture,
                                 public ::testing::WithParamInterface<HeaderCase>
{};

TEST_P (MyAudioFormatWriterCases, WritesTheHeaderOnceAfterTheData)
{
    // Regression: the wav writer's header went to the start of the file when the file was
    // opened and twice more when it was closed (flush, then the writer's destructor); a FUSE
    // FAT driver put the repeated rewrite behind the first, over the start of the audio.
    const auto& c = GetParam();
    const auto shift = 32 - c.bits;
    std::vector<std::vector<int>> samples ((size_t) c.channels,
                                           std::vector<int> ((size_t) c.frames));
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < c.frames; ++i)
            samples[(size_t) ch][(size_t) i] =
                (int) ((juce::uint32) ((i * 7919 + ch * 104729) % (1 << c.bits)) << shift);

    auto file = folder.getChildFile ("out.wav");
    std::vector<std::pair<juce::int64, size_t>> writes;
    {
        MyAudioFormatWriter writer;
        ASSERT_TRUE (
            writer.open (std::make_unique<WriteLog> (file, writes), c.channels, 48000, c.bits));
        std::vector<const int*> table ((size_t) c.channels);
        for (int p = 0; p < c.frames; p += c.framesPerWrite)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                table[(size_t) ch] = samples[(size_t) ch].data() + p;
            ASSERT_TRUE (writer.write (table.data(), juce::jmin (c.framesPerWrite, c.frames - p)));
        }
        ASSERT_TRUE (writer.close());
    }

    const auto header = MyAudioFormatWriter::createHeader (c.channels, 48000, c.bits, c.frames);
    ASSERT_FALSE (header.isEmpty());
    const auto headerSize = (juce::int64) header.getSize();
    ASSERT_FALSE (writes.empty());
    EXPECT_EQ (std::count_if (writes.begin(), writes.end(), [] (auto& w) { return w.first == 0; }),
               1);
    EXPECT_EQ (writes.back(), std::make_pair ((juce::int64) 0, header.getSize()));
    for (size_t i = 0; i + 1 < writes.size(); ++i)
        EXPECT_GE (writes[i].first, headerSize) << "write " << i << " lands in the header";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto dataBytes = (juce::int64) c.frames * c.channels * c.bits / 8;
    ASSERT_EQ ((juce::int64) bytes.getSize(), headerSize + dataBytes + (dataBytes & 1));
    EXPECT_EQ (std::memcmp (bytes.getData(), header.getData(), header.getSize()), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, c.frames);
    ASSERT_EQ ((int) reader->numChannels, c.channels);
    for (int ch = 0; ch < c.channels && c.frames > 0; ++ch)
    {
        std::vector<int> back ((size_t) c.frames);
        std::vector<int*> table ((size_t) c.channels, nullptr);
        table[(size_t) ch] = back.data();
        ASSERT_TRUE (reader->read (table.data(), c.channels, 0, c.frames, false));
        EXPECT_TRUE (back == samples[(size_t) ch]) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MyAudioFormatWriterCases,
                          ::testing::ValuesIn (headerCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class MyAudioFormatWriterTest : public SettingsFixture
{};

// Regression: 32-bit files were written with the IEEE float format tag over integer samples,
// which players read clipped at full scale. The samples are written as the floats the tag says,
// read here by the tag alone.
TEST_F (MyAudioFormatWriterTest, ThirtyTwoBitDataIsWhatItsFormatTagSays)
{
    constexpr int channels = 3, frames = 5000;
    std::vector<std::vector<int>> samples ((size_t) channels, std::vector<int> ((size_t) frames));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            samples[(size_t) ch][(size_t) i] =
                (int) (0.9 * std::sin (i * 0.01 + ch) * 2147483647.0);

    auto file = folder.getChildFile ("deep.wav");
    {
        MyAudioFormatWriter writer;
        ASSERT_TRUE (writer.open (file, channels, 48000, 32));
        std::vector<const int*> table;
        for (auto& channel : samples)
            table.push_back (channel.data());
        ASSERT_TRUE (writer.write (table.data(), frames));
        ASSERT_TRUE (writer.close());
    }

    auto decoded = WavFixtures::decodeByHand (file);
    EXPECT_EQ (decoded.bits, 32);
    ASSERT_EQ (decoded.channels, channels);
    ASSERT_EQ (decoded.samples.size(), (size_t) (channels * frames));
    double worst = 0.0;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            worst = juce::jmax (worst,
                                std::abs (decoded.samples[(size_t) (i * channels + ch)]
                                          - samples[(size_t) ch][(size_t) i] / 2147483648.0));
    EXPECT_LE (worst, 1.0e-7);
}
