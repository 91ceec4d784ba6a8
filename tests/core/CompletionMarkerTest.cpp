/*
 * Checks CompletionMarker, which marks a song folder while a run writes it, reports the folder as
 * live, abandoned or absent through HeldFileLock states, and deletes the folders of dead runs.
 * Liveness is tested across processes: a writer runs in MarkerWriterProcess or a forked child, is
 * checked as live, then killed or exited and checked as abandoned. Each test gets its own
 * temporary folder from the fixture; the mount variant mounts a FUSE FAT32 image or a tmpfs inside
 * it, needs root and skips otherwise. A table of folder contents checks that cleanup deletes only
 * folders holding nothing but a run's files.
 */
#include "core/CompletionMarker.h"
#include "MarkerWriterProcess.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Output is discarded and the raw std::system status is returned, so callers treat only zero as
// success; a failing command and a missing shell both give nonzero.
int runQuietly (const juce::String& command)
{
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8());
}

// Single-quotes the path for the shell, turning each inner quote into '\'' (close, escaped quote,
// reopen): /tmp/it's becomes '/tmp/it'\''s'.
juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}

/** The song folder a writer fills: a segment and the marker. */
juce::File makeSongFolder (const juce::File& parent)
{
    auto song = parent.getChildFile ("Song");
    song.createDirectory();
    // This segment lets the tests see whether a folder's contents survived, and its name follows
    // the pattern the content table counts as a run's own file.
    song.getChildFile ("Song(0001).wav").replaceWithText ("audio");
    return song;
}

/** A live writer in another process keeps its folder; once it is killed, its folder is a dead
    run's left-over and goes, leaving nothing behind (no renamed copy either). */
void checkLiveAndDeadWriters (const juce::File& parent)
{
    auto song = makeSongFolder (parent);
    // The marker is held from a separate process, so the lock is seen from outside, as another
    // program's scan would see it.
    MarkerWriterProcess writer (song);
    // Inside this void helper, ASSERT returns only from the helper, so a failed start skips the
    // remaining checks.
    ASSERT_TRUE (writer.started);

    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::live);
    EXPECT_EQ (CompletionMarker::removeAbandonedFolder (song), CompletionMarker::Cleanup::live);
    EXPECT_TRUE (song.getChildFile ("Song(0001).wav").existsAsFile());

    // The marker still starts with the text older programs wrote, and names its writer.
    auto lines =
        juce::StringArray::fromLines (CompletionMarker::getMarkerFile (song).loadFileAsString());
    EXPECT_EQ (lines[0], "Completion marker");
    // The holder description names the writer's pid, here compared with the child's, followed by "
    // on ".
    EXPECT_TRUE (HeldFileLock::describeHolder (CompletionMarker::getMarkerFile (song))
                     .startsWith ("process " + juce::String ((int) writer.pid) + " on "));

    // Once the holder is gone the marker file is still there, which is what turns the state from
    // live to abandoned.
    writer.kill();
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::abandoned);
    EXPECT_EQ (CompletionMarker::removeAbandonedFolder (song), CompletionMarker::Cleanup::removed);
    EXPECT_FALSE (song.exists());
    // Zero entries in the parent shows the folder was deleted, not moved or renamed aside.
    EXPECT_EQ (parent.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
} // namespace

class CompletionMarkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; createDirectory makes it a folder, so every
        // test starts empty.
        folder = juce::File::createTempFile ("plexa2-marker");
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

// Regression: a scan deleted the folder of a song another process was still writing.
TEST_F (CompletionMarkerTest, LiveWriterInAnotherProcessKeepsItsFolderADeadOneDoesNot)
{
    checkLiveAndDeadWriters (folder);
}

TEST_F (CompletionMarkerTest, WriterThatExitsWithoutRemovingItLeavesAnAbandonedMarker)
{
    auto song = makeSongFolder (folder);
    // The child ends with _exit, so the CompletionMarker destructor never runs and the marker
    // stays behind with no living writer.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        CompletionMarker marker;
        ::_exit (marker.write (song) == CompletionMarker::WriteResult::written ? 0 : 1);
    }
    int status = -1;
    ::waitpid (pid, &status, 0);
    // The exit code is 0 only when the child's write returned written, so a failed write fails
    // here rather than in the state check.
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::abandoned);
}

TEST_F (CompletionMarkerTest, MarkerOfAnOlderProgramIsAbandonedAndTakenOver)
{
    auto song = makeSongFolder (folder);
    // A marker with only the old text names no holder, so it counts as abandoned.
    CompletionMarker::getMarkerFile (song).replaceWithText ("Completion marker");
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::abandoned);

    CompletionMarker marker;
    EXPECT_EQ (marker.write (song), CompletionMarker::WriteResult::takenOver);
    EXPECT_TRUE (HeldFileLock::describeHolder (marker.getFile())
                     .startsWith ("process " + juce::String ((int) ::getpid()) + " on "));
    EXPECT_TRUE (marker.remove());
    EXPECT_FALSE (marker.getFile().exists());
    EXPECT_TRUE (song.getChildFile ("Song(0001).wav").existsAsFile());
}

