/*
 * Runs exports onto real file systems mounted for each test: a FAT32 image through FUSE, or a
 * tmpfs. SetUp skips unless running as root and creates the mount point; mountFat or mountTmpfs
 * then set `mounted` (and `fuse`), and TearDown always calls unmount before the base teardown.
 * Each test builds songs with the fixture helpers, queues their jobs with queueSong or addJob,
 * runs the task, then checks the title and report lines and reads the files back, either through
 * the mount or, after unmounting, straight from the image with mcopy. CountingDurability wraps the
 * real syncs to count them, and ExportMountVerifyTest repeats one verification test on both kinds
 * of disk.
 */
#include "ExportFixture.h"
#include "export/ExportDurability.h"
#include "export/ExportPaths.h"
#include "export/ExportPlanning.h"
#include "export/Exportjob_Playlist.h"
#include "export/Exportjob_Song.h"
#include "target/TargetLayout.h"
#include "target/TargetMTSong.h"
#include <cstdlib>
#include <unistd.h>

namespace
{
// Runs the command through the shell with all output discarded and returns std::system's raw
// status, so 0 means success and a failing command leaves no trace beyond its nonzero result.
int run (const juce::String& command)
{
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8());
}

// `command -v` succeeds only when the name resolves to a command, so this tells whether the tool
// is on the PATH.
bool haveTool (const char* name) { return run (juce::String ("command -v ") + name) == 0; }

// Wraps the path in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so a path such as /tmp/it's becomes '/tmp/it'\''s' and reaches the shell as one word.
juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}
} // namespace

/** Exports onto real file systems mounted for the test: a FAT32 image through FUSE and a small
    tmpfs. Needs root; always unmounts. */
class ExportMountTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        // GTEST_SKIP inside SetUp ends SetUp and the test body is not run; TearDown still runs,
        // and unmount returns at once because nothing was mounted.
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "mounting file systems needs root; run the tests as root to export onto FAT32 and tmpfs";
        mountPoint = folder.getChildFile ("mnt");
        mountPoint.createDirectory();
    }

    void TearDown() override
    {
        // The mount point and the image both lie under folder, so the mount is released before the
        // base fixture's teardown runs.
        unmount();
        ExportFixture::TearDown();
    }

    bool mountFat (int megabytes)
    {
        // A missing tool makes this return false, so callers skip the test instead of failing it.
        for (auto* tool : { "mkfs.fat", "fusefat", "fusermount", "fsck.fat", "mcopy" })
            if (! haveTool (tool))
                return false;
        image = folder.getChildFile ("disk.fat");
        // -C creates the image file, and its size is given in 1 KiB blocks: 64 MB becomes 65536
        // blocks.
        if (run ("mkfs.fat -C -F 32 " + quoted (image) + " " + juce::String (megabytes * 1024))
            != 0)
            return false;
        mounted = run ("fusefat -o rw+ " + quoted (image) + " " + quoted (mountPoint)) == 0;
        // Remembers which unmount command applies; it stays false whenever the FUSE mount failed.
        fuse = mounted;
        return mounted;
    }

    bool mountTmpfs (const juce::String& size)
    {
        // The size string goes straight into the mount option, for example "1m" or "64m".
        mounted =
            run ("mount -t tmpfs -o size=" + size + " plexa2test " + quoted (mountPoint)) == 0;
        return mounted;
    }

    void unmount()
    {
        if (! mounted)
            return;
        // Tries up to 50 times, 100 ms apart, because an unmount can fail while the mount is still
        // in use; the loop stops at the first command that returns 0, and `mounted` stays true
        // only if every attempt failed.
        for (int attempt = 0; attempt < 50 && mounted; ++attempt)
        {
            mounted = run ((fuse ? "fusermount -u " : "umount ") + quoted (mountPoint)) != 0;
            if (mounted)
                juce::Thread::sleep (100);
        }
    }

    /** Queues the export of a song, for the given model, onto the mounted disk. */
    Exportjob_Song* queueSong (ExportTask& task,
                               int model,
                               const SongProject& song,
                               juce::int64 segmentByteLimit = 0)
    {
        auto* job = new Exportjob_Song (
            model, song, ExportPaths::getSongTargetFile (mountPoint, model, song), false, 0);
        // A limit of 0 or less leaves the job's own segment size in place.
        if (segmentByteLimit > 0)
            job->setSegmentByteLimit (segmentByteLimit);
        task.addJob (job);
        return job;
    }

    /** Every file below the folder, relative path → content. */
    static std::map<juce::String, juce::MemoryBlock> readTree (const juce::File& top)
    {
        std::map<juce::String, juce::MemoryBlock> files;
        // Lists files only, so empty folders do not appear; the keys are relative paths such as
        // "MultiTrack/Gig/Gig.set", sorted by the map.
        for (const auto& entry :
             juce::RangedDirectoryIterator (top, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);
            files[entry.getFile().getRelativePathFrom (top)] = data;
        }
        return files;
    }

    juce::File mountPoint, image;
    bool mounted = false, fuse = false;
};

