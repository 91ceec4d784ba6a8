/*
 * Tests the drive query functions on made-up input: boot sectors filled in memory, pairs of file
 * system type and guess, udev record text and escapes, symbolic links under a temporary folder,
 * and mount tables written as text. The table cases run as gtest value parameters, each named by
 * its name field. The last test builds real FAT images with the system's mkfs.fat, and is skipped
 * where that tool is missing.
 */
#include "platform/DriveQueries.h"
#include <gtest/gtest.h>
#include <unistd.h>

//==============================================================================
struct BootSectorCase
{
    const char* name;
    // Fills a zeroed 512-byte sector in place; size is how many of its bytes
    // fileSystemFromBootSector is told it may read.
    std::function<void (juce::uint8*)> fill;
    size_t size;
    const char* expected;
};

void PrintTo (const BootSectorCase& c, std::ostream* os) { *os << c.name; }

namespace
{
void put (juce::uint8* sector, int offset, const char* text)
{
    // Copies the text without its terminating zero, so an 8-character field such as "FAT32   "
    // fills exactly 8 bytes.
    std::memcpy (sector + offset, text, std::strlen (text));
}

void signature (juce::uint8* s)
{
    // The signature goes in the sector's last two bytes; without it, as in NoSignature, the sector
    // gives no answer even with a FAT32 type field.
    s[510] = 0x55;
    s[511] = 0xAA;
}

void putLittleEndian (juce::uint8* s, int offset, juce::uint32 value, int numBytes)
{
    // Least significant byte first: 512 over 2 bytes is written as 0x00, then 0x02.
    for (int i = 0; i < numBytes; ++i)
        s[offset + i] = (juce::uint8) (value >> (8 * i));
}

void bpb (juce::uint8* s, int sectorsPerFat16, int sectorsPerFat32)
{
    // Sector size at 11, and the 16-bit and 32-bit sectors-per-FAT counts at 22 and 36;
    // ZeroSectorSize leaves all three zero and gets an empty answer.
    putLittleEndian (s, 11, 512, 2);
    putLittleEndian (s, 22, (juce::uint32) sectorsPerFat16, 2);
    putLittleEndian (s, 36, (juce::uint32) sectorsPerFat32, 4);
}
} // namespace

const BootSectorCase bootSectorCases[] = {
    { "Fat32TypeField",
      [] (juce::uint8* s) {
          put (s, 3, "MSDOS5.0");
          bpb (s, 0, 1000);
          put (s, 82, "FAT32   ");
          signature (s);
      },
      512,
      "FAT32" },
    { "Fat16TypeField",
      [] (juce::uint8* s) {
          // FAT16 and FAT12 both come out as plain FAT; only FAT32 is told apart.
          bpb (s, 200, 0);
          put (s, 54, "FAT16   ");
          signature (s);
      },
      512,
      "FAT" },
    { "Fat12TypeField",
      [] (juce::uint8* s) {
          bpb (s, 9, 0);
          put (s, 54, "FAT12   ");
          signature (s);
      },
      512,
      "FAT" },
    { "BlankTypeFieldsFat32Tables",
      [] (juce::uint8* s) {
          // With blank type fields, the answer comes from which sectors-per-FAT count is set, here
          // the 32-bit one and in the next case the 16-bit one.
          bpb (s, 0, 1000);
          signature (s);
      },
      512,
      "FAT32" },
    { "BlankTypeFieldsFat16Tables",
      [] (juce::uint8* s) {
          bpb (s, 200, 0);
          signature (s);
      },
      512,
      "FAT" },
    { "Ntfs",
      [] (juce::uint8* s) {
          // NTFS and exFAT are known by the name at offset 3 alone, with no sector size filled in.
          put (s, 3, "NTFS    ");
          signature (s);
      },
      512,
      "NTFS" },
    { "ExFat",
      [] (juce::uint8* s) {
          put (s, 3, "EXFAT   ");
          signature (s);
      },
      512,
      "exFAT" },
    { "NoSignature",
      [] (juce::uint8* s) {
          bpb (s, 0, 1000);
          put (s, 82, "FAT32   ");
      },
      512,
      "" },
    { "ZeroSectorSize", [] (juce::uint8* s) { signature (s); }, 512, "" },
    { "ShortRead",
      [] (juce::uint8* s) {
          // The signature lies past the 100 bytes allowed, so the short read gives no answer
          // although the type field lies inside them.
          put (s, 82, "FAT32   ");
          signature (s);
      },
      100,
      "" },
};

