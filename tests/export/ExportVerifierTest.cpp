#include "export/ExportVerifier.h"
#include "core/SettingsFixture.h"
#include "export/ExportFileStream.h"
#include "export/MyAudioFormatWriter.h"
#include <unistd.h>

namespace
{
/** What happens to a file between its writing and its reading back. */
enum class Damage
{
    none,
    headerByte,
    dataByte,
    lastByte,
    truncated,
    appended,
    deleted
};

struct DamageCase
{
    const char* name;
    Damage damage;
    bool readsBack;
};
void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.name; }

const DamageCase damageCases[] = {
    { "Untouched", Damage::none, true },       { "HeaderByte", Damage::headerByte, false },
    { "DataByte", Damage::dataByte, false },   { "LastByte", Damage::lastByte, false },
    { "Truncated", Damage::truncated, false }, { "Appended", Damage::appended, false },
    { "Deleted", Damage::deleted, false },
};

void flipByte (const juce::File& file, juce::int64 position)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_LT (position, (juce::int64) data.getSize());
    static_cast<char*> (data.getData())[position] ^= 0x01;
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

void damage (const juce::File& file, Damage what)
{
    const auto size = file.getSize();
    switch (what)
    {
        case Damage::none:
            break;
        case Damage::headerByte:
            flipByte (file, 22); // the wav header's channel count
            break;
        case Damage::dataByte:
            flipByte (file, size / 2);
            break;
        case Damage::lastByte:
            flipByte (file, size - 1);
            break;
        case Damage::truncated:
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size - 1), 0);
            break;
        case Damage::appended:
            ASSERT_TRUE (file.appendData ("x", 1));
            break;
        case Damage::deleted:
            ASSERT_TRUE (file.deleteFile());
            break;
    }
}
} // namespace

/** Files written through the export's writers with their checksum on, damaged on the disk in
    one way each, then read back. */
class ExportVerifierTest : public SettingsFixture, public ::testing::WithParamInterface<DamageCase>
{};

TEST_P (ExportVerifierTest, WavWriterFileReadsBackOnlyWhenUntouched)
{
    // 24-bit mono with an odd number of frames: the data ends with a pad byte, and the writer
    // rewrites its header in place after the data, as every export segment does.
    auto file = folder.getChildFile ("track.wav");
    MyAudioFormatWriter writer;
    writer.setChecksumEnabled (true);
    ASSERT_TRUE (writer.open (file, 1, 48000, 24));
    std::vector<int> samples (10001);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int) (i * 2654435761u);
    for (int block = 0; block < 3; ++block)
    {
        const int* channels[] = { samples.data() };
        ASSERT_TRUE (writer.write (channels, (int) samples.size()));
    }
    ASSERT_TRUE (writer.close());
    FileDigest digest;
    ASSERT_TRUE (writer.takeDigest (digest));
    EXPECT_FALSE (writer.takeDigest (digest)) << "a digest is handed over once";
    EXPECT_EQ (digest.headerBytes + digest.dataBytes, file.getSize());

    damage (file, GetParam().damage);
    EXPECT_EQ (ExportVerifier::verify (digest).wasOk(), GetParam().readsBack);
}

TEST_P (ExportVerifierTest, StreamWithSmallBufferReadsBackOnlyWhenUntouched)
{
    // Writes larger than the stream's buffer go to the file directly: they are hashed too.
    auto file = folder.getChildFile ("raw.bin");
    ExportFileStream stream (file, 64);
    ASSERT_TRUE (stream.truncateToStart());
    stream.enableChecksum();
    juce::MemoryBlock header (44, true);
    ASSERT_TRUE (stream.write (header.getData(), header.getSize()));
    ASSERT_TRUE (stream.deferHeader());
    juce::Random random (7);
    for (int i = 0; i < 50; ++i)
    {
        juce::MemoryBlock chunk ((size_t) random.nextInt ({ 1, 300 }));
        random.fillBitsRandomly (chunk.getData(), chunk.getSize());
        ASSERT_TRUE (stream.write (chunk.getData(), chunk.getSize()));
    }
    // A rewrite inside the deferred header, as the wav writer sets its sizes.
    ASSERT_TRUE (stream.setPosition (4));
    ASSERT_TRUE (stream.write ("SIZE", 4));
    ASSERT_TRUE (stream.finish());
    FileDigest digest;
    ASSERT_TRUE (stream.getDigest (digest));
    ASSERT_TRUE (digest.intact);

    damage (file, GetParam().damage);
    EXPECT_EQ (ExportVerifier::verify (digest).wasOk(), GetParam().readsBack);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportVerifierTest,
                          ::testing::ValuesIn (damageCases),
                          [] (const auto& p) { return std::string (p.param.name); });

class ExportVerifierOrderTest : public SettingsFixture
{};

TEST_F (ExportVerifierOrderTest, RefusesADigestOfWritesOutOfOrder)
{
    // A stream moved back into written data and written again: the hash of a straight run of
    // writes no longer describes the file, and must not vouch for it.
    auto file = folder.getChildFile ("seek.bin");
    ExportFileStream stream (file, 16);
    ASSERT_TRUE (stream.truncateToStart());
    stream.enableChecksum();
    juce::MemoryBlock data (100, true);
    ASSERT_TRUE (stream.write (data.getData(), data.getSize()));
    ASSERT_TRUE (stream.setPosition (10));
    ASSERT_TRUE (stream.write ("abc", 3));
    ASSERT_TRUE (stream.finish());
    FileDigest digest;
    ASSERT_TRUE (stream.getDigest (digest));
    EXPECT_FALSE (digest.intact);
    EXPECT_TRUE (ExportVerifier::verify (digest).failed());
}
