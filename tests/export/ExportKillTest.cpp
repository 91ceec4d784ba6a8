#include "ExportFixture.h"
#include "cli/CliRunner.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

/** Exports of the demo's Opener (Orvex, four tracks of 8 s at 48 kHz, 24-bit) onto the demo
    disk while other processes scan, plan and export the same disk, or after an export was
    killed half way. The other processes are the real plexa2-cli. */
class ExportKillTest : public ExportFixture
{
protected:
    static constexpr juce::int64 songFrames = 8 * 48000;

    void SetUp() override
    {
        ExportFixture::SetUp();
        demo = folder.getChildFile ("Demo");
        ASSERT_EQ (runPlexaCli (folder, { "--quiet", "demo", demo.getFullPathName() }).exitCode, 0);
        Settings::setProjectLibraryPath (demo.getChildFile ("ProjectLib").getFullPathName());
        Settings::setAudioLibraryPath (demo.getChildFile ("AudioLib").getFullPathName());
        opener = openSongProject (
            demo.getChildFile ("ProjectLib/Orvex/Multitrack Songs/Live/Opener.songprj"),
            DeviceModel::Orvex);
        ASSERT_NE (opener, nullptr);
        kick = readChannel (opener->tracks[0]->audioFile, 0);
        ASSERT_FALSE (kick.empty());
    }

    juce::File disk() const { return demo.getChildFile ("Disk"); }
    juce::File setFile() const
    {
        return ExportPaths::getSongTargetFile (disk(), DeviceModel::Orvex, *opener);
    }
    juce::File songFolder() const { return setFile().getParentDirectory(); }

    CliOutcome runCli (const juce::String& command,
                       const juce::String& item = "Orvex/Multitrack Songs/Live/Opener.songprj")
    {
        juce::StringArray args { "--json",  command, "--target", disk().getFullPathName(),
                                 "--model", "orvex", item };
        return runPlexaCli (folder, args);
    }

    Exportjob_Song* addOpener (ExportTask& task, juce::int64 segmentBytes = 0)
    {
        auto* job = new Exportjob_Song (DeviceModel::Orvex, *opener, setFile(), false, 0);
        if (segmentBytes > 0)
            job->setSegmentByteLimit (segmentBytes);
        task.setTargetRoot (disk());
        task.addJob (job);
        return job;
    }

    /** The song on the disk is the whole Opener: its set file names the full length, its
        segments hold that many frames, and the kick track's channel is the kick file's sample
        for sample (silence after the file's end). */
    ::testing::AssertionResult songIsComplete() const
    {
        auto xml = juce::parseXML (setFile());
        if (xml == nullptr)
            return ::testing::AssertionFailure() << "no readable set file";
        juce::int64 total = -1;
        std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) {
            if (e.hasTagName ("total_sample_count"))
                total = e.getAllSubText().getLargeIntValue();
            for (auto* child : e.getChildIterator())
                find (*child);
        };
        find (*xml);
        if (total != songFrames)
            return ::testing::AssertionFailure() << "the set file does not name the whole song";
        juce::StringArray segments;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 songFolder(), false, "Opener(*).wav", juce::File::findFiles))
            segments.add (entry.getFile().getFullPathName());
        segments.sort (false);
        std::vector<int> channel;
        for (auto& s : segments)
        {
            auto samples = readChannel (juce::File (s), 0);
            channel.insert (channel.end(), samples.begin(), samples.end());
        }
        if ((juce::int64) channel.size() != songFrames)
            return ::testing::AssertionFailure()
                   << segments.size() << " segments hold " << channel.size() << " frames";
        for (size_t i = 0; i < channel.size(); ++i)
            if (channel[i] != (i < kick.size() ? kick[i] : 0))
                return ::testing::AssertionFailure() << "the kick differs at frame " << i;
        if (CompletionMarker::getMarkerFile (songFolder()).exists())
            return ::testing::AssertionFailure() << "the marker was left behind";
        return ::testing::AssertionSuccess();
    }

    /** The Opener's node in what scan-target printed; a void var when it is not listed. */
    static juce::var findOpener (const juce::String& scanOutput)
    {
        juce::var found;
        std::function<void (const juce::var&)> find = [&] (const juce::var& node) {
            if (node["name"].toString() == "Opener" && node["type"].toString() == "multitrack")
                found = node;
            if (auto* children = node["children"].getArray())
                for (auto& c : *children)
                    find (c);
        };
        find (juce::JSON::parse (scanOutput));
        return found;
    }

    void exportProgress (const juce::String&, const juce::String& line) override
    {
        if (line == "Processing audio content..." && whileWriting)
            std::exchange (whileWriting, nullptr)();
    }

    juce::File demo;
    std::unique_ptr<SongProject> opener;
    std::vector<int> kick;
    std::function<void()> whileWriting;
};

// Regression: a scan made while another process exported deleted the song being written, and
// the export still reported success.
TEST_F (ExportKillTest, ScanByAnotherProcessLeavesTheSongBeingWrittenAlone)
{
    CliOutcome scan;
    whileWriting = [&] {
        scan = runPlexaCli (folder, { "--json", "scan-target", disk().getFullPathName() });
    };
    ExportTask task (this);
    addOpener (task);
    runTask (task);

    ASSERT_NE (scan.exitCode, -1);
    EXPECT_FALSE (findOpener (scan.output).isObject()) << "an unfinished song was listed";
    EXPECT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_TRUE (songIsComplete());
    auto after = findOpener (
        runPlexaCli (folder, { "--json", "scan-target", disk().getFullPathName() }).output);
    ASSERT_TRUE (after.isObject());
    EXPECT_FALSE ((bool) after["damaged"]);
}

