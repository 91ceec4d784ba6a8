/*
 * Checks that a song export calls its durability hooks in a set order and that one failed hook
 * fails only that song. RecordingDurability is handed to each Exportjob_Song through
 * setDurability; the export calls its syncAudio, syncFile and syncFolder. For the watched song
 * folder and set file only, it logs each step together with whether the set file and the
 * completion marker existed at that moment, so the order is checked against what the disk held.
 * Its pass result makes one named step fail for files under one folder. The order test runs for
 * two device models; the failure test exports two songs, fails a step of the first, and checks the
 * report, the cleanup and the second song.
 */
#include "export/ExportDurability.h"
#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include "target/TargetLayout.h"
#include "target/TargetMTSong.h"
#include <algorithm>

namespace
{
// Frames of each source wav; at 48000 Hz it gives a 0.25 s song in makeDuo, and it is the length
// expected at the audio sync and in the reloaded set file.
constexpr int songFrames = 12000;

/** Records each durability step with what the disk held at that moment, and fails the step
    named in `failAt` for files under `failUnder`. */
class RecordingDurability : public ExportDurability
{
public:
    // Only calls for these two are logged; calls for any other file or folder still go through
    // pass but add no step.
    juce::File setFile, songFolder;
    juce::StringArray steps;
    // Left unset, it equals none of the three step names, so every step passes.
    juce::String failAt;
    juce::File failUnder;
    /** Frames of the song's first audio file when the audio was synced. */
    juce::int64 framesAtAudioSync = -1;

    // Besides logging the step, reads the length of the first wav the iterator yields at the
    // moment of the sync, which shows whether the audio was complete before it was synced; one
    // file is enough, so the loop breaks. A reader that cannot be made records 0, and the frame
    // check then fails.
    bool syncAudio (const juce::File& folder) override
    {
        if (folder == songFolder)
        {
            steps.add ("audio" + state());
            for (const auto& entry :
                 juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles))
            {
                std::unique_ptr<juce::AudioFormatReader> reader (
                    AudioFile::CreateReader (entry.getFile()));
                framesAtAudioSync = reader != nullptr ? reader->lengthInSamples : 0;
                break;
            }
        }
        return pass ("audio", folder);
    }

    bool syncFile (const juce::File& file) override
    {
        if (file == setFile)
            steps.add ("set file" + state());
        return pass ("set file", file);
    }

    bool syncFolder (const juce::File& folder) override
    {
        if (folder == songFolder)
            steps.add ("folder" + state());
        return pass ("folder", folder);
    }

private:
    // Suffix such as " -set +marker": no set file yet and the marker still present, the state
    // expected at the audio sync.
    juce::String state() const
    {
        return juce::String (setFile.existsAsFile() ? " +set" : " -set")
               + (songFolder.getChildFile (TargetLayout::completionMarkerName).exists()
                      ? " +marker"
                      : " -marker");
    }

    // False only when both the step and the place match; e.g. with failAt "folder" and failUnder
    // the first song's folder, syncFolder of that folder fails while the second song's folder
    // passes.
    bool pass (const juce::String& step, const juce::File& file) const
    {
        return ! (step == failAt && (file == failUnder || file.isAChildOf (failUnder)));
    }
};

struct ModelCase
{
    const char* name;
    int model;
};
void PrintTo (const ModelCase& c, std::ostream* os) { *os << c.name; }

const ModelCase modelCases[] = {
    { "Orvex", DeviceModel::Orvex }, // segments, one output file
    { "QuenB", DeviceModel::QuenB }, // one file per track
};

// step is copied into failAt; contextHex must appear in the report line after the failed song's
// status.
struct FailureCase
{
    const char* step;
    const char* contextHex;
};
void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.step; }

const FailureCase failureCases[] = {
    { "audio", "(0x213)" },
    { "set file", "(0x214)" },
    { "folder", "(0x215)" },
};
} // namespace

