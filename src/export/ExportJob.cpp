/*
 * Implements the shared mechanics of an export job: error recording and the report, digests of
 * written files and their read-back, a chunked copy that hashes what it writes, the completion
 * marker's life, and checks that refuse work once the target has moved off its file system. The
 * writer thread and the job thread share `pending`, `writtenFiles`, the marker and `targetErrors`,
 * so each is touched only under `lock`. The marker goes only once markAllBlocksQueued() has been
 * called and the last pending write has been removed, whichever comes last. setTargetRoot() or
 * noteTargetFileSystem() must come before any checkTargetPath(), or every check fails as a lost
 * target.
 */
#include "ExportJob.h"
#include "ExportTask.h"
#include "ExportVerifier.h"
#include "core/ChunkedFileCopy.h"
#include "core/Vocabulary.h"
#include "platform/SafePath.h"
#include "target/TargetLayout.h"

ExportJob::~ExportJob() = default;

void ExportJob::setError (int code, int contextId, const juce::File& file)
{
    errors.add (code, contextId, file);
}

void ExportJob::setErrorMessage (const juce::String& message) { errors.addMessage (message); }

bool ExportJob::hasErrors() const { return ! errors.isEmpty(); }

juce::StringArray ExportJob::getErrors() const { return errors.get(); }

juce::StringArray ExportJob::getReportLines() const
{
    auto lines = JobErrors::formatReportLines (
        getDescription(), getErrors(), resultText, endTime - startTime);
    // The job's own line gains ", verified" only for a clean run whose report still reads as the
    // default, with no result text in its place.
    if (verified && ! hasErrors() && resultText.isEmpty())
        lines.set (0, lines[0] + ", verified");
    return lines;
}

void ExportJob::addWrittenFile (const FileDigest& digest)
{
    const juce::ScopedLock sl (lock);
    writtenFiles.add (digest);
}

void ExportJob::clearWrittenFiles()
{
    const juce::ScopedLock sl (lock);
    writtenFiles.clearQuick();
    verified = false;
}

// Copies the digests under the lock and reads the files without it, so the writer thread can keep
// adding while the slow read-back runs.
bool ExportJob::verifyWrittenFiles (int contextId)
{
    juce::Array<FileDigest> files;
    {
        const juce::ScopedLock sl (lock);
        files = writtenFiles;
    }
    if (beforeVerify)
    {
        juce::Array<juce::File> paths;
        for (auto& d : files)
            paths.add (d.file);
        beforeVerify (paths);
    }
    for (auto& digest : files)
    {
        // Checked before each file; a cancel returns false without recording an error, and
        // `verified` keeps its old value.
        if (isCancelled())
            return false;
        progress ("Verifying " + digest.file.getFileName() + "...");
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (auto result = ExportVerifier::verify (digest, [this] { return isCancelled(); });
            result.failed())
        {
            // A verify that failed because of the cancel is not reported as a damaged file.
            if (isCancelled())
                return false;
            juce::Logger::writeToLog ("Verify after copying: " + result.getErrorMessage());
            setError (ErrorCode::FileWritingError, contextId, digest.file);
            return false;
        }
        // Throughput counts the header and the data together, over the time that file's
        // verification took.
        if (task != nullptr)
            task->reportRead (digest.headerBytes + digest.dataBytes,
                              juce::Time::getMillisecondCounterHiRes() - start);
    }
    // Reached only when every digest passed; an empty list, with nothing written since the last
    // clear, also counts as verified.
    verified = true;
    return true;
}

bool ExportJob::isCancelled() const { return task != nullptr && task->isCancelled(); }

void ExportJob::progress (const juce::String& line) const
{
    if (task != nullptr)
        task->setProgress (line);
}

void ExportJob::trace (const juce::String& line) const
{
    if (task != nullptr)
        task->trace (line);
}