// Regression: the export reported success for a song whose folder an older program's scan had
// deleted while it was written.
TEST_F (ExportKillTest, SongFolderDeletedWhileWrittenIsNeverReportedExported)
{
    whileWriting = [this] { songFolder().deleteRecursively(); };
    ExportTask task (this);
    addOpener (task);
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_FALSE (report.isEmpty());
    EXPECT_TRUE (report[0].contains ("{#CR}Error")) << report.joinIntoString ("\n");
}

// Regression: two exports to one target at once interleaved; the second now fails before it
// writes anything, and says why.
TEST_F (ExportKillTest, SecondExportToTheSameTargetFailsCleanlyWhileTheFirstRuns)
{
    auto ballad = disk().getChildFile ("MultiTrack/Live/Ballad");
    auto lockFile = disk().getChildFile (ExportTask::targetLockName);
    {
        HeldFileLock running;
        ASSERT_EQ (running.acquire (lockFile, "Export in progress"),
                   HeldFileLock::Result::acquired);
        auto second = runPlexaCli (folder,
                                   { "export",
                                     "--target",
                                     disk().getFullPathName(),
                                     "--model",
                                     "orvex",
                                     "Orvex/Multitrack Songs/Live/Ballad.songprj" });
        EXPECT_EQ (second.exitCode, 1) << second.output;
        auto lines = juce::StringArray::fromLines (second.output);
        EXPECT_EQ (lines[0], "Export Failed") << second.output;
        EXPECT_TRUE (lines[1].startsWith ("Another export to this target is running (process "
                                          + juce::String ((int) ::getpid()) + " on "))
            << second.output;
        EXPECT_TRUE (lines[1].endsWith (". Nothing was written.")) << second.output;
        EXPECT_FALSE (ballad.exists());
    }

    // Once the first has ended, the same export goes through and leaves no lock file behind.
    auto again = runCli ("export", "Orvex/Multitrack Songs/Live/Ballad.songprj");
    EXPECT_EQ (again.exitCode, 0) << again.output;
    EXPECT_TRUE (ballad.getChildFile ("Ballad.set").existsAsFile());
    EXPECT_FALSE (lockFile.exists());
}

/** Kills an export of the Opener, cut into segments of 1 MiB, at 20 points drawn by the bytes
    on the disk, then runs scan-target, plan and an export through the real plexa2-cli: a
    damaged song is never listed as valid, offered a Quick Export or reported exported, and the
    export after it always leaves the whole song. */
TEST_F (ExportKillTest, KilledAtRandomPointsNeverLeavesADamagedSongListedOfferedOrReported)
{
    constexpr juce::int64 segmentBytes = 1 << 20;
    // The export runs in a forked copy of this process, so that it can be given small segments.
    auto startExport = [this] {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ExportTask task (nullptr);
            addOpener (task, segmentBytes);
            task.started();
            task.run();
            task.finished();
            ::_exit (task.hasFailed() ? 1 : 0);
        }
        return pid;
    };
    auto bytesOnDisk = [this] {
        juce::int64 total = 0;
        for (const auto& entry :
             juce::RangedDirectoryIterator (songFolder(), true, "*", juce::File::findFiles))
            total += entry.getFileSize();
        return total;
    };

    // One whole run first: it tells how many bytes a finished song takes.
    songFolder().deleteRecursively();
    int status = -1;
    ::waitpid (startExport(), &status, 0);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    ASSERT_TRUE (songIsComplete());
    const auto songBytes = bytesOnDisk();
    ASSERT_GT (songBytes, 3 * segmentBytes);

    std::mt19937 random (2);
    std::uniform_int_distribution<juce::int64> killAt (1, songBytes);
    for (int round = 0; round < 20; ++round)
    {
        const auto limit = killAt (random);
        SCOPED_TRACE ("round " + std::to_string (round) + ", killed at " + std::to_string (limit)
                      + " of " + std::to_string (songBytes) + " bytes");
        songFolder().deleteRecursively();
        const pid_t pid = startExport();
        ASSERT_GT (pid, 0);
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (bytesOnDisk() >= limit)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            ::usleep (100);
        }

        auto scan = runPlexaCli (folder, { "--json", "scan-target", disk().getFullPathName() });
        ASSERT_NE (scan.exitCode, -1);
        auto listed = findOpener (scan.output);
        if (listed.isObject() && ! (bool) listed["damaged"])
        {
            EXPECT_TRUE (songIsComplete()) << "a damaged song is listed as valid";
        }

        auto plan = runCli ("plan");
        ASSERT_EQ (plan.exitCode, 0) << plan.output;
        const auto label = juce::JSON::parse (plan.output)["items"][0]["label"].toString();
        if (label == "Quick Export")
        {
            EXPECT_TRUE (songIsComplete()) << "a damaged song is offered a Quick Export";
        }

        auto exported = runCli ("export");
        auto json = juce::JSON::parse (exported.output);
        EXPECT_EQ (exported.exitCode, 0) << label << ": " << exported.output;
        if (json["jobs"][0]["result"].toString() == "Ok")
        {
            EXPECT_TRUE (songIsComplete()) << label << ": a damaged song is reported exported";
        }
        EXPECT_TRUE (disk()
                         .findChildFiles (juce::File::findFilesAndDirectories,
                                          true,
                                          "*" + juce::String (CompletionMarker::fileName) + "*")
                         .isEmpty());
        EXPECT_TRUE (
            disk().findChildFiles (juce::File::findDirectories, true, "*~removing-*").isEmpty());
    }
}
