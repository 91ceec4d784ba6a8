/*
 * Tests the multitrack song import: a device song from the fixture disk becomes per-track files
 * under AudioLib/<session>/<path>/<song> and a .songprj under ProjectLib/<model>/Multitrack
 * Songs/<path>. Each test writes a song with the fixture, wraps its node in an ImportJob_MTSong
 * inside an ImportTask, runs it on this thread and inspects what was written. The cases cover
 * sample-exact joining of segments, splitting at markers or at a size limit, file-by-file Quen
 * copies, the three session modes for synced units, cleanup after broken or missing input, segment
 * sample formats, and refusal of content already in the library.
 */
#include "import/ImportJob_MTSong.h"
#include "ImportFixture.h"
#include "audio/WavFixtures.h"
#include "library/SongProject.h"

// Every job imports into the session "Night", and the disk songs all sit under the path "Live", so
// the expected locations below are fixed.
class ImportJob_MTSongTest : public ImportFixture
{
protected:
    // Returns the job so the test can ask it about its folders, projects and errors once the task
    // has run.
    ImportJob_MTSong& addSong (ImportTask& task,
                               const juce::File& setFile,
                               const ImportJob_MTSong::Options& options = {})
    {
        auto* job = new ImportJob_MTSong (songNode (setFile), "Night", audioLib, options);
        task.addJob (job);
        return *job;
    }

    // The song's audio folder is the session folder followed by the song's path on the disk and
    // then its folder name.
    juce::File songAudio (const juce::String& name)
    {
        return audioLib.getChildFile ("Night/Live").getChildFile (name);
    }
    // The project path contains no session, so imports of the same song into different sessions
    // all reach this one file.
    juce::File orvexProject (const juce::String& name)
    {
        return projectLib.getChildFile ("Orvex/Multitrack Songs/Live")
            .getChildFile (name + ".songprj");
    }
};

TEST_F (ImportJob_MTSongTest, OrvexSegmentsBecomeOneSampleExactMonoFilePerTrack)
{
    // With three channels and segments of 5000 and 3000 frames, each track file must hold frames 0
    // to 7999 of its channel with no seam at the switch.
    auto set = writeOrvexSong ("Live", "Song", 3, { 5000, 3000 }, 24);
    ImportTask task (nullptr);
    auto& job = addSong (task, set);
    EXPECT_EQ (job.getAudioFolder(), songAudio ("Song"));
    // Both paths are known once the job is built, before anything runs.
    EXPECT_EQ (job.getProjectFile(), orvexProject ("Song"));
    runTask (task);

    ASSERT_TRUE (task.succeeded()) << allErrors (job);
    EXPECT_EQ (task.getTitle(), "Import operation successfully finished.");
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE (holdsFrames (
            songAudio ("Song").getChildFile ("Tr" + juce::String (c + 1) + ".wav"), c, 0, 8000));
    EXPECT_FALSE (songAudio ("Song").getChildFile ("_marker_.tmp").exists());
    // For three channels this allows at most maxQueuedBlocks * 3 + 3 queued blocks, so reading
    // cannot outrun writing without bound.
    EXPECT_LE (task.getHighestQueueLength(), ImportTask::maxQueuedBlocks * 3 + 3);

    SongProject project (orvexProject ("Song"), DeviceModel::Orvex);
    ASSERT_EQ (project.loadStatus, 0);
    ASSERT_EQ (project.tracks.size(), 3);
    EXPECT_EQ (project.tracks[1]->trackName, "Tr2");
    EXPECT_EQ (project.tracks[1]->audioFile, songAudio ("Song").getChildFile ("Tr2.wav"));
    EXPECT_NEAR (project.durationSeconds, 8000.0 / 48000.0, 1e-3); // kept in milliseconds
}

