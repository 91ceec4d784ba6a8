/*
 * Checks that every route the engine uses to open a wav file from outside gives up promptly on
 * special files, and that RegularFileInputStream reads a regular file, or a link to one, like an
 * ordinary stream. The parameterised suite crosses each SpecialCase with each Opener, running each
 * opener on its own thread so that a blocking open becomes a failure after ten seconds instead of
 * a hung run. The other tests check the error text from checkReadable and that a real wav file
 * still loads through AudioFileCache and StrictSourceReader.
 */
#include "audio/RegularFileInputStream.h"
#include "WavFixtures.h"
#include "audio/AudioFile.h"
#include "audio/AudioFileCache.h"
#include "audio/PreviewGraph.h"
#include "audio/StrictSourceReader.h"
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Special files named like wav files, as a song's track list or a device disk may hold them. */
enum class Special
{
    // Opening a FIFO for reading blocks until some process opens it for writing.
    fifo,
    linkToDevZero,
    folder,
    missing
};

// Test parameter; its name is used both for printing and as the instantiated test's suffix.
struct SpecialCase
{
    const char* name;
    Special kind;
};

void PrintTo (const SpecialCase& c, std::ostream* os) { *os << c.name; }

const SpecialCase specialCases[] = {
    { "Fifo", Special::fifo },
    { "LinkToDevZero", Special::linkToDevZero },
    { "Folder", Special::folder },
    { "Missing", Special::missing },
};

// Creates the given kind of entry at the path and returns whether that worked; for missing it
// creates nothing, so the path stays absent and the result is true.
bool makeSpecial (const juce::File& file, Special kind)
{
    switch (kind)
    {
        case Special::fifo:
            return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        case Special::linkToDevZero:
            // Makes the path a symbolic link pointing at /dev/zero, replacing anything already
            // there.
            return juce::File ("/dev/zero").createSymbolicLink (file, true);
        case Special::folder:
            return file.createDirectory().wasOk();
        case Special::missing:
            return true;
    }
    return false;
}

/** Every way the engine opens a wav file from outside; true when it gave something to read. */
struct Opener
{
    const char* name;
    std::function<bool (const juce::File&)> opens;
};

// Each lambda returns true only when it got something to read, so the test expects false from all
// of them for every special case.
const Opener openers[] = {
    { "AudioFile::Load",
      [] (const juce::File& f) {
          AudioFileCache cache;
          auto loaded = cache.load (f);
          // A non-null result with zero channels still counts as a refusal.
          return loaded != nullptr && loaded->getNumChannels() > 0;
      } },
    { "CreateReader",
      [] (const juce::File& f) {
          // The unique_ptr deletes any reader straight away; only whether one was made matters.
          return std::unique_ptr<juce::AudioFormatReader> (AudioFile::CreateReader (f)) != nullptr;
      } },
    { "CreateMemoryMappedReader",
      [] (const juce::File& f) {
          return std::unique_ptr<juce::AudioFormatReader> (AudioFile::CreateMemoryMappedReader (f))
                 != nullptr;
      } },
    { "StrictSourceReader",
      [] (const juce::File& f) { return StrictSourceReader::open (f, 4096) != nullptr; } },
    { "RegularFileInputStream",
      [] (const juce::File& f) { return RegularFileInputStream (f).openedOk(); } },
    { "PreviewGraph",
      [] (const juce::File& f) {
          juce::TimeSliceThread readAhead ("test read-ahead");
          PreviewGraph graph;
          juce::Array<PreviewGraph::TrackSource> tracks;
          tracks.add ({ 0, "Track", f });
          // A positive count means the graph built something from the file; the int predicate
          // answers true for every value.
          return graph.buildForRate (
                     48000.0, tracks, [] (int) { return true; }, readAhead, nullptr)
                 > 0;
      } },
};

class RegularFileInputStreamSpecialTest : public ::testing::TestWithParam<SpecialCase>
{
protected:
    WavFixtures::TempFolder temp;
};
} // namespace