TEST_F (ExportMountTest, Fat32ThroughFuseMountHoldsExactlyWhatWasExported)
{
    if (! mountFat (64))
        GTEST_SKIP()
            << "dosfstools, fusefat and mtools are needed (scripts/setup.sh installs them)";
    auto wav = writeWav (audio.getChildFile ("a.wav"), 2, 30000);
    auto midi = audio.getChildFile ("click.mid");
    midi.replaceWithText ("MThd");

    // Duration 30000 / 48000 = 0.625 s matches the 30000-frame file exactly.
    auto orvex = makeSong (DeviceModel::Orvex, "Gig", 30000.0 / 48000.0);
    addTrack (*orvex, 0, "L", wav, 0);
    addTrack (*orvex, 1, "R", wav, 1);
    // The ':', '.' and '?' in these names come out as '_' in the paths checked below: "Live: Take
    // 1." gives "Live_ Take 1_", and "Vox?" gives "Vox__01.wav".
    auto quen = makeSong (DeviceModel::QuenB, "Live: Take 1.", 30000.0 / 48000.0);
    addTrack (*quen, 0, "Vox?", wav, 0);
    // A mono track of the song's format: its file is copied as is, here across file systems.
    addTrack (*quen, 1, "Click", writeWav (audio.getChildFile ("mono.wav"), 1, 30000));
    quen->midiFile = midi;
    // A stereo song project queued under the Orvex model; it is expected as Music/Mix.wav rather
    // than in a song folder.
    SongProject stereo (SampleRateCode::SR48000,
                        ResolutionCode::Bits24,
                        ProjectType::StereoSong,
                        DeviceModel::StereoSongs);
    stereo.songName = "Mix";
    stereo.durationSeconds = 30000.0 / 48000.0;
    addTrack (stereo, 0, "Mix", wav);

    auto disk = mountPoint;
    ExportTask task (this);
    queueSong (task, DeviceModel::Orvex, *orvex, 100000);
    queueSong (task, DeviceModel::QuenB, *quen);
    queueSong (task, DeviceModel::Orvex, stereo);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");

    auto written = readTree (disk);
    EXPECT_TRUE (written.count ("MultiTrack/Gig/Gig.set"));
    EXPECT_TRUE (written.count ("MultiTrack/Gig/Gig(0003).wav"));
    EXPECT_TRUE (written.count ("Recording/Live_ Take 1_/song.set"));
    EXPECT_TRUE (written.count ("Recording/Live_ Take 1_/Vox__01.wav"));
    EXPECT_TRUE (written.count ("Recording/Live_ Take 1_/Click_02.wav"));
    EXPECT_TRUE (written.count ("Recording/Live_ Take 1_/click.mid"));
    EXPECT_TRUE (written.count ("Music/Mix.wav"));
    // Seven paths are named above, so the total of nine allows exactly two more files and fails on
    // any stray one.
    EXPECT_EQ (written.size(), (size_t) 9);

    // fsck and mcopy then read the image as the FUSE driver left it, not while it is still
    // mounted.
    unmount();
    ASSERT_FALSE (mounted);
    // -n checks without repairing; exit status 0 means no errors were found.
    EXPECT_EQ (run ("fsck.fat -n " + quoted (image)), 0) << "the FAT file system is not clean";

    auto back = folder.getChildFile ("back");
    for (auto& [path, data] : written)
    {
        auto out = back.getChildFile (path);
        out.getParentDirectory().createDirectory();
        // -i reads from the image, "::/" names a path inside it and -n overwrites without asking;
        // each file must match byte for byte what was read through the mount.
        ASSERT_EQ (run ("mcopy -n -i " + quoted (image) + " '::/" + path + "' " + quoted (out)), 0)
            << path;
        juce::MemoryBlock copy;
        out.loadFileAsData (copy);
        EXPECT_TRUE (copy == data) << path;
    }
}

