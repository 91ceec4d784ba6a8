#include "ImportJob.h"
#include "ImportTask.h"
#include "core/ChunkedFileCopy.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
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
    auto marker = folder.getChildFile (TargetLayout::completionMarkerName);
    if (marker.existsAsFile())
    {
        // Left by an earlier interrupted run: taken over, so that this run's success clears it,
        // but never removed on failure, since the folder was unfinished before this run.
        completionMarker = marker;
        return true;
    }
    if (! marker.replaceWithText (TargetLayout::completionMarkerText))
        return false;
    addWrittenFile (marker);
    completionMarker = marker;
    return true;
}

void ImportJob::removeCompletionMarker()
{
    if (completionMarker != juce::File())
        completionMarker.deleteFile();
}

void ImportJob::removeWrittenFiles()
{
    juce::Array<juce::File> files, folders;
    {
        const juce::ScopedLock sl (lock);
        files = writtenFiles;
        folders = createdFolders;
    }
    juce::Array<juce::File> parents;
    for (auto& f : files)
    {
        // Only regular files are ever recorded; a folder in their place is not ours to delete,
        // and no link on the way is followed.
        SafePath::removeFile (getLibraryRootOf (f), f);
        parents.addIfNotAlreadyThere (f.getParentDirectory());
    }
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
    return copier.copy (source, destination, errorCode, errorFile);
}
