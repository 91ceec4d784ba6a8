#pragma once

#include "MountTable.h"
#include <map>

/** Linux facts about drives: remote or not, volume labels, the file-system name a user knows
    ("FAT32", "exFAT", "NTFS"), and the scan that PnPDetector runs.
    The parsing functions work on given bytes or text; the others read the system. None of them
    reads a mounted volume's content: they stat and list its top folder at most, and read the
    boot sector only of a block device under /dev.
    Threads: any; no shared state. Callers on the message thread should prefer the detector,
    which runs the scan on its own thread. */

/** What the scan found about one drive. */
struct DriveFacts
{
    juce::String root;       // the mount point
    juce::String label;      // the volume label, empty when unknown
    juce::String fileSystem; // as a user knows it
    bool readable = false;   // the top folder can be listed
};

/** True when the file or folder lies on a network file system. Symbolic links are followed, but
    nothing on a network mount is ever touched, so a hung server cannot block the caller. */
bool isRemoteDrive (const juce::File& path);

/** isRemoteDrive against a given mount table. */
bool isOnRemoteMount (const juce::String& path, const juce::Array<MountTable::Entry>& mounts);

/** Decodes udev's \xHH escapes (as in /dev/disk/by-label names). */
juce::String decodeUdevEscapes (const juce::String& text);

/** Device path (resolved, under /dev) to volume label, from a folder of links such as
    /dev/disk/by-label. Links that lead outside /dev are ignored. */
std::map<juce::String, juce::String> readVolumeLabels (const juce::File& labelFolder);

/** "FAT32", "FAT" (FAT12/FAT16), "exFAT" or "NTFS" from a volume's first sector; empty when the
    sector says none of these. */
juce::String fileSystemFromBootSector (const void* sector, size_t size);

/** The same from a udev database record (/run/udev/data/b<major>:<minor>). */
juce::String fileSystemFromUdevData (const juce::String& record);

/** The file-system name to show for a mount type, given what the device told (may be empty). */
juce::String describeFileSystem (const juce::String& fsType, const juce::String& deviceGuess);

/** What the device of a mount tells about its file system: its boot sector when readable, else
    udev's record; empty when neither helps. */
juce::String guessFileSystemOfDevice (const MountTable::Entry& mount);

/** The drives of a mount table file, each checked and described. Mounts that are not existing
    folders with a size above 0 are left out. */
juce::Array<DriveFacts> scanDrives (const juce::File& mountTable, const juce::File& labelFolder);