TEST_F (ExportMountTest, Fat32ImageReadBackWithMcopyHoldsTheSourceSamples)
{
    // Regression: each written wav got its header written three times at the start of the file;
    // through the FUSE FAT driver the image then held a copy of the header over the first bytes
    // of audio, which the mount itself read back as written.
    if (! mountFat (64))
        GTEST_SKIP()
            << "dosfstools, fusefat and mtools are needed (scripts/setup.sh installs them)";
    // Here 30001 frames × 3 bytes = 90003 bytes, an odd size.
    constexpr int frames = 30001; // odd: mono 24-bit data ends with its pad byte
    auto wav = writeWav (audio.getChildFile ("a.wav"), 2, frames);
    auto orvex = makeSong (DeviceModel::Orvex, "Gig", frames / 48000.0);
    addTrack (*orvex, 0, "L", wav, 0);
    addTrack (*orvex, 1, "R", wav, 1);
    // One channel of a stereo file cannot be copied as is: it goes through the wav writer.
    auto quen = makeSong (DeviceModel::QuenB, "Live", frames / 48000.0);
    addTrack (*quen, 0, "Right", wav, 1);

    ExportTask task (this);
    queueSong (task, DeviceModel::Orvex, *orvex, 100000);
    queueSong (task, DeviceModel::QuenB, *quen);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    juce::StringArray segments;
    for (const auto& entry : juce::RangedDirectoryIterator (
             mountPoint.getChildFile ("MultiTrack/Gig"), false, "*.wav", juce::File::findFiles))
        segments.add (entry.getFile().getFileName());
    // Ascending order of the zero-padded numbers gives the segments in playback order; at least
    // three make the check cross segment boundaries.
    segments.sort (false);
    ASSERT_GE (segments.size(), 3);

    unmount();
    ASSERT_FALSE (mounted);
    auto back = folder.getChildFile ("back");
    back.createDirectory();
    auto fromImage = [&] (const juce::String& path) {
        // createLegalFileName drops the slashes, so every copy gets one flat name directly under
        // back; a failed mcopy is recorded, but the path is still returned.
        auto out = back.getChildFile (juce::File::createLegalFileName (path));
        EXPECT_EQ (run ("mcopy -n -i " + quoted (image) + " '::/" + path + "' " + quoted (out)), 0)
            << path;
        return out;
    };

    std::vector<int> left, right;
    for (auto& name : segments)
    {
        auto segment = fromImage ("MultiTrack/Gig/" + name);
        auto l = readChannel (segment, 0), r = readChannel (segment, 1);
        EXPECT_FALSE (l.empty()) << name;
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }
    // The channels joined across all segments must equal the source sample for sample, so header
    // bytes written over audio at the start of any segment would show here.
    EXPECT_TRUE (left == readChannel (wav, 0));
    EXPECT_TRUE (right == readChannel (wav, 1));
    // This track takes channel 1 of the stereo file, so it must equal the source's right channel.
    EXPECT_TRUE (readChannel (fromImage ("Recording/Live/Right_01.wav"), 0)
                 == readChannel (wav, 1));
}

TEST_F (ExportMountTest, FullDiskMountFailsTheSongCleanlyAndTheNextJobStillRuns)
{
    if (! mountTmpfs ("1m"))
        GTEST_SKIP() << "could not mount a tmpfs";
    auto wav = writeWav (audio.getChildFile ("big.wav"), 1, 48000 * 4);
    // Four tracks of 4 s, meant to overflow the 1 MiB tmpfs.
    auto big = makeSong (DeviceModel::Orvex, "Big", 4.0);
    for (int t = 0; t < 4; ++t)
        addTrack (*big, t, "T" + juce::String (t), wav);
    PlaylistProject list (ProjectType::Playlist, folder.getChildFile ("Lists"));
    list.playlistName = "After";

    ExportTask task (this);
    // The song comes first and the playlist second: the task goes on after a failed job, so the
    // last report line must still show the playlist as Ok.
    task.addJob (
        new Exportjob_Song (DeviceModel::Orvex,
                            *big,
                            ExportPaths::getSongTargetFile (mountPoint, DeviceModel::Orvex, *big),
                            false,
                            0));
    task.addJob (new Exportjob_Playlist (DeviceModel::Orvex,
                                         mountPoint,
                                         list,
                                         mountPoint.getChildFile ("#PLAYLISTS/After.play"),
                                         {}));
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_GE (report.size(), 3) << report.joinIntoString ("\n");
    EXPECT_EQ (report[0], "{#F1}{#CD}- Multitrack Song {#FI}Big{#FD}: {#CR}Error{#CD}");
    EXPECT_TRUE (report[1].contains ("(0x414)")) << report[1];
    EXPECT_TRUE (report[report.size() - 1].contains ("After{#FD}: {#CG}Ok"))
        << report.joinIntoString ("\n");
    // A failed song's folder is removed rather than left half written.
    EXPECT_FALSE (mountPoint.getChildFile ("MultiTrack/Big").exists());
    EXPECT_TRUE (mountPoint.getChildFile ("#PLAYLISTS/After.play").existsAsFile());
}

