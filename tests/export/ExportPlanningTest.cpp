#include "export/ExportPlanning.h"
#include "ExportFixture.h"
#include "audio/WavFixtures.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include "target/AllTargetCollection.h"
#include <unistd.h>

namespace
{
constexpr int frames = 4800;

struct PlanCase
{
    const char* name;
    std::function<void (SongProject&)> change; // what changed in the library since the export
    int mode;                                  // ExportPlanning::Mode
    int unit;           // synchronised unit: 0 standalone, 1 master, 2..4 slaves
    int expectedStatus; // ExportPlanning::Status
    const char* notePart;
    const char* messagePart;
};
void PrintTo (const PlanCase& c, std::ostream* os) { *os << c.name; }

const PlanCase planCases[] = {
    { "QuickExportOfTheSameFormat",
      [] (SongProject&) {},
      ExportPlanning::quickExport,
      0,
      ExportPlanning::quick,
      "",
      "without the related audio content" },
    { "RateChangedInQuickMode",
      [] (SongProject& s) { s.samplingRate = SampleRateCode::SR44100; },
      ExportPlanning::quickExport,
      0,
      ExportPlanning::error,
      "Target: ",
      "audio format mismatch" },
    { "RateChangedInForceMode",
      [] (SongProject& s) { s.samplingRate = SampleRateCode::SR44100; },
      ExportPlanning::forceOverwrite,
      0,
      ExportPlanning::overwrite,
      "",
      "Overwrite export mode is selected" },
    { "TrackAdded",
      [] (SongProject& s) {
          s.addTrack (5, "New", 0.0f, false, 0.0f, s.tracks[0]->audioFile, {}, 6, -1);
      },
      ExportPlanning::quickExport,
      0,
      ExportPlanning::error,
      "expected number of channels",
      "expected number of channels" },
    { "OtherUnitOfATwoUnitSong",
      [] (SongProject& s) {
          s.syncUnits = 2;
          s.addTrack (24, "Slave", 0.0f, false, 0.0f, s.tracks[0]->audioFile, {}, 6, -1);
      },
      ExportPlanning::quickExport,
      2,
      ExportPlanning::syncError,
      "Selected Disk Unit: Slave1\nTarget song Disk Unit: Standalone",
      "Disk Unit is not matching" },
};
} // namespace

/** Plans items against a target scanned from a real folder. */
class ExportPlanningTest : public ExportFixture
{
protected:
    std::unique_ptr<SongProject> makeGig()
    {
        auto song = makeSong (DeviceModel::Orvex, "Gig", (double) frames / 48000.0);
        addTrack (*song, 0, "A", writeWav (audio.getChildFile ("a.wav"), 1, frames));
        addTrack (*song, 1, "B", writeWav (audio.getChildFile ("b.wav"), 1, frames));
        return song;
    }

    void exportNow (const SongProject& song, int unit = 0)
    {
        ExportTask task (this);
        task.addJob (
            new Exportjob_Song (DeviceModel::Orvex,
                                song,
                                ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song),
                                false,
                                unit));
        runTask (task);
        ASSERT_EQ (title, "Export operation successfully finished.")
            << report.joinIntoString ("\n");
    }

    /** What the plan counted for the item is what its export left on the disk: only the set
        file is estimated, by a page at most. */
    static void expectPlannedBytesWritten (const ExportPlanItem& item)
    {
        juce::int64 written = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 item.targetFile.getParentDirectory(), true, "*", juce::File::findFiles))
            written += entry.getFileSize();
        EXPECT_GT (written, 0);
        EXPECT_LE (written, item.bytes);
        EXPECT_LT (item.bytes - written, 4096)
            << "planned " << item.bytes << ", written " << written;
    }

    void scan()
    {
        collection.setRoot (root.getFullPathName());
        collection.scanNow();
    }

    AllTargetCollection collection;
};

class ExportPlanningCases : public ExportPlanningTest,
                            public ::testing::WithParamInterface<PlanCase>
{};

