#include "ImportFixture.h"
#include "cli/CliRunner.h"
#include "core/MarkerWriterProcess.h"
#include "import/ImportJob_MTSong.h"
#include "library/SongProject.h"
#include "library/SongProjectLibrary.h"
#include <fcntl.h>
#include <random>
#include <spawn.h>

/** Imports that die half way (killed, or left behind by an older run) and what the library and
    the next import make of their left-overs. The audio goes to <AudioLib>/Gig/Live/Song. */
class ImportKillTest : public ImportFixture
{
protected:
    static constexpr int channels = 6;

    juce::File songAudio() const { return audioLib.getChildFile ("Gig/Live/Song"); }
    juce::File songProject() const
    {
        return projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj");
    }

    /** Imports the song in this process, as the Import panel would. */
    std::unique_ptr<ImportTask> importHere (const juce::File& setFile, int sessionMode)
    {
        ImportJob_MTSong::Options options;
        options.sessionMode = sessionMode;
        auto task = std::make_unique<ImportTask> (nullptr);
        task->addJob (new ImportJob_MTSong (songNode (setFile), "Gig", audioLib, options));
        runTask (*task);
        return task;
    }

    /** The library scan of the program (what every start and every refresh runs). */
    void scanLibrary()
    {
        juce::CriticalSection libraryLock;
        SongProjectLibrary library (libraryLock);
        library.scanNow();
    }

    /** Each track file holds its channel of the device song, sample for sample. */
    /** With sync mode 1 the file names end in "_" and the unit index. */
    ::testing::AssertionResult songIsComplete (int frames, const juce::String& suffix = {}) const
    {
        for (int c = 0; c < channels; ++c)
        {
            auto file = songAudio().getChildFile ("Tr" + juce::String (c + 1) + suffix + ".wav");
            if (! file.existsAsFile())
                return ::testing::AssertionFailure() << "no " << file.getFileName();
            if (auto r = holdsFrames (file, c, 0, frames); ! r)
                return r;
        }
        if (CompletionMarker::getMarkerFile (songAudio()).exists())
            return ::testing::AssertionFailure() << "the marker was left behind";
        return ::testing::AssertionSuccess();
    }

    /** A project of the kind an import saves, naming the audio folder's Tr1.wav. */
    juce::File saveProject (const juce::String& name, const juce::File& audioFolder)
    {
        SongProject project (SampleRateCode::SR48000,
                             ResolutionCode::Bits24,
                             ProjectType::MultitrackSong,
                             DeviceModel::Orvex);
        project.songName = name;
        project.projectFile = projectLib.getChildFile ("Orvex/Multitrack Songs/Live")
                                  .getChildFile (name + ".songprj");
        project.audioFolder = audioFolder;
        project.addTrack (0,
                          "Tr1",
                          0.0f,
                          false,
                          0.0f,
                          audioFolder.getChildFile ("Tr1.wav"),
                          {},
                          SampleRateCode::SR48000,
                          -1);
        project.projectFile.getParentDirectory().createDirectory();
        EXPECT_EQ (project.save (false), FileResult::Success);
        return project.projectFile;
    }

    /** What a run that died half way leaves: its marker (no live process holds it), part of a
        track file, and, when it got that far, its project. */
    void leaveDeadRun (bool withProject)
    {
        auto partial = songAudio().getChildFile ("Tr1.wav");
        writeSegment (partial, 1, 700, 24);
        MarkerWriterProcess run (songAudio());
        ASSERT_TRUE (run.started);
        run.kill();
        if (withProject)
            saveProject ("Song", songAudio());
        ASSERT_EQ (CompletionMarker::getState (songAudio()), HeldFileLock::State::abandoned);
    }
};

struct DeadRunCase
{
    const char* name;
    int sessionMode;
    bool withProject;
};
void PrintTo (const DeadRunCase& c, std::ostream* os) { *os << c.name; }
const DeadRunCase deadRunCases[] = {
    { "NoSyncMode", ImportJob_MTSong::unitModeNotChosen, false },
    { "SyncMode1", ImportJob_MTSong::stackedUnits, false },
    { "NoSyncModeAfterTheProjectWasSaved", ImportJob_MTSong::unitModeNotChosen, true },
    { "SyncMode1AfterTheProjectWasSaved", ImportJob_MTSong::stackedUnits, true },
};

class ImportKillDeadRun : public ImportKillTest, public ::testing::WithParamInterface<DeadRunCase>
{};

