/*
 * Checks how audio files are opened through AudioFileCache: header facts and length text read back
 * from wav files written by WavFixtures, cue markers, which files are accepted, and a table of
 * broken headers. Each test writes one file into the fixture's temporary folder, loads it and
 * compares the result with the values it was written with. An unreadable file must come back as an
 * empty view, never null, and must leave no cache entry, so a later load reads the file again.
 */
#include "audio/AudioFile.h"
#include "WavFixtures.h"
#include "audio/AudioFileCache.h"
#include "core/Vocabulary.h"
#include <filesystem>

using WavFixtures::Bytes;

namespace
{
// The empty view is what load gives for a file it cannot read: every header fact is zero, the rate
// code is Other, and the length text is empty rather than the "00:00" that a readable file of zero
// frames gets.
void expectEmpty (const AudioFile& f)
{
    EXPECT_EQ (f.getLengthInSamples(), 0);
    EXPECT_EQ (f.getSampleRate(), 0);
    EXPECT_EQ (f.getSampleRateCode(), SampleRateCode::Other);
    EXPECT_EQ (f.getBitsPerSample(), 0);
    EXPECT_EQ (f.getNumChannels(), 0);
    EXPECT_TRUE (f.getMarkers().isEmpty());
    EXPECT_EQ (f.getLengthText(), "");
}
} // namespace

/** Every test gets its own folder and its own cache, so no test sees another's files. */
class AudioFileTest : public ::testing::Test
{
protected:
    // Names resolve inside the fixture's own folder, so every parameterised case can reuse a name
    // such as "bad.wav" without clashing.
    juce::File file (const juce::String& name) const { return temp.folder.getChildFile (name); }

    WavFixtures::TempFolder temp;
    AudioFileCache cache;
};