TEST_P (ExportPlanningCases, GivesTheVerdictOfTheTable)
{
    const auto& c = GetParam();
    auto song = makeGig();
    exportNow (*song);
    scan();
    c.change (*song);

    ExportPlanning planning (collection, root, DeviceModel::Orvex, c.mode, c.unit);
    planning.addSong (*song);
    planning.plan();

    ASSERT_EQ (planning.getItems().size(), 1);
    const auto& item = *planning.getItems()[0];
    EXPECT_EQ (item.status, c.expectedStatus) << ExportPlanning::getStatusLabel (item.status);
    EXPECT_TRUE (item.note.contains (c.notePart)) << item.note;
    EXPECT_TRUE (item.messages.joinIntoString ("\n").contains (c.messagePart))
        << item.messages.joinIntoString ("\n");
    // Force Overwrite compares nothing, so it never warns.
    EXPECT_EQ (planning.hasWarning(), c.expectedStatus >= ExportPlanning::error);
    if (c.expectedStatus == ExportPlanning::quick)
    {
        EXPECT_EQ (planning.getBytesToCopy(), 4096);
    }
    if (c.expectedStatus >= ExportPlanning::error)
    {
        // Regression: refused items were left out of the task, which then reported success.
        // The item's job fails, and the song already on the target stays as it is.
        const auto before = item.targetFile.loadFileAsString();
        auto task = planning.createExportTask (this);
        ASSERT_EQ (task->getNumJobs(), 1);
        runTask (*task);
        EXPECT_EQ (title, "Export operation finished.");
        // Regression: the report gave "File creation error (0x20e)" and the target path,
        // though nothing was attempted; it gives the plan's reason.
        ASSERT_EQ (report.size(), 2) << report.joinIntoString ("\n");
        EXPECT_EQ (report[1], "    {#CR}{#F2}" + item.note);
        EXPECT_EQ (item.targetFile.loadFileAsString(), before);
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPlanningCases,
                          ::testing::ValuesIn (planCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ExportPlanningTest, RateMismatchNoteNamesBothFormats)
{
    auto song = makeGig();
    exportNow (*song);
    scan();
    song->samplingRate = SampleRateCode::SR44100;

    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*song);
    planning.plan();
    EXPECT_EQ (
        planning.getItems()[0]->note,
        "The source project audio settings are not compatible with the audio content already present in the target location.\nSource: "
            + sampleRateCodeToText (SampleRateCode::SR44100) + " / "
            + resolutionCodeToText (ResolutionCode::Bits24)
            + " / 2 tracks\nTarget: " + hzToText (48000) + " / " + bitsToText (24) + " / 2 tracks");
    EXPECT_EQ (ExportPlanning::getStatusLabel (4), "Error");
}

TEST_F (ExportPlanningTest, DamagedSongIsOverwrittenNeverQuickExported)
{
    auto song = makeGig();
    exportNow (*song);
    auto setFile = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song);
    auto segment = setFile.getSiblingFile ("Gig(0001).wav");
    ASSERT_TRUE (segment.existsAsFile());
    // What a disk pulled during a copy holds: the segment lost its tail.
    ASSERT_EQ (::truncate (segment.getFullPathName().toRawUTF8(), (off_t) segment.getSize() / 2),
               0);
    scan();

    for (auto mode : { (int) ExportPlanning::quickExport, (int) ExportPlanning::forceOverwrite })
    {
        ExportPlanning planning (collection, root, DeviceModel::Orvex, mode, 0);
        planning.addSong (*song);
        planning.plan();
        const auto& item = *planning.getItems()[0];
        EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "Overwrite") << mode;
        EXPECT_FALSE (planning.hasWarning());
    }

    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*song);
    planning.plan();
    const auto& item = *planning.getItems()[0];
    EXPECT_TRUE (item.note.contains ("damaged")) << item.note;
    EXPECT_TRUE (item.note.contains ("Gig(0001).wav")) << item.note;
    EXPECT_TRUE (item.messages.joinIntoString ("\n").contains ("damaged"))
        << item.messages.joinIntoString ("\n");

    // The full export repairs the song: scanned again it is whole, and the set file gives the
    // project's length. (The set file is read as text: the process-wide audio file cache still
    // holds the cut segment's length.)
    auto task = planning.createExportTask (this);
    runTask (*task);
    EXPECT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    expectPlannedBytesWritten (item);
    juce::StringArray messages;
    auto reloaded = TargetMTSong::load (setFile, messages);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_FALSE (reloaded->damaged) << messages.joinIntoString (" | ");
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ");
    auto xml = juce::parseXML (setFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElementAllSubText ("total_sample_count", {}), juce::String (frames));
}

