/*
 * Checks how a multitrack song import behaves when its audio destination runs out of space. The
 * fixture mounts a 256 kB tmpfs under the test folder before each test and detaches it afterwards.
 * The test imports a song too big for that disk and expects a failed task, the write error in the
 * job's messages, and nothing left on the disk or in the project library.
 */
#include "ImportFixture.h"
#include "import/ImportJob_MTSong.h"
#include <sys/mount.h>
#include <unistd.h>

/** An audio destination on a small tmpfs that fills up during the import. */
class ImportFullDiskMountTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // Mounting needs root, so other users skip. TearDown still runs after a skip, and because
        // mounted is still false, nothing is unmounted.
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "mounting a tmpfs needs root; run the engine tests as root to test a full disk";
        destination = folder.getChildFile ("SmallDisk");
        destination.createDirectory();
        if (::mount ("tmpfs", destination.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=256k")
            != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on " << destination.getFullPathName();
        mounted = true;
    }

    void TearDown() override
    {
        // MNT_DETACH unmounts lazily, so a file the import still holds open does not make the
        // unmount fail.
        if (mounted)
            ::umount2 (destination.getFullPathName().toRawUTF8(), MNT_DETACH);
        ImportFixture::TearDown();
    }

    juce::File destination;
    bool mounted = false;
};

TEST_F (ImportFullDiskMountTest, WriteFailureIsReportedAndTheFilesRemoved)
{
    // Two tracks of 100000 frames at 24 bits: 600 kB, more than the disk holds.
    auto set = writeOrvexSong ("Live", "Song", 2, { 100000 }, 24);
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (songNode (set), "Night", destination, {});
    task.addJob (job);
    runTask (task);

    EXPECT_FALSE (task.succeeded());
    EXPECT_TRUE (allErrors (*job).contains ("File writing error (0x820)")) << allErrors (*job);
    EXPECT_TRUE (filesIn (destination).isEmpty());
    EXPECT_FALSE (projectLib.getChildFile ("Orvex").exists());
    EXPECT_EQ (task.getTitle(), "Import operation finished.");
}
