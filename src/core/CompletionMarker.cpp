#include "CompletionMarker.h"
#include "core/ChildFile.h"
#include <atomic>
#include <cstdio>
#include <unistd.h>

CompletionMarker::WriteResult CompletionMarker::write (const juce::File& folder)
{
    release();
    if (folder.isSymbolicLink() || ! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return WriteResult::failed;
    const auto marker = getMarkerFile (folder);
    const bool existed = marker.existsAsFile();
    switch (lock.acquire (marker, text))
    {
        case HeldFileLock::Result::acquired:
            return existed ? WriteResult::takenOver : WriteResult::written;
        case HeldFileLock::Result::heldByOther:
            return WriteResult::heldByOther;
        case HeldFileLock::Result::missing:
        case HeldFileLock::Result::failed:
            break;
    }
    return WriteResult::failed;
}

HeldFileLock::State CompletionMarker::getState (const juce::File& folder)
{
    return HeldFileLock::probe (getMarkerFile (folder));
}

namespace
{
/** True when every entry of the folder is a plain file of a kind an export or an import writes
    into a song folder; the marker itself counts. */
bool holdsOnlyWhatARunWrites (const juce::File& folder)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (file.isSymbolicLink() || entry.isDirectory() || ! file.existsAsFile())
            return false;
        // A FUSE file system shows a deleted file that is still open under a hidden name.
        if (file.getFileName() == CompletionMarker::fileName
            || file.getFileName().startsWith (".fuse_hidden"))
            continue;
        const auto extension = file.getFileExtension().toLowerCase();
        if (extension != ".wav" && extension != ".set" && extension != ".mid"
            && extension != ".midi" && extension != ".tmp")
            return false;
    }
    return true;
}
} // namespace

CompletionMarker::Cleanup CompletionMarker::removeAbandonedFolder (const juce::File& folder)
{
    if (folder.isSymbolicLink())
        return getMarkerFile (folder).exists() ? Cleanup::failed : Cleanup::noMarker;

    HeldFileLock marker;
    switch (marker.acquireExisting (getMarkerFile (folder)))
    {
        case HeldFileLock::Result::missing:
            return Cleanup::noMarker;
        case HeldFileLock::Result::heldByOther:
            return Cleanup::live;
        case HeldFileLock::Result::failed:
            return Cleanup::failed;
        case HeldFileLock::Result::acquired:
            break;
    }
    if (! holdsOnlyWhatARunWrites (folder))
        return Cleanup::failed;

    // Renamed aside under the lock: a run that starts afresh in this place now makes a new
    // folder, which this deletion cannot reach.
    static std::atomic<int> counter { 0 };
    const auto aside =
        childFileNamed (folder.getParentDirectory(),
                        folder.getFileName() + "~removing-" + juce::String ((int) ::getpid()) + "-"
                            + juce::String (++counter));
    auto doomed = folder;
    if (std::rename (folder.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8())
        == 0)
        doomed = aside;
    else if (! marker.isStillInPlace())
        return Cleanup::noMarker; // someone else removed it meanwhile

    // The marker goes last and is closed before its folder is: a FUSE file system keeps a
    // deleted file that is still open as a hidden file, which would keep the folder.
    for (const auto& entry :
         juce::RangedDirectoryIterator (doomed, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName() != fileName)
            entry.getFile().deleteRecursively (false);
    marker.removeFile();
    for (int attempt = 0; attempt < 50 && ! doomed.deleteRecursively (false); ++attempt)
        juce::Thread::sleep (10);
    return doomed.exists() ? Cleanup::failed : Cleanup::removed;
}