// The two sources differ only in their seed, so their samples differ and a swapped track would
// show.
class ExportDurabilityTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        kick = writeWav (audio.getChildFile ("kick.wav"), 1, songFrames, 48000.0, 24, 1);
        keys = writeWav (audio.getChildFile ("keys.wav"), 1, songFrames, 48000.0, 24, 2);
    }

    // Kick goes to channel 0 and keys to channel 1, over a song of songFrames / 48000 = 0.25 s.
    std::unique_ptr<SongProject> makeDuo (int model, const juce::String& name)
    {
        auto song = makeSong (model, name, (double) songFrames / 48000.0);
        addTrack (*song, 0, "Kick", kick);
        addTrack (*song, 1, "Keys", keys);
        return song;
    }

    // The durability is set before the job is added, so every hook of the job goes to the shared
    // recorder; the target is the same file the tests give recorder.setFile.
    Exportjob_Song* addSongJob (ExportTask& task, int model, const SongProject& song)
    {
        auto* job = new Exportjob_Song (
            model, song, ExportPaths::getSongTargetFile (root, model, song), false, 0);
        job->setDurability (recorder);
        task.addJob (job);
        return job;
    }

    RecordingDurability recorder;
    juce::File kick, keys;
};

class ExportDurabilityOrder : public ExportDurabilityTest,
                              public ::testing::WithParamInterface<ModelCase>
{};

TEST_P (ExportDurabilityOrder, AudioIsSyncedBeforeTheSetFileAndTheMarkerGoesLast)
{
    const auto model = GetParam().model;
    auto song = makeDuo (model, "Gig");
    recorder.setFile = ExportPaths::getSongTargetFile (root, model, *song);
    // The set file's parent is the song folder; the recorder logs steps for this folder only.
    recorder.songFolder = recorder.setFile.getParentDirectory();

    ExportTask task (this);
    addSongJob (task, model, *song);
    runTask (task);

    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    // The audio is complete and nothing names it yet; the set file is synced while the marker
    // still says the song is unfinished; the marker's removal is synced last.
    EXPECT_EQ (recorder.steps.joinIntoString (" | "),
               "audio -set +marker | set file +set +marker | folder +set -marker");
    // 12000 frames here means the whole audio was on the disk when syncAudio ran.
    EXPECT_EQ (recorder.framesAtAudioSync, songFrames);
    EXPECT_FALSE (recorder.songFolder.getChildFile (TargetLayout::completionMarkerName).exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportDurabilityOrder,
                          ::testing::ValuesIn (modelCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class ExportDurabilityFailure : public ExportDurabilityTest,
                                public ::testing::WithParamInterface<FailureCase>
{};

// Both songs share the recorder, but only the first song's folder and what is under it fail, so
// the second song must still come out Ok.
TEST_P (ExportDurabilityFailure, AFailedSyncFailsTheSongAndTheNextOneStillExports)
{
    const auto& c = GetParam();
    const auto model = DeviceModel::Orvex;
    auto first = makeDuo (model, "First");
    auto second = makeDuo (model, "Second");
    auto firstSet = ExportPaths::getSongTargetFile (root, model, *first);
    auto secondSet = ExportPaths::getSongTargetFile (root, model, *second);
    recorder.failAt = c.step;
    recorder.failUnder = firstSet.getParentDirectory();

    ExportTask task (this);
    addSongJob (task, model, *first);
    addSongJob (task, model, *second);
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    // At least the first song's status, its context line and the second song's status.
    ASSERT_GE (report.size(), 3) << report.joinIntoString ("\n");
    EXPECT_EQ (report[0], "{#F1}{#CD}- Multitrack Song {#FI}First{#FD}: {#CR}Error{#CD}");
    EXPECT_TRUE (report[1].contains (c.contextHex)) << report[1];
    EXPECT_TRUE (report[2].startsWith ("{#F1}{#CD}- Multitrack Song {#FI}Second{#FD}: {#CG}Ok"))
        << report[2];

    // The failed song is cleaned up as any failed song: nothing of it is left to be played.
    EXPECT_FALSE (firstSet.exists());
    EXPECT_FALSE (firstSet.getParentDirectory().exists());

    juce::StringArray messages;
    auto back = TargetMTSong::load (secondSet, messages);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->totalSampleCount, songFrames);
    // Channel 0 of segment file 1 must equal the kick source sample for sample.
    EXPECT_EQ (readChannel (back->getSegmentFile (1), 0), readChannel (kick, 0));
    EXPECT_FALSE (
        secondSet.getParentDirectory().getChildFile (TargetLayout::completionMarkerName).exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportDurabilityFailure,
                          ::testing::ValuesIn (failureCases),
                          [] (const auto& testInfo) {
                              // Test names may not hold spaces, so "set file" becomes "set_file".
                              auto name = std::string (testInfo.param.step);
                              std::replace (name.begin(), name.end(), ' ', '_');
                              return name;
                          });
