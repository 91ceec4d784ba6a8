#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Playlist.h"
#include "export/Exportjob_Song.h"
#include "library/PlaylistProject.h"
#include "target/TargetLayout.h"
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace
{
/** Every file and folder below `dir` with its content, links not followed. */
std::map<juce::String, juce::String> snapshot (const juce::File& dir)
{
    std::map<juce::String, juce::String> entries;
    for (const auto& e : juce::RangedDirectoryIterator (
             dir, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        entries[e.getFile().getRelativePathFrom (dir)] =
            e.isDirectory() ? juce::String ("<dir>") : e.getFile().loadFileAsString();
    return entries;
}

juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}
} // namespace

/** Exports into a directory target holding a symbolic link that leads out of it, to a folder
    with the user's own files. */
class ExportFsSafetyTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        outside = folder.getChildFile ("Elsewhere");
        outside.getChildFile ("Photos").createDirectory();
        outside.getChildFile ("keep.wav").replaceWithText ("not a song");
        outside.getChildFile ("Photos/one.jpg").replaceWithText ("jpeg");
        before = snapshot (outside);
    }

    juce::File linkInTarget (const juce::String& relative)
    {
        auto link = root.getChildFile (relative);
        link.getParentDirectory().createDirectory();
        EXPECT_EQ (
            ::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()),
            0);
        return link;
    }

    std::unique_ptr<SongProject> makeTwoTrackSong (int model, const juce::String& name)
    {
        auto wav = writeWav (audio.getChildFile (name + ".wav"), 2, 20000);
        if (model == DeviceModel::StereoSongs)
        {
            auto stereo = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                         ResolutionCode::Bits24,
                                                         ProjectType::StereoSong,
                                                         DeviceModel::StereoSongs);
            stereo->songName = name;
            stereo->durationSeconds = 20000.0 / 48000.0;
            addTrack (*stereo, 0, name, wav);
            return stereo;
        }
        auto song = makeSong (model, name, 20000.0 / 48000.0);
        addTrack (*song, 0, "L", wav, 0);
        addTrack (*song, 1, "R", wav, 1);
        return song;
    }

    juce::File outside;
    std::map<juce::String, juce::String> before;
};

struct LinkedFolderCase
{
    const char* name;
    int jobModel;  // the device the song goes to
    int songModel; // the project's own model (stereo songs have their own)
    const char* songName;
    const char* link; // below the target root
    const char* contextId;
};

void PrintTo (const LinkedFolderCase& c, std::ostream* os) { *os << c.name; }

const LinkedFolderCase linkedFolderCases[] = {
    // The song folder itself leads out: deleting it would take the user's folder with it.
    { "OrvexSongFolder",
      DeviceModel::Orvex,
      DeviceModel::Orvex,
      "Gig",
      "MultiTrack/Gig",
      "Previous content deletion (0x200)" },
    { "QuenSongFolder",
      DeviceModel::QuenB,
      DeviceModel::QuenB,
      "Live",
      "Recording/Live",
      "Previous content deletion (0x200)" },
    // A folder further up leads out: the song would be written outside the target.
    { "OrvexContentFolder",
      DeviceModel::Orvex,
      DeviceModel::Orvex,
      "Gig",
      "MultiTrack",
      "File creation error (0x412)" },
    { "StereoContentFolder",
      DeviceModel::Orvex,
      DeviceModel::StereoSongs,
      "Mix",
      "Music",
      "File creation error (0x220)" },
};

class ExportLinkedFolderTest : public ExportFsSafetyTest,
                               public ::testing::WithParamInterface<LinkedFolderCase>
{};

