// The import and export steps are measured under their labels: a run of each adds exactly the
// measurements its files and blocks call for.

#include "diagnostics/PerfTracker.h"
#include "export/ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include "import/ImportFixture.h"
#include "import/ImportJob_MTSong.h"

namespace
{
/** The count of every label of the process-wide tracker (the steps measure into that one). */
std::map<juce::String, juce::int64> counts()
{
    std::map<juce::String, juce::int64> result;
    for (auto& line : juce::StringArray::fromLines (PerfTracker::getInstance()->createReport()))
        result[line.upToLastOccurrenceOf (": #", false, false)] =
            line.fromLastOccurrenceOf (": #", false, false).getLargeIntValue();
    return result;
}

/** How many measurements each label starting with one of the prefixes gained between two
    readings. */
std::map<juce::String, juce::int64> added (const std::map<juce::String, juce::int64>& before,
                                           const juce::StringArray& prefixes)
{
    std::map<juce::String, juce::int64> result;
    for (auto& [label, count] : counts())
    {
        if (! std::any_of (prefixes.begin(), prefixes.end(), [&l = label] (auto& p) {
                return l.startsWith (p);
            }))
            continue;
        auto it = before.find (label);
        if (auto gained = count - (it != before.end() ? it->second : 0); gained != 0)
            result[label] = gained;
    }
    return result;
}

const juce::String multi = "ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav";
} // namespace

class PerfLabelsImportTest : public ImportFixture
{};

TEST_F (PerfLabelsImportTest, AnImportMeasuresItsSongsStepsAndEveryWrite)
{
    // Orvex: 3 channels of 8192 frames in one segment are two blocks of 4096, so six writes.
    auto orvex = writeOrvexSong ("Live", "Song", 3, { 8192 }, 24);
    auto quen = writeQuenSong ("Live", "Take", { "Kick", "Snare" }, 1000);
    ImportTask task (nullptr);
    auto* first = new ImportJob_MTSong (songNode (orvex), "Night", audioLib, {});
    auto* second = new ImportJob_MTSong (songNode (quen), "Night", audioLib, {});
    task.addJob (first);
    task.addJob (second);

    const auto before = counts();
    runTask (task);
    ASSERT_TRUE (task.succeeded()) << allErrors (*first) << allErrors (*second);

    const std::map<juce::String, juce::int64> expected {
        { "ImportJob_MTSong::CheckExistingTargetData", 2 },
        { "ImportJob_MTSong::DoImport", 2 },
        { "ImportJob_MTSong::_DoImportAudio_FromSetOfWav", 1 },
        { multi, 1 },
        { multi + " 0", 1 }, // opening the segments
        { multi + " 1", 1 }, // one part (no markers)
        { multi + " 2", 1 }, // one set of track files (no size limit)
        { multi + " 3", 2 }, // the blocks read
        { "ImportWriteThreadPoolJob::Constructor", 6 },
        { "ImportWriteThreadPoolJob::runJob", 6 },
    };
    EXPECT_EQ (added (before, { "ImportJob_", "ImportWriteThreadPoolJob" }), expected);
}

class PerfLabelsExportTest : public ExportFixture
{};

TEST_F (PerfLabelsExportTest, AnExportMeasuresEveryWavFileItCreates)
{
    constexpr int frames = 6000;
    auto segmented = makeSong (DeviceModel::Orvex, "Segments", frames / 48000.0);
    auto perTrack = makeSong (DeviceModel::QuenB, "Tracks", frames / 48000.0);
    for (int t = 0; t < 2; ++t)
    {
        // 16-bit sources for 24-bit songs: every file is written, none copied as it is.
        auto wav =
            writeWav (audio.getChildFile ("t" + juce::String (t) + ".wav"), 1, frames, 48000.0, 16);
        addTrack (*segmented, t, "S" + juce::String (t), wav);
        addTrack (*perTrack, t, "T" + juce::String (t), wav);
    }
    ExportTask task (this);
    task.addJob (
        new Exportjob_Song (DeviceModel::Orvex,
                            *segmented,
                            ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *segmented),
                            false,
                            0));
    task.addJob (
        new Exportjob_Song (DeviceModel::QuenB,
                            *perTrack,
                            ExportPaths::getSongTargetFile (root, DeviceModel::QuenB, *perTrack),
                            false,
                            0));

    const auto before = counts();
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    // One segment file for the Orvex song, one file per track for the Quen-B song.
    const std::map<juce::String, juce::int64> expected { { "MyAudioFormatWriter::Create", 3 } };
    EXPECT_EQ (added (before, { "MyAudioFormatWriter" }), expected);
}