class BootSectorTest : public ::testing::TestWithParam<BootSectorCase>
{};

TEST_P (BootSectorTest, TellsTheFileSystem)
{
    juce::uint8 sector[512] = {};
    GetParam().fill (sector);
    EXPECT_EQ (fileSystemFromBootSector (sector, GetParam().size), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          BootSectorTest,
                          ::testing::ValuesIn (bootSectorCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
struct FileSystemNameCase
{
    const char* name;
    const char* fsType;
    const char* deviceGuess;
    const char* expected;
};

void PrintTo (const FileSystemNameCase& c, std::ostream* os) { *os << c.name; }

// The guess is used only where the mount type leaves the format open. vfat and fuse.fusefat accept
// a FAT guess, and fuseblk accepts any known guess. ntfs, ntfs3 and exfat get fixed names, and
// every other type, ext4 and tmpfs included, stays as reported whatever the guess.
const FileSystemNameCase fileSystemNameCases[] = {
    { "VfatFat32", "vfat", "FAT32", "FAT32" },
    { "VfatFat16", "vfat", "FAT", "FAT" },
    { "VfatUnknownStaysVfat", "vfat", "", "vfat" },
    { "VfatIgnoresNonsenseGuess", "vfat", "NTFS", "vfat" },
    { "Exfat", "exfat", "", "exFAT" },
    { "NtfsKernel", "ntfs", "", "NTFS" },
    { "Ntfs3", "ntfs3", "", "NTFS" },
    { "FuseblkNtfs", "fuseblk", "NTFS", "NTFS" },
    { "FuseblkExfat", "fuseblk", "exFAT", "exFAT" },
    { "FuseblkUnknown", "fuseblk", "", "fuseblk" },
    { "FuseblkFat32", "fuseblk", "FAT32", "FAT32" },
    { "FusefatFat32", "fuse.fusefat", "FAT32", "FAT32" },
    { "FusefatFat16", "fuse.fusefat", "FAT", "FAT" },
    { "FusefatUnknownStaysAsReported", "fuse.fusefat", "", "fuse.fusefat" },
    { "FusefatIgnoresNonsenseGuess", "fuse.fusefat", "NTFS", "fuse.fusefat" },
    { "Ext4AsReported", "ext4", "FAT32", "ext4" },
    { "Tmpfs", "tmpfs", "", "tmpfs" },
};

class FileSystemNameTest : public ::testing::TestWithParam<FileSystemNameCase>
{};

TEST_P (FileSystemNameTest, Describes)
{
    EXPECT_EQ (describeFileSystem (GetParam().fsType, GetParam().deviceGuess), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          FileSystemNameTest,
                          ::testing::ValuesIn (fileSystemNameCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (DriveQueriesTest, ReadsUdevRecords)
{
    // ID_FS_TYPE and ID_FS_VERSION are found in either order among other lines. vfat needs a
    // version to be named FAT32 or FAT, ntfs and exfat are named from the type alone, and other
    // types give an empty result.
    EXPECT_EQ (
        fileSystemFromUdevData ("S:disk/by-label/X\nE:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\n"),
        "FAT32");
    EXPECT_EQ (fileSystemFromUdevData ("E:ID_FS_VERSION=FAT16\nE:ID_FS_TYPE=vfat\n"), "FAT");
    EXPECT_EQ (fileSystemFromUdevData ("E:ID_FS_TYPE=ntfs\n"), "NTFS");
    EXPECT_EQ (fileSystemFromUdevData ("E:ID_FS_TYPE=exfat\nE:ID_FS_VERSION=1.0\n"), "exFAT");
    EXPECT_EQ (fileSystemFromUdevData ("E:ID_FS_TYPE=vfat\n"), "");
    EXPECT_EQ (fileSystemFromUdevData ("E:ID_FS_TYPE=ext4\n"), "");
    EXPECT_EQ (fileSystemFromUdevData (""), "");
}

TEST (DriveQueriesTest, DecodesUdevEscapes)
{
    // \x with two hex digits becomes that byte, and bytes in a row join as UTF-8; a bad digit, a
    // single digit or a zero byte leaves the text as written.
    EXPECT_EQ (decodeUdevEscapes ("MY\\x20DISK"), "MY DISK");
    EXPECT_EQ (decodeUdevEscapes ("a\\x2fb"), "a/b");
    EXPECT_EQ (decodeUdevEscapes ("M\\xc3\\xbcsik"), juce::String::fromUTF8 ("M\xc3\xbcsik"));
    EXPECT_EQ (decodeUdevEscapes ("bad\\xZZ"), "bad\\xZZ");
    EXPECT_EQ (decodeUdevEscapes ("short\\x2"), "short\\x2");
    EXPECT_EQ (decodeUdevEscapes ("nul\\x00"), "nul\\x00");
}

//==============================================================================
/** A temporary folder, removed after the test. */
class DriveQueriesFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("plexa2-drives");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    void link (const juce::String& target, const juce::String& name)
    {
        // symlink stores the target as given, so a relative target resolves against the folder
        // that holds the link.
        ASSERT_EQ (::symlink (target.toRawUTF8(),
                              folder.getChildFile (name).getFullPathName().toRawUTF8()),
                   0);
    }

    juce::File writeMountTable (const juce::String& text)
    {
        auto file = folder.getChildFile ("mountinfo");
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    static juce::String escaped (const juce::File& f)
    {
        // A space in a mount table path is written as the octal escape \040, which the MY STICK
        // folder needs.
        return f.getFullPathName().replace (" ", "\\040");
    }

    juce::File folder;
};

TEST_F (DriveQueriesFolderTest, LabelsComeOnlyFromLinksIntoDev)
{
    auto labels = folder.getChildFile ("by-label");
    labels.createDirectory();
    // The link name is udev-escaped and decoded on reading, and /dev/null gives a target that
    // resolves inside /dev.
    ASSERT_EQ (
        ::symlink ("/dev/null", labels.getChildFile ("MY\\x20DISK").getFullPathName().toRawUTF8()),
        0);
    // Outside /dev, inside /dev in text only, and dangling: none of these three may yield a label.
    ASSERT_EQ (
        ::symlink ("/etc/passwd", labels.getChildFile ("Outside").getFullPathName().toRawUTF8()),
        0);
    ASSERT_EQ (::symlink ("/dev/../etc/hostname",
                          labels.getChildFile ("Sneaky").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink ("/dev/no-such-device",
                          labels.getChildFile ("Gone").getFullPathName().toRawUTF8()),
               0);

    auto found = readVolumeLabels (labels);
    ASSERT_EQ (found.size(), 1u);
    // Labels are keyed by the device path the link resolves to; a missing folder gives an empty
    // map.
    EXPECT_EQ (found["/dev/null"], "MY DISK");
    EXPECT_TRUE (readVolumeLabels (folder.getChildFile ("missing")).empty());
}

TEST_F (DriveQueriesFolderTest, RemoteTestFollowsLinksWithoutTouchingTheNetwork)
{
    auto local = folder.getChildFile ("local");
    auto net = folder.getChildFile ("net");
    local.getChildFile ("sub").createDirectory();
    // The "network" mount point does not even exist: reaching it by lookup alone is the point.
    auto table = MountTable::parse ("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                    "2 1 0:45 / "
                                    + net.getFullPathName() + " rw - nfs4 server:/x rw\n");

    // One absolute link into net, one relative, one to a local folder, and two links pointing at
    // each other.
    link (net.getFullPathName() + "/music", "to-net");
    link ("net/deeper", "relative-to-net");
    link ("local", "to-local");
    link ("loop-b", "loop-a");
    link ("loop-a", "loop-b");

    auto remote = [&] (const juce::String& relative) {
        return isOnRemoteMount (folder.getFullPathName() + "/" + relative, table);
    };
    // Paths are resolved link by link and compared with the mount points, so net and paths under
    // it are remote although net was never made.
    EXPECT_TRUE (remote ("net"));
    EXPECT_TRUE (remote ("net/a/b.wav"));
    EXPECT_TRUE (remote ("to-net/song.wav"));
    EXPECT_TRUE (remote ("relative-to-net"));
    // .. is resolved by name, so local/../net/x lands under net.
    EXPECT_TRUE (remote ("local/../net/x"));
    EXPECT_FALSE (remote ("local/sub"));
    EXPECT_FALSE (remote ("to-local/sub/x.wav"));
    EXPECT_FALSE (remote ("missing/x"));
    EXPECT_FALSE (remote ("loop-a/x")) << "a link loop ends the walk";
    // A sibling whose name only begins with net is not under the net mount point.
    EXPECT_FALSE (remote ("network-lookalike"));

    auto allRemote = MountTable::parse ("1 0 0:45 / / rw - nfs server:/root rw\n");
    EXPECT_TRUE (isOnRemoteMount ("/anything", allRemote));
}

TEST_F (DriveQueriesFolderTest, LocalFoldersAreNotRemote)
{
    EXPECT_FALSE (isRemoteDrive (folder));
    EXPECT_FALSE (isRemoteDrive (folder.getChildFile ("not/yet/made.wav")));
}

TEST_F (DriveQueriesFolderTest, ScanListsExistingFoldersOfInterestOnly)
{
    auto stick = folder.getChildFile ("MY STICK");
    auto disk = folder.getChildFile ("disk");
    stick.createDirectory();
    disk.createDirectory();
    auto plainFile = folder.getChildFile ("file");
    plainFile.replaceWithText ("x");

    // Six entries: exFAT and ext4 on existing folders, ext4 on a missing folder and on a plain
    // file, a cifs share, and proc.
    auto table = writeMountTable (
        "1 0 8:17 / " + escaped (stick) + " rw - exfat /dev/sdz1 rw\n" + "2 0 8:18 / "
        + escaped (disk) + " rw - ext4 /dev/sdz2 rw\n" + "3 0 8:19 / "
        + escaped (folder.getChildFile ("gone")) + " rw - ext4 /dev/sdz3 rw\n" + "4 0 8:20 / "
        + escaped (plainFile) + " rw - ext4 /dev/sdz4 rw\n" + "5 0 0:45 / " + escaped (folder)
        + "/share rw - cifs //nas/x rw\n" + "6 0 0:20 / /proc rw - proc proc rw\n");
    // Only the two existing folders are listed, in table order; the missing mount point, the file,
    // the share and proc are left out, and with no labels folder the label is empty.
    auto drives = scanDrives (table, folder.getChildFile ("no-labels"));
    ASSERT_EQ (drives.size(), 2);
    EXPECT_EQ (drives[0].root, stick.getFullPathName());
    EXPECT_EQ (drives[0].fileSystem, "exFAT");
    EXPECT_TRUE (drives[0].readable);
    EXPECT_EQ (drives[0].label, "");
    EXPECT_EQ (drives[1].root, disk.getFullPathName());
    EXPECT_EQ (drives[1].fileSystem, "ext4");

    // A missing mount table gives no drives rather than a failure.
    EXPECT_TRUE (scanDrives (folder.getChildFile ("no-table"), {}).isEmpty());
}

// A FUSE driver mounting a disk image (fusefat) names the image as its source: the image's first
// sector, written here by the system's own mkfs.fat, tells FAT32 from FAT16.
TEST (DriveQueriesImageTest, AnImageMountedThroughFuseIsJudgedByItsBootSector)
{
    const juce::File mkfs ("/usr/sbin/mkfs.fat");
    if (! mkfs.existsAsFile())
        GTEST_SKIP() << "mkfs.fat is not installed";
    auto folder = juce::File::createTempFile ("plexa2-fatimage");
    ASSERT_TRUE (folder.createDirectory());
    for (auto [bits, expected] : { std::pair<const char*, const char*> { "32", "FAT32" },
                                   std::pair<const char*, const char*> { "16", "FAT" } })
    {
        SCOPED_TRACE (bits);
        auto image = folder.getChildFile (juce::String ("fat") + bits + ".img");
        juce::ChildProcess tool;
        // -F picks the FAT size, -C creates the image file, and 40000 is its size in blocks.
        ASSERT_TRUE (tool.start (juce::StringArray {
            mkfs.getFullPathName(), "-F", bits, "-C", image.getFullPathName(), "40000" }));
        ASSERT_TRUE (tool.waitForProcessToFinish (20000));
        ASSERT_EQ (tool.getExitCode(), 0u) << tool.readAllProcessOutput();

        MountTable::Entry mount;
        mount.root = "/";
        mount.fsType = "fuse.fusefat";
        mount.source = image.getFullPathName();
        // The guess comes from the boot sector of the source file, and describeFileSystem keeps a
        // FAT guess for this fuse type.
        const auto guess = guessFileSystemOfDevice (mount);
        EXPECT_EQ (guess, expected);
        EXPECT_EQ (describeFileSystem (mount.fsType, guess), expected);
    }
    folder.deleteRecursively();
}
