/*
 * Exercises ExportTask runs of several Exportjob_Song jobs, each task built by adding jobs and
 * then run to completion. A table of broken songs checks that each failing job reports an error
 * line, removes its own song folder and does not stop the healthy job queued after it. A listener
 * cancels from the writer thread after five blocks, and the test checks that partial output goes
 * but an unstarted job's earlier files stay. A last test exports over a folder holding a stale
 * segment and completion marker.
 */
#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include "target/TargetLayout.h"

namespace
{
// 12000 frames at the 48000 Hz used by makeSimple give songs of 0.25 seconds.
constexpr int frames = 12000;

struct FailureCase
{
    const char* name;
    int model;
    int goodModel; // a healthy song of another folder, exported after the broken one
    // Runs after both songs are built and before the task starts; it damages either the broken
    // song's source audio or the target root.
    std::function<void (SongProject&, const juce::File& root)> breakIt;
    // A fragment, including its parentheses, that the broken song's error line in the report must
    // contain.
    const char* expectedMessagePart;
};
void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

// Seeks to size minus bytes and cuts the file there, so it loses its last bytes; for example 3000
// bytes are dropped from the track's wav.
void truncateFile (const juce::File& file, juce::int64 bytes)
{
    juce::FileOutputStream out (file);
    out.setPosition (file.getSize() - bytes);
    out.truncate();
}

const FailureCase failureCases[] = {
    { "TruncatedSource",
      DeviceModel::Orvex,
      DeviceModel::Orvex,
      [] (SongProject& s, const juce::File&) { truncateFile (s.tracks[0]->audioFile, 3000); },
      "(0x232)" },
    { "SourceGone",
      DeviceModel::Zentrix,
      DeviceModel::Zentrix,
      [] (SongProject& s, const juce::File&) { s.tracks[0]->audioFile.deleteFile(); },
      "(0x210)" },
    { "SegmentFolderIsAFile",
      DeviceModel::Orvex,
      DeviceModel::QuenB,
      [] (SongProject&, const juce::File& root) {
          // A plain file takes the name of a folder the export must create, so making the broken
          // song's folder fails; the healthy song uses another model and is not blocked.
          root.getChildFile ("MultiTrack").replaceWithText ("in the way");
      },
      "(0x412)" },
    { "TrackFolderIsAFile",
      DeviceModel::QuenB,
      DeviceModel::Orvex,
      [] (SongProject&, const juce::File& root) {
          root.getChildFile ("Recording").replaceWithText ("in the way");
      },
      "(0x400)" },
};
} // namespace

/** Tasks of several jobs: failures, cancelling and clean-up. */
class ExportTaskTest : public ExportFixture
{
protected:
    // Each track gets its own source wav named after the song and track index, such as "Bad0.wav",
    // so the broken and healthy songs never share a source file.
    std::unique_ptr<SongProject> makeSimple (int model, const juce::String& name, int tracks = 2)
    {
        auto song = makeSong (model, name, (double) frames / 48000.0);
        for (int t = 0; t < tracks; ++t)
            addTrack (*song,
                      t,
                      "T" + juce::String (t),
                      writeWav (audio.getChildFile (name + juce::String (t) + ".wav"), 1, frames));
        return song;
    }

    juce::File targetOf (int model, const SongProject& song)
    {
        return ExportPaths::getSongTargetFile (root, model, song);
    }
};

class ExportTaskFailures : public ExportTaskTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P (ExportTaskFailures, FailedJobLeavesNothingAndTheOthersGoOn)
{
    const auto& c = GetParam();
    auto bad = makeSimple (c.model, "Bad");
    auto good = makeSimple (c.goodModel, "Good");
    c.breakIt (*bad, root);

    ExportTask task (this);
    task.addJob (new Exportjob_Song (c.model, *bad, targetOf (c.model, *bad), false, 0));
    task.addJob (new Exportjob_Song (c.goodModel, *good, targetOf (c.goodModel, *good), false, 0));
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    // At least the broken song's heading, its error line and the healthy song's final line.
    ASSERT_GE (report.size(), 3) << report.joinIntoString ("\n");
    EXPECT_EQ (report[0], "{#F1}{#CD}- Multitrack Song {#FI}Bad{#FD}: {#CR}Error{#CD}");
    EXPECT_TRUE (report[1].startsWith ("    {#CR}{#F2}")) << report[1];
    EXPECT_TRUE (report[1].contains (c.expectedMessagePart)) << report[1];
    EXPECT_TRUE (report[report.size() - 1].contains ("Good{#FD}: {#CG}Ok"))
        << report.joinIntoString ("\n");

