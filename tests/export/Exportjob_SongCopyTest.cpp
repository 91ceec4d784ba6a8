#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"

namespace
{
/** One Quen track file, written with its sample data copied as is where the source allows it
    and always through decoding and encoding: both files must be the same, byte for byte. */
struct CopyCase
{
    const char* name;
    int songBits;
    int sourceBits;
    int sourceChannels;
    int songFrames;
    int sourceFrames;
    bool withMetadata; // chunks before the sample data (bext, LIST): the data starts later
};
void PrintTo (const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase copyCases[] = {
    { "LongerSourceIsCut", 24, 24, 1, 12000, 17000, false },
    { "ExactLength", 24, 24, 1, 12000, 12000, false },
    { "OddByteCountGetsItsPadByte", 24, 24, 1, 12003, 13001, false },
    { "SixteenBits", 16, 16, 1, 12000, 15000, false },
    { "ChunksBeforeTheData", 24, 24, 1, 12000, 14000, true },
    { "ShorterSourceIsPadded", 24, 24, 1, 12000, 7000, false },
    { "StereoSourceIsDecoded", 24, 24, 2, 12000, 14000, false },
    { "OtherResolutionIsConverted", 24, 16, 1, 12000, 14000, false },
};

class Exportjob_SongCopy : public ExportFixture, public ::testing::WithParamInterface<CopyCase>
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        const auto& c = GetParam();
        source = audio.getChildFile ("source.wav");
        if (c.withMetadata)
        {
            juce::StringPairArray metadata;
            metadata.set (juce::WavAudioFormat::bwavDescription, "Take 3");
            metadata.set ("ICMT", "odd-length comment"); // LIST chunk of odd length
            writeWithMetadata (source, c.sourceFrames, c.sourceBits, metadata);
        }
        else
            writeWav (source, c.sourceChannels, c.sourceFrames, 48000.0, c.sourceBits, 4);
        // A second track that is always decoded: copies and blocks share the song.
        other = writeWav (audio.getChildFile ("other.wav"), 2, c.songFrames, 48000.0, 24, 7);
    }

    static void writeWithMetadata (const juce::File& file,
                                   int frames,
                                   int bits,
                                   const juce::StringPairArray& metadata)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, bits, metadata, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.003f));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    /** Exports the song into its own disk folder; returns the song's track files. */
    juce::Array<juce::File> exportInto (const juce::String& diskName, bool copyAsIs)
    {
        const auto& c = GetParam();
        auto song = makeSong (DeviceModel::QuenB,
                              "Copy",
                              (double) c.songFrames / 48000.0,
                              SampleRateCode::SR48000,
                              c.songBits == 16 ? ResolutionCode::Bits16 : ResolutionCode::Bits24);
        addTrack (*song, 0, "Lead", source, c.sourceChannels == 2 ? 1 : -1);
        addTrack (*song, 1, "Pad", other, 0);
        auto disk = folder.getChildFile (diskName);
        disk.createDirectory();
        ExportTask task (this);
        auto* job =
            new Exportjob_Song (DeviceModel::QuenB,
                                *song,
                                ExportPaths::getSongTargetFile (disk, DeviceModel::QuenB, *song),
                                false,
                                0);
        job->setCopyTrackDataAsIs (copyAsIs);
        task.addJob (job);
        task.started();
        task.run();
        auto files = job->getTrackFiles();
        task.finished();
        EXPECT_EQ (title, "Export operation successfully finished.")
            << report.joinIntoString ("\n");
        return files;
    }

    juce::File source, other;
};

TEST_P (Exportjob_SongCopy, CopiedTrackFileEqualsTheEncodedOne)
{
    const auto& c = GetParam();
    auto copied = exportInto ("DiskCopy", true);
    auto encoded = exportInto ("DiskEncode", false);
    ASSERT_EQ (copied.size(), 2);
    ASSERT_EQ (encoded.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (copied[i].loadFileAsData (a)) << copied[i].getFullPathName();
        ASSERT_TRUE (encoded[i].loadFileAsData (b)) << encoded[i].getFullPathName();
        EXPECT_EQ (a.getSize(), b.getSize()) << copied[i].getFileName();
        EXPECT_TRUE (a == b) << copied[i].getFileName();
    }

    // And the copy holds the song's length of the source, cut or padded with silence.
    auto expected = readChannel (source, c.sourceChannels == 2 ? 1 : 0);
    if (c.songBits != c.sourceBits)
        return; // converted: the encoded file is the reference above
    expected.resize ((size_t) c.songFrames, 0);
    EXPECT_TRUE (readChannel (copied[0], 0) == expected);
    EXPECT_EQ (lengthOf (copied[0]), c.songFrames);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Exportjob_SongCopy,
                          ::testing::ValuesIn (copyCases),
                          [] (const auto& p) { return std::string (p.param.name); });
} // namespace
