/*
 * Parses mountinfo text into Entry records and applies the rules that decide which mounts count as
 * drives. readCurrent() feeds parse() this process's mountinfo through readFileText().
 * isDriveOfInterest() combines the lists below. selectDrives() applies it in table order, so a
 * later mount hides an earlier one. findMountFor() picks the deepest mount that holds a path.
 */
#include "MountTable.h"
#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const removableMediaFolders[] = { "/media", "/run/media", "/mnt" };

// Partitions the system itself boots from; they are never device disks.
const char* const bootFolders[] = { "/boot", "/efi" };

const char* const remoteTypes[] = { "nfs",       "nfs4", "cifs",  "smb3",     "smbfs", "ncpfs",
                                    "9p",        "afs",  "ceph",  "coda",     "davfs", "lustre",
                                    "glusterfs", "gfs2", "ocfs2", "orangefs", "sshfs" };

// These are compared with the part after "fuse.", so "fuse.sshfs" matches "sshfs".
const char* const remoteFuseTypes[] = { "sshfs",     "rclone",    "s3fs",         "gcsfuse",
                                        "davfs2",    "curlftpfs", "gvfsd-fuse",   "glusterfs",
                                        "ceph-fuse", "smbnetfs",  "httpfs",       "httpdirfs",
                                        "goofys",    "blobfuse",  "blobfuse2",    "afpfs",
                                        "afpfs-ng",  "juicefs",   "mountpoint-s3" };

// Optical media, disk images and file systems that automount on access.
const char* const skippedTypes[] = { "iso9660", "udf", "squashfs", "autofs", "erofs", "cramfs" };

// Loop devices (disk images, snaps) and RAM disks are not drives a user plugs in.
const char* const skippedDevicePrefixes[] = { "/dev/loop", "/dev/ram", "/dev/zram" };

template <size_t N>
bool isOneOf (const juce::String& text, const char* const (&list)[N])
{
    for (auto* item : list)
        if (text == item)
            return true;
    return false;
}

// "host:/export", "//server/share" or "scheme://..." in a fuse source name a network location.
bool looksLikeNetworkSource (const juce::String& source)
{
    if (source.startsWith ("//") || source.contains ("://"))
        return true;
    // For "host:/export" the colon is past the start and a '/' follows it; "/dev/sda1" fails
    // because it starts with '/'.
    auto colon = source.indexOfChar (':');
    return colon > 0 && ! source.startsWith ("/") && source.substring (colon + 1).startsWith ("/");
}

// ok is only ever cleared, so one flag shared by several fields ends false if any of them was not
// all digits.
int parseInt (const juce::String& text, bool& ok)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        ok = false;
    return text.getIntValue();
}
} // namespace

