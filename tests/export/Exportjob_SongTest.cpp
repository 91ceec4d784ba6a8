/*
 * Checks Exportjob_Song end to end on a temporary target root. The tests write WAV sources with
 * writeWav, build SongProject objects with makeSong and addTrack, queue jobs through addSongJob,
 * run the ExportTask and then read what landed on disk. Segment models are checked through
 * TargetMTSong::load and the numbered segment files, per-track models through getTrackFiles, each
 * channel compared sample by sample with its source padded with silence. Quick exports (reuse =
 * true) follow a full export and are checked through switch positions, file times and the set
 * file's XML. Parameter tables drive the model, earlier-name and broken-series cases.
 */
#include "export/Exportjob_Song.h"
#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "target/TargetLayout.h"
#include "target/TargetMTSong.h"

namespace
{
constexpr int songFrames = 12000; // 0.25 s at 48 kHz: the song length is exact
// Shorter than the song, so the Bass track must come out padded with 12000 - 5000 = 7000 frames of
// silence.
constexpr int shortFrames = 5000;

// One row per device model, holding what the export is expected to leave behind for that model.
struct ModelCase
{
    const char* name;
    int model;
    // True when the model gets numbered segment files holding every track as a channel, false when
    // each track becomes its own file.
    bool segments;
    // Whether a set file is expected beside the audio; in this table only QuenA has false.
    bool setFileWritten;
    // Whether click.mid is expected to be copied into the song folder.
    bool midiCopied;
};
// gtest calls this to print a row by its name instead of its raw bytes.
void PrintTo (const ModelCase& c, std::ostream* os) { *os << c.name; }

const ModelCase modelCases[] = {
    { "QuenB", DeviceModel::QuenB, false, true, true },
    { "QuenA", DeviceModel::QuenA, false, false, false },
    { "Orvex", DeviceModel::Orvex, true, true, true },
    { "Zentrix", DeviceModel::Zentrix, true, true, false },
};
} // namespace

/** A three-track song: a full mono track, the right channel of a stereo file and a track shorter
    than the song, plus a MIDI file. */
class Exportjob_SongTest : public ExportFixture
{
protected:
    // Sources shared by every test in this fixture: a mono kick, a stereo keys file and a short
    // mono bass, all 24-bit at 48 kHz. The MIDI file is plain text because only its copying and
    // naming are checked here.
    void SetUp() override
    {
        ExportFixture::SetUp();
        kick = writeWav (audio.getChildFile ("kick.wav"), 1, songFrames, 48000.0, 24, 1);
        keys = writeWav (audio.getChildFile ("keys.wav"), 2, songFrames, 48000.0, 24, 2);
        bass = writeWav (audio.getChildFile ("bass.wav"), 1, shortFrames, 48000.0, 24, 3);
        midi = audio.getChildFile ("click.mid");
        midi.replaceWithText ("MThd fake midi content");
    }

    // Keys takes channel 1 of the stereo file, and Bass has 5000 frames against the song's 12000,
    // so the export must pad it.
    std::unique_ptr<SongProject> makeGig (int model, const juce::String& name = "Gig")
    {
        auto song = makeSong (model, name, (double) songFrames / 48000.0);
        addTrack (*song, 0, "Kick", kick);
        addTrack (*song, 1, "Keys", keys, 1);
        addTrack (*song, 2, "Bass", bass);
        song->midiFile = midi;
        song->midiDuration = 0.1;
        return song;
    }

    // The target path comes from ExportPaths::getSongTargetFile, the same call the tests use
    // afterwards to find the set file. The job is handed to the task with addJob, and its pointer
    // is returned so the test can set options or query results.
    Exportjob_Song* addSongJob (
        ExportTask& task, int model, const SongProject& song, bool reuse = false, int unit = 0)
    {
        auto* job = new Exportjob_Song (
            model, song, ExportPaths::getSongTargetFile (root, model, song), reuse, unit);
        task.addJob (job);
        return job;
    }

    /** The song's channel c on the target equals the source channel, padded with silence. */
    static void
    expectChannel (const std::vector<int>& written, const juce::File& source, int sourceChannel)
    {
        auto expected = readChannel (source, sourceChannel);
        // Written data must have the song's length, not the source's. For bass, frames 5000 to
        // 11999 must be zero after the resize below.
        ASSERT_EQ (written.size(), (size_t) songFrames);
        expected.resize ((size_t) songFrames, 0);
        EXPECT_TRUE (written == expected) << source.getFileName();
    }