TEST_F (ImportJob_MTSongTest, TwoMarkersMakeThreePartsWithTheirOwnProjects)
{
    // With 9000 frames at 16 bits and markers at 2000 and 6000, the song splits into the parts [0,
    // 2000), [2000, 6000) and [6000, 9000).
    auto set = writeOrvexSong ("Live", "Song", 2, { 9000 }, 16, { 2000, 6000 });
    ImportTask task (nullptr);
    auto& job = addSong (task, set, { .splitAtMarkers = true });
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (job);

    // The last entry is the song's end, so part p covers starts[p - 1] up to starts[p].
    const int starts[] = { 0, 2000, 6000, 9000 };
    for (int part = 1; part <= 3; ++part)
    {
        auto partFolder = songAudio ("Song").getChildFile ("Part" + juce::String (part));
        auto suffix = "-Part" + juce::String (part);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (holdsFrames (
                partFolder.getChildFile ("Tr" + juce::String (c + 1) + suffix + ".wav"),
                c,
                starts[part - 1],
                starts[part] - starts[part - 1]));
        SongProject project (orvexProject ("Song" + suffix), DeviceModel::Orvex);
        ASSERT_EQ (project.loadStatus, 0) << part;
        EXPECT_EQ (project.songName, "Song" + suffix);
        EXPECT_EQ (project.tracks[0]->audioFile, partFolder.getChildFile ("Tr1" + suffix + ".wav"));
    }
    // Splitting replaces the whole-song project: only the suffixed part projects may exist.
    EXPECT_FALSE (orvexProject ("Song").exists());
    EXPECT_EQ (job.getProjects().size(), 3);
}

TEST_F (ImportJob_MTSongTest, SizeLimitNumbersTheFilesAndProjects)
{
    // 24-bit: a limit of 4096 + 3 * 4000 bytes holds 4000 frames per file.
    auto set = writeOrvexSong ("Live", "Song", 2, { 6000, 4500 }, 24);
    ImportTask task (nullptr);
    auto& job = addSong (task, set, { .maxFileSizeOption = 2 });
    // The override has to be set before the run; it replaces the 1 GiB that option 2 stands for.
    job.overrideFileSizeLimit (4096 + 3 * 4000);
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (job);

    // 6000 + 4500 = 10500 frames at 4000 per file gives files of 4000, 4000 and 2500 frames, and
    // the second file crosses the segment switch at frame 6000.
    const int starts[] = { 0, 4000, 8000, 10500 };
    for (int n = 1; n <= 3; ++n)
    {
        auto suffix = "(" + juce::String (n) + ")";
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (holdsFrames (
                songAudio ("Song").getChildFile ("Tr" + juce::String (c + 1) + suffix + ".wav"),
                c,
                starts[n - 1],
                starts[n] - starts[n - 1]));
        SongProject project (orvexProject ("Song" + suffix), DeviceModel::Orvex);
        EXPECT_EQ (project.loadStatus, 0);
        EXPECT_NEAR (project.durationSeconds, (starts[n] - starts[n - 1]) / 48000.0, 1e-3);
    }
    // Three files cover the song, so no fourth number may appear.
    EXPECT_FALSE (songAudio ("Song").getChildFile ("Tr1(4).wav").exists());
}

TEST_F (ImportJob_MTSongTest, LimitsOfTheSizeOptions)
{
    // Option 1 gives 0, and options 2 to 4 give 1, 2 and 4 GiB in bytes.
    EXPECT_EQ (ImportJob_MTSong::getFileSizeLimit (1), 0);
    EXPECT_EQ (ImportJob_MTSong::getFileSizeLimit (2), 1073741824LL);
    EXPECT_EQ (ImportJob_MTSong::getFileSizeLimit (3), 2147483648LL);
    EXPECT_EQ (ImportJob_MTSong::getFileSizeLimit (4), 4294967296LL);
}

TEST_F (ImportJob_MTSongTest, QuenTracksAreCopiedAndAMissingOneStopsTheJob)
{
    auto set = writeQuenSong ("Live", "Gig", { "Bass", "Drums", "Keys" }, 3000);
    auto node = songNode (set);
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (node, "Night", audioLib, {});
    task.addJob (job);
    // The track is deleted after the node is built, so the scan saw it and only the import run
    // finds it gone.
    auto missing = set.getSiblingFile ("Drums_02.wav");
    missing.deleteFile(); // gone between the scan and the import
    runTask (task);

    EXPECT_FALSE (task.succeeded());
    EXPECT_TRUE (allErrors (*job).contains ("Missing file (0x730)\n" + missing.getFullPathName()))
        << allErrors (*job);
    // A failed song removes what it had already written, the copied Bass track included.
    EXPECT_TRUE (filesIn (audioLib).isEmpty()) << "the copied Bass track is removed again";
    EXPECT_FALSE (projectLib.getChildFile ("QuenB").exists());
    // The title drops "successfully" when a job fails.
    EXPECT_EQ (task.getTitle(), "Import operation finished.");
}

