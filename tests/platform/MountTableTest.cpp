/*
 * Tests how MountTable parses kernel mountinfo lines and the rules built on the parsed entries. A
 * fixture of kernel-style lines, including malformed ones, checks that only well-formed lines come
 * through, with their fields split and their escaped names decoded. Table cases pin down
 * octal-escape decoding and which mounts count as drives of interest or as remote file systems.
 * Further tests check that selectDrives keeps only the top mount at each point and that
 * findMountFor matches whole path components. The last test checks that the live table of this
 * process can be read.
 */
#include "platform/MountTable.h"
#include <gtest/gtest.h>

namespace
{
// Lines as the kernel writes them: optional fields before "-", octal escapes in names.
const char* const fixture =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "30 27 8:1 / /boot/efi rw,relatime shared:6 - vfat /dev/sda1 rw,fmask=0077\n"
    "88 27 8:17 / /media/jo/MY\\040DISK rw,nosuid,nodev,relatime shared:50 master:3 - vfat /dev/sdb1 rw,uid=1000\n"
    "89 27 8:33 / /run/media/jo/Back\\134slash\\011Tab rw,relatime - exfat /dev/sdc1 rw\n"
    "90 27 0:45 / /mnt/share rw,relatime - nfs4 server:/export rw,vers=4.2\n"
    "91 27 7:3 / /snap/core/100 ro,nodev,relatime - squashfs /dev/loop3 ro\n"
    "92 27 8:2 /var/lib/docker/x /etc/hosts rw,relatime - ext4 /dev/sda2 rw\n"
    "garbage line without enough fields\n"
    "93 27 8:49 / /media/jo/M\xc3\xbcsik rw - ntfs3 /dev/sdd1 rw\n"
    "94 27 x:1 / /media/bad rw - ext4 /dev/sde1 rw\n"
    "95 27 8:65 / /media/jo/no-separator rw ext4 /dev/sdf1 rw\n";
} // namespace

TEST (MountTableTest, ParsesFieldsAndDecodesNames)
{
    auto entries = MountTable::parse (juce::String::fromUTF8 (fixture));
    // The fixture has 12 lines. The garbage line, the one with device x:1 and the one lacking "-"
    // are dropped, leaving 9, and the indices below count only the kept lines.
    ASSERT_EQ (entries.size(), 9);

    // Index 3 carries two optional fields, shared:50 and master:3. Their number varies, so the
    // fields after them must be located from the "-" separator.
    auto& usb = entries.getReference (3);
    EXPECT_EQ (usb.mountId, 88);
    EXPECT_EQ (usb.parentId, 27);
    EXPECT_EQ (usb.major, 8);
    EXPECT_EQ (usb.minor, 17);
    EXPECT_EQ (usb.root, "/");
    EXPECT_EQ (usb.mountPoint, "/media/jo/MY DISK");
    EXPECT_EQ (usb.fsType, "vfat");
    EXPECT_EQ (usb.source, "/dev/sdb1");
    EXPECT_EQ (usb.superOptions, "rw,uid=1000");

    EXPECT_EQ (entries[4].mountPoint, "/run/media/jo/Back\\slash\tTab");
    EXPECT_EQ (entries[6].root, "/");
    // root is the path inside the source file system. The /etc/hosts entry mounts a subfolder, so
    // its root is not "/".
    EXPECT_EQ (entries[7].root, "/var/lib/docker/x");
    EXPECT_EQ (entries[8].mountPoint, juce::String::fromUTF8 ("/media/jo/M\xc3\xbcsik"));
    EXPECT_EQ (entries[5].source, "server:/export");
}

struct EscapeCase
{
    const char* name;
    const char* raw;
    const char* decoded;
};

void PrintTo (const EscapeCase& c, std::ostream* os) { *os << c.name; }