TEST_P (ExportLinkedFolderTest, LeavesWhatTheLinkLeadsToAndFailsTheSong)
{
    // Regression: the export followed a link inside the target, deleted the folder it led to
    // and wrote the song there.
    const auto& c = GetParam();
    auto link = linkInTarget (c.link);
    auto song = makeTwoTrackSong (c.songModel, c.songName);
    auto* job = new Exportjob_Song (
        c.jobModel, *song, ExportPaths::getSongTargetFile (root, c.jobModel, *song), false, 0);
    job->setTargetRoot (root);
    ExportTask task (this);
    task.addJob (job);
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].endsWith ("{#CR}Error{#CD}")) << report[0];
    // The message names the link.
    EXPECT_EQ (report[1],
               "    {#CR}{#F2}" + juce::String (c.contextId) + "\n" + link.getFullPathName())
        << report.joinIntoString ("\n");
    EXPECT_EQ (snapshot (outside), before) << "the folder outside the target was changed";
    EXPECT_TRUE (link.isSymbolicLink());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportLinkedFolderTest,
                          ::testing::ValuesIn (linkedFolderCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ExportFsSafetyTest, LinksInsideAnOldSongFolderAreNeverFollowed)
{
    auto gig = root.getChildFile ("MultiTrack/Gig");
    gig.createDirectory();
    gig.getChildFile ("Gig(0001).wav").replaceWithText ("old audio");
    auto link = linkInTarget ("MultiTrack/Gig/Shortcut");
    auto song = makeTwoTrackSong (DeviceModel::Orvex, "Gig");
    auto* job =
        new Exportjob_Song (DeviceModel::Orvex,
                            *song,
                            ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song),
                            false,
                            0);
    job->setTargetRoot (root);
    ExportTask task (this);
    task.addJob (job);
    runTask (task);

    // The link is not the song's own: the export removes nothing there (the link stays a link)
    // and fails naming it.
    ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].endsWith ("{#CR}Error{#CD}")) << report[0];
    EXPECT_TRUE (report[1].contains (link.getFullPathName())) << report[1];
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (gig.getChildFile ("Gig(0001).wav").loadFileAsString(), "old audio");
    EXPECT_EQ (snapshot (outside), before);
}

TEST_F (ExportFsSafetyTest, APlaylistFolderThatLeadsOutIsNotWritten)
{
    auto link = linkInTarget ("#PLAYLISTS");
    PlaylistProject list (ProjectType::Playlist, folder.getChildFile ("Lists"));
    list.playlistName = "Set";
    ExportTask task (this);
    task.addJob (new Exportjob_Playlist (
        DeviceModel::Orvex, root, list, root.getChildFile ("#PLAYLISTS/Set.play"), {}));
    runTask (task);

    ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].endsWith ("{#CR}Error{#CD}")) << report[0];
    EXPECT_TRUE (report[1].contains (link.getFullPathName())) << report[1];
    EXPECT_EQ (snapshot (outside), before);
}

//==============================================================================
struct ShrinkingSourceCase
{
    const char* name;
    double sourceRate;    // differs from the song's 48 kHz: the resampling pipeline
    const char* expected; // the composed message's first line
};

void PrintTo (const ShrinkingSourceCase& c, std::ostream* os) { *os << c.name; }

const ShrinkingSourceCase shrinkingSourceCases[] = {
    { "Direct", 48000.0, "File reading error (0x231)" },
    { "Resampled", 44100.0, "File reading error (0x241)" },
};

/** Cuts the source file short once the writer has written its first block: the export has
    opened the file and read ahead by at most the writer's queue by then. */
class ExportShrinkingSourceTest : public ExportFsSafetyTest,
                                  public ::testing::WithParamInterface<ShrinkingSourceCase>
{
protected:
    void exportWriteThroughput (juce::int64, float) override
    {
        if (! cut.exchange (true))
        {
            EXPECT_EQ (::truncate (source.getFullPathName().toRawUTF8(), source.getSize() / 4), 0);
        }
    }

    juce::File source;
    std::atomic<bool> cut { false };
};

