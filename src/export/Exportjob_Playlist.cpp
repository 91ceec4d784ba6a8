#include "Exportjob_Playlist.h"
#include "core/Vocabulary.h"
#include "target/TargetLayout.h"
#include "target/TargetPlaylist.h"

Exportjob_Playlist::Exportjob_Playlist (int deviceModel,
                                        const juce::File& targetRoot,
                                        const PlaylistProject& playlist,
                                        const juce::File& file,
                                        const juce::Array<juce::File>& files)
    : model (deviceModel), root (targetRoot), project (playlist.clone()), playFile (file),
      playFolder (file.getParentDirectory()), songFiles (files)
{
    setTargetRoot (targetRoot);
}

juce::String Exportjob_Playlist::getDescription() const
{
    return "Playlist {#FI}" + project->playlistName + "{#FD}";
}

void Exportjob_Playlist::deletePreviousContent()
{
    // Only a .play file is the playlist's own: a folder or a link at its place is left alone,
    // and the job fails naming it.
    const auto kind = TargetLayout::getEntryKind (playFile);
    if (kind == TargetLayout::EntryKind::file)
        removeFileFromTarget (playFile, 0x300);
    else if (kind != TargetLayout::EntryKind::missing && ! hasErrors())
        setError (ErrorCode::PreviousContentDeletion, 0x300, playFile);
    juce::Thread::sleep (200);
}

void Exportjob_Playlist::runExport()
{
    trace ("ExportTask::run() song process");
    // What lies at the playlist's place could not be removed: nothing is written over it.
    if (hasErrors())
        return;
    auto playlist = TargetPlaylist::createFromProject (root, *project, model, songFiles);
    trace ("ExportTask::run() Save set");
    if (playlist == nullptr)
    {
        setError (ErrorCode::FileWritingError, 0x311, playFile);
        return;
    }
    // No .play file goes through a link, or onto a disk that went away while the export ran.
    if (! createTargetFolder (playFolder, 0x311)
        || ! checkTargetPath (playFile, ErrorCode::FileWritingError, 0x311))
        return;
    if (! playlist->savePlayFile (playFile))
        setError (ErrorCode::FileWritingError, 0x311, playFile);
    // A playlist is reported written only once its file and its entry are on the disk.
    else if (! durability->syncFile (playFile) || ! durability->syncFolder (playFolder))
        setError (ErrorCode::FileWritingError, 0x312, playFile);
}