TEST_F (ExportPlanningTest, NewItemGetsAPlanNodeAndIsExported)
{
    auto song = makeGig();
    scan();
    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*song);
    planning.plan();

    const auto& item = *planning.getItems()[0];
    EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "New Export");
    EXPECT_EQ (item.note, "This new Multitrack Song will be exported.");
    EXPECT_EQ (item.messages,
               juce::StringArray (
                   "This item will be copied because it does not exists in the target location."));
    auto node = collection.findNodeForFile (item.targetFile);
    ASSERT_NE (node, nullptr);
    EXPECT_TRUE (node->planned);
    EXPECT_EQ (node->displayName, "Gig");

    // Planned again (the selection changed): still a new export, with the same note.
    planning.plan();
    EXPECT_EQ (planning.getItems()[0]->status, ExportPlanning::newExport);

    auto task = planning.createExportTask (this);
    runTask (*task);
    EXPECT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_TRUE (item.targetFile.existsAsFile());
    expectPlannedBytesWritten (item);
}

TEST_F (ExportPlanningTest, TaskStartsWithThePlanTotals)
{
    auto gig = makeGig();
    exportNow (*gig);
    scan();
    gig->samplingRate = SampleRateCode::SR44100; // no longer matches the disk: a warning
    // Never run, only planned: one silent channel of 48000 Hz × 100 s × 3 bytes = 13.7 MiB.
    auto longSong = makeSong (DeviceModel::Orvex, "Long", 100.0);

    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*gig);
    planning.addSong (*longSong);
    planning.plan();
    planning.createExportTask (this)->started();
    EXPECT_EQ (startedWith.toCopyMiB, 13);
    EXPECT_EQ (startedWith.secondToCopyMiB, 13);
    EXPECT_TRUE (startedWith.hasWarning);
    EXPECT_FALSE (startedWith.lacksInformation);

    // A song of no length has nothing to export: the plan lacks information.
    auto empty = makeSong (DeviceModel::Orvex, "Empty", 0.0);
    planning.addSong (*empty);
    planning.plan();
    planning.createExportTask (this)->started();
    EXPECT_TRUE (startedWith.lacksInformation);
    EXPECT_EQ (startedWith.toCopyMiB, 13);
}

TEST_F (ExportPlanningTest, StereoSongOnTheTargetIsAlwaysOverwritten)
{
    auto mix = writeWav (audio.getChildFile ("mix.wav"), 2, frames);
    SongProject stereo (SampleRateCode::SR48000,
                        ResolutionCode::Bits24,
                        ProjectType::StereoSong,
                        DeviceModel::StereoSongs);
    stereo.songName = "Mix";
    stereo.durationSeconds = (double) frames / 48000.0;
    addTrack (stereo, 0, "Mix", mix);
    auto target = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, stereo);
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (mix.copyFileTo (target));
    scan();

    for (int mode : { ExportPlanning::quickExport, ExportPlanning::forceOverwrite })
    {
        ExportPlanning planning (collection, root, DeviceModel::Orvex, mode, 0);
        planning.addSong (stereo);
        planning.plan();
        EXPECT_EQ (ExportPlanning::getStatusLabel (planning.getItems()[0]->status), "Overwrite")
            << mode;
        EXPECT_TRUE (planning.getItems()[0]->note.isEmpty());
    }
}

TEST_F (ExportPlanningTest, AutoPlaylistIsWrittenToItsOwnPlaceAndAsAutoplay)
{
    auto song = makeGig();
    PlaylistProject list (ProjectType::Playlist, folder.getChildFile ("Lists"));
    list.playlistName = "Friday";
    list.entries.add (new PlaylistEntry (*song, 1, 0));
    list.projectFile = juce::File();
    scan();

    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*song);
    planning.addPlaylist (list, true);
    planning.plan();
    ASSERT_EQ (planning.getItems().size(), 3);
    EXPECT_EQ (planning.getItems()[2]->getName(), "Autoplay");
    EXPECT_EQ (
        collection.findNodeForFile (root.getChildFile ("#PLAYLISTS/autoplay.play"))->displayName,
        "Autoplay");

    auto task = planning.createExportTask (this);
    EXPECT_EQ (task->getNumJobs(), 3);
    runTask (*task);
    EXPECT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_TRUE (root.getChildFile ("#PLAYLISTS/Friday.play").existsAsFile());
    EXPECT_TRUE (root.getChildFile ("#PLAYLISTS/autoplay.play").existsAsFile());
}