TEST_F (ImportJob_MTSongTest, QuenTracksCopiedWhole)
{
    auto set = writeQuenSong ("Live", "Gig", { "Bass", "Drums" }, 3000);
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (songNode (set), "Night", audioLib, {});
    task.addJob (job);
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (*job);

    auto gigFolder = songAudio ("Gig");
    // Quen tracks are copied byte for byte and keep their names, not converted.
    EXPECT_TRUE (gigFolder.getChildFile ("Drums_02.wav")
                     .hasIdenticalContentTo (set.getSiblingFile ("Drums_02.wav")));
    SongProject project (projectLib.getChildFile ("QuenB/Multitrack Songs/Live/Gig.songprj"),
                         DeviceModel::QuenB);
    ASSERT_EQ (project.tracks.size(), 2);
    EXPECT_EQ (project.tracks[1]->audioFile, gigFolder.getChildFile ("Drums_02.wav"));
}

struct ExistingCase
{
    // Label used as the name of the test instance.
    const char* name;
    // Session mode used for both the first and the second import.
    int sessionMode;
    // Whether the second unit's song is expected to be imported.
    bool expectImported;
};
void PrintTo (const ExistingCase& c, std::ostream* os) { *os << c.name; }
// Mode 0 refuses a second song with the same name, while mode 1 merges it into the existing song.
const ExistingCase existingCases[] = {
    { "Mode0Refused", ImportJob_MTSong::unitModeNotChosen, false },
    { "Mode1Merges", ImportJob_MTSong::stackedUnits, true },
};

// Regression: in mode 2 a slave unit found the Master's project and was refused; it is a song
// of its own, its project named as its audio folder is.
TEST_F (ImportJob_MTSongTest, Mode2ImportsASlaveAsASongBesideTheMaster)
{
    // Passing a sync device makes this the Master unit's song.
    auto master = writeOrvexSong ("Live", "Song", 2, { 3000 }, 24, {}, "Master");
    {
        ImportTask first (nullptr);
        addSong (first, master, { .sessionMode = ImportJob_MTSong::separateUnits });
        runTask (first);
        ASSERT_TRUE (first.succeeded());
    }
    // The disk folder is cleared so the same path then holds only the slave's song, with the same
    // name.
    master.getParentDirectory().deleteRecursively();
    auto slave = writeOrvexSong ("Live", "Song", 2, { 3000 }, 24, {}, "Slave1");
    ImportTask second (nullptr);
    auto& job = addSong (second, slave, { .sessionMode = ImportJob_MTSong::separateUnits });
    runTask (second);
    ASSERT_TRUE (second.succeeded()) << allErrors (job);

    // The master's project has to survive beside the slave's.
    EXPECT_TRUE (orvexProject ("Song").existsAsFile());
    // In mode 2 the slave's project and audio folder both get the suffix _Slave1.
    SongProject project (orvexProject ("Song_Slave1"), DeviceModel::Orvex);
    EXPECT_EQ (project.songName, "Song_Slave1");
    ASSERT_EQ (project.tracks.size(), 2);
    EXPECT_EQ (project.tracks[1]->audioFile, songAudio ("Song_Slave1").getChildFile ("Tr2.wav"));
    EXPECT_TRUE (holdsFrames (songAudio ("Song_Slave1").getChildFile ("Tr2.wav"), 1, 0, 3000));
}

class ImportExistingContentTest : public ImportJob_MTSongTest,
                                  public ::testing::WithParamInterface<ExistingCase>
{};

