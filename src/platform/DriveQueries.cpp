/*
 * Gathers drive facts from the mount table, /dev, the udev database and folders of links, without
 * reading a volume's files. scanDrives() parses the mount table through MountTable and keeps
 * mounts that are existing, non-empty folders. It takes labels from readVolumeLabels(), which are
 * keyed by resolved device path. For mount types that hide the real format, it asks
 * guessFileSystemOfDevice(), which tries the boot sector of the block device or of a regular image
 * file, then the udev record; describeFileSystem() turns type and guess into the name shown.
 * isOnRemoteMount() resolves a path by hand, one link at a time, so a network mount is recognised
 * before anything on it is stat-ed.
 */
#include "DriveQueries.h"
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
// Caps the links followed in one isOnRemoteMount() walk, so a loop of links ends with false
// instead of running forever.
constexpr int maxSymbolicLinks = 40;
// Both the size read from a device and the smallest buffer fileSystemFromBootSector() accepts.
constexpr size_t sectorSize = 512;

juce::String canonicalPath (const juce::String& path)
{
    char buffer[PATH_MAX];
    // realpath resolves every link, "." and ".."; a missing file or a failing step gives an empty
    // string.
    if (::realpath (path.toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}

// The device behind a mount source, only when it resolves to a block device under /dev:
// a name read from the mount table must not lead us to open anything else.
juce::String blockDeviceOf (const juce::String& source, dev_t* deviceNumber = nullptr)
{
    if (! source.startsWith ("/dev/"))
        return {};
    // The check is made both before and after resolving: a /dev name can be a link that leads
    // elsewhere, and only a resolved path under /dev that is a block device is returned.
    auto device = canonicalPath (source);
    struct stat st;
    if (! device.startsWith ("/dev/") || ::stat (device.toRawUTF8(), &st) != 0
        || ! S_ISBLK (st.st_mode))
        return {};
    if (deviceNumber != nullptr)
        *deviceNumber = st.st_rdev;
    return device;
}

juce::StringArray splitPath (const juce::String& path)
{
    // "/a//b/" gives "a", "b": repeated and trailing slashes produce empty tokens, which are
    // dropped.
    auto parts = juce::StringArray::fromTokens (path, "/", {});
    parts.removeEmptyStrings();
    return parts;
}

juce::String joinPath (const juce::String& folder, const juce::String& name)
{
    // Avoids "//name" when the folder is the root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

juce::String parentPath (const juce::String& path)
{
    auto parent = path.upToLastOccurrenceOf ("/", false, false);
    // parentPath ("/a") gives "/", and ".." at the root stays at "/".
    return parent.isEmpty() ? juce::String ("/") : parent;
}

bool bytesAre (const juce::uint8* bytes, const char* text)
{
    // Compares only as many bytes as the text has, without its terminator, so "FAT " matches a
    // field padded after "FAT".
    return std::memcmp (bytes, text, std::strlen (text)) == 0;
}

juce::String readBootSectorGuess (const juce::String& device)
{
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile; failing to open (usually
    // for lack of rights) just yields no guess.
    auto fd = ::open (device.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    juce::uint8 sector[sectorSize];
    auto n = ::pread (fd, sector, sectorSize, 0);
    ::close (fd);
    // A short read gives no guess rather than checking a partial sector.
    return n == (ssize_t) sectorSize ? fileSystemFromBootSector (sector, sectorSize)
                                     : juce::String();
}
} // namespace

bool isRemoteDrive (const juce::File& path)
{
    return isOnRemoteMount (path.getFullPathName(), MountTable::readCurrent());
}

bool isOnRemoteMount (const juce::String& path, const juce::Array<MountTable::Entry>& mounts)
{
    auto isRemoteAt = [&mounts] (const juce::String& p) {
        auto* mount = MountTable::findMountFor (p, mounts);
        return mount != nullptr && MountTable::isRemoteFileSystem (*mount);
    };
    // When "/" itself is a network mount, every path is on one.
    if (isRemoteAt ("/"))
        return true;

    // Walk the path one component at a time, following links, and check each step against the
    // mount table before touching it: a step onto a network mount answers without a stat.
    auto pending = splitPath (path);
    // resolved is always absolute and has no trailing slash except at the root, which joinPath()
    // and parentPath() rely on.
    juce::String resolved ("/");
    int links = 0;
    bool mayHaveLinks = true;
    while (! pending.isEmpty())
    {
        auto part = pending[0];
        pending.remove (0);
        if (part == ".")
            continue;
        if (part == "..")
        {
            resolved = parentPath (resolved);
            continue;
        }
        auto candidate = joinPath (resolved, part);
        // The mount table is checked before lstat, so a step that is itself a network mount point
        // is never touched.
        if (isRemoteAt (candidate))
            return true;

        struct stat st;
        if (mayHaveLinks && ::lstat (candidate.toRawUTF8(), &st) != 0)
            mayHaveLinks = false; // nothing below a missing step exists to be a link
        if (mayHaveLinks && S_ISLNK (st.st_mode))
        {
            if (++links > maxSymbolicLinks)
                return false;
            char target[PATH_MAX];
            // readlink does not add a terminator; n is used as the length, and one byte is held
            // back.
            auto n = ::readlink (candidate.toRawUTF8(), target, sizeof (target) - 1);
            if (n <= 0)
                return false;
            auto targetPath = juce::String::fromUTF8 (target, (int) n);
            // A relative target resolves against the link's folder, which is resolved unchanged.
            // Example: /mnt/data pointing to ../srv/x leaves resolved at "/mnt", queues "..",
            // "srv", "x" and then the rest, and so reaches "/srv/x".
            if (targetPath.startsWithChar ('/'))
                resolved = "/";
            auto targetParts = splitPath (targetPath);
            targetParts.addArray (pending);
            pending = targetParts;
            continue;
        }
        resolved = candidate;
    }
    // Also answers for an empty path or one made only of dots, where the loop checked nothing.
    return isRemoteAt (resolved);
}

juce::String decodeUdevEscapes (const juce::String& text)
{
    auto utf8 = text.toStdString();
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // Needs four characters (backslash, 'x', two hex digits), so a truncated "\x4" at the end
        // is copied as typed.
        if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x'
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 2]) >= 0
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 3]) >= 0)
        {
            auto value =
                juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 2]) * 16
                + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 3]);
            // An escape of value 0 is kept as typed, so the result never holds a NUL byte.
            if (value != 0)
            {
                out.push_back (static_cast<char> (value));
                i += 3;
                continue;
            }
        }
        // Works on UTF-8 bytes, so an escaped multibyte character is rebuilt when the bytes are
        // decoded at the end.
        out.push_back (utf8[i]);
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

