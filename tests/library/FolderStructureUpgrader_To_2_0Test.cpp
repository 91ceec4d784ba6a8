#include "library/FolderStructureUpgrader_To_2_0.h"
#include "core/GlobalProgressThread.h"
#include "core/SettingsFixture.h"
#include "library/PlaylistProject.h"
#include <atomic>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::String songXml (const juce::String& name, const juce::String& type, int padding = 0)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ns0:SongProject xmlns:ns0=\"http://www.vortaneaudio.com/SongProject/1.0\">\n"
           "  <ns0:version>1</ns0:version>\n  <ns0:song_name>"
           + name + "</ns0:song_name>\n  <ns0:song_type>" + type
           + "</ns0:song_type>\n  <ns0:sampling_rate>48000</ns0:sampling_rate>\n"
             "  <ns0:resolution>24</ns0:resolution>\n  <ns0:tracks/>\n"
           + (padding > 0 ? "  <!-- " + juce::String::repeatedString ("x", padding) + " -->\n"
                          : juce::String())
           + "</ns0:SongProject>\n";
}

juce::String
playlistXml (const juce::String& name, const juce::String& type, const juce::StringArray& locations)
{
    juce::String entries;
    for (int i = 0; i < locations.size(); ++i)
        entries << "    <ns0:song_project id=\"" << i << "\">\n      <ns0:project_file_location>"
                << locations[i] << "</ns0:project_file_location>\n      <ns0:song_project_name>Song"
                << i
                << "</ns0:song_project_name>\n      <ns0:start_mode>no_wait</ns0:start_mode>\n"
                   "      <ns0:start_mode_delay>0</ns0:start_mode_delay>\n"
                   "    </ns0:song_project>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ns0:playlist_project xmlns:ns0=\"http://www.vortaneaudio.com/PlaylistProject/1.0\">\n"
           "  <ns0:playlist_name>"
           + name + "</ns0:playlist_name>\n  <ns0:project_type>" + type
           + "</ns0:project_type>\n  <ns0:song_projects>\n" + entries
           + "  </ns0:song_projects>\n</ns0:playlist_project>\n";
}

/** The values of a settings file as text pairs, read without the code under test. */
juce::StringPairArray readSettingsFile (const juce::File& file)
{
    juce::StringPairArray values;
    if (auto xml = juce::parseXML (file))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return values;
}
} // namespace

/** A library of the former layout with songs of every model, a stereo song name used by two
    models, a file that is no project, playlists of both kinds (one naming a missing song), and
    the former program's settings file pointing at it. */
class FolderStructureUpgraderTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        makeLibrary (folder.getChildFile ("Music/Vortane/PlexaProjects"));
    }

    void makeLibrary (const juce::File& libraryFolder, int songPadding = 0)
    {
        library = libraryFolder;
        auto lib = library.getFullPathName();
        originals = {
            { "SongLib/QuenB/Ballad.songprj", songXml ("Ballad", "multitrack", songPadding) },
            { "SongLib/QuenB/Intro.songprj", songXml ("Intro", "stereo", songPadding) },
            { "SongLib/Orvex/Live/Opener.songprj", songXml ("Opener", "multitrack", songPadding) },
            { "SongLib/Orvex/Intro.songprj", songXml ("Intro", "stereo", songPadding) },
            { "SongLib/Orvex/notes.txt", "not a project" },
            { "SongLib/Zentrix/Big.songprj", songXml ("Big", "multitrack", songPadding) },
            // Regression: an empty file was written from a null pointer and tripped an assertion.
            { "SongLib/Zentrix/Blank.songprj", "" },
            { "PlaylistLib/Orvex/Friday.playlistprj",
              playlistXml ("Friday",
                           "multitrackplaylist",
                           { "{$ProjectLib}/SongLib/Orvex/Live/Opener.songprj",
                             lib + "/SongLib/Orvex/Intro.songprj" }) },
            { "PlaylistLib/QuenB/Set.playlistprj",
              playlistXml (
                  "Set", "multitrackplaylist", { "{$ProjectLib}/SongLib/QuenB/Ballad.songprj" }) },
            { "PlaylistLib/QuenB/Duo.playlistprj",
              playlistXml (
                  "Duo", "stereoplaylist", { "{$ProjectLib}/SongLib/QuenB/Gone.songprj" }) },
        };
        for (auto& [path, text] : originals)
        {
            auto file = library.getChildFile (path);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n")) << path;
        }
        formerSettings = folder.getChildFile ("former.settings");
        juce::XmlElement xml ("PROPERTIES");
        for (auto [key, value] : { std::pair { "ProjectLibraryPath", lib },
                                   std::pair { "AudioFileLibraryPath", lib + "Audio" },
                                   std::pair { "Theme", juce::String ("dark") } })
        {
            auto* e = xml.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        ASSERT_TRUE (xml.writeTo (formerSettings));
    }

    FolderStructureUpgrader_To_2_0::Locations locations() const
    {
        return { formerSettings, folder.getChildFile ("AppData"), folder.getChildFile ("Music") };
    }

    std::unique_ptr<FolderStructureUpgrader_To_2_0> makeUpgrader()
    {
        auto upgrader =
            std::make_unique<FolderStructureUpgrader_To_2_0> (nullptr, locations(), false);
        upgrader->pausesEnabled = false;
        return upgrader;
    }

    juce::File oldCopy() const { return library.getSiblingFile ("PlexaProjects-old"); }

    /** The whole result of an upgrade, checked against the hand-made expectations. */
    void expectUpgradedLayout()
    {
        // Songs are carried over byte for byte; the second "Intro" gets a name of its own.
        const std::pair<const char*, const char*> songs[] = {
            { "QuenB/Multitrack Songs/Ballad.songprj", "SongLib/QuenB/Ballad.songprj" },
            { "Stereo Songs/Intro.songprj", "SongLib/QuenB/Intro.songprj" },
            { "Orvex/Multitrack Songs/Live/Opener.songprj", "SongLib/Orvex/Live/Opener.songprj" },
            { "Stereo Songs/Intro(1).songprj", "SongLib/Orvex/Intro.songprj" },
            { "Zentrix/Multitrack Songs/Big.songprj", "SongLib/Zentrix/Big.songprj" },
            { "Zentrix/Multitrack Songs/Blank.songprj", "SongLib/Zentrix/Blank.songprj" },
        };
        for (auto& [now, before] : songs)
            EXPECT_TRUE (library.getChildFile (now).loadFileAsString() == originals[before]) << now;

        // Playlists follow their songs into the new layout; a missing song stays named.
        const std::pair<const char*, juce::StringArray> playlists[] = {
            { "Orvex/Playlists/Friday.playlistprj",
              { "{$ProjectLib}/Orvex/Multitrack Songs/Live/Opener.songprj",
                "{$ProjectLib}/Stereo Songs/Intro(1).songprj" } },
            { "QuenB/Multitrack Playlists/Set.playlistprj",
              { "{$ProjectLib}/QuenB/Multitrack Songs/Ballad.songprj" } },
            { "QuenB/Stereo Playlists/Duo.playlistprj",
              { "{$ProjectLib}/SongLib/QuenB/Gone.songprj" } },
        };
        for (auto& [path, expected] : playlists)
        {
            auto xml = juce::parseXML (library.getChildFile (path));
            ASSERT_NE (xml, nullptr) << path;
            juce::StringArray found;
            for (auto* entry : xml->getChildByName ("ns0:song_projects")->getChildIterator())
                found.add (entry->getChildElementAllSubText ("ns0:project_file_location", {}));
            EXPECT_EQ (found, expected) << path;
        }

        // The former content, all of it, is in the copy and nowhere else.
        for (auto& [path, text] : originals)
        {
            EXPECT_TRUE (oldCopy().getChildFile (path).loadFileAsString() == text) << path;
            EXPECT_FALSE (library.getChildFile (path).exists()) << path;
        }
        EXPECT_FALSE (library.getChildFile ("SongLib").exists());
        EXPECT_FALSE (library.getChildFile ("PlaylistLib").exists());
        EXPECT_FALSE (library.getChildFile ("migration.journal").exists());

        auto former = readSettingsFile (formerSettings);
        EXPECT_EQ (former["ProjectLibraryPath"], oldCopy().getFullPathName());
        EXPECT_EQ (former["SongLibraryPath"], oldCopy().getChildFile ("SongLib").getFullPathName());
        EXPECT_EQ (former["Theme"], "dark");
    }

    /** Every original file is whole in the library or in the finished copy. */
    ::testing::AssertionResult nothingLost() const
    {
        for (auto& [path, text] : originals)
            if (library.getChildFile (path).loadFileAsString() != text
                && oldCopy().getChildFile (path).loadFileAsString() != text)
                return ::testing::AssertionFailure() << path << " is lost";
        return ::testing::AssertionSuccess();
    }

    juce::File library, formerSettings;
    std::map<juce::String, juce::String> originals;
};