TEST_P (ImportExistingContentTest, ExistingProjectOnlyMergedInMode1)
{
    // First import: the master unit's song with the mode under test.
    auto master = writeOrvexSong ("Live", "Song", 2, { 3000 }, 24, {}, "Master");
    {
        ImportTask first (nullptr);
        addSong (first, master, { .sessionMode = GetParam().sessionMode });
        runTask (first);
        ASSERT_TRUE (first.succeeded());
    }
    // Count of files before the second import, used to show that a refusal writes and removes
    // nothing.
    auto before = filesIn (folder);

    // The second unit's song, with the same name, into the same session.
    master.getParentDirectory().deleteRecursively();
    auto slave = writeOrvexSong ("Live", "Song", 2, { 3000 }, 24, {}, "Slave1");
    ImportTask second (nullptr);
    auto& job = addSong (second, slave, { .sessionMode = GetParam().sessionMode });
    runTask (second);

    // Mode 0 stops at the existing project and reports 0x501.
    if (! GetParam().expectImported)
    {
        EXPECT_FALSE (second.succeeded());
        EXPECT_TRUE (allErrors (job).contains ("Content already exists (0x501)."))
            << allErrors (job);
        EXPECT_EQ (filesIn (folder).size(), before.size()) << "nothing written, nothing removed";
        return;
    }
    ASSERT_TRUE (second.succeeded()) << allErrors (job);
    auto audio = songAudio ("Song");
    // When merging, the two units' files get _1 and _2 after the track name, so both units' Tr1
    // files can share the one folder.
    EXPECT_TRUE (audio.getChildFile ("Tr1_1.wav").existsAsFile());
    EXPECT_TRUE (audio.getChildFile ("Tr1_2.wav").existsAsFile());
    SongProject project (orvexProject ("Song"), DeviceModel::Orvex);
    // After the merge the project holds the master's two tracks followed by the slave's two.
    ASSERT_EQ (project.tracks.size(), 4) << orvexProject ("Song").loadFileAsString();
    // The slave's first track is numbered right after the model's full channel range and not after
    // the master's two tracks.
    EXPECT_EQ (project.tracks[2]->channel, getModelChannelCount (DeviceModel::Orvex));
    EXPECT_EQ (project.tracks[2]->audioFile, audio.getChildFile ("Tr1_2.wav"));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportExistingContentTest,
                          ::testing::ValuesIn (existingCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (ImportJob_MTSongTest, SessionMode2PutsASlaveInAFolderOfItsOwn)
{
    auto slave = writeOrvexSong ("Live", "Song", 1, { 1000 }, 24, {}, "Slave2");
    // The audio folder is chosen when the job is constructed, so no run and no project are needed
    // to check it.
    ImportJob_MTSong job (
        songNode (slave),
        "Night",
        audioLib,
        { .sessionMode = ImportJob_MTSong::separateUnits, .createProject = false });
    // In mode 2 a slave gets a folder of its own, suffixed with its unit.
    EXPECT_EQ (job.getAudioFolder(), songAudio ("Song_Slave2"));
    ImportJob_MTSong merged (
        songNode (slave),
        "Night",
        audioLib,
        { .sessionMode = ImportJob_MTSong::stackedUnits, .createProject = false });
    // In mode 1 the slave's folder is the song's own.
    EXPECT_EQ (merged.getAudioFolder(), songAudio ("Song"));
}

struct BrokenSegmentCase
{
    // Label used as the name of the test instance.
    const char* name;
    // Damages the song folder after the scan and before the import.
    std::function<void (const juce::File& songFolder)> damage;
    // Error text the job must report.
    const char* expected;
};
void PrintTo (const BrokenSegmentCase& c, std::ostream* os) { *os << c.name; }

// Missing and OtherChannelCount hit the second segment and report 0x720; Truncated cuts 3000 bytes
// off the first, which is 500 frames of 24-bit stereo, and reports 0x727.
const BrokenSegmentCase brokenSegmentCases[] = {
    { "Missing",
      [] (const juce::File& f) { f.getChildFile ("Song(0002).wav").deleteFile(); },
      "File reading error (0x720)" },
    { "OtherChannelCount",
      [] (const juce::File& f) {
          f.getChildFile ("Song(0002).wav").deleteFile();
          // The replacement has three channels, while the set file declares two.
          ImportFixture::writeSegment (f.getChildFile ("Song(0002).wav"), 3, 3000, 24);
      },
      "File reading error (0x720)" },
    { "Truncated",
      [] (const juce::File& f) {
          auto seg = f.getChildFile ("Song(0001).wav");
          juce::MemoryBlock data;
          seg.loadFileAsData (data);
          // The header is left as it was, so it promises more data than the file holds.
          seg.replaceWithData (data.getData(), data.getSize() - 3000);
      },
      "File reading error (0x727)" },
};

class ImportBrokenSegmentTest : public ImportJob_MTSongTest,
                                public ::testing::WithParamInterface<BrokenSegmentCase>
{};

TEST_P (ImportBrokenSegmentTest, ReportsAndRemovesTheJobsFiles)
{
    auto set = writeOrvexSong ("Live", "Song", 2, { 5000, 3000 }, 24);
    // The node is built while the song is intact, so every failure comes from the import and not
    // from the scan.
    auto node = songNode (set);
    GetParam().damage (set.getParentDirectory());
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (node, "Night", audioLib, {});
    task.addJob (job);
    runTask (task);
    EXPECT_FALSE (task.succeeded());
    EXPECT_TRUE (allErrors (*job).contains (GetParam().expected)) << allErrors (*job);
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
    // Folders the job created are removed too, the session folder included.
    EXPECT_FALSE (audioLib.getChildFile ("Night").exists()) << "the folders it made go too";
    EXPECT_FALSE (orvexProject ("Song").exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportBrokenSegmentTest,
                          ::testing::ValuesIn (brokenSegmentCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (ImportJob_MTSongTest, MidiFileGoesWithTheFirstPart)
{
    auto set = writeOrvexSong ("Live", "Song", 1, { 4000 }, 24, { 1000 });
    // The set file gains a MIDI file entry, so the song now has MIDI besides audio.
    set.replaceWithText (set.loadFileAsString().replace (
        "<wave_file_switches>",
        "<midi_file>Song.mid</midi_file><midi_length>2</midi_length><wave_file_switches>"));
    // Only the content matters here: the test checks the copy byte for byte and never parses it.
    auto midi = writeText (set.getSiblingFile ("Song.mid"), "MThd");
    ImportTask task (nullptr);
    // The marker at 1000 splits the 4000 frames into two parts.
    auto& job = addSong (task, set, { .splitAtMarkers = true });
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (job);

    // The MIDI file is copied once, into the song's folder, and not into a part folder.
    auto copy = songAudio ("Song").getChildFile ("Song.mid");
    EXPECT_TRUE (copy.hasIdenticalContentTo (midi));
    ASSERT_EQ (job.getProjects().size(), 2);
    EXPECT_EQ (job.getProjects()[0]->midiFile, copy);
    // Only the first part's project refers to the MIDI copy.
    EXPECT_EQ (job.getProjects()[1]->midiFile, juce::File());
}

TEST_F (ImportJob_MTSongTest, QuenChannelMissingAtTheScanIsReportedToo)
{
    auto set = writeQuenSong ("Live", "Gig", { "Bass", "Drums" }, 3000);
    set.getSiblingFile ("Drums_02.wav").deleteFile();
    juce::StringArray messages;
    // The scan already reports the missing track, yet the node is still built from the loaded
    // song.
    auto node =
        TargetTreeNode::createMultitrack (root, TargetMTSong::load (set, messages), messages);
    ASSERT_FALSE (messages.isEmpty());
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (node, "Night", audioLib, {});
    task.addJob (job);
    runTask (task);
    // The error names the song folder and not the missing file.
    EXPECT_TRUE (allErrors (*job).contains ("Missing file (0x730)\n"
                                            + set.getParentDirectory().getFullPathName()))
        << allErrors (*job);
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
}

TEST_F (ImportJob_MTSongTest, ExistingAudioFolderNotesTheNodeUnlessMerging)
{
    auto set = writeOrvexSong ("Live", "Song", 1, { 1000 }, 24);
    // The audio folder exists before any job is built, so the constructor can see it.
    songAudio ("Song").createDirectory();
    auto node = songNode (set);
    ImportJob_MTSong merging (
        node, "Night", audioLib, { .sessionMode = ImportJob_MTSong::stackedUnits });
    EXPECT_EQ (node->note, "");
    ImportJob_MTSong plain (node, "Night", audioLib, {});
    // A plain import marks the node when its audio folder is already there.
    EXPECT_EQ (node->note, "Already exists");
}

//==============================================================================
namespace
{
struct SegmentFormatCase
{
    // Label used as the name of the test instance.
    const char* name;
    // Resolution written to the set file, and the bit depth the imported tracks must have.
    int setFileBits;
    int segmentTag;   // the segment's format tag: 1 integer, 3 float
    int importedTag;  // the tag the imported track files must carry
    // Largest allowed difference of each imported sample from the sine.
    double tolerance; // of the imported samples against the sine the segment holds
    bool scanSaysSo;  // the scan reports that the segment is not what its set file says
};
void PrintTo (const SegmentFormatCase& c, std::ostream* os) { *os << c.name; }

// Float segments in 24- and 16-bit songs come in as integers, allowed two steps of the target
// depth, for example 1 / (1 << 22) at 24 bits against a step of 1 / (1 << 23). 32-bit songs come
// in as floats whatever the segment holds, and only the songs whose resolution differs from the
// 32-bit segment draw a scan message.
const SegmentFormatCase segmentFormatCases[] = {
    { "FloatSegmentOfA24BitSong", 24, 3, 1, 1.0 / (1 << 22), true },
    { "FloatSegmentOfA16BitSong", 16, 3, 1, 1.0 / (1 << 14), true },
    { "FloatSegmentOfA32BitSong", 32, 3, 3, 1.0e-7, false },
    { "IntegerSegmentOfA32BitSong", 32, 1, 3, 1.0e-7, false },
};

// 3000 frames of 2 channels at 4 bytes give 24000 data bytes.
constexpr int formatFrames = 3000;
constexpr int formatChannels = 2;

/** The sine of peak 0.5 that channel c of the segment holds. */
double sineAt (int channel, int frame) { return 0.5 * std::sin (frame * 0.05 + channel); }

/** A 32-bit segment put together byte by byte: JUCE writes no 32-bit integer file. */
void write32BitSegment (const juce::File& file, int formatTag)
{
    WavFixtures::Bytes bytes;
    // For this test's sizes that is 3000 * 2 * 4 = 24000.
    const juce::int64 dataBytes = (juce::int64) formatFrames * formatChannels * 4;
    // The RIFF size counts the "WAVE" tag (4), the fmt chunk with its header (8 + 16 = 24) and the
    // data chunk header (8), plus the data.
    bytes.riff (4 + 24 + 8 + dataBytes).fmt (formatChannels, 48000, 32, 0, formatTag);
    bytes.tag ("data").u32 (dataBytes);
    // Samples are interleaved: every channel of a frame comes before the next frame.
    for (int i = 0; i < formatFrames; ++i)
        for (int c = 0; c < formatChannels; ++c)
        {
            const auto value = sineAt (c, i);
            juce::uint32 word;
            if (formatTag == 3)
            {
                // A float segment keeps the float's bit pattern unchanged in the 32-bit word.
                const auto f = (float) value;
                std::memcpy (&word, &f, 4);
            }
            else
            {
                // Integers are scaled by 2^31; at peak 0.5 the values stay within ±2^30, well
                // inside int32.
                word = (juce::uint32) (juce::int32) std::lround (value * 2147483648.0);
            }
            bytes.u32 (word);
        }
    ASSERT_TRUE (bytes.writeTo (file));
}
} // namespace

class ImportSegmentFormatTest : public ImportJob_MTSongTest,
                                public ::testing::WithParamInterface<SegmentFormatCase>
{};

// Regression: the segments were read into integer buffers without a look at their format: a
// 32-bit float segment came in as loud noise (sines of peak 0.5 imported at peak 0.7, an SNR of
// 3.4 dB) and the import said it went well; a 32-bit integer segment came in as integers in a
// file tagged as floats, which players read clipped.
TEST_P (ImportSegmentFormatTest, ImportsTheSamplesTheSegmentHoldsInAFileTaggedForItsData)
{
    const auto& c = GetParam();
    auto set = writeOrvexSong ("Live", "Song", formatChannels, { formatFrames }, c.setFileBits);
    // The fixture's segment is overwritten by a 32-bit one holding sines, whatever resolution the
    // set file states.
    write32BitSegment (set.getSiblingFile ("Song(0001).wav"), c.segmentTag);

    juce::StringArray messages;
    auto song = TargetMTSong::load (set, messages);
    ASSERT_NE (song, nullptr);
    // The scan must report a mismatch only where the case says it does, and the import must go
    // ahead in every case.
    EXPECT_EQ (messages.joinIntoString ("\n").contains ("does not match its set file"),
               c.scanSaysSo)
        << messages.joinIntoString ("\n");
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (
        TargetTreeNode::createMultitrack (root, song, messages), "Night", audioLib, {});
    task.addJob (job);
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (*job);

    for (int ch = 0; ch < formatChannels; ++ch)
    {
        // The track is decoded by hand, so the format tag and the bit depth are checked as written
        // and not through a reader that could hide a wrong tag.
        auto imported = WavFixtures::decodeByHand (
            songAudio ("Song").getChildFile ("Tr" + juce::String (ch + 1) + ".wav"));
        EXPECT_EQ (imported.formatTag, c.importedTag);
        // The imported tracks follow the set file's resolution, not the segment's.
        EXPECT_EQ (imported.bits, c.setFileBits);
        EXPECT_EQ (imported.channels, 1);
        ASSERT_EQ (imported.samples.size(), (size_t) formatFrames);
        double worst = 0.0;
        for (int i = 0; i < formatFrames; ++i)
            worst = juce::jmax (worst, std::abs (imported.samples[(size_t) i] - sineAt (ch, i)));
        EXPECT_LE (worst, c.tolerance) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportSegmentFormatTest,
                          ::testing::ValuesIn (segmentFormatCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
namespace
{
struct SameUnitCase
{
    const char* name;
    const char* unit; // sync_device of the song on the disk, empty: a standalone song
    int firstMode;    // how the song came into the library first
    // Session given to the second, stacked import.
    const char* secondSession;
};
void PrintTo (const SameUnitCase& c, std::ostream* os) { *os << c.name; }

// Covers a song imported without a unit, the same unit into the same session, and the same unit
// into another session: each time the second stacked import must be refused.
const SameUnitCase sameUnitCases[] = {
    { "StandaloneSongAlreadyInTheLibrary", "", ImportJob_MTSong::unitModeNotChosen, "Day" },
    { "SameUnitIntoTheSameSession", "Master", ImportJob_MTSong::stackedUnits, "Night" },
    { "SameUnitIntoAnotherSession", "Slave1", ImportJob_MTSong::stackedUnits, "Day" },
};
} // namespace

class ImportSameUnitTest : public ImportJob_MTSongTest,
                           public ::testing::WithParamInterface<SameUnitCase>
{};

// Regression: a stacked import of a unit the library song already has appended its tracks
// again (the demo's four-track "Opener" became eight tracks, each twice) and said Ok.
TEST_P (ImportSameUnitTest, IsRefusedAsExistingContentAndLeavesTheSongAlone)
{
    const auto& c = GetParam();
    auto set = writeOrvexSong ("Live", "Song", 2, { 3000 }, 24, {}, c.unit);
    {
        ImportTask first (nullptr);
        // The first import puts the song into the session "Night".
        addSong (first, set, { .sessionMode = c.firstMode });
        runTask (first);
        ASSERT_TRUE (first.succeeded());
    }
    // The project path does not depend on the session, so even an import into "Day" finds this
    // project and has to leave it as it was.
    const auto projectBefore = orvexProject ("Song").loadFileAsString();
    ASSERT_TRUE (projectBefore.isNotEmpty());
    const auto filesBefore = filesIn (folder);

    ImportTask second (nullptr);
    // The same set file again, this time stacked, into the case's session.
    auto* job = new ImportJob_MTSong (songNode (set),
                                      c.secondSession,
                                      audioLib,
                                      { .sessionMode = ImportJob_MTSong::stackedUnits });
    second.addJob (job);
    runTask (second);

    EXPECT_FALSE (second.succeeded());
    EXPECT_TRUE (allErrors (*job).contains ("Content already exists (0x501).")) << allErrors (*job);
    EXPECT_EQ (orvexProject ("Song").loadFileAsString(), projectBefore);
    EXPECT_EQ (filesIn (folder).size(), filesBefore.size()) << "nothing written, nothing removed";
    SongProject project (orvexProject ("Song"), DeviceModel::Orvex);
    // The tracks are not appended again: the song still has its first import's two tracks.
    EXPECT_EQ (project.tracks.size(), 2);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportSameUnitTest,
                          ::testing::ValuesIn (sameUnitCases),
                          [] (const auto& p) { return std::string (p.param.name); });