std::map<juce::String, juce::String> readVolumeLabels (const juce::File& labelFolder)
{
    std::map<juce::String, juce::String> labels;
    auto* dir = ::opendir (labelFolder.getFullPathName().toRawUTF8());
    // A missing or unreadable folder gives an empty map.
    if (dir == nullptr)
        return labels;
    while (auto* item = ::readdir (dir))
    {
        juce::String name = juce::String::fromUTF8 (item->d_name);
        if (name == "." || name == "..")
            continue;
        // Each entry's name is the escaped label, and following the link gives the device. When
        // two names lead to one device, the later one read wins.
        auto device = canonicalPath (labelFolder.getFullPathName() + "/" + name);
        if (device.startsWith ("/dev/"))
            labels[device] = decodeUdevEscapes (name);
    }
    ::closedir (dir);
    return labels;
}

juce::String fileSystemFromBootSector (const void* data, size_t size)
{
    if (data == nullptr || size < sectorSize)
        return {};
    auto* bytes = static_cast<const juce::uint8*> (data);
    // The NTFS and exFAT names sit at offset 3 and are checked before the 0x55 0xAA signature
    // test.
    if (bytesAre (bytes + 3, "NTFS    "))
        return "NTFS";
    if (bytesAre (bytes + 3, "EXFAT   "))
        return "exFAT";
    if (bytes[510] != 0x55 || bytes[511] != 0xAA)
        return {};

    // The type fields first; where a formatter left them blank, the table sizes tell.
    if (bytesAre (bytes + 82, "FAT32"))
        return "FAT32";
    if (bytesAre (bytes + 54, "FAT12") || bytesAre (bytes + 54, "FAT16")
        || bytesAre (bytes + 54, "FAT "))
        return "FAT";
    // The FAT boot sector fields: bytes per sector, 16-bit sectors per FAT, and 32-bit sectors per
    // FAT. FAT32 sets the 16-bit field to 0.
    auto bytesPerSector = juce::ByteOrder::littleEndianShort (bytes + 11);
    auto sectorsPerFat16 = juce::ByteOrder::littleEndianShort (bytes + 22);
    auto sectorsPerFat32 = juce::ByteOrder::littleEndianInt (bytes + 36);
    // Zero bytes per sector means the sector holds no FAT parameter block.
    if (bytesPerSector == 0)
        return {};
    if (sectorsPerFat16 == 0 && sectorsPerFat32 != 0)
        return "FAT32";
    if (sectorsPerFat16 != 0)
        return "FAT";
    return {};
}

