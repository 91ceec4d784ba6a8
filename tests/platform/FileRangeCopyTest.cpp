/*
 * Tests FileRangeCopy, which copies a byte range from a source file to an offset in a destination
 * file in steps, reporting each step and polling a stop callback. Each test writes a source of
 * seeded random bytes and a destination filled with a marker byte into a temporary folder of its
 * own. After a copy, expectCopied checks every destination byte: it must match the source slice
 * inside the range and still hold the marker outside it, which catches both missing and stray
 * writes. Further cases cover ranges clipped at the source end, stopping midway, files that fail
 * to open, and a copy between two file systems.
 */
#include "platform/FileRangeCopy.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
/** Bytes no two positions of which are likely to agree by chance. */
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::MemoryBlock data (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        data[i] = (char) random.nextInt (256);
    return data;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Fill byte for the destination. A byte still holding it outside the range shows that nothing was
// written there.
constexpr char untouched = (char) 0xee;

struct RangeCase
{
    const char* name;
    int sourceBytes;
    int sourceOffset;
    int destinationOffset;
    int length;
    int stepBytes;
    int expectedBytes; // what the source holds of the range
};

void PrintTo (const RangeCase& c, std::ostream* os) { *os << c.name; }

// RangePastTheSourceEnd asks for bytes 40000 to 60000 of a 50000-byte source, so only 50000 -
// 40000 = 10000 exist. A range that starts exactly at the source end, or has length 0, yields 0.
const RangeCase rangeCases[] = {
    { "WholeFileInOneStep", 10000, 0, 0, 10000, 1 << 20, 10000 },
    { "LargerThanOneStep", 300000, 0, 0, 300000, 65536, 300000 },
    { "StepsOfAnOddSize", 12345, 0, 0, 12345, 1000, 12345 },
    { "OffsetRangeBehindAHeader", 50000, 1234, 44, 20000, 4096, 20000 },
    { "RangePastTheSourceEnd", 50000, 40000, 0, 20000, 4096, 10000 },
    { "RangeStartingAtTheSourceEnd", 5000, 5000, 10, 100, 4096, 0 },
    { "EmptyRange", 5000, 0, 0, 0, 4096, 0 },
};
} // namespace

/** A source of random bytes and a destination filled with a marker byte, in a folder of their
    own. */
class FileRangeCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the unused name of the temp file is kept and made a directory, so each test gets
        // its own folder, which TearDown deletes.
        folder = juce::File::createTempFile ("plexa2-rangecopy");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeSource (const juce::File& file, int bytes)
    {
        // A fixed seed gives the same source on every run, so a reported bad byte position can be
        // reproduced.
        sourceData = randomBytes ((size_t) bytes, 42);
        EXPECT_TRUE (file.replaceWithData (sourceData.getData(), sourceData.getSize()));
        return file;
    }

    juce::File writeDestination (const juce::File& file, int bytes)
    {
        juce::MemoryBlock filled ((size_t) bytes);
        filled.fillWith ((juce::uint8) untouched);
        EXPECT_TRUE (file.replaceWithData (filled.getData(), filled.getSize()));
        return file;
    }

    /** The destination holds the source's bytes from sourceOffset at destinationOffset for
        `copied` bytes, and the marker everywhere else. */
    void expectCopied (const juce::File& destination,
                       int destinationBytes,
                       int sourceOffset,
                       int destinationOffset,
                       int copied)
    {
        const auto written = contentOf (destination);
        ASSERT_EQ ((int) written.getSize(), destinationBytes);
        // wrong++ == 0 holds only on the first mismatch, so firstWrong keeps the lowest bad index
        // while wrong counts every one.
        int wrong = 0, firstWrong = -1;
        for (int i = 0; i < destinationBytes; ++i)
        {
            const bool inRange = i >= destinationOffset && i < destinationOffset + copied;
            // Destination byte i maps to source byte sourceOffset + (i - destinationOffset). For
            // example, OffsetRangeBehindAHeader fills destination byte 44 from source byte 1234.
            const char expected =
                inRange ? sourceData[(size_t) (sourceOffset + i - destinationOffset)] : untouched;
            if (written[(size_t) i] != expected && wrong++ == 0)
                firstWrong = i;
        }
        EXPECT_EQ (wrong, 0) << "first wrong byte at " << firstWrong;
    }

    juce::File folder;
    juce::MemoryBlock sourceData;
};

class FileRangeCopyRanges : public FileRangeCopyTest,
                            public ::testing::WithParamInterface<RangeCase>
{};