    juce::File kick, keys, bass, midi;
};

class Exportjob_SongModels : public Exportjob_SongTest,
                             public ::testing::WithParamInterface<ModelCase>
{};

TEST_P (Exportjob_SongModels, WritesTheDeviceLayoutSampleExact)
{
    const auto& c = GetParam();
    auto song = makeGig (c.model);
    ExportTask task (this);
    auto* job = addSongJob (task, c.model, *song);
    auto setFile = ExportPaths::getSongTargetFile (root, c.model, *song);
    auto songFolder = setFile.getParentDirectory();

    // started, run and finished are called by hand instead of runTask, so getTargetSong and
    // getTrackFiles are read between run and finished.
    task.started();
    task.run();
    auto written = job->getTargetSong();
    auto trackFiles = job->getTrackFiles();
    task.finished();

    EXPECT_EQ (title, "Export operation successfully finished.");
    ASSERT_EQ (report.size(), 1);
    EXPECT_TRUE (
        report[0].startsWith ("{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CG}Ok{#CD}, {#F2}"))
        << report[0];
    // No completion marker may remain in the song folder after a successful export.
    EXPECT_FALSE (songFolder.getChildFile (TargetLayout::completionMarkerName).exists());
    EXPECT_EQ (setFile.existsAsFile(), c.setFileWritten);
    EXPECT_EQ (songFolder.getChildFile ("click.mid").existsAsFile(), c.midiCopied);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->totalSampleCount, songFrames);

    // Segment models hold the three tracks as channels 0 to 2 of one file. 12000 frames fit in a
    // single segment here, so no (0002) file may exist.
    if (c.segments)
    {
        EXPECT_EQ (setFile.getFileName(), "Gig.set");
        auto segment = songFolder.getChildFile ("Gig(0001).wav");
        EXPECT_FALSE (songFolder.getChildFile ("Gig(0002).wav").exists());
        expectChannel (readChannel (segment, 0), kick, 0);
        expectChannel (readChannel (segment, 1), keys, 1);
        expectChannel (readChannel (segment, 2), bass, 0);
    }
    else
    {
        // Per-track models name each file after its track plus a two-digit, 1-based index, in
        // track order.
        EXPECT_EQ (setFile.getFileName(), "song.set");
        ASSERT_EQ (trackFiles.size(), 3);
        EXPECT_EQ (trackFiles[0], songFolder.getChildFile ("Kick_01.wav"));
        EXPECT_EQ (trackFiles[1], songFolder.getChildFile ("Keys_02.wav"));
        EXPECT_EQ (trackFiles[2], songFolder.getChildFile ("Bass_03.wav"));
        expectChannel (readChannel (trackFiles[0], 0), kick, 0);
        expectChannel (readChannel (trackFiles[1], 0), keys, 1);
        expectChannel (readChannel (trackFiles[2], 0), bass, 0);
    }

    if (c.setFileWritten)
    {
        juce::StringArray messages;
        auto back = TargetMTSong::load (setFile, messages);
        ASSERT_NE (back, nullptr);
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
        EXPECT_EQ (back->targetDevice, c.model);
        EXPECT_EQ (back->channels.size(), 3);
        EXPECT_EQ (back->totalSampleCount, songFrames);
        // QuenB copies click.mid, yet its set file names no MIDI file. An empty name is therefore
        // expected for QuenB as well as for models that do not copy the file.
        EXPECT_EQ (back->midiFileName,
                   c.midiCopied && c.model != DeviceModel::QuenB ? "click.mid" : "");
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Exportjob_SongModels,
                          ::testing::ValuesIn (modelCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (Exportjob_SongTest, SplitsSegmentsAtTheByteLimitOnBlockBoundaries)
{
    // 82043 frames: twenty whole 4096-frame blocks plus 123, so the last segment ends part way
    // into a block.
    const int frames = 20 * 4096 + 123;
    auto wide = writeWav (audio.getChildFile ("wide.wav"), 2, frames, 48000.0, 24, 5);
    auto song = makeSong (DeviceModel::Orvex, "Long", (double) frames / 48000.0);
    addTrack (*song, 0, "L", wide, 0);
    addTrack (*song, 1, "R", wide, 1);

    // At 6 bytes per stereo 24-bit frame, the 492258 data bytes need at least five files of at
    // most 100000 bytes each.
    constexpr juce::int64 limit = 100000;
    ExportTask task (this);
    addSongJob (task, DeviceModel::Orvex, *song)->setSegmentByteLimit (limit);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    auto setFile = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song);
    juce::StringArray messages;
    auto back = TargetMTSong::load (setFile, messages);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_EQ (back->totalSampleCount, frames);
    ASSERT_GT (back->waveFileSwitches.size(), 2);
    // There is one switch position for each segment after the first.
    EXPECT_EQ (back->audioFiles.size(), back->waveFileSwitches.size() + 1);

    std::vector<int> left, right;
    juce::int64 start = 0;
    // Segments are numbered from 1. start accumulates the frames already read, so each switch is
    // checked against the real lengths of the files before it.
    for (int n = 1; n <= back->audioFiles.size(); ++n)
    {
        auto segment = back->getSegmentFile (n);
        EXPECT_LE (segment.getSize(), limit) << segment.getFileName();
        if (n > 1)
        {
            EXPECT_EQ (back->waveFileSwitches[n - 2], start);
            // Every switch must fall on a 4096-frame block boundary.
            EXPECT_EQ (start % 4096, 0);
        }
        auto l = readChannel (segment, 0), r = readChannel (segment, 1);
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
        start += (juce::int64) l.size();
    }
    // The concatenated segments must rebuild both source channels exactly, with no frame lost or
    // repeated at the cuts.
    EXPECT_TRUE (left == readChannel (wide, 0));
    EXPECT_TRUE (right == readChannel (wide, 1));
}

TEST_F (Exportjob_SongTest, ResamplesTracksOfAnotherRateAndCopiesTheOthersExactly)
{
    // 11025 frames at 44.1 kHz last 0.25 s, the same as the song's 12000 frames at 48 kHz.
    auto slow = writeWav (audio.getChildFile ("slow.wav"), 1, 11025, 44100.0, 24, 4);
    auto song = makeGig (DeviceModel::Orvex);
    song->tracks[2]->audioFile = slow; // Bass at 44.1 kHz in a 48 kHz song
    song->tracks[2]->audioFileRef = nullptr;

    ExportTask task (this);
    addSongJob (task, DeviceModel::Orvex, *song);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    auto segment = root.getChildFile ("MultiTrack/Gig/Gig(0001).wav");
    expectChannel (readChannel (segment, 0), kick, 0);
    expectChannel (readChannel (segment, 1), keys, 1);

    // 0.25 s at 44.1 kHz becomes 0.25 s at 48 kHz with the same signal strength.
    auto resampled = readChannel (segment, 2);
    auto source = readChannel (slow, 0);
    ASSERT_EQ (resampled.size(), (size_t) songFrames);
    // Root mean square over the half-open sample range [from, to).
    auto rms = [] (const std::vector<int>& v, size_t from, size_t to) {
        double sum = 0;
        for (auto i = from; i < to; ++i)
            sum += (double) v[i] * v[i];
        return std::sqrt (sum / (double) (to - from));
    };
    // Both windows cover the same stretch of time. Samples 1000 and 11000 at 48 kHz map to 918.75
    // and 10106.25 at 44.1 kHz, rounded to 919 and 10106. The ratio must stay within 2% of 1, with
    // the first and last samples left out of the comparison.
    EXPECT_NEAR (rms (resampled, 1000, 11000) / rms (source, 919, 10106), 1.0, 0.02);
}

TEST_F (Exportjob_SongTest, QuickExportRewritesOnlyTheSetFile)
{
    auto song = makeGig (DeviceModel::Orvex);
    {
        ExportTask task (this);
        // 12000 frames of three 24-bit channels are 108000 bytes, so a 60000-byte limit forces
        // more than one segment and gives the quick export switches to carry over.
        addSongJob (task, DeviceModel::Orvex, *song)->setSegmentByteLimit (60000);
        runTask (task);
        ASSERT_EQ (title, "Export operation successfully finished.");
    }
    auto songFolder = root.getChildFile ("MultiTrack/Gig");
    auto setFile = songFolder.getChildFile ("Gig.set");
    juce::StringArray messages;
    auto before = TargetMTSong::load (setFile, messages);
    ASSERT_NE (before, nullptr);
    ASSERT_GT (before->waveFileSwitches.size(), 0);

    // The segments are backdated and the set file is overwritten, so the checks below can tell
    // that only the set file was rewritten.
    const juce::Time old (2001, 0, 1, 0, 0);
    auto segments = songFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    for (auto& f : segments)
        f.setLastModificationTime (old);
    setFile.replaceWithText ("stale");

    ExportTask task (this);
    // reuse = true selects the quick export.
    addSongJob (task, DeviceModel::Orvex, *song, true);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    for (auto& f : segments)
        EXPECT_EQ (f.getLastModificationTime(), old) << f.getFileName();
    auto after = TargetMTSong::load (setFile, messages);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    // The switch positions must be rebuilt from the existing segments and equal those of the full
    // export.
    EXPECT_EQ (after->waveFileSwitches, before->waveFileSwitches);
    EXPECT_EQ (after->totalSampleCount, songFrames);
    EXPECT_EQ (after->midiFileName, "click.mid");
}

TEST_F (Exportjob_SongTest, StereoSongIsCopiedAndSkippedOnSlaveUnits)
{
    auto mix = writeWav (audio.getChildFile ("mix.wav"), 2, songFrames, 48000.0, 16, 6);
    SongProject stereo (SampleRateCode::SR48000,
                        ResolutionCode::Bits16,
                        ProjectType::StereoSong,
                        DeviceModel::StereoSongs);
    // A colon and a trailing dot in the name exercise the FAT-safe renaming checked below.
    stereo.songName = "Intro: Take 2.";
    stereo.durationSeconds = (double) songFrames / 48000.0;
    addTrack (stereo, 0, "Intro", mix);

    ExportTask task (this);
    // The same stereo song is queued for units 1 and 2. Unit 1 writes it, and unit 2 only adds a
    // report line.
    addSongJob (task, DeviceModel::Orvex, stereo, false, 1);
    addSongJob (task, DeviceModel::Orvex, stereo, false, 2);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    // FAT cannot hold ':' and drops trailing dots: the written name is safe and final.
    auto target = root.getChildFile ("Music/Intro_ Take 2_.wav");
    ASSERT_TRUE (target.existsAsFile());
    juce::MemoryBlock a, b;
    mix.loadFileAsData (a);
    target.loadFileAsData (b);
    // The source already has the song's format (48 kHz, 16-bit, stereo), so the target must equal
    // it byte for byte.
    EXPECT_TRUE (a == b);
    ASSERT_EQ (report.size(), 2);
    EXPECT_EQ (report[1],
               "{#F1}{#CD}- Stereo Song {#FI}Intro: Take 2.{#FD}: Not exported on Synched Unit 2");
}

// Songs already on device disks carry the names the FAT rule gave them when they were exported:
// a quick export, which keeps their audio, finds their segments under those names again.
struct EarlierNameCase
{
    // Case label shown in gtest output.
    const char* name;
    // The song name as given in the project.
    const char* songName;
    const char* nameOnDisk; // the song folder, its set file and its segments
};
void PrintTo (const EarlierNameCase& c, std::ostream* os) { *os << c.name; }

class Exportjob_SongEarlierNames : public Exportjob_SongTest,
                                   public ::testing::WithParamInterface<EarlierNameCase>
{};

TEST_P (Exportjob_SongEarlierNames, QuickExportFindsTheSegmentsOnTheDisk)
{
    const auto& c = GetParam();
    const juce::String base (c.nameOnDisk);
    auto songFolder = root.getChildFile ("MultiTrack/" + base);
    // Only segment 1 is written, with three channels for the song's three tracks, under the name
    // the FAT rule gives.
    ASSERT_TRUE (
        writeWav (songFolder.getChildFile (base + "(0001).wav"), 3, songFrames).existsAsFile());

    auto song = makeGig (DeviceModel::Orvex, c.songName);
    ExportTask task (this);
    addSongJob (task, DeviceModel::Orvex, *song, true);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    // MultiTrack holds exactly one entry: the quick export reused the existing folder instead of
    // creating one under the raw song name.
    EXPECT_EQ (root.getChildFile ("MultiTrack")
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               1);
    juce::StringArray messages;
    auto back = TargetMTSong::load (songFolder.getChildFile (base + ".set"), messages);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_EQ (back->totalSampleCount, songFrames);
}

// Each row maps a raw song name to its form on disk. Refused characters, leading dots, trailing
// dots and trailing spaces each become '_', while inner spaces stay.
INSTANTIATE_TEST_SUITE_P (
    Table,
    Exportjob_SongEarlierNames,
    ::testing::Values (EarlierNameCase { "TrailingDotAndSpace", "Encore. ", "Encore__" },
                       EarlierNameCase { "LeadingDot", ".Warmup", "_Warmup" },
                       EarlierNameCase { "RefusedCharacters", "Live: A/B?", "Live_ A_B_" },
                       EarlierNameCase { "OnlyDots", "...", "___" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

/** A song exported in three segments, then quick-exported again after the test has changed its
    folder. */
class Exportjob_SongQuickTest : public Exportjob_SongTest
{
protected:
    // Builds the song Big1 with a full export before each test, then records its segment files and
    // where segments 2 and 3 start.
    void SetUp() override
    {
        Exportjob_SongTest::SetUp();
        song = makeGig (DeviceModel::Orvex, "Big1");
        ExportTask task (this);
        addSongJob (task, DeviceModel::Orvex, *song)->setSegmentByteLimit (60000);
        runTask (task);
        ASSERT_EQ (title, "Export operation successfully finished.");
        songFolder = root.getChildFile ("MultiTrack/Big1");
        setFile = songFolder.getChildFile ("Big1.set");
        // Collects Big1(0001).wav, Big1(0002).wav and so on, stopping at the first missing number.
        for (int n = 1;; ++n)
        {
            auto segment =
                songFolder.getChildFile ("Big1(" + juce::String (n).paddedLeft ('0', 4) + ").wav");
            if (! segment.existsAsFile())
                break;
            segments.add (segment);
        }
        // 12000 frames of three 24-bit channels at a 60000-byte limit must give exactly three
        // segments.
        ASSERT_EQ (segments.size(), 3);
        // Where segments 2 and 3 start: the lengths of the files before them.
        switches = { lengthOf (segments[0]), lengthOf (segments[0]) + lengthOf (segments[1]) };
    }

    // Runs a quick export (reuse = true) of the same song into the same root.
    void quickExport()
    {
        ExportTask task (this);
        addSongJob (task, DeviceModel::Orvex, *song, true);
        runTask (task);
    }

    /** The "wave_file_count" and "wave_file_switches" the set file names. */
    void expectSetFileNames (int count, const juce::Array<juce::int64>& positions)
    {
        // Parses the raw XML instead of calling TargetMTSong::load, so the check sees the values
        // the set file itself states.
        auto xml = juce::parseXML (setFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildElementAllSubText ("wave_file_count", {}), juce::String (count));
        EXPECT_EQ (xml->getChildElementAllSubText ("total_sample_count", {}),
                   juce::String (songFrames));
        juce::Array<juce::int64> named;
        // Without a wave_file_switches element the list stays empty, which matches a
        // single-segment song.
        if (auto* list = xml->getChildByName ("wave_file_switches"))
            for (auto* s : list->getChildWithTagNameIterator ("switch"))
                named.add (s->getAllSubText().getLargeIntValue());
        EXPECT_EQ (named, positions);
    }

    std::unique_ptr<SongProject> song;
    juce::File songFolder, setFile;
    juce::Array<juce::File> segments;
    juce::Array<juce::int64> switches;
};

TEST_F (Exportjob_SongQuickTest, CountsOnlyTheSongsOwnSegments)
{
    // Regression: the quick export took every file ending in ").wav" for a segment, so a stray
    // "Big1 (take 2).wav" became segment 1 and the set file named a fourth segment that did not
    // exist, while the export reported success.
    const char* strays[] = {
        "Big1 (take 2).wav", // sorts before the segments
        "Big1(1).wav",       "Big1(00004).wav",    "Big1(0x04).wav", "Big1(0000).wav",
        "Big10(0004).wav", // another song's segment
        "My Big1(0004).wav", "Big1(0004).wav.bak",
    };
    // Each stray is a valid 7000-frame WAV, so only its name can keep it out of the series.
    for (auto* name : strays)
        writeWav (songFolder.getChildFile (name), 3, 7000, 48000.0, 24, 9);

    quickExport();
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    expectSetFileNames (3, switches);
    juce::StringArray messages;
    auto back = TargetMTSong::load (setFile, messages);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    // The loaded song must point at the three original segments, in order.
    ASSERT_EQ (back->audioFiles.size(), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (back->audioFiles[n]->getFile(), segments[n]);
    EXPECT_EQ (back->totalSampleCount, songFrames);
}

TEST_F (Exportjob_SongQuickTest, SegmentNamesDifferingInCaseAreTheSongsOwn)
{
    // The device opens Big1(0002).wav on a FAT disk, which finds BIG1(0002).WAV.
    ASSERT_TRUE (segments[1].moveFileTo (songFolder.getChildFile ("BIG1(0002).WAV")));
    quickExport();
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    expectSetFileNames (3, switches);
}

namespace
{
/** A damaged series of segments fails the song, and no set file is left naming it. */
struct BrokenSeriesCase
{
    const char* name;
    int segmentToBreak; // 1-based; 0 = all of them are deleted
    bool unreadable;    // replaced by text instead of deleted
    // Text the report must contain for this case.
    const char* message;
    const char* file; // the file the message names
};
void PrintTo (const BrokenSeriesCase& c, std::ostream* os) { *os << c.name; }

const BrokenSeriesCase brokenSeriesCases[] = {
    { "GapInTheSeries", 2, false, "Missing file (0x210)", "Big1(0002).wav" },
    { "NoSegmentLeft", 0, false, "Missing file (0x210)", "Big1(0001).wav" },
    { "UnreadableSegment", 3, true, "Invalid audio file (0x210)", "Big1(0003).wav" },
};
} // namespace

class Exportjob_SongQuickBroken : public Exportjob_SongQuickTest,
                                  public ::testing::WithParamInterface<BrokenSeriesCase>
{};

TEST_P (Exportjob_SongQuickBroken, FailsTheSongAndWritesNoSetFile)
{
    const auto& c = GetParam();
    // When segmentToBreak is 0, every segment is broken; otherwise only the chosen one is.
    for (int n = 1; n <= segments.size(); ++n)
    {
        if (c.segmentToBreak != 0 && n != c.segmentToBreak)
            continue;
        if (c.unreadable)
            segments[n - 1].replaceWithText ("not a wav file");
        else
            ASSERT_TRUE (segments[n - 1].deleteFile());
    }

    quickExport();
    EXPECT_EQ (title, "Export operation finished.");
    auto all = report.joinIntoString ("\n");
    // The song's report line shows an error, and the report names the expected message and the
    // full path of the affected file.
    EXPECT_TRUE (all.contains ("Big1{#FD}: {#CR}Error{#CD}")) << all;
    EXPECT_TRUE (all.contains (c.message)) << all;
    EXPECT_TRUE (all.contains (songFolder.getChildFile (c.file).getFullPathName())) << all;
    // No set file may remain that names a broken series.
    EXPECT_FALSE (setFile.exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Exportjob_SongQuickBroken,
                          ::testing::ValuesIn (brokenSeriesCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Regression: a Quen track named ".Intro" was written as ".Intro_01.wav", a hidden file that the
// target scan skips, so the song read back as "Missing track wav file".
TEST_F (Exportjob_SongTest, QuenTrackNamesWithLeadingDotsAreWrittenVisible)
{
    // A leading dot and a name made only of dots must come out visible, with '_' for each dot:
    // ".Intro" becomes "_Intro_01.wav" and ".." becomes "___02.wav".
    auto song = makeSong (DeviceModel::QuenB, "Gig", (double) songFrames / 48000.0);
    addTrack (*song, 0, ".Intro", kick);
    addTrack (*song, 1, "..", keys, 1);
    ExportTask task (this);
    addSongJob (task, DeviceModel::QuenB, *song);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    auto setFile = ExportPaths::getSongTargetFile (root, DeviceModel::QuenB, *song);
    auto songFolder = setFile.getParentDirectory();
    juce::StringArray names;
    for (auto& f : songFolder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        names.add (f.getFileName());
    // Sorted case-sensitively, so the comparison does not depend on the directory listing order.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "_Intro_01.wav", "___02.wav" }));

    juce::StringArray messages;
    auto back = TargetMTSong::load (setFile, messages);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    ASSERT_EQ (back->channels.size(), 2);
    expectChannel (readChannel (songFolder.getChildFile ("_Intro_01.wav"), 0), kick, 0);
    expectChannel (readChannel (songFolder.getChildFile ("___02.wav"), 0), keys, 1);
}
