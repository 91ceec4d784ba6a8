#pragma once

#include "ExportChecksum.h"
#include "ExportDurability.h"
#include "core/CompletionMarker.h"
#include "core/JobErrors.h"
#include <atomic>
#include <juce_core/juce_core.h>

class ExportTask;
class ExportWriteThreadPoolJob;

/** One item of an export: a song on one unit, or a playlist. The task runs its jobs one after
    the other; a song job hands blocks to the task's writer thread.

    Threads: runExport and deletePreviousContent run on the task's job thread. setError and the
    pending-write list are also used by the writer thread, under `lock`. */
class ExportJob
{
public:
    ExportJob() = default;
    virtual ~ExportJob();

    virtual juce::String getDescription() const = 0;
    /** Removes what an earlier export (or this one, when it failed) left at the item's place. */
    virtual void deletePreviousContent() = 0;
    virtual void runExport() = 0;

    /** Records the composed message of an error code with its context id and file. Any error
        marks the job as failed. */
    void setError (int code, int contextId, const juce::File& file);
    /** Records a failure in its own words (the plan's reason for refusing an item). */
    void setErrorMessage (const juce::String& message);
    bool hasErrors() const;
    juce::StringArray getErrors() const;
    /** The report: the job's line, then one line per error. */
    juce::StringArray getReportLines() const;
    /** Replaces "Ok" in the report when not empty. */
    void setResultText (const juce::String& text) { resultText = text; }
    juce::String getResultText() const { return resultText; }

    /** Copies a file in 1 MiB chunks with progress and throughput. False with an error code and
        file on failure; false with ErrorCode::NoError when the task was cancelled. Never
        overwrites. */
    bool copyFileWithProgress (const juce::File& source,
                               const juce::File& destination,
                               int& errorCode,
                               juce::File& errorFile);

    /** Writes the completion marker into a folder that is about to be filled and holds it while
        the job writes there. False when it cannot be written or another live process holds a
        marker there (it is filling the same folder). */
    bool writeCompletionMarker (const juce::File& folder);
    /** Removes the completion marker now (the song is on the disk and its set file synced);
        true when there was none or it went. False when the marker was no longer in place: the
        folder was deleted or replaced while the job wrote it, so the song is not there. */
    bool removeCompletionMarker();
    /** No more blocks will come: when none is pending, the marker goes at once. */
    void markAllBlocksQueued();

    void addPendingWrite (ExportWriteThreadPoolJob* job);
    void removePendingWrite (ExportWriteThreadPoolJob* job);
    int getNumPendingWrites() const;
    /** Waits until the writer has written every block queued for this job; false when the task
        was cancelled first. */
    bool waitForPendingWrites();

    /** Reads every file the job wrote back from the disk once it is all there, and fails the
        job when one differs from what was written. Off unless set. */
    void setVerifyAfterWriting (bool shouldVerify) { verifyAfterWriting = shouldVerify; }
    bool isVerifyingAfterWriting() const { return verifyAfterWriting; }
    /** True once every written file read back as written; the report says "verified". */
    bool wasVerified() const { return verified; }
    /** Called with the files about to be read back, between their writing and the reading:
        tests change a file there as a failing disk would. */
    void setBeforeVerifyHook (std::function<void (const juce::Array<juce::File>&)> hook)
    {
        beforeVerify = std::move (hook);
    }

    void setTask (ExportTask* owner) { task = owner; }

    /** The target's root folder. Nothing below it is created or deleted through a symbolic
        link, and nothing is written once the root is no longer on the file system it was on
        when the export started. Jobs start with their item's content folder as root; the
        planning gives them the target's. */
    void setTargetRoot (const juce::File& root);
    /** Remembers which file system holds the target; the task calls it as the export starts. */
    void noteTargetFileSystem();

    /** Where the job's syncs go; tests set a recorder that outlives the job. */
    void setDurability (ExportDurability& steps) { durability = &steps; }
    ExportTask* getTask() const { return task; }

    juce::Time startTime, endTime, writersEndTime;

protected:
    bool isCancelled() const;
    /** Before a file is made at `path` (or written there): the target is still the file system
        the export started on (else a write error is recorded, once) and no folder on the way is
        a symbolic link (else `code` is recorded with the context id, naming the link). */
    bool checkTargetPath (const juce::File& path, int code, int contextId);
    /** Makes a folder and its missing parents below the root, as checkTargetPath allows;
        records (2, contextId) naming what stopped it. */
    bool createTargetFolder (const juce::File& folder, int contextId);
    /** Removes one file below the root (a folder in its place is left alone and refuses);
        records (10, contextId) naming what stopped it. */
    bool removeFileFromTarget (const juce::File& file, int contextId);
    /** Removes a folder below the root only when it is empty; one that still holds something
        stays, which is no failure. */
    bool removeEmptyFolderFromTarget (const juce::File& folder, int contextId);
    /** A written file's digest, to be compared at verifyWrittenFiles(). Any thread. */
    void addWrittenFile (const FileDigest& digest);
    /** Forgets the digests (a new run starts). */
    void clearWrittenFiles();
    /** Reads back every file added since the last clear; a file that differs fails the job with
        (5, contextId, the file). True when all of them read back as written. */
    bool verifyWrittenFiles (int contextId);
    void progress (const juce::String& line) const;
    void trace (const juce::String& line) const;

    juce::CriticalSection lock;
    ExportTask* task = nullptr;
    ExportDurability* durability = &ExportDurability::getDefault();

private:
    void deleteMarkerWhenDone(); // under lock
    bool isTargetStillThere();
    /** Records an error about the target only once: the clean-up meets the same problem again. */
    void setTargetError (int code, int contextId, const juce::File& file);
    bool isCancelledOrFailed() const;

    JobErrors errors;
    juce::String resultText;
    juce::Array<ExportWriteThreadPoolJob*> pending;
    CompletionMarker completionMarker;
    bool allBlocksQueued = false;
    juce::WaitableEvent pendingChanged;
    juce::File rootFolder;
    /** The folder whose file system was noted (the root, or its nearest existing parent), and
        that file system's id; -1 until noted. */
    juce::File fileSystemAnchor;
    juce::int64 fileSystemId = -1;
    juce::StringArray targetErrors;
    bool verifyAfterWriting = false;
    std::atomic<bool> verified { false };
    juce::Array<FileDigest> writtenFiles; // under lock
    std::function<void (const juce::Array<juce::File>&)> beforeVerify;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportJob)
};
