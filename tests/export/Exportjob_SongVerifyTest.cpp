/*
 * Tests the read-back check of Exportjob_Song that setVerifyAfterWriting enables. Each case
 * exports a song with a 30000-byte segment limit, and a hook set with setBeforeVerifyHook receives
 * the files about to be verified so it can record or damage them. The tests compare that list with
 * every file under the song's place on the target and expect ", verified" at the end of the report
 * line. When a byte was changed first, they expect the song to fail, its files to be removed, and
 * a following song to still export. ChangingDurability, passed through setDurability, damages set
 * files while they are synced.
 */
#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/Exportjob_Song.h"
#include <algorithm>
#include <unistd.h>

namespace
{
constexpr int songFrames = 12001; // odd: mono 24-bit data ends with a pad byte

// One export scenario: the model, whether the song is stereo, and the rate of the stereo source.
struct SongCase
{
    const char* name;
    int model;
    bool stereo;
    double stereoRate; // the stereo file's rate: another rate than the song's is resampled
};
void PrintTo (const SongCase& c, std::ostream* os) { *os << c.name; }

// Four multitrack layouts and two stereo songs, one at the song's 48 kHz and one at 44.1 kHz.
const SongCase songCases[] = {
    { "OrvexSegments", DeviceModel::Orvex, false, 0.0 },
    { "ZentrixSegments", DeviceModel::Zentrix, false, 0.0 },
    { "QuenBTrackFiles", DeviceModel::QuenB, false, 0.0 },
    { "QuenANoSetFile", DeviceModel::QuenA, false, 0.0 },
    { "StereoCopied", DeviceModel::Orvex, true, 48000.0 },
    { "StereoResampled", DeviceModel::Orvex, true, 44100.0 },
};

/** Every file below a folder (or the file itself), sorted. */
juce::StringArray filesAt (const juce::File& place)
{
    // A stereo song's place is a single file, a multitrack song's place is a folder searched
    // recursively. Full paths are sorted case-sensitively, the same way the tests sort the hook's
    // list.
    juce::StringArray files;
    if (place.existsAsFile())
        files.add (place.getFullPathName());
    else
        for (const auto& e :
             juce::RangedDirectoryIterator (place, true, "*", juce::File::findFiles))
            files.add (e.getFile().getFullPathName());
    files.sort (false);
    return files;
}

void flipByte (const juce::File& file, juce::int64 position)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_LT (position, (juce::int64) data.getSize());
    // XOR with 0x40 always changes the byte, so the file no longer holds what was written.
    static_cast<char*> (data.getData())[position] ^= 0x40;
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}
} // namespace

/** Songs exported with verification on: a Quen song has a track copied as is (mono, the song's
    format) and one encoded from a stereo file, plus a MIDI file; Orvex and Zentrix songs are
    split into several segments. */
class Exportjob_SongVerifyTest : public ExportFixture
{
protected:
    // Shared sources: a mono 24-bit 48 kHz file in the song's own format, and a stereo file whose
    // channel 1 feeds a track.
    void SetUp() override
    {
        ExportFixture::SetUp();
        mono = writeWav (audio.getChildFile ("mono.wav"), 1, songFrames, 48000.0, 24, 1);
        pair = writeWav (audio.getChildFile ("pair.wav"), 2, songFrames, 48000.0, 24, 2);
        midi = audio.getChildFile ("click.mid");
        midi.replaceWithText ("MThd fake midi content");
    }