bool ExportJob::copyFileWithProgress (const juce::File& source,
                                      const juce::File& destination,
                                      int& errorCode,
                                      juce::File& errorFile)
{
    if (! destination.exists())
    {
        progress ("Copying " + source.getFileName() + "...");
        destination.getParentDirectory().createDirectory();
    }
    ChunkedFileCopy copier;
    copier.shouldStop = [this] { return isCancelled(); };
    // Starts at offset 0 with no header, so the digest holds the whole file as data.
    ExportChecksum checksum;
    juce::int64 copied = 0;
    if (verifyAfterWriting)
        copier.chunkWritten = [&checksum, &copied] (const void* data, int bytes) {
            checksum.addData (copied, data, (size_t) bytes);
            copied += bytes;
        };
    copier.chunkCopied = [this] (int bytes, double readMs, double writeMs) {
        if (task != nullptr)
        {
            task->reportRead (bytes, readMs);
            task->reportWrite (bytes, writeMs);
        }
    };
    if (! copier.copy (source, destination, errorCode, errorFile))
        return false;
    // A digest is kept only for a copy that finished, and only when read-back is on.
    if (verifyAfterWriting)
        addWrittenFile (checksum.getDigest (destination));
    return true;
}

bool ExportJob::writeCompletionMarker (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    const auto result = completionMarker.write (folder);
    if (result == CompletionMarker::WriteResult::heldByOther)
        juce::Logger::writeToLog (
            "Another process is writing " + folder.getFullPathName() + " ("
            + HeldFileLock::describeHolder (CompletionMarker::getMarkerFile (folder)) + ")");
    // Any other result, heldByOther included, counts as a failure; only heldByOther is logged,
    // with a description of the holder.
    return result == CompletionMarker::WriteResult::written
           || result == CompletionMarker::WriteResult::takenOver;
}

bool ExportJob::removeCompletionMarker()
{
    const juce::ScopedLock sl (lock);
    // With no marker held there is nothing to remove, which counts as success.
    return ! completionMarker.isHeld() || completionMarker.remove();
}

void ExportJob::markAllBlocksQueued()
{
    const juce::ScopedLock sl (lock);
    allBlocksQueued = true;
    deleteMarkerWhenDone();
}

bool ExportJob::isCancelledOrFailed() const { return isCancelled() || hasErrors(); }

void ExportJob::deleteMarkerWhenDone()
{
    // Callers hold `lock`; this runs from both markAllBlocksQueued() and removePendingWrite(), so
    // whichever of the two happens last does the work, and a marker that is no longer held is
    // never touched twice.
    if (! allBlocksQueued || ! pending.isEmpty() || ! completionMarker.isHeld())
        return;
    // A failed or cancelled song keeps its marker file until the clean-up deletes its folder,
    // so a run killed in between leaves a folder the next scan knows to be unfinished. It is
    // let go of now, and emptied: the folder is lost anyway, a FUSE file system would keep a
    // deleted file that is still open (and with it the folder), and when the disk is full the
    // next job needs every cluster.
    if (isCancelledOrFailed())
        completionMarker.abandon();
    else
        completionMarker.remove();
}

void ExportJob::addPendingWrite (ExportWriteThreadPoolJob* job)
{
    const juce::ScopedLock sl (lock);
    pending.add (job);
}

void ExportJob::removePendingWrite (ExportWriteThreadPoolJob* job)
{
    {
        const juce::ScopedLock sl (lock);
        pending.removeFirstMatchingValue (job);
        if (pending.isEmpty())
        {
            // Stamped each time the list empties, so it keeps the end of the last batch of writes.
            writersEndTime = juce::Time::getCurrentTime();
            deleteMarkerWhenDone();
        }
    }
    // Signalled outside the lock so that a waiter woken by it does not block at once on
    // getNumPendingWrites().
    pendingChanged.signal();
}

int ExportJob::getNumPendingWrites() const
{
    const juce::ScopedLock sl (lock);
    return pending.size();
}

bool ExportJob::waitForPendingWrites()
{
    while (getNumPendingWrites() > 0)
    {
        if (isCancelled())
            return false;
        // The 50 ms timeout lets a cancel be noticed even when no write finishes to signal the
        // event.
        pendingChanged.wait (50);
    }
    return true;
}

