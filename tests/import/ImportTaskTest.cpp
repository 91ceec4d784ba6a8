/*
 * Tests ImportTask as it drives import jobs from a source disk into the audio and project
 * libraries. Each test builds source fixtures under `root`, adds jobs to a task and runs it,
 * either through `runTask` or on the global job pool. It then checks four things: what a
 * RecordingListener heard, the files written into `audioLib` and `projectLib`, each job's error
 * list, and whether the task succeeded. RecordingListener keeps every callback, and it can call
 * `cancel()` from inside a progress callback to stop a run at a chosen step.
 */
#include "ImportFixture.h"
#include "import/ImportJob_MTSong.h"
#include "import/ImportJob_Playlist.h"
#include "import/ImportJob_STSong.h"
#include "library/PlaylistProject.h"

class ImportTaskTest : public ImportFixture
{
protected:
    // Writes a `.play` file under the root's `#PLAYLISTS` folder. `songsXml` is pasted unchanged
    // inside the playlist element, so an empty string gives a playlist with no songs.
    juce::File writeOrvexPlaylist (const juce::String& name, const juce::String& songsXml)
    {
        return writeText (
            root.getChildFile ("#PLAYLISTS").getChildFile (name + ".play"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<playlist><version>1.0</version><playlistname>"
                + name
                + "</playlistname><timestamp>1000</timestamp><target_device>Orvex</target_device>"
                + songsXml + "</playlist>");
    }

    // One song element for `writeOrvexPlaylist`. Its `wait_period` pause with time 5 becomes the
    // `StartMode::WaitPeriod` entry with delay 5 that the first test checks.
    static juce::String songXml (const juce::String& name, const juce::String& location)
    {
        return "<song><name>" + name + "</name><location>" + location
               + "</location><duration>1.000</duration><pause_mode><mode>wait_period</mode><time>5</time></pause_mode></song>";
    }

    // Loads the playlist against `root` and wraps it in a tree node. When the load fails it
    // returns a null Ptr, so callers that dereference the result depend on the file being
    // readable.
    TargetTreeNode::Ptr playlistNode (const juce::File& playFile)
    {
        auto playlist = TargetPlaylist::load (playFile, root);
        return playlist != nullptr ? TargetTreeNode::createPlaylist (root, playlist)
                                   : TargetTreeNode::Ptr();
    }
};

/** Records what a task tells, and cancels it at a chosen step. */
struct RecordingListener final : public ImportTask::Listener
{
    void importStarted (ImportTask&, const ImportTask::Totals& totals) override
    {
        // Stored as a pair so a test can compare it with `std::make_pair` in one assertion.
        startedWith = { totals.selectedMiB, totals.freeAtDestinationMiB };
    }
    void importProgress (ImportTask& task,
                         const juce::String& headline,
                         const juce::String& line) override
    {
        // The same headline arrives with every progress line of a job, so headlines are kept once
        // each while every line is kept in order.
        headlines.addIfNotAlreadyThere (headline);
        lines.add (line);
        // An empty `cancelAt` never cancels. Otherwise the task is cancelled from inside its own
        // progress callback, as soon as a line begins with the chosen prefix.
        if (cancelAt.isNotEmpty() && line.startsWith (cancelAt))
            task.cancel();
    }
    void importFinished (ImportTask&, const juce::String& t, const juce::StringArray& l) override
    {
        title = t;
        report = l;
    }