//==============================================================================
struct FactsCase
{
    const char* name;
    int channels;
    double rate;
    int bits;
    int frames;
    // The code the loader should map the rate to; the 22050 and 192000 rows show that rates
    // outside the four named codes fall back to Other.
    int expectedCode;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo (const FactsCase& c, std::ostream* os) { *os << c.name; }

const FactsCase factsCases[] = {
    { "Mono16At44100", 1, 44100, 16, 1000, SampleRateCode::SR44100 },
    { "Stereo24At48000", 2, 48000, 24, 777, SampleRateCode::SR48000 },
    { "Quad32At88200", 4, 88200, 32, 500, SampleRateCode::SR88200 },
    { "Mono8At96000", 1, 96000, 8, 300, SampleRateCode::SR96000 },
    { "At22050IsOther", 2, 22050, 16, 100, SampleRateCode::Other },
    { "At192000IsOther", 2, 192000, 24, 100, SampleRateCode::Other },
    { "TwentyFourChannels", 24, 48000, 16, 64, SampleRateCode::SR48000 },
};

class AudioFileFactsTest : public AudioFileTest, public ::testing::WithParamInterface<FactsCase>
{};

TEST_P (AudioFileFactsTest, ReadsTheHeaderOfAWrittenFile)
{
    const auto& c = GetParam();
    auto f = file ("facts.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, c.channels, c.rate, c.bits, c.frames));

    auto loaded = cache.load (f);
    EXPECT_EQ (loaded->getFile(), f);
    EXPECT_EQ (loaded->getLengthInSamples(), c.frames);
    // The rate is compared as an int, so 44100.0 must be reported as 44100.
    EXPECT_EQ (loaded->getSampleRate(), (int) c.rate);
    EXPECT_EQ (loaded->getSampleRateCode(), c.expectedCode);
    EXPECT_EQ (loaded->getBitsPerSample(), c.bits);
    EXPECT_EQ (loaded->getNumChannels(), c.channels);
    EXPECT_TRUE (loaded->getMarkers().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFileFactsTest,
                          ::testing::ValuesIn (factsCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct LengthTextCase
{
    const char* name;
    double rate;
    int frames;
    // Seconds are truncated, not rounded: 999 frames at 1000 Hz is 0.999 s and shows "00:00", and
    // 5999 frames at 100 Hz is 59.99 s and shows "00:59".
    const char* expected;
};

void PrintTo (const LengthTextCase& c, std::ostream* os) { *os << c.name; }

// Low rates keep the files small; the text depends only on frames / rate.
const LengthTextCase lengthTextCases[] = {
    { "Empty", 1000, 0, "00:00" },
    { "UnderOneSecond", 1000, 999, "00:00" },
    { "ThreeMinutesSeven", 1000, 187000, "03:07" },
    { "JustUnderAMinute", 100, 5999, "00:59" },
    { "OneHour", 10, 36000, "1:00:00" },
    { "OverAnHour", 10, 37250, "1:02:05" },
    { "TenHours", 1, 36005, "10:00:05" },
};

class AudioFileLengthTextTest : public AudioFileTest,
                                public ::testing::WithParamInterface<LengthTextCase>
{};

TEST_P (AudioFileLengthTextTest, WritesMinutesSecondsAndHours)
{
    const auto& c = GetParam();
    auto f = file ("length.wav");
    // Mono 8-bit keeps each frame at one byte. 187000 frames at 1000 Hz is 187 s, shown as 03:07;
    // from 3600 s an hour field appears, so 37250 frames at 10 Hz (3725 s) gives 1:02:05 and 36005
    // frames at 1 Hz gives 10:00:05.
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, c.rate, 8, c.frames));
    EXPECT_EQ (cache.load (f)->getLengthText(), juce::String (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFileLengthTextTest,
                          ::testing::ValuesIn (lengthTextCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (AudioFileTest, InterruptedRecordingGetsTheLengthTheFileHolds)
{
    auto f = file ("interrupted.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 48000, 24, 1000));
    // The result is the offset of the first sample byte, so dataStart - 4 is the data chunk's size
    // field; a non-positive result means no data chunk was found.
    const auto dataStart = WavFixtures::findDataStart (f);
    ASSERT_GT (dataStart, 0);
    // The recorder never came back to write the sizes; a half-written frame trails.
    WavFixtures::patchWord (f, 4, 0xfffffff0);
    WavFixtures::patchWord (f, dataStart - 4, 0xffffff00);
    // Three bytes are half of a 6-byte frame of two 24-bit channels.
    ASSERT_TRUE (f.appendData ("\x01\x02\x03", 3));

    auto loaded = cache.load (f);
    // 6003 data bytes divided by 6 bytes per frame truncate to 1000, so the partial frame is
    // dropped.
    EXPECT_EQ (loaded->getLengthInSamples(), (f.getSize() - dataStart) / 6);
    EXPECT_EQ (loaded->getLengthInSamples(), 1000);
    EXPECT_EQ (loaded->getNumChannels(), 2);
    EXPECT_EQ (loaded->getBitsPerSample(), 24);
}

TEST_F (AudioFileTest, CuePointsStayInChunkOrder)
{
    juce::StringPairArray meta;
    meta.set ("NumCuePoints", "3");
    // The offsets are out of order, so a loader that sorted them would fail the comparison below.
    const juce::int64 offsets[] = { 5000, 100, 3000 };
    for (int i = 0; i < 3; ++i)
    {
        meta.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        meta.set ("Cue" + juce::String (i) + "Offset", juce::String (offsets[i]));
    }
    auto f = file ("markers.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 44100, 16, 6000, meta));

    auto loaded = cache.load (f);
    EXPECT_EQ (loaded->getMarkers(), juce::Array<juce::int64> ({ 5000, 100, 3000 }));
}

TEST_F (AudioFileTest, CueChunkClaimingMorePointsKeepsOnlyStoredOnes)
{
    auto f = file ("claims.wav");
    // The cue chunk claims a billion points but stores two, and the RIFF size is far larger than
    // the file.
    auto bytes = Bytes().riff (0xfffffff0).fmt (1, 44100, 16).cue (1000000000u, { 70, 10 });
    bytes.tag ("data").u32 (200).zeros (200);
    ASSERT_TRUE (bytes.writeTo (f));

    auto loaded = cache.load (f);
    EXPECT_EQ (loaded->getMarkers(), juce::Array<juce::int64> ({ 70, 10 }));
    // Mono 16-bit is two bytes per frame, so the 200 data bytes give 100 frames.
    EXPECT_EQ (loaded->getLengthInSamples(), 100);
}

//==============================================================================
struct CanLoadCase
{
    const char* name;
    const char* fileName;
    bool create;
    // A directory at the path shows that a .wav name alone is not enough.
    bool asDirectory;
    bool expected;
};

void PrintTo (const CanLoadCase& c, std::ostream* os) { *os << c.name; }

// The upper-case row shows the extension check ignores case; .bwf is accepted alongside .wav.
const CanLoadCase canLoadCases[] = {
    { "Wav", "a.wav", true, false, true },
    { "UpperCaseWav", "b.WAV", true, false, true },
    { "Bwf", "c.bwf", true, false, true },
    { "OtherExtension", "d.aiff", true, false, false },
    { "NoExtension", "e", true, false, false },
    { "Missing", "f.wav", false, false, false },
    { "DirectoryNamedWav", "x.wav", false, true, false },
};

class AudioFileCanLoadTest : public AudioFileTest, public ::testing::WithParamInterface<CanLoadCase>
{};

TEST_P (AudioFileCanLoadTest, AcceptsExistingWavNamesOnly)
{
    const auto& c = GetParam();
    auto f = file (c.fileName);
    if (c.create)
    {
        ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 10));
    }
    if (c.asDirectory)
    {
        ASSERT_TRUE (f.createDirectory());
    }

    EXPECT_EQ (AudioFile::CanLoad (f), c.expected);
    // Each factory gives a new reader or null; the unique_ptrs delete whatever they were given.
    std::unique_ptr<juce::AudioFormatReader> reader (AudioFile::CreateReader (f));
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
        AudioFile::CreateMemoryMappedReader (f));
    EXPECT_EQ (reader != nullptr, c.expected);
    EXPECT_EQ (mapped != nullptr, c.expected);
    // Only rejected files go through the cache here, to confirm they give the empty view rather
    // than null.
    if (! c.expected)
        expectEmpty (*cache.load (f));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFileCanLoadTest,
                          ::testing::ValuesIn (canLoadCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (AudioFileTest, MemoryMappedReaderReadsTheSamples)
{
    auto f = file ("mapped.wav");
    // Channel 0 holds 0.5 throughout and channel 1 is silent except -0.25 at frame 7, so swapped
    // or shifted channels would fail the checks below.
    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 44100, 16, 100, {}, [] (int c, int i) {
        return c == 0 ? 0.5f : (i == 7 ? -0.25f : 0.0f);
    }));
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
        AudioFile::CreateMemoryMappedReader (f));
    ASSERT_NE (mapped, nullptr);
    ASSERT_TRUE (mapped->mapEntireFile());
    juce::AudioBuffer<float> buffer (2, 100);
    ASSERT_TRUE (mapped->read (&buffer, 0, 100, 0, true, true));
    // The tolerance is well above the 16-bit step of 1/32768.
    EXPECT_NEAR (buffer.getSample (0, 50), 0.5f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 7), -0.25f, 1.0e-3f);
}

TEST_F (AudioFileTest, FileGoneBeforeTheLoadGivesTheEmptyViewAndIsTriedAgain)
{
    auto f = file ("vanishing.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 50));
    // The name passes CanLoad while the file exists, so the failed load below comes from the file
    // being gone, not from its name.
    ASSERT_TRUE (AudioFile::CanLoad (f));
    ASSERT_TRUE (f.deleteFile());

    expectEmpty (*cache.load (f));
    // No entry is kept for the failure, which is what lets the second load read the rewritten
    // file.
    EXPECT_EQ (cache.getNumEntries(), 0);

    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 50));
    EXPECT_EQ (cache.load (f)->getLengthInSamples(), 50);
    EXPECT_EQ (cache.getNumEntries(), 1);
}

TEST_F (AudioFileTest, LoadGoesThroughTheSharedCache)
{
    auto f = file ("shared.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 50));
    auto first = AudioFile::Load (f);
    // Load and the singleton cache return the same object; the fixture's own cache takes no part.
    EXPECT_EQ (first.get(), AudioFile::Load (f).get());
    EXPECT_EQ (first.get(), AudioFileCache::getInstance()->load (f).get());
}

//==============================================================================
// Broken and hostile headers: each gives the empty view or a length the file really holds,
// and never crashes, hangs or reads past the end of the file.
struct BadCase
{
    const char* name;
    std::function<Bytes()> make;
    bool loads;
    // The expected length in frames, checked only when loads is true.
    juce::int64 length;
};

void PrintTo (const BadCase& c, std::ostream* os) { *os << c.name; }

const BadCase badCases[] = {
    { "ZeroLengthFile", [] { return Bytes(); }, false, 0 },
    { "OnlyRiffTag", [] { return Bytes().tag ("RIFF"); }, false, 0 },
    { "HeaderCutInsideFormat",
      [] { return Bytes().riff (36).tag ("fmt ").u32 (16).u16 (1); },
      false,
      0 },
    { "NoFormatChunk", [] { return Bytes().riff (12).tag ("data").u32 (4).zeros (4); }, false, 0 },
    { "ZeroChannels",
      [] { return Bytes().riff (44).fmt (0, 44100, 16).tag ("data").u32 (8).zeros (8); },
      false,
      0 },
    { "ZeroSampleRate",
      [] { return Bytes().riff (44).fmt (2, 0, 16).tag ("data").u32 (8).zeros (8); },
      false,
      0 },
    { "NegativeSampleRate",
      [] { return Bytes().riff (44).fmt (2, -5, 16).tag ("data").u32 (8).zeros (8); },
      false,
      0 },
    // Regression: the reader accepts resolutions it cannot decode and leaves its buffers unwritten.
    { "TwelveBitSamples",
      [] { return Bytes().riff (44).fmt (1, 44100, 12).tag ("data").u32 (8).zeros (8); },
      false,
      0 },
    { "FloatSamplesOf64Bits",
      [] { return Bytes().riff (44).fmt (1, 44100, 64, 0, 3).tag ("data").u32 (16).zeros (16); },
      false,
      0 },
    // Regression: frames wider than the reader's buffer made its sample loop spin for ever.
    { "TwoThousandChannels",
      [] {
          // At three bytes per 24-bit sample, one frame of 2000 channels is 6000 bytes, so the
          // data chunk holds exactly one frame.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (2000, 44100, 24)
              .tag ("data")
              .u32 (6000)
              .zeros (6000);
      },
      false,
      0 },
    // Regression: the reader divides the byte rate by the sample rate, INT_MIN / -1 traps.
    { "FormatDivisionTrap",
      [] {
          // The fmt chunk is written field by field so that its rate fields can hold values the
          // fmt helper is not given.
          return Bytes()
              .riff (44)
              .tag ("fmt ")
              .u32 (16)
              .u16 (1)
              .u16 (1)
              .u32 (0xffffffff)
              .u32 (0x80000000)
              .u16 (1)
              .u16 (100)
              .tag ("data")
              .u32 (8)
              .zeros (8);
      },
      false,
      0 },
    // Regression: the reader allocated the claimed 4 GB for the chunk.
    { "CueChunkLongerThanFile",
      [] {
          // The cue chunk's size is far beyond the 24 bytes that follow it, and no data chunk
          // exists.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("cue ")
              .u32 (0xfffffff0)
              .u32 (5)
              .zeros (24);
      },
      false,
      0 },
    { "ListChunkLongerThanFile",
      [] {
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("LIST")
              .u32 (0x7fffffff)
              .tag ("adtl")
              .tag ("labl")
              .u32 (4)
              .u32 (1);
      },
      false,
      0 },
    // Regression: the reader's walk of the list stalled at the end of the file for ever.
    { "ListPaddingPastEnd",
      [] {
          // The LIST size of 13 is odd, so a pad byte would follow it, but the file ends first.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (2)
              .zeros (2)
              .tag ("LIST")
              .u32 (13)
              .tag ("adtl")
              .tag ("labl")
              .u32 (0)
              .zeros (1);
      },
      false,
      0 },
    { "GarbageBytes",
      [] {
          // A fixed seed keeps the 8192 random bytes the same on every run.
          Bytes b;
          juce::Random random (42);
          for (int i = 0; i < 4096; ++i)
              b.u16 (random.nextInt (65536));
          return b;
      },
      false,
      0 },
    { "HugeSampleRate",
      [] {
          // Even at this rate the file loads; mono 16-bit turns 200 bytes into 100 frames.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 0x7fffffff, 16)
              .tag ("data")
              .u32 (200)
              .zeros (200);
      },
      true,
      100 },
    { "NoDataChunk", [] { return Bytes().riff (0xfffffff0).fmt (2, 44100, 16); }, true, 0 },
    { "RiffAndDataLargerThanFile",
      [] {
          // Stereo 16-bit is four bytes per frame, so the 1001 bytes present give 250 frames and
          // the odd byte is dropped.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (2, 44100, 16)
              .tag ("data")
              .u32 (0x7fffffff)
              .zeros (1001);
      },
      true,
      250 },
    // The data chunk's header sits at offset 38, off the 4-byte grid.
    { "DataHeaderOffTheWordGrid",
      [] {
          // The 600 data bytes at four bytes per stereo 16-bit frame give 150 frames.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (2, 44100, 16, 2)
              .tag ("data")
              .u32 (0xffffff00)
              .zeros (600);
      },
      true,
      150 },
    // A data chunk at an odd byte offset is not a chunk the reader finds at all.
    { "DataHeaderAtOddOffset",
      [] {
          // The fmt chunk declares and writes 17 bytes, putting the data tag one byte off; the
          // file still loads, with a length of zero.
          return Bytes()
              .riff (0xfffffff0)
              .tag ("fmt ")
              .u32 (17)
              .u16 (1)
              .u16 (1)
              .u32 (44100)
              .u32 (88200)
              .u16 (2)
              .u16 (16)
              .zeros (1)
              .tag ("data")
              .u32 (0xffffff00)
              .zeros (600);
      },
      true,
      0 },
    // Regression: a negative length came through as the file's length.
    { "Rf64NegativeDataLength",
      [] {
          // The ds64 data length is negative, so the length comes from the 400 bytes present: 200
          // mono 16-bit frames.
          return Bytes()
              .tag ("RF64")
              .u32 (0xffffffff)
              .tag ("WAVE")
              .tag ("ds64")
              .u32 (28)
              .u64 (1000)
              .u64 (-100)
              .u64 (0)
              .u32 (0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (0xffffffff)
              .zeros (400);
      },
      true,
      200 },
    { "Rf64HugeDataLength",
      [] {
          // A data length of 2^62 lies far past the file, so again only the 200 frames present
          // count.
          return Bytes()
              .tag ("RF64")
              .u32 (0xffffffff)
              .tag ("WAVE")
              .tag ("ds64")
              .u32 (28)
              .u64 (1000)
              .u64 ((juce::int64) 1 << 62)
              .u64 (0)
              .u32 (0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (0xffffffff)
              .zeros (400);
      },
      true,
      200 },
    { "ManyEmptyChunks",
      [] {
          // Twenty thousand empty chunks come before the data chunk, and this file must give the
          // empty view.
          Bytes b;
          b.riff (0xfffffff0).fmt (1, 44100, 16);
          for (int i = 0; i < 20000; ++i)
              b.tag ("junk").u32 (0);
          return b.tag ("data").u32 (2).zeros (2);
      },
      false,
      0 },
};

class AudioFileBadInputTest : public AudioFileTest, public ::testing::WithParamInterface<BadCase>
{};

TEST_P (AudioFileBadInputTest, GivesTheEmptyViewOrARepairedLength)
{
    const auto& c = GetParam();
    auto f = file ("bad.wav");
    ASSERT_TRUE (c.make().writeTo (f));

    auto loaded = cache.load (f);
    // Load never gives null, even here, so the checks below can dereference it.
    ASSERT_NE (loaded, nullptr);
    if (! c.loads)
    {
        expectEmpty (*loaded);
        EXPECT_EQ (cache.getNumEntries(), 0);
        // The reader factories must reject exactly the files the cache rejects.
        EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (AudioFile::CreateReader (f)), nullptr);
        EXPECT_EQ (
            std::unique_ptr<juce::AudioFormatReader> (AudioFile::CreateMemoryMappedReader (f)),
            nullptr);
        return;
    }
    EXPECT_EQ (loaded->getLengthInSamples(), c.length);
    EXPECT_GT (loaded->getSampleRate(), 0);
    EXPECT_EQ (cache.getNumEntries(), 1);

    // Reading the whole length the view reports stays inside the file.
    std::unique_ptr<juce::AudioFormatReader> reader (AudioFile::CreateReader (f));
    ASSERT_NE (reader, nullptr);
    // At least one sample keeps the buffer valid for zero-length cases such as NoDataChunk, where
    // the read then covers zero frames.
    juce::AudioBuffer<float> buffer (
        (int) reader->numChannels,
        (int) juce::jmax ((juce::int64) 1, loaded->getLengthInSamples()));
    EXPECT_TRUE (reader->read (&buffer, 0, (int) loaded->getLengthInSamples(), 0, true, true));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFileBadInputTest,
                          ::testing::ValuesIn (badCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