TEST_F (FolderStructureUpgraderTest, MovesTheFormerLayoutIntoTheNewOneAndKeepsACopy)
{
    auto upgrader = makeUpgrader();
    upgrader->run();

    ASSERT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded)
        << upgrader->getFailure();
    expectUpgradedLayout();
    EXPECT_EQ (Settings::getProjectLibraryPath(), library.getFullPathName());
    EXPECT_EQ (Settings::getAudioLibraryPath(), library.getFullPathName() + "Audio");

    // The library reads as projects of the new layout.
    PlaylistProject friday (library.getChildFile ("Orvex/Playlists/Friday.playlistprj"), false);
    ASSERT_EQ (friday.entries.size(), 2);
    EXPECT_EQ (friday.entries[0]->song->songName, "Opener");
    EXPECT_EQ (friday.entries[1]->song->songName, "Intro");

    auto log = library.getChildFile ("migration.log").loadFileAsString();
    for (auto* line : { "> Finding songs ---",
                        "> Searching songs in " /* followed by the folder */,
                        "> Loading MT Song Opener",
                        "> Loading stereo Song Intro",
                        "> Loading MT Playlist",
                        "> Loading stereo Playlist",
                        "> Playlist validated",
                        "> Playlist rejected (missing Song): Duo",
                        "> Migrate projects to new library ---",
                        "> Done!" })
        EXPECT_TRUE (log.contains (line)) << line << "\n" << log;
    EXPECT_TRUE (log.contains (
        "Moving Song " + library.getFullPathName() + "/SongLib/Orvex/Live/Opener.songprj\nto\n"
        + oldCopy().getFullPathName() + "/SongLib/Orvex/Live/Opener.songprj"))
        << log;
    EXPECT_TRUE (log.startsWith ("0:00:")) << log;
}

TEST_F (FolderStructureUpgraderTest, LogLinesCarryTheElapsedTime)
{
    const std::pair<juce::uint32, const char*> cases[] = {
        { 0, "0:00:000> Done!" },
        { 61234, "1:01:234> Done!" },
        { 3599999, "59:59:999> Done!" },
        { 3600000, "60:00:000> Done!" },
    };
    for (auto& [ms, expected] : cases)
        EXPECT_EQ (FolderStructureUpgrader_To_2_0::formatLogLine (ms, "Done!"), expected);
}

TEST_F (FolderStructureUpgraderTest, LeavesEverythingAloneWithoutAFormerLayout)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        { "no former settings", [&] { formerSettings.deleteFile(); } },
        { "former library gone", [&] { library.deleteRecursively(); } },
        { "no PlaylistLib", [&] { library.getChildFile ("PlaylistLib").deleteRecursively(); } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeLibrary (library);
        c.arrange();
        auto before = library.findChildFiles (juce::File::findFilesAndDirectories, true).size();
        auto upgrader = makeUpgrader();
        upgrader->run();
        EXPECT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::nothingToDo);
        EXPECT_FALSE (oldCopy().exists());
        EXPECT_EQ (library.findChildFiles (juce::File::findFilesAndDirectories, true).size(),
                   before);
    }
}