    std::unique_ptr<SongProject> makeProject (const SongCase& c, const juce::String& name)
    {
        if (c.stereo)
        {
            auto song = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                       ResolutionCode::Bits24,
                                                       ProjectType::StereoSong,
                                                       DeviceModel::StereoSongs);
            song->songName = name;
            song->durationSeconds = (double) songFrames / 48000.0;
            // The frame count scales with the rate so the file lasts as long as the song: 12001 *
            // 44100 / 48000 = 11025.9, truncated to 11025.
            auto file = writeWav (audio.getChildFile (name + ".wav"),
                                  2,
                                  (int) (songFrames * c.stereoRate / 48000.0),
                                  c.stereoRate,
                                  24,
                                  5);
            addTrack (*song, 0, "Mix", file);
            return song;
        }
        auto song = makeSong (c.model, name, (double) songFrames / 48000.0);
        addTrack (*song, 0, "Click", mono);
        addTrack (*song, 1, "Keys", pair, 1);
        song->midiFile = midi;
        song->midiDuration = 0.1;
        return song;
    }

    Exportjob_Song* addJob (ExportTask& task,
                            const SongCase& c,
                            const SongProject& song,
                            bool verify,
                            bool quick = false)
    {
        auto* job = new Exportjob_Song (
            c.model, song, ExportPaths::getSongTargetFile (root, c.model, song), quick, 0);
        job->setVerifyAfterWriting (verify);
        // Two 24-bit tracks of 12001 frames are 72006 data bytes, so 30000 bytes per file gives
        // Orvex and Zentrix several segments.
        job->setSegmentByteLimit (30000); // a few segments on Orvex and Zentrix
        task.addJob (job);
        return job;
    }

    /** Where the song lives on the target: its folder, or a stereo song's file. */
    juce::File placeOf (const SongCase& c, const SongProject& song) const
    {
        auto file = ExportPaths::getSongTargetFile (root, c.model, song);
        // For a stereo song, the target file itself; otherwise the folder holding the set file.
        return c.stereo ? file : file.getParentDirectory();
    }

    juce::File mono, pair, midi;
};

class Exportjob_SongVerifyCases : public Exportjob_SongVerifyTest,
                                  public ::testing::WithParamInterface<SongCase>
{};

TEST_P (Exportjob_SongVerifyCases, EveryWrittenFileIsReadBackAndTheReportSaysVerified)
{
    const auto& c = GetParam();
    auto song = makeProject (c, "Gig");
    ExportTask task (this);
    auto* job = addJob (task, c, *song, true);
    juce::StringArray readBack;
    // Records the path of every file handed to verification so the test can check that the set is
    // complete.
    job->setBeforeVerifyHook ([&] (const juce::Array<juce::File>& files) {
        for (auto& f : files)
            readBack.add (f.getFullPathName());
    });
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    // Every file the song left on the target was read back, each once.
    readBack.sort (false);
    // Equality with the sorted listing also catches a file read back twice, a file missing, or an
    // extra one.
    EXPECT_EQ (readBack, filesAt (placeOf (c, *song)));
    ASSERT_FALSE (report.isEmpty());
    EXPECT_TRUE (report[0].endsWith (", verified")) << report[0];
}

TEST_P (Exportjob_SongVerifyCases, ChangedByteFailsTheSongAndTheNextSongStillExports)
{
    const auto& c = GetParam();
    auto first = makeProject (c, "Gig");
    auto second = makeProject (c, "Encore");
    ExportTask task (this);
    auto* job = addJob (task, c, *first, true);
    addJob (task, c, *second, true);
    juce::File changed;
    job->setBeforeVerifyHook ([&] (const juce::Array<juce::File>& files) {
        // The largest file (the audio, not the set file), in the middle of its data.
        auto largest = *std::max_element (files.begin(), files.end(), [] (auto& a, auto& b) {
            return a.getSize() < b.getSize();
        });
        changed = largest;
        flipByte (largest, largest.getSize() / 2);
    });
    runTask (task);

    // The title shows a failure even though the second song exports.
    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_GE (report.size(), 3) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].contains ("{#CR}Error{#CD}")) << report[0];
    EXPECT_TRUE (report[1].contains ("File writing error")) << report[1];
    // The error line names the exact file whose content was changed.
    EXPECT_TRUE (report[1].contains (changed.getFullPathName())) << report[1];
    // A failed song leaves nothing at its place on the target.
    EXPECT_FALSE (placeOf (c, *first).exists()) << "the failed song is cleaned up";
    // The last report line belongs to the second song, which must still export and verify.
    const auto encore = report[report.size() - 1];
    EXPECT_TRUE (encore.contains ("Encore") && encore.endsWith (", verified")) << encore;
    EXPECT_FALSE (filesAt (placeOf (c, *second)).isEmpty());
}