// Only complete three-digit octal escapes are decoded. A short escape, one with a non-octal digit,
// \000 and a trailing backslash all stay as written. Escaped bytes are joined back as UTF-8.
const EscapeCase escapeCases[] = {
    { "Space", "/media/a\\040b", "/media/a b" },
    { "TabNewlineBackslash", "\\011\\012\\134", "\t\n\\" },
    { "EscapedUtf8Bytes", "/m/\\303\\274", "/m/\xc3\xbc" },
    { "ShortEscapeKept", "/m/\\04", "/m/\\04" },
    { "NonOctalKept", "/m/\\089", "/m/\\089" },
    { "NulNotDecoded", "/m/\\000x", "/m/\\000x" },
    { "TrailingBackslash", "/m/x\\", "/m/x\\" },
    { "Plain", "/plain", "/plain" },
};

class MountTableEscapeTest : public ::testing::TestWithParam<EscapeCase>
{};

TEST_P (MountTableEscapeTest, Decodes)
{
    EXPECT_EQ (MountTable::decodeOctalEscapes (juce::String::fromUTF8 (GetParam().raw)),
               juce::String::fromUTF8 (GetParam().decoded));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MountTableEscapeTest,
                          ::testing::ValuesIn (escapeCases),
                          [] (const auto& p) { return std::string (p.param.name); });

struct DriveRuleCase
{
    const char* name;
    const char* line;
    bool isDrive;
    bool isRemote;
};

void PrintTo (const DriveRuleCase& c, std::ostream* os) { *os << c.name; }

// In this table a mount is a drive only with root "/". /boot, the EFI partition, loop, zram,
// optical and squashfs mounts are not drives. tmpfs counts only beneath /media, not at /media
// itself, under /mediaX, or at /dev/shm. Network types, 9p, and fuse mounts whose source has a
// host part are remote, and none of them is also a drive.
const DriveRuleCase driveRuleCases[] = {
    { "RootVolume", "1 0 8:2 / / rw - ext4 /dev/sda2 rw", true, false },
    { "UsbStickUnderMedia", "1 0 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw", true, false },
    { "UnderRunMedia", "1 0 8:17 / /run/media/u/X rw - exfat /dev/sdb1 rw", true, false },
    { "TmpfsUnderMedia", "1 0 0:50 / /media/test rw - tmpfs tmpfs rw", true, false },
    { "FuseblkUnderMnt", "1 0 0:51 / /mnt/win rw - fuseblk /dev/sdc1 rw", true, false },
    { "SecondInternalDisk", "1 0 8:33 / /data rw - xfs /dev/sdc1 rw", true, false },
    { "DeviceMapperHome", "1 0 254:1 / /home rw - ext4 /dev/mapper/vg-home rw", true, false },
    { "MediaFolderItself", "1 0 0:50 / /media rw - tmpfs tmpfs rw", false, false },
    { "MediaLookalike", "1 0 0:50 / /mediaX/a rw - tmpfs tmpfs rw", false, false },
    { "PseudoFileSystem", "1 0 0:20 / /proc rw - proc proc rw", false, false },
    { "TmpfsElsewhere", "1 0 0:23 / /dev/shm rw - tmpfs tmpfs rw", false, false },
    { "BindMountOfFolder", "1 0 8:2 /srv/x /media/x rw - ext4 /dev/sda2 rw", false, false },
    { "BootPartition", "1 0 8:1 / /boot rw - ext4 /dev/sda1 rw", false, false },
    { "EfiPartition", "1 0 8:1 / /boot/efi rw - vfat /dev/sda1 rw", false, false },
    { "LoopImage", "1 0 7:0 / /srv/img rw - ext4 /dev/loop0 rw", false, false },
    { "Zram", "1 0 252:0 / /var/tmp rw - ext4 /dev/zram0 rw", false, false },
    { "OpticalUnderMedia", "1 0 11:0 / /media/u/CDROM ro - iso9660 /dev/sr0 ro", false, false },
    { "SnapUnderMnt", "1 0 7:3 / /mnt/snap ro - squashfs /dev/loop3 ro", false, false },
    { "Nfs", "1 0 0:45 / /mnt/nfs rw - nfs server:/export rw", false, true },
    { "Nfs4", "1 0 0:45 / /home/u/n rw - nfs4 server:/e rw", false, true },
    { "Cifs", "1 0 0:46 / /media/share rw - cifs //nas/music rw", false, true },
    { "Smb3", "1 0 0:46 / /mnt/smb rw - smb3 //nas/m rw", false, true },
    { "Sshfs", "1 0 0:47 / /media/ssh rw - fuse.sshfs jo@host:/home rw", false, true },
    { "Rclone", "1 0 0:48 / /mnt/cloud rw - fuse.rclone remote: rw", false, true },
    { "UnknownFuseWithHostSource",
      "1 0 0:49 / /mnt/f rw - fuse.whatever host:/data rw",
      false,
      true },
    { "LocalFuseUnderMedia", "1 0 0:49 / /media/e rw - fuse.exfat-fuse /dev/sdb1 rw", true, false },
    { "NinePee", "1 0 0:50 / /mnt/9p rw - 9p hostshare rw", false, true },
    { "Autofs", "1 0 0:51 / /media/auto rw - autofs systemd-1 rw", false, false },
};