TEST_F (CompletionMarkerTest, SecondWriterIsRefusedUntilTheFirstHasFinished)
{
    auto song = makeSongFolder (folder);
    CompletionMarker first, second;
    ASSERT_EQ (first.write (song), CompletionMarker::WriteResult::written);
    // A second marker is refused even inside the same process, while the first one holds the lock.
    EXPECT_EQ (second.write (song), CompletionMarker::WriteResult::heldByOther);
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::live);

    EXPECT_TRUE (first.remove());
    // After remove the marker is gone, so the state is absent and the next write succeeds
    // normally.
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::absent);
    EXPECT_EQ (second.write (song), CompletionMarker::WriteResult::written);
}

// Regression: an export reported success for a song whose folder had been deleted meanwhile.
TEST_F (CompletionMarkerTest, RemoveFailsWhenTheFolderWasReplacedUnderTheWriter)
{
    auto song = makeSongFolder (folder);
    CompletionMarker marker;
    ASSERT_EQ (marker.write (song), CompletionMarker::WriteResult::written);
    EXPECT_TRUE (marker.isStillInPlace());

    // What an older program's scan did: the whole folder goes, and may be made anew.
    song.deleteRecursively();
    EXPECT_FALSE (marker.isStillInPlace());
    song.createDirectory();
    CompletionMarker::getMarkerFile (song).replaceWithText ("Completion marker");
    // A fresh marker at the same path still does not count, so isStillInPlace checks more than the
    // path and the text.
    EXPECT_FALSE (marker.isStillInPlace());
    EXPECT_FALSE (marker.remove());
    // The failed remove leaves the new folder's marker where it is.
    EXPECT_TRUE (CompletionMarker::getMarkerFile (song).existsAsFile());
}

TEST_F (CompletionMarkerTest, CleanupNeverFollowsALink)
{
    auto real = makeSongFolder (folder.getChildFile ("Elsewhere"));
    CompletionMarker::getMarkerFile (real).replaceWithText ("Completion marker");
    auto link = folder.getChildFile ("Link");
    // makeSongFolder created "Elsewhere" with the song in it; the link is then the only way the
    // tests reach it.
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    // Cleanup through the link fails instead of deleting the folder it points to, and writing
    // through it fails as well.
    EXPECT_EQ (CompletionMarker::removeAbandonedFolder (link), CompletionMarker::Cleanup::failed);
    EXPECT_TRUE (real.getChildFile ("Song(0001).wav").existsAsFile());

    CompletionMarker marker;
    EXPECT_EQ (marker.write (link), CompletionMarker::WriteResult::failed);
}

TEST_F (CompletionMarkerTest, FolderWithoutMarkerIsNotTouched)
{
    auto song = makeSongFolder (folder);
    EXPECT_EQ (CompletionMarker::getState (song), HeldFileLock::State::absent);
    EXPECT_EQ (CompletionMarker::removeAbandonedFolder (song), CompletionMarker::Cleanup::noMarker);
    EXPECT_TRUE (song.getChildFile ("Song(0001).wav").existsAsFile());
}

/** The same checks on the file systems device disks are written with: a FAT32 image through
    FUSE (as the tests export to) and a tmpfs. Needs root; always unmounts. */
struct MountCase
{
    const char* name;
    bool fat;
};
// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo (const MountCase& c, std::ostream* os) { *os << c.name; }
const MountCase mountCases[] = { { "FuseFat32", true }, { "Tmpfs", false } };

class CompletionMarkerMountTest : public CompletionMarkerTest,
                                  public ::testing::WithParamInterface<MountCase>
{
protected:
    void SetUp() override
    {
        CompletionMarkerTest::SetUp();
        // A skip in SetUp skips the body, but TearDown still runs; mounted is still false then, so
        // nothing is unmounted.
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting file systems needs root";
        mountPoint = folder.getChildFile ("mnt");
        mountPoint.createDirectory();
        if (GetParam().fat)
        {
            auto image = folder.getChildFile ("disk.fat");
            // mkfs.fat -C creates the image file itself; 65536 is its size in 1 KiB blocks, so a
            // 64 MiB disk.
            if (runQuietly ("command -v fusefat && command -v mkfs.fat") != 0
                || runQuietly ("mkfs.fat -C -F 32 " + quoted (image) + " 65536") != 0)
                GTEST_SKIP()
                    << "dosfstools and fusefat are needed (scripts/setup.sh installs them)";
            mounted =
                runQuietly ("fusefat -o rw+ " + quoted (image) + " " + quoted (mountPoint)) == 0;
        }
        else
            mounted =
                runQuietly ("mount -t tmpfs -o size=4m plexa2test " + quoted (mountPoint)) == 0;
        if (! mounted)
            GTEST_SKIP() << "could not mount the file system";
    }

    void TearDown() override
    {
        // Unmounting can fail while the file system is busy, so it is retried up to 50 times 100
        // ms apart, about 5 s, stopping at the first success.
        for (int attempt = 0; attempt < 50 && mounted; ++attempt)
        {
            mounted =
                runQuietly ((GetParam().fat ? "fusermount -u " : "umount ") + quoted (mountPoint))
                != 0;
            if (mounted)
                juce::Thread::sleep (100);
        }
        // The base TearDown runs only after unmounting, so its recursive delete does not walk into
        // a file system that is still mounted.
        CompletionMarkerTest::TearDown();
    }

    juce::File mountPoint;
    bool mounted = false;
};