juce::String fileSystemFromUdevData (const juce::String& record)
{
    juce::String type, version;
    for (auto& line : juce::StringArray::fromLines (record))
    {
        if (line.startsWith ("E:ID_FS_TYPE="))
            type = line.fromFirstOccurrenceOf ("=", false, false).trim();
        else if (line.startsWith ("E:ID_FS_VERSION="))
            version = line.fromFirstOccurrenceOf ("=", false, false).trim();
    }
    // A vfat record without a known version gives an empty guess.
    if (type == "vfat")
        return version == "FAT32"                           ? "FAT32"
               : (version == "FAT16" || version == "FAT12") ? "FAT"
                                                            : "";
    if (type == "ntfs")
        return "NTFS";
    if (type == "exfat")
        return "exFAT";
    return {};
}

juce::String describeFileSystem (const juce::String& fsType, const juce::String& deviceGuess)
{
    // Without a FAT guess the mount type itself is shown, e.g. "vfat".
    if (fsType == "vfat" || fsType == "msdos")
        return deviceGuess == "FAT32" || deviceGuess == "FAT" ? deviceGuess : fsType;
    if (fsType == "exfat")
        return "exFAT";
    if (fsType == "ntfs" || fsType == "ntfs3")
        return "NTFS";
    // FAT through FUSE (fusefat, or fuseblk of a FAT volume) is FAT all the same: the device's own
    // boot sector says which.
    if (fsType == "fuse.fusefat")
        return deviceGuess == "FAT32" || deviceGuess == "FAT" ? deviceGuess : fsType;
    if (fsType == "fuseblk") // ntfs-3g, exfat-fuse and FAT drivers all mount as fuseblk
        return deviceGuess == "NTFS" || deviceGuess == "exFAT" || deviceGuess == "FAT32"
                       || deviceGuess == "FAT"
                   ? deviceGuess
                   : fsType;
    return fsType;
}

juce::String guessFileSystemOfDevice (const MountTable::Entry& mount)
{
    dev_t deviceNumber = 0;
    // The device number is taken from the resolved block device so the udev lookup can use it.
    auto device = blockDeviceOf (mount.source, &deviceNumber);
    if (device.isNotEmpty())
        if (auto guess = readBootSectorGuess (device); guess.isNotEmpty())
            return guess;
    // A FUSE driver may mount a disk image: its first sector tells the same as a device's.
    if (device.isEmpty() && mount.source.startsWithChar ('/'))
    {
        struct stat st;
        if (::stat (mount.source.toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode))
            if (auto guess = readBootSectorGuess (mount.source); guess.isNotEmpty())
                return guess;
    }

    // Reading the device needs rights a user rarely has; udev's record is readable by all.
    auto major = device.isNotEmpty() ? (int) ::major (deviceNumber) : mount.major;
    auto minor = device.isNotEmpty() ? (int) ::minor (deviceNumber) : mount.minor;
    auto record = juce::File ("/run/udev/data")
                      .getChildFile ("b" + juce::String (major) + ":" + juce::String (minor));
    // A missing record gives empty text and so an empty guess.
    return fileSystemFromUdevData (MountTable::readFileText (record));
}

juce::Array<DriveFacts> scanDrives (const juce::File& mountTable, const juce::File& labelFolder)
{
    juce::Array<DriveFacts> drives;
    auto mounts =
        MountTable::selectDrives (MountTable::parse (MountTable::readFileText (mountTable)));
    if (mounts.isEmpty())
        return drives;
    auto labels = readVolumeLabels (labelFolder);

    for (auto& mount : mounts)
    {
        auto path = mount.mountPoint.toRawUTF8();
        struct stat st;
        struct statvfs volume;
        // Mounts that cannot be stat-ed, are not folders, or report zero blocks are skipped.
        if (::stat (path, &st) != 0 || ! S_ISDIR (st.st_mode) || ::statvfs (path, &volume) != 0
            || volume.f_blocks == 0)
            continue;

        DriveFacts facts;
        facts.root = mount.mountPoint;
        // Labels are keyed by resolved device, so the source is resolved the same way before the
        // lookup.
        if (auto device = blockDeviceOf (mount.source); device.isNotEmpty())
            if (auto found = labels.find (device); found != labels.end())
                facts.label = found->second;
        // readable only means the top folder can be opened; nothing in it is read.
        if (auto* dir = ::opendir (path))
        {
            facts.readable = true;
            ::closedir (dir);
        }
        // Only these types open the device or read udev; every other type is described from its
        // name alone.
        auto ambiguous = mount.fsType == "vfat" || mount.fsType == "msdos"
                         || mount.fsType == "fuseblk" || mount.fsType == "fuse.fusefat";
        facts.fileSystem = describeFileSystem (
            mount.fsType, ambiguous ? guessFileSystemOfDevice (mount) : juce::String());
        drives.add (facts);
    }
    return drives;
}