TEST_P (FileRangeCopyRanges, CopiesTheRangeAndNothingElse)
{
    const auto& c = GetParam();
    auto source = writeSource (folder.getChildFile ("source.bin"), c.sourceBytes);
    // 100 bytes of slack after the range show whether the copy writes past its end.
    const int destinationBytes = c.destinationOffset + c.length + 100;
    auto destination = writeDestination (folder.getChildFile ("destination.bin"), destinationBytes);

    juce::int64 reported = 0;
    int steps = 0;
    FileRangeCopy copy (source, destination);
    ASSERT_TRUE (copy.isOpen());
    // The stop callback always declines, so only the range length ends the copy, and the progress
    // callback sees each step.
    const auto copied = copy.copy (
        c.sourceOffset,
        c.destinationOffset,
        c.length,
        c.stepBytes,
        [] { return false; },
        [&] (juce::int64 bytes, double milliseconds) {
            EXPECT_GT (bytes, 0);
            EXPECT_LE (bytes, c.stepBytes);
            EXPECT_GE (milliseconds, 0.0);
            reported += bytes;
            ++steps;
        });

    EXPECT_EQ (copied, c.expectedBytes);
    EXPECT_EQ (reported, copied);
    // At least ceil(expected / step) steps must be reported. For example, 300000 bytes in
    // 65536-byte steps needs 5, and an empty copy needs 0.
    EXPECT_GE (steps, (c.expectedBytes + c.stepBytes - 1) / c.stepBytes);
    expectCopied (
        destination, destinationBytes, c.sourceOffset, c.destinationOffset, c.expectedBytes);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          FileRangeCopyRanges,
                          ::testing::ValuesIn (rangeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (FileRangeCopyTest, StopsWhereItIsAskedTo)
{
    auto source = writeSource (folder.getChildFile ("source.bin"), 100000);
    auto destination = writeDestination (folder.getChildFile ("destination.bin"), 100000);
    FileRangeCopy copy (source, destination);

    int asked = 0;
    // The callback says stop on its fourth call, and exactly three steps of 8192 land. This shows
    // it is asked before each step.
    EXPECT_EQ (copy.copy (0, 0, 100000, 8192, [&] { return ++asked > 3; }), 3 * 8192);
    expectCopied (destination, 100000, 0, 0, 3 * 8192);

    bool told = false;
    // Stopping before the first step copies nothing and reports no progress. The 3 * 8192 bytes
    // from the earlier copy stay as they were.
    EXPECT_EQ (
        copy.copy (
            0, 0, 100000, 8192, [] { return true; }, [&] (juce::int64, double) { told = true; }),
        0);
    EXPECT_FALSE (told);
    expectCopied (destination, 100000, 0, 0, 3 * 8192);
}

TEST_F (FileRangeCopyTest, FilesItCannotOpenCopyNothing)
{
    auto source = writeSource (folder.getChildFile ("source.bin"), 1000);
    auto missing = folder.getChildFile ("missing.bin");
    FileRangeCopy toMissing (source, missing);
    EXPECT_FALSE (toMissing.isOpen());
    EXPECT_EQ (toMissing.copy (0, 0, 1000, 4096), 0);
    // A destination that cannot be opened must not be created as a side effect.
    EXPECT_FALSE (missing.exists()); // never created

    auto destination = writeDestination (folder.getChildFile ("destination.bin"), 1000);
    FileRangeCopy fromMissing (folder.getChildFile ("gone.bin"), destination);
    EXPECT_FALSE (fromMissing.isOpen());
    EXPECT_EQ (fromMissing.copy (0, 0, 1000, 4096), 0);
    // Length 0 here means the destination must hold the marker everywhere.
    expectCopied (destination, 1000, 0, 0, 0);
}

TEST_F (FileRangeCopyTest, SourceTheKernelRefusesCopiesNothing)
{
    // A folder opens for reading, but holds no bytes to copy.
    auto destination = writeDestination (folder.getChildFile ("destination.bin"), 1000);
    // A directory as the source: the copy must return 0 and leave the destination untouched.
    FileRangeCopy copy (folder, destination);
    EXPECT_EQ (copy.copy (0, 0, 1000, 4096), 0);
    expectCopied (destination, 1000, 0, 0, 0);
}

// Between file systems of different kinds the kernel may refuse (it does since Linux 5.19):
// what it copied is in place, and a caller that goes on from the count it got back ends with
// the whole range.
TEST_F (FileRangeCopyTest, AcrossFileSystemsTheCallerGoesOnFromTheCount)
{
    const juce::File shm ("/dev/shm");
    struct stat here, there;
    // Runs only if /dev/shm exists and lies on a different device from the test folder.
    if (! shm.isDirectory() || ::stat (folder.getFullPathName().toRawUTF8(), &here) != 0
        || ::stat ("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    auto source = writeSource (folder.getChildFile ("source.bin"), 200000);
    auto destination =
        writeDestination (shm.getNonexistentChildFile ("plexa2-rangecopy", ".bin"), 200000 + 44);
    juce::int64 copied = 0;
    {
        FileRangeCopy copy (source, destination);
        ASSERT_TRUE (copy.isOpen());
        // The destination offset of 44 leaves marker bytes before the range, standing in for a
        // file header.
        copied = copy.copy (0, 44, 200000, 65536);
    }
    // Any count from none to all is accepted. What must hold is that exactly that prefix landed
    // and nothing else changed.
    EXPECT_GE (copied, 0);
    EXPECT_LE (copied, 200000);
    expectCopied (destination, 200000 + 44, 0, 44, (int) copied);

    {
        // Writes the remainder starting from the returned count, as a caller would, after which
        // the whole range must match.
        juce::FileOutputStream out (destination);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (44 + copied));
        ASSERT_TRUE (out.write (static_cast<const char*> (sourceData.getData()) + copied,
                                (size_t) (200000 - copied)));
    }
    expectCopied (destination, 200000 + 44, 0, 44, 200000);
    // The file lives outside the test folder, so TearDown would not remove it.
    destination.deleteFile();
}
