#include "ExportDurability.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Opens a path read-only, runs one sync call on it, and tells whether both worked. */
template <typename SyncCall>
bool syncPath (const juce::File& path, int flags, SyncCall&& call)
{
    const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool ok = call (fd) == 0;
    return (::close (fd) == 0) && ok;
}
} // namespace

bool ExportDurability::syncAudio (const juce::File& location)
{
    // One fdatasync per file rather than one syncfs of the disk: on a FUSE disk (the FAT32
    // image of the tests, NTFS or exFAT through FUSE) syncfs never reaches the program that
    // holds the data, fdatasync does; on the FUSE FAT32 image the 24 files of a song cost
    // about 10 ms against seconds of writing, on tmpfs nothing.
    if (location.existsAsFile())
        return syncPath (location, 0, [] (int fd) { return ::fdatasync (fd); });
    for (const auto& entry :
         juce::RangedDirectoryIterator (location, false, "*", juce::File::findFiles))
        if (! syncPath (entry.getFile(), 0, [] (int fd) { return ::fdatasync (fd); }))
            return false;
    return location.isDirectory();
}

bool ExportDurability::syncFile (const juce::File& file)
{
    return syncPath (file, 0, [] (int fd) { return ::fsync (fd); });
}

bool ExportDurability::syncFolder (const juce::File& folder)
{
    // Some file systems cannot sync a folder on its own (EINVAL): their entries go with the data.
    return syncPath (folder, O_DIRECTORY, [] (int fd) {
        return (::fsync (fd) == 0 || errno == EINVAL) ? 0 : -1;
    });
}

ExportDurability& ExportDurability::getDefault()
{
    static ExportDurability instance;
    return instance;
}