TEST_P (ExportShrinkingSourceTest, ASourceCutShortWhileItIsReadFailsTheSong)
{
    // Regression: the frames after the cut were exported as silence and the song reported Ok.
    const auto& c = GetParam();
    constexpr double seconds = 10.0; // far more than the writer's queue and the read-ahead
    source = writeWav (
        audio.getChildFile ("long.wav"), 2, (int) (seconds * c.sourceRate), c.sourceRate, 24);
    auto song = makeSong (DeviceModel::Orvex, "Long", seconds);
    addTrack (*song, 0, "L", source, 0);
    addTrack (*song, 1, "R", source, 1);
    auto setFile = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song);
    ExportTask task (this);
    task.addJob (new Exportjob_Song (DeviceModel::Orvex, *song, setFile, false, 0));
    runTask (task);

    ASSERT_TRUE (cut.load());
    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].endsWith ("{#CR}Error{#CD}")) << report[0];
    EXPECT_FALSE (report.joinIntoString ("\n").contains ("{#CG}Ok"));
    EXPECT_EQ (report[1],
               "    {#CR}{#F2}" + juce::String (c.expected) + "\n" + source.getFullPathName());
    EXPECT_FALSE (setFile.getParentDirectory().exists()) << "the partial song was not removed";
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportShrinkingSourceTest,
                          ::testing::ValuesIn (shrinkingSourceCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** A tmpfs target that is detached (a lazy unmount, as an automounter does when the disk is
    pulled) once the writer has written the first block of a song. Needs root. */
class ExportFsSafetyMountTest : public ExportFsSafetyTest
{
protected:
    void SetUp() override
    {
        ExportFsSafetyTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root; run the engine tests as root";
        mountPoint = folder.getChildFile ("mnt");
        mountPoint.createDirectory();
        mounted = std::system (("mount -t tmpfs -o size=64m plexa2test " + quoted (mountPoint)
                                + " >/dev/null 2>&1")
                                   .toRawUTF8())
                  == 0;
        if (! mounted)
            GTEST_SKIP() << "could not mount a tmpfs on " << mountPoint.getFullPathName();
    }

    void TearDown() override
    {
        if (mounted)
            std::system (("umount -l " + quoted (mountPoint) + " >/dev/null 2>&1").toRawUTF8());
        ExportFsSafetyTest::TearDown();
    }

    void exportWriteThroughput (juce::int64, float) override
    {
        if (! detached.exchange (true))
        {
            EXPECT_EQ (std::system (("umount -l " + quoted (mountPoint)).toRawUTF8()), 0);
            mounted = false;
        }
    }

    juce::File mountPoint;
    std::atomic<bool> mounted { false }, detached { false };
};

TEST_F (ExportFsSafetyMountTest, ATargetMountDetachedDuringTheExportGetsNothingInItsBareFolder)
{
    // Regression: the segments after the detach, the set file and the playlist went into the
    // empty mount point on the computer's own disk, and the export reported success.
    auto wav = writeWav (audio.getChildFile ("a.wav"), 2, 48000);
    auto song = makeSong (DeviceModel::Orvex, "Gig", 1.0);
    addTrack (*song, 0, "L", wav, 0);
    addTrack (*song, 1, "R", wav, 1);
    PlaylistProject list (ProjectType::Playlist, folder.getChildFile ("Lists"));
    list.playlistName = "After";

    auto* job =
        new Exportjob_Song (DeviceModel::Orvex,
                            *song,
                            ExportPaths::getSongTargetFile (mountPoint, DeviceModel::Orvex, *song),
                            false,
                            0);
    job->setTargetRoot (mountPoint);
    job->setSegmentByteLimit (100000); // a new segment file every few blocks
    ExportTask task (this);
    task.addJob (job);
    task.addJob (new Exportjob_Playlist (DeviceModel::Orvex,
                                         mountPoint,
                                         list,
                                         mountPoint.getChildFile ("#PLAYLISTS/After.play"),
                                         {}));
    runTask (task);

    ASSERT_TRUE (detached.load());
    EXPECT_TRUE (snapshot (mountPoint).empty()) << "written into the bare mount point";
    EXPECT_EQ (title, "Export operation finished.");
    // Each job says it once, at the first file it could not make.
    ASSERT_EQ (report.size(), 4) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].endsWith ("{#CR}Error{#CD}")) << report[0];
    EXPECT_TRUE (report[1].startsWith ("    {#CR}{#F2}File writing error (0x412)")) << report[1];
    EXPECT_TRUE (report[2].endsWith ("{#CR}Error{#CD}")) << report[2];
    EXPECT_TRUE (report[3].startsWith ("    {#CR}{#F2}File writing error (0x311)")) << report[3];
}
