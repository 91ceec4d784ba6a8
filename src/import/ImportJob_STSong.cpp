/*
 * Copies one stereo wav from the source into <destination>/Stereo/<session>/<library path>/ and,
 * when asked, writes a stereo song project for the copy. The project goes where
 * ImportJob_MTSong::getProjectFileFor places the node. The constructor fixes both target files up
 * front and notes on the node when the wav is already there. checkExistingTargetData refuses the
 * job when either target exists. runImport copies the file and then builds and saves the project.
 */
#include "ImportJob_STSong.h"
#include "ImportJob_MTSong.h"
#include "ImportTask.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"

ImportJob_STSong::ImportJob_STSong (TargetTreeNode::Ptr sourceNode,
                                    const juce::String& sessionName,
                                    const juce::File& audioDestination,
                                    bool makeProject)
    : node (std::move (sourceNode)), createProject (makeProject)
{
    addLibraryRoot (audioDestination);
    if (node != nullptr)
    {
        projectFile = ImportJob_MTSong::getProjectFileFor (*node);
        targetWav = getTargetWavFor (*node, sessionName, audioDestination);
        if (targetWav.exists())
            node->note = "Already exists";
    }
}

juce::File ImportJob_STSong::getTargetWavFor (const TargetTreeNode& n,
                                              const juce::String& sessionName,
                                              const juce::File& audioDestination)
{
    // With session "Gig", library path "Set/A" and file "take.wav" this gives
    // <destination>/Stereo/Gig/Set/A/take.wav, each part made a safe file name.
    auto folder = audioDestination.getChildFile ("Stereo").getChildFile (
        LibraryPaths::toSafeFileName (sessionName));
    for (auto& part : juce::StringArray::fromTokens (n.libraryPath, "/\\", {}))
        if (part.isNotEmpty())
            folder = childFileNamed (folder, LibraryPaths::toSafeFileName (part));
    return childFileNamed (folder, LibraryPaths::toSafeFileName (n.file.getFileName()));
}

juce::String ImportJob_STSong::getDescription() const
{
    return "Stereo Song {#FI}" + (node != nullptr ? node->displayName : juce::String()) + "{#FD}";
}

bool ImportJob_STSong::checkExistingTargetData()
{
    // The project file counts as existing data only when a project is to be made.
    if (createProject && projectFile.exists())
        return false;
    return ! targetWav.exists();
}

void ImportJob_STSong::runImport (ImportTask& task)
{
    task.setProgress ("Stereo wav file transfer");
    // Refuses a node whose file lies outside its scanned root, so nothing outside the source is
    // read.
    if (node == nullptr || targetWav == juce::File()
        || ! TargetLayout::isInsideFolder (node->file, node->root))
    {
        setError (ErrorCode::MissingFile, 0x610, node != nullptr ? node->file : juce::File());
        return;
    }
    if (auto made = createFolder (targetWav.getParentDirectory()); ! made)
    {
        setError (ErrorCode::FileCreationError, 0x610, made.at);
        return;
    }
    int code = 0;
    juce::File errorFile;
    if (! copyFileWithProgress (task, node->file, targetWav, code, errorFile))
    {
        // A failed copy that reports NoError ends the job without recording an error.
        if (code != ErrorCode::NoError)
            setError (code, 0x610, errorFile);
        return;
    }
    // The project is made only after a copy without errors that was not cancelled.
    if (hasErrors() || ! createProject || task.isCancelled())
        return;

    task.setProgress ("Stereo Song project transfer");
    auto song = projectFile != juce::File()
                    ? createStereoSongProject (targetWav, projectFile.getParentDirectory())
                    : nullptr;
    if (song == nullptr)
    {
        setError (ErrorCode::FailedToImport, 0x612, targetWav);
        return;
    }
    // The project is named after the node's display name, not after the wav file.
    song->songName = node->displayName;
    song->projectFile = projectFile;
    if (auto place = prepareFile (projectFile); ! place)
        setError (ErrorCode::FileWritingError, 0x611, place.at);
    else if (song->save() != FileResult::Success)
        setError (ErrorCode::FileWritingError, 0x611, projectFile);
    else
        addWrittenFile (projectFile);
}