//==============================================================================
namespace
{
struct MisfitCase
{
    const char* name;
    int model;
    int syncUnits;
    std::vector<int> channels;
    int unit;
    const char* expectedNote; // empty: the song's own validation gives it
};
void PrintTo (const MisfitCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> everyChannelUpTo (int count, int modulo)
{
    std::vector<int> channels;
    for (int i = 0; i < count; ++i)
        channels.push_back (i % modulo);
    return channels;
}

const MisfitCase misfitCases[] = {
    { "ThirtyTracksOnAnOrvex", DeviceModel::Orvex, 1, everyChannelUpTo (30, 30), 0, "" },
    { "OnlyTrackBeyondTheChannels", DeviceModel::Orvex, 1, { 24 }, 0, "" },
    { "MoreTracksThanChannels", DeviceModel::QuenB, 1, everyChannelUpTo (40, 16), 0, "" },
    { "TwoUnitsOfTracksOnTheMaster",
      DeviceModel::Orvex,
      2,
      everyChannelUpTo (48, 24),
      1,
      "Too many tracks." },
};
} // namespace

class ExportPlanningMisfits : public ExportPlanningTest,
                              public ::testing::WithParamInterface<MisfitCase>
{};

// Regression: such songs were planned as New Export and exported with tracks dropped, as one
// channel per track whatever the device has, or as one silent channel.
TEST_P (ExportPlanningMisfits, AreErrorsWithTheValidationMessageAndTheJobRefusesThem)
{
    const auto& c = GetParam();
    auto wav = writeWav (audio.getChildFile ("t.wav"), 1, frames);
    auto song = makeSong (c.model, "Misfit", (double) frames / 48000.0);
    song->syncUnits = c.syncUnits;
    for (auto channel : c.channels)
        addTrack (*song, channel, "T" + juce::String (channel), wav);
    juce::String expected (c.expectedNote);
    if (expected.isEmpty())
    {
        EXPECT_FALSE (song->validate (c.model, &expected));
    }
    scan();

    ExportPlanning planning (collection, root, c.model, ExportPlanning::forceOverwrite, c.unit);
    planning.addSong (*song);
    planning.plan();
    const auto& item = *planning.getItems()[0];
    EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "Error");
    EXPECT_EQ (item.note, expected);
    EXPECT_EQ (planning.getBytesToCopy(), 0);
    EXPECT_TRUE (planning.hasWarning());
    EXPECT_NE (collection.findNodeForFile (item.targetFile), nullptr);