TEST_F (FolderStructureUpgraderTest, StartsOnlyForAnInvalidOrUnfinishedLibraryAndMovesPresets)
{
    struct Listener final : FolderStructureUpgrader_To_2_0::Listener
    {
        void libraryUpgradeFinished() override { ++calls; }
        int calls = 0;
    } listener;
    GlobalProgressThread jobs;
    auto presets = folder.getChildFile ("AppData/Vortane Plexa/Presets/Mix.preset");
    presets.getParentDirectory().createDirectory();
    presets.replaceWithText ("<PRESET/>");

    // A library folder that exists and holds no journal: nothing to do.
    auto current = folder.getChildFile ("Current");
    current.createDirectory();
    Settings::setProjectLibraryPath (current.getFullPathName());
    EXPECT_FALSE (
        FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (&listener, locations()));
    EXPECT_EQ (folder.getChildFile ("AppData/" PLEXA2_PRODUCT_NAME "/Presets/Mix.preset")
                   .loadFileAsString(),
               "<PRESET/>");
    EXPECT_FALSE (presets.getParentDirectory().exists());

    // A stored library that is no folder: the former library is upgraded, then the listener
    // hears of it on the message thread.
    Settings::setProjectLibraryPath (folder.getChildFile ("Missing").getFullPathName());
    ASSERT_TRUE (
        FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (&listener, locations()));
    for (int i = 0; i < 200 && listener.calls == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.calls, 1);
    expectUpgradedLayout();

    // A journal left in a library that exists makes the next start resume.
    library.getChildFile ("migration.journal").replaceWithText ("<MIGRATION/>");
    EXPECT_TRUE (
        FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (nullptr, locations()));
    GlobalProgressThread::stopAllJobs();
}

/** The upgrade runs in a forked copy of this process that kills itself with SIGKILL after its
    n-th step, for every n; the copy, the new layout, the former settings and the removal are
    all cut somewhere. Then an upgrade runs again here, as the next start would. */
TEST_F (FolderStructureUpgraderTest, KilledAtEveryStepResumesWithNothingLost)
{
    int steps = 0;
    {
        auto counting = makeUpgrader();
        counting->afterStep = [&steps] (int n) { steps = n; };
        // A dry run on a copy of the fixture tells how many steps a whole upgrade takes.
        auto dry = folder.getChildFile ("Dry");
        auto realLibrary = library;
        makeLibrary (dry.getChildFile ("PlexaProjects"));
        counting->run();
        ASSERT_EQ (counting->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded);
        makeLibrary (realLibrary);
    }
    ASSERT_GT (steps, 20);

    for (int killAt = 1; killAt <= steps; ++killAt)
    {
        SCOPED_TRACE ("killed after step " + std::to_string (killAt));
        library.deleteRecursively();
        oldCopy().deleteRecursively();
        library.getSiblingFile ("PlexaProjects-old.partial").deleteRecursively();
        makeLibrary (library);
        // Each round starts from a settings file that was never written.
        properties.closeFiles();
        optionsFor (folder).getDefaultFile().deleteFile();

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            auto upgrader = makeUpgrader();
            upgrader->afterStep = [killAt] (int n) {
                if (n == killAt)
                    ::raise (SIGKILL);
            };
            upgrader->run();
            ::_exit (0);
        }
        ASSERT_GT (pid, 0);
        int status = 0;
        for (int waited = 0; ::waitpid (pid, &status, WNOHANG) == 0; waited += 10)
        {
            // A child stuck on a lock some thread held at the fork is killed where it stands.
            if (waited > 10000)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            ::usleep (10000);
        }
        EXPECT_TRUE (nothingLost());

        // The next start reads what the killed process had saved, and upgrades when it must.
        properties.closeFiles();
        if (FolderStructureUpgrader_To_2_0::isUpgradeNeeded())
        {
            auto next = makeUpgrader();
            next->run();
            ASSERT_EQ (next->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded)
                << next->getFailure();
        }
        expectUpgradedLayout();
        EXPECT_EQ (Settings::getProjectLibraryPath(), library.getFullPathName());
        if (HasFailure())
            break;
    }
}

/** The former library on a tmpfs too small for the copy. */
class FolderStructureUpgraderFullDiskMountTest : public FolderStructureUpgraderTest
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        disk = folder.getChildFile ("SmallDisk");
        disk.createDirectory();
        if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on " << disk.getFullPathName();
        mounted = true;
        // Five songs of 60 kB: the library fits, a second copy of it does not.
        makeLibrary (disk.getChildFile ("PlexaProjects"), 60000);
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2 (disk.getFullPathName().toRawUTF8(), MNT_DETACH);
        SettingsFixture::TearDown();
    }

    juce::File disk;
    bool mounted = false;
};

