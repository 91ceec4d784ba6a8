#pragma once

#include <juce_core/juce_core.h>

/** The system's mount table as read from /proc/self/mountinfo, and the rules that pick the mounts
    the program treats as drives.
    Parsing works on text, so it is tested with fixture lines; only readCurrent() and
    readFileText() touch the file system, and neither ever touches a mounted volume.
    Threads: any; no shared state. */
class MountTable final
{
public:
    /** One line of mountinfo, with the kernel's octal escapes (\040 for a space...) decoded. */
    struct Entry
    {
        int mountId = 0;
        int parentId = 0;
        int major = 0;
        int minor = 0;
        juce::String root;       // the folder of the file system mounted here; "/" for a volume
        juce::String mountPoint; // where it is mounted
        juce::String mountOptions;
        juce::String fsType;
        juce::String source;
        juce::String superOptions;
    };

    /** Parses mountinfo text; malformed lines are skipped. */
    static juce::Array<Entry> parse (const juce::String& text);

    /** Decodes the kernel's \ooo escapes; other backslashes stay as they are. */
    static juce::String decodeOctalEscapes (const juce::String& text);

    /** The whole text of a file that reports no size (as /proc files do); empty on failure. */
    static juce::String readFileText (const juce::File& file);

    /** The mount table of this process. */
    static juce::Array<Entry> readCurrent();

    /** Network file systems: nfs, cifs, smb3, 9p, sshfs and the other fuse network types... */
    static bool isRemoteFileSystem (const Entry& entry);

    /** The rule for a drive: the whole of a volume (root "/"), not remote, not an optical or image
        file system; either mounted under /media, /run/media or /mnt, or a block device from
        /dev other than loop and RAM devices and the boot partitions. */
    static bool isDriveOfInterest (const Entry& entry);

    /** The drives of a table: isDriveOfInterest, one entry per mount point (the last mount on a
        point hides the earlier ones). */
    static juce::Array<Entry> selectDrives (const juce::Array<Entry>& entries);

    /** The mount that holds the path (absolute, already free of "." and ".."), or nullptr. */
    static const Entry* findMountFor (const juce::String& path, const juce::Array<Entry>& entries);

    /** True when the path is, or is inside, the folder (compared by whole path components). */
    static bool isPathWithin (const juce::String& path, const juce::String& folder);
};
