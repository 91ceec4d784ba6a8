#pragma once

#include "core/CompletionMarker.h"
#include "core/JobErrors.h"
#include "platform/SafePath.h"
#include <atomic>
#include <juce_core/juce_core.h>

class ImportTask;

/** One item of an import (a multitrack song, a stereo song or a playlist) on its way from a
    device disk into the libraries. Records its errors as composed messages, the files it has
    written (so that a failed or cancelled import removes exactly those and nothing else) and
    its write jobs still waiting for the writer thread.

    Threads: runImport and checkExistingTargetData run on the task's job thread; setError,
    addWrittenFile and the pending-write count are also used by the writer thread and are
    guarded by `lock` (or atomic). */
class ImportJob
{
public:
    ImportJob() = default;
    virtual ~ImportJob();

    /** The item in the report's markup: "Multitrack Song {#FI}name{#FD}". */
    virtual juce::String getDescription() const = 0;
    /** False when the import would collide with existing library content. */
    virtual bool checkExistingTargetData() = 0;
    virtual void runImport (ImportTask& task) = 0;

    /** Appends the composed message of the error code with the context id and the file. */
    void setError (int code, int contextId, const juce::File& file = {});
    bool hasErrors() const;
    juce::StringArray getErrors() const;
    /** The report: the job's line ("- description: Ok, 00:03" or "- description: Error"), then
        one line per error; see JobErrors::formatReportLines. */
    juce::StringArray getReportLines() const;

    /** Deletes every file this job wrote, then every folder of those files left empty. */
    void removeWrittenFiles();
    juce::Array<juce::File> getWrittenFiles() const;

    void setStartTime (juce::Time t) { startTime = t; }
    void setEndTime (juce::Time t) { endTime = t; }

    /** Write jobs queued for this job and not yet run (writer thread decrements). */
    std::atomic<int> pendingWrites { 0 };

protected:
    /** Remembers a file (or a folder this job created) for removeWrittenFiles. */
    void addWrittenFile (const juce::File& file);
    /** A library folder the job writes below (the audio destination; the Project Library is
        always one). Nothing below a root is created or deleted through a symbolic link. */
    void addLibraryRoot (const juce::File& root);
    /** The deepest library root holding `path` (the path's own folder when none does). */
    juce::File getLibraryRootOf (const juce::File& path) const;
    /** Creates the folder and any missing parents, remembering the ones it made; refuses a
        symbolic link on the way (the outcome names it). */
    SafePath::Outcome createFolder (const juce::File& folder);
    /** Before a file is made: its folder exists (made as createFolder does) and neither a folder
        on the way nor the file's own name is a symbolic link. */
    SafePath::Outcome prepareFile (const juce::File& file);
    /** Writes the completion marker into the folder and holds it while the job fills the
        folder; the library treats a folder holding it as unfinished. False when it cannot be
        written or a live process holds a marker there. */
    bool writeCompletionMarker (const juce::File& folder);
    /** The folder is finished: its marker goes. False when the marker was no longer there (the
        folder was deleted under the job). */
    bool removeCompletionMarker();
    /** Before an import into the folder: a folder that still holds the marker of a run that
        died is that run's debris, and is deleted (with the project file when it names that
        folder, as the library scan would). False when a live process is filling the folder. */
    static bool removeDeadRunDebris (const juce::File& folder, const juce::File& projectFile);

    /** Copies in 1 MiB chunks. On failure returns false with the error code
        (ErrorCode::FileAlreadyExists for the destination, FileReadingError for a short read,
        FileWritingError) and the file; a cancel returns false with ErrorCode::NoError.
        The destination, once created, counts as written. */
    bool copyFileWithProgress (ImportTask& task,
                               const juce::File& source,
                               const juce::File& destination,
                               int& errorCode,
                               juce::File& errorFile);

    mutable juce::CriticalSection lock;

private:
    JobErrors errors;
    juce::Array<juce::File> writtenFiles;
    juce::Array<juce::File> createdFolders;
    juce::Array<juce::File> libraryRoots;
    CompletionMarker completionMarker;
    juce::Time startTime, endTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportJob)
};