// Regression: a named pipe given as a track's wav file blocked the framework's wav reader in its
// open for ever (the scan, an export, an import, the preview); a link to /dev/zero was read as a
// file of endless zeros.
TEST_P (RegularFileInputStreamSpecialTest, EveryOpenerRefusesItAtOnce)
{
    const auto& c = GetParam();
    auto file = temp.folder.getChildFile ("Track.wav");
    ASSERT_TRUE (makeSpecial (file, c.kind));

    for (auto& opener : openers)
    {
        SCOPED_TRACE (opener.name);
        // The [&] capture of opener and file stays valid because result.get() waits for the thread
        // before the loop moves on.
        auto result = std::async (std::launch::async, [&] { return opener.opens (file); });
        if (result.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "still waiting on the file";
            // A writer lets a reader blocked in its open go, so the test can end.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
            // A FIFO blocked in a reader's open lets this writer's open succeed; closing at once
            // gives the reader end-of-file. For other kinds the open may fail, which is ignored.
            if (fd >= 0)
                ::close (fd);
        }
        EXPECT_FALSE (result.get());
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          RegularFileInputStreamSpecialTest,
                          ::testing::ValuesIn (specialCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (RegularFileInputStreamTest, SaysWhyItDidNotOpen)
{
    WavFixtures::TempFolder temp;
    auto fifo = temp.folder.getChildFile ("Pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (RegularFileInputStream::checkReadable (fifo).getErrorMessage(),
               fifo.getFullPathName() + " is not a regular file");
    // Only the ending is compared, since it carries the system's error text.
    EXPECT_TRUE (RegularFileInputStream::checkReadable (temp.folder.getChildFile ("None.wav"))
                     .getErrorMessage()
                     .endsWith ("cannot be opened: No such file or directory"));
}

TEST (RegularFileInputStreamTest, ReadsARegularFileAndALinkToOne)
{
    WavFixtures::TempFolder temp;
    auto file = temp.folder.getChildFile ("Data.bin");
    juce::MemoryBlock content;
    // Appends the first byte of i in memory, so the file is 10000 bytes long.
    for (int i = 0; i < 10000; ++i)
        content.append (&i, 1);
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
    auto link = temp.folder.getChildFile ("Link.wav");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    for (auto& f : { file, link })
    {
        RegularFileInputStream in (f);
        ASSERT_TRUE (in.openedOk());
        EXPECT_TRUE (in.getStatus().wasOk());
        EXPECT_EQ (in.getTotalLength(), 10000);

        char head[100];
        EXPECT_EQ (in.read (head, 100), 100);
        EXPECT_EQ (std::memcmp (head, content.getData(), 100), 0);
        EXPECT_EQ (in.getPosition(), 100);

        // Position 9990 leaves 10 bytes, so the next 50-byte read returns 10.
        ASSERT_TRUE (in.setPosition (9990));
        char tail[50];
        EXPECT_EQ (in.read (tail, 50), 10); // only what is left
        EXPECT_EQ (std::memcmp (tail, content.begin() + 9990, 10), 0);
        EXPECT_TRUE (in.isExhausted());
        EXPECT_EQ (in.read (tail, 50), 0);
        EXPECT_FALSE (in.setPosition (-1));
    }
}

// A wav file is still read through it exactly as through the framework's own file stream.
TEST (RegularFileInputStreamTest, AWavFileLoadsAsBefore)
{
    WavFixtures::TempFolder temp;
    auto file = temp.folder.getChildFile ("Tone.wav");
    // Two channels at 48 kHz, 24 bits, 1234 frames, each holding the default 0.5 * sin(0.05 * i).
    ASSERT_TRUE (WavFixtures::writeWav (file, 2, 48000.0, 24, 1234));
    AudioFileCache cache;
    auto loaded = cache.load (file);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getNumChannels(), 2);
    EXPECT_EQ (loaded->getLengthInSamples(), 1234);

    auto reader = StrictSourceReader::open (file, 4096);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> buffer (2, 1234);
    ASSERT_TRUE (reader->read (&buffer, 0, 1234, 0, true, true));
    // At frame 100 the expected value is 0.5 * sin(5); the tolerance absorbs 24-bit quantisation.
    EXPECT_NEAR (buffer.getSample (1, 100), 0.5f * std::sin (100.0f * 0.05f), 1.0e-6f);
}