class MountTableDriveRuleTest : public ::testing::TestWithParam<DriveRuleCase>
{};

TEST_P (MountTableDriveRuleTest, Classifies)
{
    auto entries = MountTable::parse (GetParam().line);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (MountTable::isDriveOfInterest (entries[0]), GetParam().isDrive);
    EXPECT_EQ (MountTable::isRemoteFileSystem (entries[0]), GetParam().isRemote);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MountTableDriveRuleTest,
                          ::testing::ValuesIn (driveRuleCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (MountTableTest, SelectDrivesKeepsTheTopMountOfEachPoint)
{
    auto entries = MountTable::parse ("1 0 8:17 / /media/a rw - vfat /dev/sdb1 rw\n"
                                      "2 0 8:33 / /media/b rw - vfat /dev/sdc1 rw\n"
                                      "3 0 8:49 / /media/b rw - exfat /dev/sdd1 rw\n"
                                      "4 0 0:45 / /media/a rw - nfs server:/x rw\n"
                                      "5 0 8:2 / / rw - ext4 /dev/sda2 rw\n");
    // The nfs mount over /media/a hides the stick and is not a drive itself, so /media/a drops
    // out. /media/b keeps only the later exfat mount, and / remains.
    auto drives = MountTable::selectDrives (entries);
    ASSERT_EQ (drives.size(), 2);
    EXPECT_EQ (drives[0].mountPoint, "/media/b");
    EXPECT_EQ (drives[0].fsType, "exfat") << "the later mount hides the earlier";
    EXPECT_EQ (drives[1].mountPoint, "/") << "a network mount over /media/a hides the stick";
}

TEST (MountTableTest, FindsTheDeepestMountByWholeComponents)
{
    auto entries = MountTable::parse ("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                      "2 0 8:17 / /media/a rw - vfat /dev/sdb1 rw\n"
                                      "3 0 0:45 / /media/a/net rw - nfs s:/x rw\n");
    auto mountOf = [&] (const char* path) {
        auto* m = MountTable::findMountFor (path, entries);
        return m != nullptr ? m->mountPoint : juce::String ("none");
    };
    EXPECT_EQ (mountOf ("/media/a/song.wav"), "/media/a");
    // /media/ab shares a prefix with /media/a but not a whole component, so it falls back to /.
    // The same holds for /media/a/network against /media/a/net.
    EXPECT_EQ (mountOf ("/media/ab/song.wav"), "/");
    EXPECT_EQ (mountOf ("/media/a/net"), "/media/a/net");
    EXPECT_EQ (mountOf ("/media/a/network"), "/media/a");
    EXPECT_EQ (mountOf ("/"), "/");
    // An empty table gives nullptr, not a guess.
    EXPECT_EQ (MountTable::findMountFor ("/x", {}), nullptr);
}

TEST (MountTableTest, ReadsTheLiveTableOfThisProcess)
{
    // /proc files report size 0; the whole table must still come through.
    auto entries = MountTable::readCurrent();
    ASSERT_FALSE (entries.isEmpty());
    // Every process has a mount at /, so a table read in full must contain it.
    EXPECT_NE (MountTable::findMountFor ("/", entries), nullptr);
}
