#include "ImportJob.h"
#include "ImportTask.h"
#include "core/ChunkedFileCopy.h"
#include "core/Vocabulary.h"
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

bool ImportJob::createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (folder.exists())
        return false;
    // Remember each folder made here, outermost first, so that clean-up can remove them again.
    juce::Array<juce::File> missing;
    for (auto f = folder; ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);
    for (auto& f : missing)
    {
        if (! f.createDirectory().wasOk() || ! f.isDirectory())
            return false;
        const juce::ScopedLock sl (lock);
        createdFolders.add (f);
    }
    return true;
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
        // Only regular files are ever recorded; a folder in their place is not ours to delete.
        if (f.existsAsFile())
            f.deleteFile();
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
        if (folder.isDirectory()
            && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
}

bool ImportJob::copyFileWithProgress (ImportTask& task,
                                      const juce::File& source,
                                      const juce::File& destination,
                                      int& errorCode,
                                      juce::File& errorFile)
{
    if (! destination.exists())
        task.setProgress ("Copying " + source.getFileName() + "...");
    ChunkedFileCopy copier;
    copier.outputBufferSize = 1 << 20;
    copier.shouldStop = [&task] { return task.isCancelled(); };
    copier.destinationCreated = [this] (const juce::File& file) { addWrittenFile (file); };
    return copier.copy (source, destination, errorCode, errorFile);
}