    std::pair<int, int> startedWith;
    juce::StringArray headlines, lines, report;
    juce::String title, cancelAt;
};

// The MT song job comes first and the playlist job second, which is why the playlist headline
// reads "(2/2)". The playlist's second entry points outside the disk with "../..".
TEST_F (ImportTaskTest, PlaylistPointsAtTheImportedSongs)
{
    auto set = writeOrvexSong ("Live", "Song", 1, { 2000 }, 24);
    auto play = writeOrvexPlaylist (
        "Set", songXml ("Song", "MultiTrack/Live/Song") + songXml ("Evil", "../../outside/Evil"));
    RecordingListener listener;
    ImportTask task (&listener, { .selectedMiB = 7, .freeAtDestinationMiB = 9 });
    task.addJob (new ImportJob_MTSong (songNode (set), "Night", audioLib, {}));
    auto* job = new ImportJob_Playlist ("Night", playlistNode (play));
    task.addJob (job);
    runTask (task);
    // On failure this prints the errors of both jobs, since the playlist can only fail because its
    // song did.
    ASSERT_TRUE (task.succeeded()) << allErrors (*job) << allErrors (*task.getJobs()[0]);

    EXPECT_EQ (listener.startedWith, std::make_pair (7, 9));
    EXPECT_TRUE (listener.headlines.contains ("Importing Playlist {#FI}Set{#FD} (2/2)\n\n"));
    EXPECT_TRUE (listener.lines.contains ("Playlist project transfer"));
    EXPECT_EQ (listener.title, "Import operation successfully finished.");
    // One report line per job; index 1 is the playlist's line.
    ASSERT_EQ (listener.report.size(), 2);
    EXPECT_TRUE (
        listener.report[1].startsWith ("{#F1}{#CD}- Playlist {#FI}Set{#FD}: {#CG}Ok{#CD}, {#F2}"));

    auto file = projectLib.getChildFile ("Orvex/Playlists/Set.playlistprj");
    EXPECT_EQ (job->getPlaylistFile(), file);
    // Both entries are written; reading the file back keeps only songs that exist by then.
    auto text = file.loadFileAsString();
    // The first element with id 1 must also be the last song_project in the file, so entry 1 is
    // written once and comes last.
    EXPECT_EQ (text.indexOf ("<ns0:song_project id=\"1\""),
               text.lastIndexOf ("<ns0:song_project id="));
    PlaylistProject playlist (file, false);
    ASSERT_EQ (playlist.entries.size(), 1);
    ASSERT_NE (playlist.entries[0]->song, nullptr);
    EXPECT_EQ (playlist.entries[0]->song->projectFile,
               projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj"));
    EXPECT_EQ (playlist.entries[0]->startMode, StartMode::WaitPeriod);
    EXPECT_EQ (playlist.entries[0]->startModeDelay, 5);
    // A location leading out of the disk still names a project inside the library.
    auto evil = ImportJob_Playlist::getSongProjectFileFor (
        *playlistNode (play)->playlist, *playlistNode (play)->playlist->entries[1]);
    EXPECT_TRUE (evil.isAChildOf (projectLib)) << evil.getFullPathName();
}

// An existing project at the target path makes the job fail with two errors, both with code 0x501.
// The file's own text stays "mine". The task also accepts a null listener.
TEST_F (ImportTaskTest, ExistingPlaylistProjectIsNotOverwritten)
{
    auto play = writeOrvexPlaylist ("Set", {});
    auto existing = writeText (projectLib.getChildFile ("Orvex/Playlists/Set.playlistprj"), "mine");
    ImportTask task (nullptr);
    auto* job = new ImportJob_Playlist ("Night", playlistNode (play));
    task.addJob (job);
    runTask (task);
    EXPECT_FALSE (task.succeeded());
    EXPECT_EQ (
        job->getErrors(),
        juce::StringArray ({ "Content already exists (0x501).", "Operation canceled (0x501)." }));
    EXPECT_EQ (existing.loadFileAsString(), "mine");
}

// The WAV keeps its folder below the disk root, under "Stereo/Night", and its project goes to
// "Stereo Songs/Live". Importing the same node a second time fails and leaves the first copy byte
// for byte as it was.
TEST_F (ImportTaskTest, StereoWavIsCopiedIntoTheSessionWithAProject)
{
    auto wav = writeWav (root.getChildFile ("Music/Live/Intro.wav"), 2, 4800);
    auto node = TargetTreeNode::createStereo (root, AudioFile::Load (wav));
    ImportTask task (nullptr);
    auto* job = new ImportJob_STSong (node, "Night", audioLib, true);
    task.addJob (job);
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (*job);

    auto copy = audioLib.getChildFile ("Stereo/Night/Live/Intro.wav");
    EXPECT_EQ (job->getTargetWav(), copy);
    EXPECT_TRUE (copy.hasIdenticalContentTo (wav));
    SongProject project (projectLib.getChildFile ("Stereo Songs/Live/Intro.songprj"),
                         DeviceModel::StereoSongs);
    ASSERT_EQ (project.tracks.size(), 1);
    EXPECT_EQ (project.tracks[0]->audioFile, copy);

    // The same item again: refused, the first import untouched.
    ImportTask again (nullptr);
    again.addJob (new ImportJob_STSong (node, "Night", audioLib, true));
    runTask (again);
    EXPECT_FALSE (again.succeeded());
    EXPECT_TRUE (copy.hasIdenticalContentTo (wav));
}

TEST_F (ImportTaskTest, CancelledBeforeTheStartSkipsEveryJob)
{
    auto set = writeOrvexSong ("Live", "Song", 1, { 2000 }, 24);
    RecordingListener listener;
    ImportTask task (&listener);
    auto* job = new ImportJob_MTSong (songNode (set), "Night", audioLib, {});
    task.addJob (job);
    // Drives the task by hand, in the order started, cancel, run, finished. Because the cancel
    // comes before `run`, the job never starts and records the 0x500 cancel error.
    task.started();
    task.cancel();
    task.run();
    task.finished();
    EXPECT_EQ (job->getErrors(), juce::StringArray ("Operation canceled (0x500)."));
    EXPECT_EQ (listener.title, "Import Failed");
    EXPECT_EQ (listener.report, juce::StringArray ("Import operation canceled."));
}

TEST_F (ImportTaskTest, CancelWhileConvertingRemovesWhatWasWritten)
{
    auto first = writeOrvexSong ("Live", "Done", 2, { 3000 }, 24);
    auto second = writeOrvexSong ("Live", "Song", 4, { 200000 }, 24);
    RecordingListener listener;
    // Cancels on the first conversion line, which belongs to the large four-track song added
    // first. The other job never gets to run.
    listener.cancelAt = "Multi-channel wav file conversion";
    ImportTask task (&listener);
    task.addJob (new ImportJob_MTSong (songNode (second), "Night", audioLib, {}));
    task.addJob (new ImportJob_MTSong (songNode (first), "Night", audioLib, {}));
    runTask (task);

    EXPECT_EQ (listener.title, "Import Failed");
    // Both libraries end empty. The cancelled job removes what it had written, and the job that
    // did not run wrote nothing.
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
    EXPECT_TRUE (filesIn (projectLib).isEmpty());
    EXPECT_TRUE (task.getJobs()[1]->getErrors().contains ("Operation canceled (0x500)."));
}

// The task runs on a GlobalProgressThread while listener callbacks arrive on the message thread.
// The dispatch loop is pumped for at most 400 × 25 ms = 10 s until the finished title shows up.
TEST_F (ImportTaskTest, RunsOnTheJobPoolAndReportsOnTheMessageThread)
{
    auto set = writeOrvexSong ("Live", "Song", 2, { 20000 }, 16);
    GlobalProgressThread pool;
    RecordingListener listener;
    ImportTask task (&listener, { .selectedMiB = 1, .freeAtDestinationMiB = 2 });
    task.addJob (new ImportJob_MTSong (songNode (set), "Night", audioLib, {}));
    GlobalProgressThread::addJob (&task);
    for (int i = 0; i < 400 && listener.title.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    EXPECT_EQ (listener.title, "Import operation successfully finished.");
    EXPECT_EQ (listener.startedWith, std::make_pair (1, 2));
    EXPECT_TRUE (pool.isIdle());
    // Checks the converted second track through `holdsFrames`.
    EXPECT_TRUE (holdsFrames (audioLib.getChildFile ("Night/Live/Song/Tr2.wav"), 1, 0, 20000));
}