juce::String MountTable::decodeOctalEscapes (const juce::String& text)
{
    if (! text.containsChar ('\\'))
        return text;

    // Decode into bytes: an escape stands for one byte of a UTF-8 name.
    auto utf8 = text.toStdString();
    std::string out;
    out.reserve (utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        auto isOctal = [] (char c) { return c >= '0' && c <= '7'; };
        // An escape needs a backslash and three octal digits after it; "\040" gives 0*64 + 4*8 + 0
        // = 32, a space.
        if (utf8[i] == '\\' && i + 3 < utf8.size() && isOctal (utf8[i + 1]) && isOctal (utf8[i + 2])
            && isOctal (utf8[i + 3]))
        {
            auto value = (utf8[i + 1] - '0') * 64 + (utf8[i + 2] - '0') * 8 + (utf8[i + 3] - '0');
            // For 0, or any value over 255 (octal goes up to 0777), the backslash is kept and
            // copied as a plain character.
            if (value > 0 && value < 256)
            {
                out.push_back (static_cast<char> (value));
                i += 3;
                continue;
            }
        }
        out.push_back (utf8[i]);
    }
    // The bytes are joined before decoding, so a multi-byte UTF-8 character written as several
    // escapes comes out whole.
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::Array<MountTable::Entry> MountTable::parse (const juce::String& text)
{
    juce::Array<Entry> entries;
    for (auto& line : juce::StringArray::fromLines (text))
    {
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        fields.removeEmptyStrings (false);
        // Fields: ID, parent, major:minor, root, mount point, options, optional fields, '-', type,
        // source, super options. The search starts at index 6 because the optional fields come
        // before the separator.
        auto separator = fields.indexOf ("-", false, 6);
        if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
            continue;

        Entry entry;
        bool ok = true;
        entry.mountId = parseInt (fields[0], ok);
        entry.parentId = parseInt (fields[1], ok);
        auto device = fields[2];
        entry.major = parseInt (device.upToFirstOccurrenceOf (":", false, false), ok);
        entry.minor = parseInt (device.fromFirstOccurrenceOf (":", false, false), ok);
        entry.root = decodeOctalEscapes (fields[3]);
        entry.mountPoint = decodeOctalEscapes (fields[4]);
        entry.mountOptions = fields[5];
        entry.fsType = decodeOctalEscapes (fields[separator + 1]);
        entry.source = decodeOctalEscapes (fields[separator + 2]);
        entry.superOptions = fields[separator + 3];
        // One bad number, a device without ':' or a relative mount point drops the whole line.
        if (! ok || ! device.containsChar (':') || ! entry.mountPoint.startsWithChar ('/'))
            continue;
        entries.add (entry);
    }
    return entries;
}

juce::String MountTable::readFileText (const juce::File& file)
{
    // /proc files report a size of 0, so read until the end instead of by size.
    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    juce::MemoryOutputStream out;
    char buffer[8192];
    // Reading stops at 0 (the end) or at an error; text read before an error is kept.
    for (;;)
    {
        auto n = ::read (fd, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        out.write (buffer, (size_t) n);
    }
    ::close (fd);
    return out.toUTF8();
}

juce::Array<MountTable::Entry> MountTable::readCurrent()
{
    return parse (readFileText (juce::File ("/proc/self/mountinfo")));
}

bool MountTable::isRemoteFileSystem (const Entry& entry)
{
    auto type = entry.fsType;
    if (isOneOf (type, remoteTypes))
        return true;
    if (type.startsWith ("fuse.") || type == "fuse")
    {
        auto subtype = type.fromFirstOccurrenceOf ("fuse.", false, false);
        return isOneOf (subtype, remoteFuseTypes) || looksLikeNetworkSource (entry.source);
    }
    return false;
}

bool MountTable::isPathWithin (const juce::String& path, const juce::String& folder)
{
    // Every absolute path lies within "/". Otherwise a whole component must match, so
    // "/media/usb2" is not within "/media/usb".
    if (folder == "/")
        return path.startsWithChar ('/');
    return path == folder || path.startsWith (folder + "/");
}

bool MountTable::isDriveOfInterest (const Entry& entry)
{
    // A root other than "/" means only a folder inside a volume is mounted here, not the volume
    // itself.
    if (entry.root != "/" || isRemoteFileSystem (entry) || isOneOf (entry.fsType, skippedTypes))
        return false;

    for (auto* folder : bootFolders)
        if (isPathWithin (entry.mountPoint, folder))
            return false;

    // Only mounts strictly below these folders match; "/mnt" itself falls through to the device
    // test.
    for (auto* folder : removableMediaFolders)
        if (entry.mountPoint.startsWith (juce::String (folder) + "/"))
            return true;

    if (! entry.source.startsWith ("/dev/"))
        return false;
    for (auto* prefix : skippedDevicePrefixes)
        if (entry.source.startsWith (prefix))
            return false;
    return true;
}

juce::Array<MountTable::Entry> MountTable::selectDrives (const juce::Array<Entry>& entries)
{
    juce::Array<Entry> drives;
    for (auto& entry : entries)
    {
        // A later mount on the same point hides the earlier one, whatever it is.
        for (int i = drives.size(); --i >= 0;)
            if (drives.getReference (i).mountPoint == entry.mountPoint)
                drives.remove (i);
        // A USB volume at /media/u/X that is later covered by a tmpfs on the same point is
        // removed, and the tmpfs is not added, so neither is listed.
        if (isDriveOfInterest (entry))
            drives.add (entry);
    }
    return drives;
}

const MountTable::Entry* MountTable::findMountFor (const juce::String& path,
                                                   const juce::Array<Entry>& entries)
{
    const Entry* best = nullptr;
    // The longest matching mount point is the deepest. '>=' lets a later mount on the same point
    // win: "/media/u/X/a" with "/" and "/media/u/X" gives "/media/u/X".
    for (auto& entry : entries)
        if (isPathWithin (path, entry.mountPoint)
            && (best == nullptr || entry.mountPoint.length() >= best->mountPoint.length()))
            best = &entry;
    // The pointer points into `entries`, so it is valid only while that array is unchanged.
    return best;
}