TEST_F (ExportMountTest, FullDiskFailsAQuenTrackCopiedAsIsCleanly)
{
    if (! mountTmpfs ("1m"))
        GTEST_SKIP() << "could not mount a tmpfs";
    // Mono, the song's format and long enough: the track files are copied as is.
    auto wav = writeWav (audio.getChildFile ("big.wav"), 1, 48000 * 4);
    auto big = makeSong (DeviceModel::QuenB, "Big", 4.0);
    for (int t = 0; t < 4; ++t)
        addTrack (*big, t, "T" + juce::String (t), wav);
    auto setFile = ExportPaths::getSongTargetFile (mountPoint, DeviceModel::QuenB, *big);

    ExportTask task (this);
    task.addJob (new Exportjob_Song (DeviceModel::QuenB, *big, setFile, false, 0));
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_GE (report.size(), 2) << report.joinIntoString ("\n");
    EXPECT_EQ (report[0], "{#F1}{#CD}- Multitrack Song {#FI}Big{#FD}: {#CR}Error{#CD}");
    EXPECT_TRUE (report[1].contains ("(0x402)")) << report[1];
    // The whole song folder is gone, not just the track that failed to copy.
    EXPECT_FALSE (setFile.getParentDirectory().exists());
}

namespace
{
/** Does the real syncs and keeps what each of them returned. */
class CountingDurability : public ExportDurability
{
public:
    // Each override forwards to the real sync and records its result before returning it
    // unchanged.
    bool syncAudio (const juce::File& folder) override
    {
        return note (ExportDurability::syncAudio (folder));
    }
    bool syncFile (const juce::File& file) override
    {
        return note (ExportDurability::syncFile (file));
    }
    bool syncFolder (const juce::File& folder) override
    {
        return note (ExportDurability::syncFolder (folder));
    }

    int calls = 0, failures = 0;

private:
    // Counts every call and adds one failure for each false result.
    bool note (bool ok)
    {
        ++calls;
        failures += ok ? 0 : 1;
        return ok;
    }
};
} // namespace

TEST_F (ExportMountTest, Fat32ThroughFuseTakesTheSyncsOfAFinishedSongAndItsFilesReadBack)
{
    if (! mountFat (64))
        GTEST_SKIP()
            << "dosfstools, fusefat and mtools are needed (scripts/setup.sh installs them)";
    auto wav = writeWav (audio.getChildFile ("a.wav"), 2, 30000);
    auto orvex = makeSong (DeviceModel::Orvex, "Gig", 30000.0 / 48000.0);
    addTrack (*orvex, 0, "L", wav, 0);
    addTrack (*orvex, 1, "R", wav, 1);
    auto quen = makeSong (DeviceModel::QuenB, "Live", 30000.0 / 48000.0);
    addTrack (*quen, 0, "Vox", wav, 0);

    // One counter is shared by both jobs, so the totals below cover both songs.
    CountingDurability syncs;
    ExportTask task (this);
    for (auto* s : { orvex.get(), quen.get() })
        queueSong (task, s->deviceModel, *s)->setDurability (syncs);
    runTask (task);
    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_EQ (syncs.calls, 6); // audio, set file and folder of each song
    EXPECT_EQ (syncs.failures, 0);

    auto gig = mountPoint.getChildFile ("MultiTrack/Gig");
    EXPECT_EQ (readChannel (gig.getChildFile ("Gig(0001).wav"), 1), readChannel (wav, 1));
    // The completion marker must be gone once the song is finished.
    EXPECT_FALSE (gig.getChildFile (TargetLayout::completionMarkerName).exists());
    EXPECT_EQ (readChannel (mountPoint.getChildFile ("Recording/Live/Vox_01.wav"), 0),
               readChannel (wav, 0));
    juce::StringArray messages;
    // The set file must load back through the target reader, not merely exist.
    EXPECT_NE (TargetMTSong::load (gig.getChildFile ("Gig.set"), messages), nullptr);
}