// Regression: a dead run's folder made every later import fail with "Content already exists";
// with sync mode 1 the import succeeded but kept the old marker, and the next library scan
// deleted the freshly imported song.
TEST_P (ImportKillDeadRun, LeftOverIsCleanedTheSongImportedAndKeptByTheLibraryScan)
{
    auto set = writeOrvexSong ("Live", "Song", channels, { 3000, 2000 }, 24);
    leaveDeadRun (GetParam().withProject);

    auto task = importHere (set, GetParam().sessionMode);
    ASSERT_TRUE (task->succeeded()) << allErrors (*task->getJobs()[0]);
    const auto suffix = GetParam().sessionMode == ImportJob_MTSong::stackedUnits ? "_0" : "";
    EXPECT_TRUE (songIsComplete (5000, suffix));

    scanLibrary();
    EXPECT_TRUE (songIsComplete (5000, suffix));
    auto project = openSongProject (songProject(), true);
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->tracks.size(), channels);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportKillDeadRun,
                          ::testing::ValuesIn (deadRunCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The library scan's rule for unfinished songs reaches folders without a project too, and leaves
// a folder (and the project naming it) alone while a live import fills it.
TEST_F (ImportKillTest, LibraryScanRemovesADeadRunsFolderButNotALiveOne)
{
    auto live = audioLib.getChildFile ("Gig/Live/Running");
    auto dead = audioLib.getChildFile ("Gig/Live/Dead");
    writeSegment (live.getChildFile ("Tr1.wav"), 1, 100, 24);
    auto liveProject = saveProject ("Running", live);
    writeSegment (dead.getChildFile ("Tr1.wav"), 1, 100, 24);
    auto finished = writeSegment (audioLib.getChildFile ("Gig/Live/Done/Tr1.wav"), 1, 100, 24);
    MarkerWriterProcess importing (live);
    MarkerWriterProcess died (dead);
    ASSERT_TRUE (importing.started && died.started);
    died.kill();

    scanLibrary();
    EXPECT_FALSE (dead.exists());
    EXPECT_TRUE (live.getChildFile ("Tr1.wav").existsAsFile());
    EXPECT_TRUE (liveProject.existsAsFile());
    EXPECT_TRUE (finished.existsAsFile());

    importing.kill();
    scanLibrary();
    EXPECT_FALSE (live.exists());
    EXPECT_FALSE (liveProject.exists());
    EXPECT_TRUE (finished.existsAsFile());
    // Nothing renamed aside is left over either.
    EXPECT_EQ (audioLib.getChildFile ("Gig/Live")
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               1);
}

TEST_F (ImportKillTest, ImportIsRefusedWhileAnotherLiveProcessFillsTheSameFolder)
{
    auto set = writeOrvexSong ("Live", "Song", channels, { 3000 }, 24);
    MarkerWriterProcess other (songAudio());
    ASSERT_TRUE (other.started);

    for (auto mode : { ImportJob_MTSong::unitModeNotChosen, ImportJob_MTSong::stackedUnits })
    {
        auto task = importHere (set, mode);
        EXPECT_FALSE (task->succeeded());
        EXPECT_TRUE (allErrors (*task->getJobs()[0]).contains ("Content already exists"))
            << allErrors (*task->getJobs()[0]);
    }
    EXPECT_EQ (CompletionMarker::getState (songAudio()), HeldFileLock::State::live);
    EXPECT_FALSE (songProject().exists());
}

/** Kills the real plexa2-cli import at 20 points drawn by the bytes it has written, then runs
    scan-library and a second import: a song the library lists as valid is always complete, the
    library scan leaves no dead run's marker behind, and the second import either finishes the
    song or (when the first one had finished) refuses to overwrite it. */
TEST_F (ImportKillTest, KilledAtRandomPointsNeverLeavesADamagedSongListedOrBlocksTheNextImport)
{
    constexpr int segmentFrames = 40000, segments = 3, frames = segmentFrames * segments;
    writeOrvexSong ("Live", "Song", channels, { segmentFrames, segmentFrames, segmentFrames }, 24);
    const juce::int64 audioBytes = (juce::int64) channels * frames * 3;

    Settings::saveNow();
    auto settingsFile = folder.getChildFile (juce::String (PLEXA2_PRODUCT_NAME) + ".settings");
    const juce::StringArray importArgs {
        "import", "--source", root.getFullPathName(),         "--session",
        "Gig",    "--json",   "MultiTrack/Live/Song/Song.set"
    };

    std::mt19937 random (14);
    std::uniform_int_distribution<juce::int64> killAt (1, audioBytes);
    for (int round = 0; round < 20; ++round)
    {
        const auto limit = killAt (random);
        SCOPED_TRACE ("round " + std::to_string (round) + ", killed at " + std::to_string (limit)
                      + " of " + std::to_string (audioBytes) + " bytes");
        audioLib.deleteRecursively();
        audioLib.createDirectory();
        songProject().deleteFile();

        std::vector<std::string> args { PLEXA2_CLI_PATH,
                                        "--settings",
                                        settingsFile.getFullPathName().toStdString() };
        for (auto& a : importArgs)
            args.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);

        auto bytesWritten = [this] {
            juce::int64 total = 0;
            for (const auto& entry :
                 juce::RangedDirectoryIterator (audioLib, true, "*.wav", juce::File::findFiles))
                total += entry.getFileSize();
            return total;
        };
        int status = 0;
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (bytesWritten() >= limit)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            ::usleep (200);
        }

        auto scan = runPlexaCli (folder, { "--json", "scan-library" });
        ASSERT_NE (scan.exitCode, -1);
        bool listedValid = false;
        const auto library = juce::JSON::parse (scan.output);
        if (auto* songs = library["songs"].getArray())
            for (auto& s : *songs)
                if (s["name"].toString() == "Song" && (bool) s["valid"])
                    listedValid = true;
        if (listedValid)
        {
            EXPECT_TRUE (songIsComplete (frames)) << "a damaged song is listed as valid";
        }
        EXPECT_TRUE (
            audioLib.findChildFiles (juce::File::findFiles, true, CompletionMarker::fileName)
                .isEmpty())
            << "the library scan left a dead run's marker";

        auto second = runPlexaCli (folder, importArgs);
        auto report = juce::JSON::parse (second.output);
        if (listedValid)
        {
            EXPECT_EQ (second.exitCode, 1) << second.output;
            EXPECT_TRUE (second.output.contains ("Content already exists")) << second.output;
        }
        else
        {
            ASSERT_EQ (second.exitCode, 0) << second.output;
            EXPECT_EQ (report["title"].toString(), "Import operation successfully finished.");
        }
        EXPECT_TRUE (songIsComplete (frames));
    }
}