TEST_P (Exportjob_SongVerifyCases, WithoutVerificationNothingIsReadBack)
{
    const auto& c = GetParam();
    auto song = makeProject (c, "Gig");
    ExportTask task (this);
    auto* job = addJob (task, c, *song, false);
    bool called = false;
    job->setBeforeVerifyHook ([&] (const juce::Array<juce::File>&) { called = true; });
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    // With verification off, the hook is never invoked.
    EXPECT_FALSE (called);
    EXPECT_FALSE (report[0].contains ("verified")) << report[0];
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Exportjob_SongVerifyCases,
                          ::testing::ValuesIn (songCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (Exportjob_SongVerifyTest, QuickExportReadsBackWhatItRewrote)
{
    const SongCase c { "Orvex", DeviceModel::Orvex, false, 0.0 };
    auto song = makeProject (c, "Gig");
    {
        ExportTask task (this);
        // A full, unverified export first, so the quick export below has segments to keep.
        addJob (task, c, *song, false);
        runTask (task);
        ASSERT_EQ (title, "Export operation successfully finished.");
    }
    ExportTask task (this);
    // Verification and quick export are both on.
    auto* job = addJob (task, c, *song, true, true);
    juce::StringArray readBack;
    job->setBeforeVerifyHook ([&] (const juce::Array<juce::File>& files) {
        for (auto& f : files)
            readBack.add (f.getFileName());
    });
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    readBack.sort (true);
    // Only the files the quick export rewrote are read back: the copied MIDI file and the set
    // file, not the kept segments.
    EXPECT_EQ (readBack, juce::StringArray ({ "click.mid", "Gig.set" }));
    EXPECT_TRUE (report[0].endsWith (", verified")) << report[0];
}

TEST_F (Exportjob_SongVerifyTest, ChangedSetFileFailsTheSong)
{
    const SongCase c { "QuenB", DeviceModel::QuenB, false, 0.0 };
    auto song = makeProject (c, "Gig");
    ExportTask task (this);
    auto* job = addJob (task, c, *song, true);
    const auto setFile = ExportPaths::getSongTargetFile (root, c.model, *song);
    // The hook changes byte 10 of the set file before the read-back, so verification must fail on
    // it and the song folder must be removed.
    job->setBeforeVerifyHook ([&] (const juce::Array<juce::File>&) { flipByte (setFile, 10); });
    runTask (task);
    ASSERT_GE (report.size(), 2);
    EXPECT_TRUE (report[1].contains (setFile.getFullPathName())) << report[1];
    EXPECT_FALSE (setFile.getParentDirectory().exists());
}

/** A disk that stores a file other than it was given: one byte of each synced set file comes out
    changed, as a failing disk or a driver fault would leave it. */
class ChangingDurability final : public ExportDurability
{
public:
    // Damages each .set file as it is synced, then runs the normal sync, so the stored bytes
    // differ from the bytes the job produced.
    bool syncFile (const juce::File& file) override
    {
        if (file.hasFileExtension ("set"))
        {
            flipByte (file, 20);
            changed.add (file);
        }
        return ExportDurability::syncFile (file);
    }
    juce::Array<juce::File> changed;
};

// Regression: the set file's digest was made by reading the file back after it was saved, so
// whatever the disk had made of it was verified against itself and passed.
TEST_F (Exportjob_SongVerifyTest, SetFileStoredOtherThanWrittenFailsTheSong)
{
    // Covers one per-track model and one segment model.
    for (auto model : { DeviceModel::QuenB, DeviceModel::Orvex })
    {
        SCOPED_TRACE (deviceModelToKey (model));
        const SongCase c { "", model, false, 0.0 };
        auto song = makeProject (c, "Gig");
        ChangingDurability disk;
        ExportTask task (this);
        auto* job = addJob (task, c, *song, true);
        job->setDurability (disk);
        runTask (task);

        const auto setFile = ExportPaths::getSongTargetFile (root, model, *song);
        // Exactly one file, the set file, went through the damaging sync.
        ASSERT_EQ (disk.changed, juce::Array<juce::File> ({ setFile }));
        EXPECT_EQ (title, "Export operation finished.");
        ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
        EXPECT_TRUE (report[0].contains ("{#CR}Error{#CD}")) << report[0];
        EXPECT_TRUE (report[1].contains ("File writing error")) << report[1];
        EXPECT_TRUE (report[1].contains (setFile.getFullPathName())) << report[1];
        // The song fails only when the check compares against the bytes the job produced rather
        // than the bytes found on disk, and the failure removes the song folder.
        EXPECT_FALSE (setFile.getParentDirectory().exists()) << "the failed song is cleaned up";
    }
}