TEST_P (CompletionMarkerMountTest, LiveWriterInAnotherProcessKeepsItsFolderADeadOneDoesNot)
{
    checkLiveAndDeadWriters (mountPoint);
}

TEST_P (CompletionMarkerMountTest, RemoveFailsWhenTheFolderWasReplacedUnderTheWriter)
{
    auto song = makeSongFolder (mountPoint);
    CompletionMarker marker;
    ASSERT_EQ (marker.write (song), CompletionMarker::WriteResult::written);
    song.deleteRecursively();
    song.createDirectory();
    CompletionMarker::getMarkerFile (song).replaceWithText ("Completion marker");
    EXPECT_FALSE (marker.remove());
}

// Test names come from the case names, giving FuseFat32 and Tmpfs.
INSTANTIATE_TEST_SUITE_P (Table,
                          CompletionMarkerMountTest,
                          ::testing::ValuesIn (mountCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// A dead run's folder goes only when it holds nothing but what a run writes there. A marker in a
// folder of the user's (a crafted disk, or files added after a crash) never deletes their files.
struct AbandonedContentCase
{
    const char* name;
    std::vector<const char*> files; // besides the marker; "dir/" makes a folder
    const char* linkName;           // a link to a file outside, or nullptr
    // Whether removeAbandonedFolder is expected to return removed for this content.
    bool removed;
};
void PrintTo (const AbandonedContentCase& c, std::ostream* os) { *os << c.name; }

// The first case lists names a run leaves (segments in any letter case, .set, .mid, a temporary
// set and a FUSE hidden file); each other case adds a user file, a subfolder or a link, which must
// keep the folder.
const AbandonedContentCase abandonedContentCases[] = {
    { "SegmentsSetMidiAndTemporaries",
      { "Song(0001).WAV", "Song.set", "Song.mid", "Song_temp5f3a.set", ".fuse_hidden0000001" },
      nullptr,
      true },
    { "TheUsersTextFile", { "Song(0001).wav", "notes.txt" }, nullptr, false },
    { "ASubFolder", { "Song(0001).wav", "Photos/" }, nullptr, false },
    { "ALink", { "Song(0001).wav" }, "elsewhere.wav", false },
    { "OnlyTheUsersPictures", { "holiday.jpg" }, nullptr, false },
};

class CompletionMarkerAbandonedContent : public CompletionMarkerTest,
                                         public ::testing::WithParamInterface<AbandonedContentCase>
{};

TEST_P (CompletionMarkerAbandonedContent, GoesOnlyWhenItHoldsNothingButARunsFiles)
{
    const auto& c = GetParam();
    auto song = folder.getChildFile ("Song");
    ASSERT_TRUE (song.createDirectory());
    for (auto* name : c.files)
    {
        const juce::String n (name);
        // An entry ending in "/" becomes a folder with the slash dropped; any other entry is a
        // file whose text names it, for the later check.
        const bool made =
            n.endsWith ("/")
                ? song.getChildFile (n.dropLastCharacters (1)).createDirectory().wasOk()
                : song.getChildFile (n).replaceWithText ("content of " + n);
        ASSERT_TRUE (made) << n;
    }
    // The outside file sits beside the song folder, so a link can point out of it, and its text
    // must never change.
    auto outside = folder.getChildFile ("outside.wav");
    ASSERT_TRUE (outside.replaceWithText ("not in the folder"));
    if (c.linkName != nullptr)
    {
        ASSERT_TRUE (outside.createSymbolicLink (song.getChildFile (c.linkName), true));
    }
    {
        CompletionMarker marker;
        ASSERT_EQ (marker.write (song), CompletionMarker::WriteResult::written);
        // release drops the lock but leaves the marker file, as a crashed run would.
        marker.release(); // the run died
    }
    ASSERT_EQ (CompletionMarker::getState (song), HeldFileLock::State::abandoned);

    const auto cleanup = CompletionMarker::removeAbandonedFolder (song);
    EXPECT_EQ (cleanup == CompletionMarker::Cleanup::removed, c.removed);
    EXPECT_EQ (song.exists(), ! c.removed);
    EXPECT_EQ (outside.loadFileAsString(), "not in the folder");
    for (auto* name : c.files)
    {
        const juce::String n (name);
        if (c.removed)
            continue;
        if (n.endsWith ("/"))
        {
            EXPECT_TRUE (song.getChildFile (n.dropLastCharacters (1)).isDirectory());
        }
        else
        {
            EXPECT_EQ (song.getChildFile (n).loadFileAsString(), "content of " + n) << n;
        }
    }
    // Nothing is left renamed aside either.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               c.removed ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CompletionMarkerAbandonedContent,
                          ::testing::ValuesIn (abandonedContentCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
