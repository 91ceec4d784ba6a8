#include "ImportJob.h"
#include "ImportTask.h"
#include "core/ChunkedFileCopy.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"

ImportJob::~ImportJob() = default;

void ImportJob::setError (int code, int contextId, const juce::File& file)
{
    errors.add (code, contextId, file);
}

bool ImportJob::hasErrors() const { return ! errors.isEmpty(); }

juce::StringArray ImportJob::getErrors() const { return errors.get(); }

juce::StringArray ImportJob::getReportLines() const
{
    return JobErrors::formatReportLines (getDescription(), getErrors(), {}, endTime - startTime);
}

void ImportJob::addWrittenFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    writtenFiles.addIfNotAlreadyThere (file);
}

juce::Array<juce::File> ImportJob::getWrittenFiles() const
{
    const juce::ScopedLock sl (lock);
    return writtenFiles;
}

void ImportJob::addLibraryRoot (const juce::File& root)
{
    if (root != juce::File())
        libraryRoots.addIfNotAlreadyThere (root);
}

juce::File ImportJob::getLibraryRootOf (const juce::File& path) const
{
    juce::File best;
    auto consider = [&] (const juce::File& root) {
        if (root != juce::File() && path.isAChildOf (root)
            && root.getFullPathName().length() > best.getFullPathName().length())
            best = root;
    };
    for (auto& root : libraryRoots)
        consider (root);
    consider (LibraryPaths::getProjectLibraryFolder());
    return best != juce::File() ? best : path.getParentDirectory();
}

SafePath::Outcome ImportJob::createFolder (const juce::File& folder)
{
    const auto root = getLibraryRootOf (folder);
    // Remember each folder made here, outermost first, so that clean-up can remove them again.
    juce::Array<juce::File> missing;
    for (auto f = folder; ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);
    auto outcome = SafePath::createFolder (root, folder);
    if (! outcome)
        return outcome;
    const juce::ScopedLock sl (lock);
    for (auto& f : missing)
        createdFolders.add (f);
    return outcome;
}

SafePath::Outcome ImportJob::prepareFile (const juce::File& file)
{
    auto outcome = createFolder (file.getParentDirectory());
    if (outcome)
        outcome = SafePath::check (getLibraryRootOf (file), file);
    return outcome;
}

bool ImportJob::writeCompletionMarker (const juce::File& folder)
{
    switch (completionMarker.write (folder))
    {
        case CompletionMarker::WriteResult::written:
            addWrittenFile (completionMarker.getFile());
            return true;
        case CompletionMarker::WriteResult::takenOver:
            // Left by an earlier run that died: this run's success clears it, but a failure
            // leaves it, since the folder was unfinished before this run.
            return true;
        case CompletionMarker::WriteResult::heldByOther:
        case CompletionMarker::WriteResult::failed:
            break;
    }
    return false;
}

bool ImportJob::removeCompletionMarker()
{
    return ! completionMarker.isHeld() || completionMarker.remove();
}

bool ImportJob::removeDeadRunDebris (const juce::File& folder, const juce::File& projectFile)
{
    if (folder == juce::File())
        return true;
    const auto state = CompletionMarker::getState (folder);
    if (state != HeldFileLock::State::abandoned)
        return state == HeldFileLock::State::absent;

    // A project saved by the dead run names this folder: it goes with it, as in the library
    // scan. Any other project at that place is the user's and stays.
    if (projectFile.existsAsFile())
        if (auto song = openSongProject (projectFile, false);
            song != nullptr && song->audioFolder == folder)
        {
            const auto cleanup = CompletionMarker::removeAbandonedFolder (folder);
            if (cleanup == CompletionMarker::Cleanup::live)
                return false;
            if (cleanup != CompletionMarker::Cleanup::noMarker)
                projectFile.deleteFile();
            return true;
        }
    return CompletionMarker::removeAbandonedFolder (folder) != CompletionMarker::Cleanup::live;
}

void ImportJob::removeWrittenFiles()
{
    juce::Array<juce::File> files, folders;
    {
        const juce::ScopedLock sl (lock);
        files = writtenFiles;
        folders = createdFolders;
    }
    // The marker goes last: a run killed during the clean-up leaves a folder that is still
    // known to be unfinished, never bare audio that looks like finished content.
    const auto marker = completionMarker.getFile();
    if (marker != juce::File() && files.contains (marker))
    {
        files.removeFirstMatchingValue (marker);
        files.add (marker);
    }
    juce::Array<juce::File> parents;
    for (auto& f : files)
    {
        // Only regular files are ever recorded; a folder in their place is not ours to delete,
        // and no link on the way is followed.
        SafePath::removeFile (getLibraryRootOf (f), f);
        parents.addIfNotAlreadyThere (f.getParentDirectory());
    }
    completionMarker.release();
    for (auto& f : folders)
        parents.addIfNotAlreadyThere (f);

    // Deepest first, so that a parent emptied by its children's removal goes too. Only folders
    // that hold our files or that we made are looked at, and only when empty.
    std::sort (parents.begin(), parents.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().length() > b.getFullPathName().length();
    });
    for (auto& folder : parents)
        SafePath::removeEmptyFolder (getLibraryRootOf (folder), folder);
}

bool ImportJob::copyFileWithProgress (ImportTask& task,
                                      const juce::File& source,
                                      const juce::File& destination,
                                      int& errorCode,
                                      juce::File& errorFile)
{
    // The copy opens its destination by name: nothing on the way may lead out of the library.
    if (auto outcome = prepareFile (destination); ! outcome)
    {
        errorCode = ErrorCode::FileCreationError;
        errorFile = outcome.at;
        return false;
    }
    if (! destination.exists())
        task.setProgress ("Copying " + source.getFileName() + "...");
    ChunkedFileCopy copier;
    copier.outputBufferSize = 1 << 20;
    copier.shouldStop = [&task] { return task.isCancelled(); };
    copier.destinationCreated = [this] (const juce::File& file) { addWrittenFile (file); };
    copier.chunkCopied = [&task] (int bytes, double, double) {
        task.addBytesRead (bytes);
        task.addBytesWritten (bytes);
    };
    return copier.copy (source, destination, errorCode, errorFile);
}