    // The job asks again, whoever built it, before it deletes or allocates anything.
    auto keep = item.targetFile.getSiblingFile ("keep.txt");
    keep.getParentDirectory().createDirectory();
    keep.replaceWithText ("mine");
    ExportTask task (this);
    task.addJob (new Exportjob_Song (c.model, *song, item.targetFile, false, c.unit));
    runTask (task);
    EXPECT_EQ (title, "Export operation finished.");
    EXPECT_TRUE (report.joinIntoString ("\n").contains ("(0x20f)")) << report.joinIntoString ("\n");
    EXPECT_TRUE (keep.existsAsFile());
    EXPECT_EQ (keep.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPlanningMisfits,
                          ::testing::ValuesIn (misfitCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
struct SizeCase
{
    const char* name;
    int model;
    int frames;         // of the song and its track files
    double midiSeconds; // a MIDI length past the song's end lengthens the export
    std::vector<int> channels;
};
void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.name; }

const SizeCase sizeCases[] = {
    { "OrvexSegment", DeviceModel::Orvex, 4800, 0.0, { 0, 1, 2 } },
    { "OrvexLongerWithItsMidi", DeviceModel::Orvex, 4800, 0.5, { 0, 1 } },
    // Mono 24-bit files of an odd length end with a pad byte.
    { "QuenBFilesOfAnOddLength", DeviceModel::QuenB, 4801, 0.0, { 0, 3 } },
    { "QuenAHasNoSetFile", DeviceModel::QuenA, 4800, 0.0, { 0 } },
    { "ZentrixTracksWithGaps", DeviceModel::Zentrix, 4800, 0.0, { 1, 17, 31 } },
    { "NoTrackIsOneSilentChannel", DeviceModel::Orvex, 4800, 0.0, {} },
};
} // namespace

class ExportPlanningSizes : public ExportPlanningTest,
                            public ::testing::WithParamInterface<SizeCase>
{};

// Regression: the plan counted the song's duration and every track in the unit's range, not
// what the export writes (923 MB planned against 2.9 GB written).
TEST_P (ExportPlanningSizes, PlannedBytesAreTheBytesOnDiskAfterTheExport)
{
    const auto& c = GetParam();
    auto wav = writeWav (audio.getChildFile ("t.wav"), 1, c.frames);
    auto song = makeSong (c.model, "Sized", (double) c.frames / 48000.0);
    song->midiDuration = c.midiSeconds;
    for (auto channel : c.channels)
        addTrack (*song, channel, "T" + juce::String (channel), wav);
    scan();

    ExportPlanning planning (collection, root, c.model, ExportPlanning::forceOverwrite, 0);
    planning.addSong (*song);
    planning.plan();
    const auto& item = *planning.getItems()[0];
    ASSERT_EQ (item.status, ExportPlanning::newExport);
    auto task = planning.createExportTask (this);
    runTask (*task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    expectPlannedBytesWritten (item);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPlanningSizes,
                          ::testing::ValuesIn (sizeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ExportPathsTest, NamesBecomeFatSafeDeviceNames)
{
    EXPECT_EQ (ExportPaths::toDeviceName ("Live: A/B?"), "Live_ A_B_");
    EXPECT_EQ (ExportPaths::toDeviceName ("Encore. "), "Encore__");
    EXPECT_EQ (ExportPaths::toDeviceName ("..."), "___");
    EXPECT_EQ (ExportPaths::toDeviceName (""), "_");
    EXPECT_EQ (ExportPaths::toDeviceName (juce::String::fromUTF8 ("Caf\xc3\xa9 <1>")),
               juce::String::fromUTF8 ("Caf\xc3\xa9 _1_"));
}

//==============================================================================
namespace
{
/** The largest file FAT32 holds, and the largest a RIFF header can describe. */
constexpr juce::int64 largestDeviceFile = 0xffffffffLL;

struct HugeCase
{
    const char* name;
    int model;
    bool stereo;
    juce::int64
        bytes; // of each per-track file (Quen), of the whole song (Orvex), of the stereo file
    bool refused;
};
void PrintTo (const HugeCase& c, std::ostream* os) { *os << c.name; }

// 24-bit mono at 48 kHz: 144000 bytes a second of each track file.
const HugeCase hugeCases[] = {
    { "QuenTrackFilesPastTheLimit", DeviceModel::QuenB, false, 30000LL * 144000, true },
    { "QuenTrackFilesJustBelow", DeviceModel::QuenB, false, 29800LL * 144000, false },
    { "OrvexSongIsSplitIntoSegments", DeviceModel::Orvex, false, 30000LL * 144000, false },
    { "StereoFilePastTheLimit", DeviceModel::Orvex, true, largestDeviceFile + 1, true },
};
} // namespace

class ExportPlanningHugeFiles : public ExportPlanningTest,
                                public ::testing::WithParamInterface<HugeCase>
{};

// Regression: songs whose files would pass 4 GiB were planned as "New Export", then failed
// after minutes with a bare "File writing error" on FAT32, or were written as RF64 files that no
// device reads and reported as exported. Only planned here: nothing of that size is written.
TEST_P (ExportPlanningHugeFiles, FilesTheDeviceCannotHoldAreErrorsThatSayWhy)
{
    const auto& c = GetParam();
    std::unique_ptr<SongProject> song;
    if (c.stereo)
    {
        // A sparse file: its size is real, its blocks are not.
        auto mix = writeWav (audio.getChildFile ("mix.wav"), 2, 100);
        ASSERT_EQ (::truncate (mix.getFullPathName().toRawUTF8(), (off_t) c.bytes), 0);
        song = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                              ResolutionCode::Bits24,
                                              ProjectType::StereoSong,
                                              DeviceModel::StereoSongs);
        song->songName = "Mix";
        song->durationSeconds = (double) c.bytes / (48000.0 * 6);
        addTrack (*song, 0, "Mix", mix);
    }
    else
    {
        song = makeSong (c.model, "Long", (double) (c.bytes / 144000));
        addTrack (*song, 0, "A", writeWav (audio.getChildFile ("a.wav"), 1, frames));
    }
    scan();

    ExportPlanning planning (collection, root, c.model, ExportPlanning::forceOverwrite, 0);
    planning.addSong (*song);
    planning.plan();
    const auto& item = *planning.getItems()[0];
    if (! c.refused)
    {
        EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "New Export") << item.note;
        return;
    }
    ASSERT_EQ (ExportPlanning::getStatusLabel (item.status), "Error");
    EXPECT_TRUE (item.note.contains ("4 GiB")) << item.note;
    EXPECT_TRUE (planning.hasWarning());

    runTask (*planning.createExportTask (this));
    EXPECT_EQ (title, "Export operation finished.");
    EXPECT_TRUE (report.joinIntoString ("\n").contains (item.note)) << report.joinIntoString ("\n");
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPlanningHugeFiles,
                          ::testing::ValuesIn (hugeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
struct DeepSongCase
{
    const char* name;
    int songType;
    int model;
    int channels; // of its 32-bit integer track file
};
void PrintTo (const DeepSongCase& c, std::ostream* os) { *os << c.name; }

const DeepSongCase deepSongCases[] = {
    { "MultitrackSong", ProjectType::MultitrackSong, DeviceModel::Orvex, 1 },
    { "StereoSong", ProjectType::StereoSong, DeviceModel::StereoSongs, 2 },
};

/** A 32-bit integer wav (JUCE writes 32 bits only as floats): a ramp of plain integers. */
juce::File write32BitIntegerWav (const juce::File& file, int channels)
{
    WavFixtures::Bytes bytes;
    const juce::int64 dataBytes = (juce::int64) frames * channels * 4;
    bytes.riff (4 + 24 + 8 + dataBytes).fmt (channels, 48000, 32).tag ("data").u32 (dataBytes);
    for (int i = 0; i < frames * channels; ++i)
        bytes.u32 ((juce::int64) i * 65537);
    file.getParentDirectory().createDirectory();
    return bytes.writeTo (file) ? file : juce::File();
}
} // namespace

class ExportPlanningDeepSongs : public ExportPlanningTest,
                                public ::testing::WithParamInterface<DeepSongCase>
{};

// Regression: a song of 32-bit integer wav files at 32 bits was planned as New Export and
// exported into a file tagged as floats, which players read clipped at full scale. No device
// plays 32-bit audio: the plan refuses the song with the reason, and the job writes nothing.
TEST_P (ExportPlanningDeepSongs, AreErrorsAndTheJobWritesNoAudio)
{
    const auto& c = GetParam();
    auto wav = write32BitIntegerWav (audio.getChildFile ("deep.wav"), c.channels);
    ASSERT_NE (wav, juce::File());
    SongProject song (SampleRateCode::SR48000, ResolutionCode::Bits32, c.songType, c.model);
    song.songName = "Deep";
    song.durationSeconds = (double) frames / 48000.0;
    addTrack (song, 0, "Deep", wav);
    scan();

    ExportPlanning planning (
        collection, root, DeviceModel::Orvex, ExportPlanning::forceOverwrite, 0);
    planning.addSong (song);
    planning.plan();
    ASSERT_EQ (planning.getItems().size(), 1);
    const auto& item = *planning.getItems()[0];
    EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "Error");
    EXPECT_EQ (item.note, "The resolution 32-bit is not supported by this device.");
    EXPECT_EQ (planning.getBytesToCopy(), 0);

    // The job asks again, whoever built it.
    ExportTask task (this);
    task.addJob (new Exportjob_Song (DeviceModel::Orvex, song, item.targetFile, false, 0));
    runTask (task);
    EXPECT_EQ (title, "Export operation finished.");
    EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, true, "*.wav").isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPlanningDeepSongs,
                          ::testing::ValuesIn (deepSongCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