TEST_F (FolderStructureUpgraderFullDiskMountTest, StopsWithAMessageAndKeepsTheFormerLayout)
{
    auto upgrader = makeUpgrader();
    upgrader->run();

    EXPECT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::failed);
    EXPECT_TRUE (upgrader->getFailure().isNotEmpty());
    for (auto& [path, text] : originals)
        EXPECT_TRUE (library.getChildFile (path).loadFileAsString() == text) << path;
    EXPECT_FALSE (oldCopy().exists());
    EXPECT_FALSE (library.getSiblingFile ("PlexaProjects-old.partial").exists());
    EXPECT_EQ (readSettingsFile (formerSettings)["ProjectLibraryPath"], library.getFullPathName());
    // The journal stays, so the next start tries again.
    EXPECT_TRUE (library.getChildFile ("migration.journal").existsAsFile());
    EXPECT_TRUE (library.getChildFile ("migration.log").loadFileAsString().contains ("Stopped: "));
}

namespace
{
/** A sparse file of the given size: it takes no room until something fills it. */
bool makeSparseFile (const juce::File& file, juce::int64 size)
{
    file.getParentDirectory().createDirectory();
    return juce::FileOutputStream (file).openedOk()
           && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
}

long selfPeakKiB()
{
    struct rusage usage
    {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

/** A former library holding a huge file (a video kept beside the songs) on a tmpfs too small
    for a second copy of it. */
class FolderStructureUpgraderHugeFileTest : public FolderStructureUpgraderFullDiskMountTest
{
protected:
    void SetUp() override
    {
        FolderStructureUpgraderFullDiskMountTest::SetUp();
        if (IsSkipped())
            return;
        ::umount2 (disk.getFullPathName().toRawUTF8(), MNT_DETACH);
        ASSERT_EQ (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=32m"),
                   0);
        makeLibrary (disk.getChildFile ("PlexaProjects"));
        video = library.getChildFile ("SongLib/Orvex/Live/concert.mp4");
        ASSERT_TRUE (makeSparseFile (video, 6LL << 30));
    }

    juce::File video;
};

// Regression: the upgrade copied each file by loading it whole: a file of several GB made the
// allocation fail, the worker ended silently and the popup stayed for ever (or, where the memory
// was there, the program grew by the file's size). The upgrade runs in a child process here,
// its address space limited to what it has plus 1 GiB, and its peak memory is measured.
TEST_F (FolderStructureUpgraderHugeFileTest, CopiesInBoundedChunksAndStopsWithTheReason)
{
    const auto report = folder.getChildFile ("outcome.txt");
    const long parentPeak = selfPeakKiB();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        struct rlimit limit
        {};
        ::getrlimit (RLIMIT_AS, &limit);
        long vmKiB = 0;
        for (auto& line :
             juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith ("VmSize:"))
                vmKiB = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        limit.rlim_cur = (rlim_t) (vmKiB + (1 << 20)) * 1024;
        ::setrlimit (RLIMIT_AS, &limit);
        auto upgrader = makeUpgrader();
        upgrader->run();
        report.replaceWithText (juce::String ((int) upgrader->getOutcome()) + "\n"
                                + upgrader->getFailure());
        ::_exit (0);
    }
    ASSERT_GT (pid, 0);
    int status = 0;
    struct rusage usage
    {};
    ASSERT_EQ (::wait4 (pid, &status, 0, &usage), pid);

    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << "the upgrade did not end by itself (status " << status << ")";
    EXPECT_LT (usage.ru_maxrss, parentPeak + 64 * 1024) << "KiB at the peak";
    auto lines = juce::StringArray::fromLines (report.loadFileAsString());
    EXPECT_EQ (lines[0], juce::String ((int) FolderStructureUpgrader_To_2_0::Outcome::failed));
    EXPECT_TRUE (lines[1].contains ("concert.mp4")) << lines[1];
    for (auto& [path, text] : originals)
        EXPECT_TRUE (library.getChildFile (path).loadFileAsString() == text) << path;
    EXPECT_EQ (video.getSize(), 6LL << 30);
    EXPECT_FALSE (oldCopy().exists());
    EXPECT_FALSE (library.getSiblingFile ("PlexaProjects-old.partial").exists());
}

/** The same library on the real disk, with a file big enough that its copy takes a while. */
class FolderStructureUpgraderStopTest : public FolderStructureUpgraderTest,
                                        public ::testing::WithParamInterface<bool>
{};

// Regression: neither Cancel nor quitting stopped an upgrade busy with a big file. Both are
// asked from another thread while the file is being copied; the upgrade must stop within a few
// chunks, throw its half-made copy away and leave the former library as it was.
TEST_P (FolderStructureUpgraderStopTest, CancelOrQuitStopsTheCopyOfABigFile)
{
    const bool quit = GetParam();
    const auto video = library.getChildFile ("SongLib/Orvex/Live/concert.mp4");
    ASSERT_TRUE (makeSparseFile (video, 4LL << 30));
    const auto partial = library.getSiblingFile ("PlexaProjects-old.partial");
    auto upgrader = makeUpgrader();
    std::atomic<bool> ended { false };
    std::thread worker ([&] {
        upgrader->run();
        ended = true;
    });

    // Asked once the copy of the big file has begun.
    auto copyBegun = [&] {
        for (auto& f : partial.findChildFiles (juce::File::findFiles, true, "*concert*"))
            if (f.getSize() > 0)
                return true;
        return false;
    };
    for (int i = 0; i < 2000 && ! copyBegun() && ! ended; ++i)
        juce::Thread::sleep (5);
    ASSERT_FALSE (ended.load()) << "the copy ended before it could be stopped";
    if (quit)
        upgrader->signalStop();
    else
        upgrader->cancel();
    const auto asked = juce::Time::getMillisecondCounter();
    worker.join();

    EXPECT_LT (juce::Time::getMillisecondCounter() - asked, 3000u);
    EXPECT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::failed);
    EXPECT_EQ (upgrader->getFailure(), "the upgrade was stopped");
    for (auto& [path, text] : originals)
        EXPECT_TRUE (library.getChildFile (path).loadFileAsString() == text) << path;
    EXPECT_EQ (video.getSize(), 4LL << 30);
    EXPECT_FALSE (oldCopy().exists());
    EXPECT_FALSE (partial.exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          FolderStructureUpgraderStopTest,
                          ::testing::Bool(),
                          [] (const auto& p) { return p.param ? "Quit" : "Cancel"; });

// Regression: the walk over the former song folders skipped links, so a linked project file or
// a linked song folder was neither carried over nor kept in the "-old" copy, the links went with
// the former folders, and the popup still said the library was upgraded.
TEST_F (FolderStructureUpgraderTest, ProjectsReachedThroughLinksAreCarriedOverAndLinksKept)
{
    const auto elsewhere = folder.getChildFile ("Elsewhere");
    const auto encoreText = songXml ("Encore", "multitrack");
    const auto duetText = songXml ("Duet", "multitrack");
    elsewhere.createDirectory();
    ASSERT_TRUE (
        elsewhere.getChildFile ("Encore.songprj").replaceWithText (encoreText, false, false, "\n"));
    elsewhere.getChildFile ("Shared").createDirectory();
    ASSERT_TRUE (elsewhere.getChildFile ("Shared/Duet.songprj")
                     .replaceWithText (duetText, false, false, "\n"));
    const auto orvex = library.getChildFile ("SongLib/Orvex");
    ASSERT_TRUE (elsewhere.getChildFile ("Encore.songprj")
                     .createSymbolicLink (orvex.getChildFile ("Encore.songprj"), false));
    ASSERT_TRUE (elsewhere.getChildFile ("Shared").createSymbolicLink (
        orvex.getChildFile ("Shared"), false));
    ASSERT_TRUE (elsewhere.getChildFile ("Missing.songprj")
                     .createSymbolicLink (orvex.getChildFile ("Gone.songprj"), false));
    ASSERT_TRUE (
        library.getChildFile ("PlaylistLib/Orvex/Links.playlistprj")
            .replaceWithText (playlistXml ("Links",
                                           "multitrackplaylist",
                                           { "{$ProjectLib}/SongLib/Orvex/Encore.songprj",
                                             "{$ProjectLib}/SongLib/Orvex/Shared/Duet.songprj" }),
                              false,
                              false,
                              "\n"));

    auto upgrader = makeUpgrader();
    upgrader->run();

    ASSERT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded)
        << upgrader->getFailure();
    expectUpgradedLayout();
    // The projects the links lead to are in the new layout as files of their own.
    const auto songs = library.getChildFile ("Orvex/Multitrack Songs");
    for (auto [path, text] : { std::pair { "Encore.songprj", encoreText },
                               std::pair { "Shared/Duet.songprj", duetText } })
    {
        EXPECT_FALSE (songs.getChildFile (path).isSymbolicLink()) << path;
        EXPECT_TRUE (songs.getChildFile (path).loadFileAsString() == text) << path;
    }
    auto xml = juce::parseXML (library.getChildFile ("Orvex/Playlists/Links.playlistprj"));
    ASSERT_NE (xml, nullptr);
    juce::StringArray found;
    for (auto* entry : xml->getChildByName ("ns0:song_projects")->getChildIterator())
        found.add (entry->getChildElementAllSubText ("ns0:project_file_location", {}));
    EXPECT_EQ (found,
               juce::StringArray ({ "{$ProjectLib}/Orvex/Multitrack Songs/Encore.songprj",
                                    "{$ProjectLib}/Orvex/Multitrack Songs/Shared/Duet.songprj" }));
    // The former content keeps its links, leading where they led; what they lead to is untouched.
    for (auto [name, target] : { std::pair { "Encore.songprj", "Encore.songprj" },
                                 std::pair { "Shared", "Shared" },
                                 std::pair { "Gone.songprj", "Missing.songprj" } })
    {
        const auto link = oldCopy().getChildFile ("SongLib/Orvex").getChildFile (name);
        EXPECT_TRUE (link.isSymbolicLink()) << name;
        EXPECT_EQ (link.getNativeLinkedTarget(), elsewhere.getChildFile (target).getFullPathName());
    }
    EXPECT_TRUE (elsewhere.getChildFile ("Encore.songprj").loadFileAsString() == encoreText);
    EXPECT_TRUE (elsewhere.getChildFile ("Shared/Duet.songprj").loadFileAsString() == duetText);
    // What could not be followed is said, not passed over.
    ASSERT_EQ (upgrader->getSkipped().size(), 1);
    EXPECT_TRUE (upgrader->getSkipped()[0].contains ("Gone.songprj"));
    EXPECT_TRUE (
        library.getChildFile ("migration.log").loadFileAsString().contains ("Link not followed: "));
}

// Regression: a run killed between writing a project's hidden temporary and renaming it into
// place left ".Ballad_temp….songprj" in the new layout, which the resumed run never removed.
TEST_F (FolderStructureUpgraderTest, AResumedUpgradeRemovesTheTemporaryItsKilledRunLeft)
{
    const auto destination = library.getChildFile ("QuenB/Multitrack Songs/Ballad.songprj");
    const auto leftover = destination.getSiblingFile (".Ballad_temp1a2b3c4d.songprj");
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        auto upgrader = makeUpgrader();
        auto* raw = upgrader.get();
        upgrader->afterStep = [raw, destination, leftover, this] (int) {
            const auto last = raw->getLog().strings.getLast();
            if (last.contains ("> Moving Song ") && last.endsWith (destination.getFullPathName()))
            {
                // Where the kill finds the writer: the temporary half written, not renamed.
                destination.getParentDirectory().createDirectory();
                leftover.replaceWithText (
                    originals["SongLib/QuenB/Ballad.songprj"].substring (0, 40));
                ::raise (SIGKILL);
            }
        };
        upgrader->run();
        ::_exit (0);
    }
    ASSERT_GT (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the run was not killed where it should have been";
    ASSERT_TRUE (leftover.existsAsFile());

    properties.closeFiles();
    ASSERT_TRUE (FolderStructureUpgrader_To_2_0::isUpgradeNeeded());
    auto next = makeUpgrader();
    next->run();

    ASSERT_EQ (next->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded)
        << next->getFailure();
    expectUpgradedLayout();
    juce::StringArray hidden;
    for (auto& f : library.findChildFiles (juce::File::findFilesAndDirectories, true, ".*"))
        hidden.add (f.getRelativePathFrom (library));
    EXPECT_TRUE (hidden.isEmpty()) << hidden.joinIntoString (", ");
}