void ExportJob::setTargetRoot (const juce::File& root)
{
    rootFolder = root;
    noteTargetFileSystem();
}

void ExportJob::noteTargetFileSystem()
{
    // A root that does not exist yet (a first export into a new folder) is judged by the
    // nearest folder above it that does.
    auto anchor = rootFolder;
    // Stops at an empty File, at an existing folder, or at a root that is its own parent: for a
    // missing /media/usb/Songs/New with /media/usb/Songs present, the anchor is /media/usb/Songs.
    while (anchor != juce::File() && ! anchor.isDirectory()
           && anchor.getParentDirectory() != anchor)
        anchor = anchor.getParentDirectory();
    fileSystemAnchor = anchor;
    fileSystemId = SafePath::getFileSystemId (anchor);
}

bool ExportJob::isTargetStillThere()
{
    // A disk detached while it is written (a lazy unmount, as an automounter does when the disk
    // is pulled) leaves its bare mount point behind, on the file system around it: whatever is
    // written there would land on the computer's own disk.
    return fileSystemId >= 0 && SafePath::getFileSystemId (fileSystemAnchor) == fileSystemId;
}

void ExportJob::setTargetError (int code, int contextId, const juce::File& file)
{
    // Code, context id and path together form the key, so code 2 with context 7 at one path is
    // recorded once however often the clean-up meets it again.
    const auto key =
        juce::String (code) + "/" + juce::String (contextId) + "/" + file.getFullPathName();
    {
        const juce::ScopedLock sl (lock);
        if (targetErrors.contains (key))
            return;
        targetErrors.add (key);
    }
    setError (code, contextId, file);
}

bool ExportJob::checkTargetPath (const juce::File& path, int code, int contextId)
{
    if (! isTargetStillThere())
    {
        // Said once, where it was first seen: every later step (the clean-up included) finds
        // the target gone too.
        bool first = false;
        {
            const juce::ScopedLock sl (lock);
            // The sentinel "lost" shares the list with the error keys; only the first caller to
            // see the lost target records the write error, naming the path it was about to use.
            first = ! targetErrors.contains ("lost");
            targetErrors.addIfNotAlreadyThere ("lost");
        }
        if (first)
            setError (ErrorCode::FileWritingError, contextId, path);
        return false;
    }
    // The root itself has no folders below it to check for links.
    if (path == rootFolder)
        return true;
    // On refusal, `outcome.at` names the link or path that stopped the check, and that is what the
    // error names.
    if (auto outcome = SafePath::check (rootFolder, path); ! outcome)
    {
        setTargetError (code, contextId, outcome.at);
        return false;
    }
    return true;
}

bool ExportJob::createTargetFolder (const juce::File& folder, int contextId)
{
    // The target and link check comes first, and then the creation runs its own check against the
    // root, so a link made in between is caught by the SafePath call.
    if (! checkTargetPath (folder, ErrorCode::FileCreationError, contextId))
        return false;
    if (auto outcome = SafePath::createFolder (rootFolder, folder); ! outcome)
    {
        setTargetError (ErrorCode::FileCreationError, contextId, outcome.at);
        return false;
    }
    return true;
}

bool ExportJob::removeFileFromTarget (const juce::File& file, int contextId)
{
    if (! checkTargetPath (file, ErrorCode::PreviousContentDeletion, contextId))
        return false;
    if (auto outcome = SafePath::removeFile (rootFolder, file); ! outcome)
    {
        setTargetError (ErrorCode::PreviousContentDeletion, contextId, outcome.at);
        return false;
    }
    return true;
}

bool ExportJob::removeEmptyFolderFromTarget (const juce::File& folder, int contextId)
{
    if (! checkTargetPath (folder, ErrorCode::PreviousContentDeletion, contextId))
        return false;
    if (auto outcome = SafePath::removeEmptyFolder (rootFolder, folder); ! outcome)
    {
        setTargetError (ErrorCode::PreviousContentDeletion, contextId, outcome.at);
        return false;
    }
    return true;
}