    // The whole song folder of the failed job must be gone, not just its set file.
    EXPECT_FALSE (targetOf (c.model, *bad).getParentDirectory().isDirectory());
    EXPECT_TRUE (targetOf (c.goodModel, *good).existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportTaskFailures,
                          ::testing::ValuesIn (failureCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

/** Cancels the task from the writer thread once some blocks are on the disk. */
class CancellingListener : public ExportTask::Listener
{
public:
    void exportWriteThroughput (juce::int64, float) override
    {
        // ++blocks equals 5 only once, so cancel is called a single time; the null check covers
        // blocks reported before the task pointer is set.
        if (++blocks == 5 && task != nullptr)
            task->cancel();
    }
    void
    exportFinished (ExportTask&, const juce::String& t, const juce::StringArray& lines) override
    {
        title = t;
        report = lines;
    }
    ExportTask* task = nullptr;
    std::atomic<int> blocks { 0 };
    juce::String title;
    juce::StringArray report;
};

TEST_F (ExportTaskTest, CancelDeletesPartialOutputOfEveryJob)
{
    // 100 × 4096 = 409600 frames, about 8.5 seconds, so the cancel lands while the first job is
    // still writing.
    auto first = makeSong (DeviceModel::Orvex, "First", 100.0 * 4096 / 48000.0);
    auto wav = writeWav (audio.getChildFile ("long.wav"), 1, 100 * 4096);
    addTrack (*first, 0, "A", wav);
    addTrack (*first, 1, "B", wav);
    auto second = makeSimple (DeviceModel::Orvex, "Second");
    // Regression: cleaning up after a cancel deleted the songs of jobs that never started, that
    // is songs of an earlier export the cancelled one had not touched yet.
    auto earlier = targetOf (DeviceModel::Orvex, *second).getSiblingFile ("Second(0001).wav");
    earlier.getParentDirectory().createDirectory();
    earlier.replaceWithText ("an earlier export");

    CancellingListener listener;
    ExportTask task (&listener);
    listener.task = &task;
    task.addJob (new Exportjob_Song (
        DeviceModel::Orvex, *first, targetOf (DeviceModel::Orvex, *first), false, 0));
    task.addJob (new Exportjob_Song (
        DeviceModel::Orvex, *second, targetOf (DeviceModel::Orvex, *second), false, 0));
    // Calls the task's steps directly so that this listener, not the fixture, receives the finish
    // report.
    task.started();
    task.run();
    EXPECT_EQ (task.getNumQueuedWrites(), 0);
    // The second job never started; its error carries the cancel code.
    EXPECT_TRUE (task.getJob (1)->getErrors().joinIntoString ("").contains ("(0x100)"));
    task.finished();

    EXPECT_EQ (listener.title, "Export Failed");
    EXPECT_EQ (listener.report, juce::StringArray ("Export operation canceled."));
    EXPECT_FALSE (root.getChildFile ("MultiTrack/First").exists());
    EXPECT_TRUE (earlier.existsAsFile());
}

TEST_F (ExportTaskTest, ExportOverwritesThePreviousSongCompletely)
{
    auto song = makeSimple (DeviceModel::Orvex, "Again");
    auto songFolder = targetOf (DeviceModel::Orvex, *song).getParentDirectory();
    ASSERT_TRUE (songFolder.createDirectory().wasOk());
    // A segment number the new export will not write, so only a full clean of the old folder
    // removes it.
    ASSERT_TRUE (
        songFolder.getChildFile ("Again(0007).wav").replaceWithText ("left from an older export"));
    ASSERT_TRUE (
        songFolder.getChildFile (TargetLayout::completionMarkerName).replaceWithText ("old"));

    ExportTask task (this);
    task.addJob (new Exportjob_Song (
        DeviceModel::Orvex, *song, targetOf (DeviceModel::Orvex, *song), false, 0));
    runTask (task);

    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_FALSE (songFolder.getChildFile ("Again(0007).wav").exists());
    EXPECT_FALSE (songFolder.getChildFile (TargetLayout::completionMarkerName).exists());
    // The stale segment is gone and the new export leaves a single wav.
    EXPECT_EQ (songFolder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 1);
}