/** Verification after copying on a real disk: the song is read back through the mounted file
    system (FAT32 through FUSE, or tmpfs) after its pages were dropped; a byte changed on the disk
    before the read back fails the song, which is removed, and the next song is still written. */
class ExportMountVerifyTest : public ExportMountTest,
                              public ::testing::WithParamInterface<const char*>
{
protected:
    bool mountKind()
    {
        // "Fat32" mounts a 64 MB FAT image; any other parameter mounts a 64 MB tmpfs.
        return juce::String (GetParam()) == "Fat32" ? mountFat (64) : mountTmpfs ("64m");
    }
};

TEST_P (ExportMountVerifyTest, SongsAreReadBackAndAChangedByteFailsOnlyItsSong)
{
    if (! mountKind())
        GTEST_SKIP() << "the " << GetParam() << " disk cannot be mounted here";
    auto wav = writeWav (audio.getChildFile ("a.wav"), 2, 30001);
    auto gig = makeSong (DeviceModel::Orvex, "Gig", 30001.0 / 48000.0);
    addTrack (*gig, 0, "L", wav, 0);
    addTrack (*gig, 1, "R", wav, 1);
    auto broken = makeSong (DeviceModel::Orvex, "Broken", 30001.0 / 48000.0);
    addTrack (*broken, 0, "L", wav, 0);
    auto quen = makeSong (DeviceModel::QuenB, "Live", 30001.0 / 48000.0);
    addTrack (*quen, 0, "Vox", wav, 0);

    ExportTask task (this);
    queueSong (task, DeviceModel::Orvex, *gig, 100000)->setVerifyAfterWriting (true);
    auto* damaged = queueSong (task, DeviceModel::Orvex, *broken, 100000);
    damaged->setVerifyAfterWriting (true);
    juce::File changed;
    // The hook gets the files about to be verified and flips bit 0x40 of the middle byte of the
    // first one, for example offset 50000 of a 100000-byte file; XOR makes the byte differ
    // whatever its value, and the inner block closes the reader before the writer opens.
    damaged->setBeforeVerifyHook ([&changed] (const juce::Array<juce::File>& files) {
        changed = files.getFirst();
        const auto middle = changed.getSize() / 2;
        char byte = 0;
        {
            juce::FileInputStream in (changed);
            in.setPosition (middle);
            byte = (char) in.readByte();
        }
        // The stream opens at the end of the existing file, so setPosition moves it back to
        // overwrite the middle byte in place.
        juce::FileOutputStream out (changed);
        out.setPosition (middle);
        out.writeByte ((char) (byte ^ 0x40));
    });
    queueSong (task, DeviceModel::QuenB, *quen)->setVerifyAfterWriting (true);
    runTask (task);

    EXPECT_EQ (title, "Export operation finished.");
    const auto text = report.joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("Gig{#FD}: {#CG}Ok")) << text;
    EXPECT_TRUE (text.contains ("Live{#FD}: {#CG}Ok")) << text;
    int verified = 0;
    for (auto& line : report)
        verified += line.endsWith (", verified") ? 1 : 0;
    EXPECT_EQ (verified, 2) << text;
    // The failure report must name the file that was changed.
    EXPECT_TRUE (text.contains (changed.getFullPathName())) << text;
    // The failed song is removed, while the songs before and after it stay on the disk.
    EXPECT_FALSE (mountPoint.getChildFile ("MultiTrack/Broken").exists());
    EXPECT_TRUE (mountPoint.getChildFile ("MultiTrack/Gig/Gig.set").existsAsFile());
    EXPECT_TRUE (mountPoint.getChildFile ("Recording/Live/song.set").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Disk,
                          ExportMountVerifyTest,
                          ::testing::Values ("Fat32", "Tmpfs"),
                          [] (const auto& p) { return std::string (p.param); });
