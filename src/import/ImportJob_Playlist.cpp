/*
 * Builds a library playlist project for one device playlist node. The constructor fixes the
 * playlist project file from the node's display grouping path below the Project Library.
 * createPlaylistProject turns each device entry into a song project, opening the one on disk when
 * it exists, or else making an unsaved one named after the file that importing the song would
 * write. runImport saves that list. getSongProjectFileFor uses the song imports' own library-path
 * rule, so that entries and imported songs point at the same file.
 */
#include "ImportJob_Playlist.h"
#include "ImportTask.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "target/TargetLayout.h"
#include "target/TargetMTSong.h"

// playlistFile stays empty when the node is null, its grouping is empty or there is no library
// folder; the job then fails in runImport, because createPlaylistProject refuses an empty file.
ImportJob_Playlist::ImportJob_Playlist (const juce::String& sessionName,
                                        TargetTreeNode::Ptr sourceNode)
    : node (std::move (sourceNode)), session (sessionName)
{
    if (node == nullptr)
        return;
    auto group = node->getDisplayGroupPath();
    auto library = LibraryPaths::getProjectLibraryFolder();
    if (group.isEmpty() || library == juce::File())
        return;
    auto file = library;
    // Each "/" part becomes a safe folder name, so grouping "A/B/C" gives <library>/A/B/C before
    // the last step turns C into a file.
    for (auto& part : juce::StringArray::fromTokens (group, "/", {}))
        file = childFileNamed (file, LibraryPaths::toSafeFileName (part));
    // The last part is the project file itself: C becomes the file "C" plus the playlist
    // extension, in <library>/A/B.
    playlistFile = childFileNamed (file.getParentDirectory(),
                                   file.getFileName() + LibraryPaths::playlistProjectExtension);
}

juce::File ImportJob_Playlist::getSongProjectFileFor (const TargetPlaylist& playlist,
                                                      const TargetPlaylistEntry& entry)
{
    // A stereo entry's name is its wav file name, so "Intro.wav" becomes "Intro"; a multitrack
    // entry may take its song name from the set file below.
    const bool stereo = entry.isStereoEntry();
    auto name = entry.name;
    if (stereo && name.endsWithIgnoreCase (".wav"))
        name = name.dropLastCharacters (4);
    // An entry names the song's folder; the song's own import names its project after the song
    // name in its set file, which a folder name may differ from ("Live: A." in "Live_ A_").
    if (! stereo && LibraryPaths::isRegularFile (entry.resolvedFile))
        if (auto xml =
                TargetLayout::parseDeviceFile (entry.resolvedFile, TargetMTSong::maxSetFileSize))
            if (auto songName = xml->getChildElementAllSubText ("song_name", {});
                songName.isNotEmpty())
                name = songName;

    // With no resolved file the path comes from the entry's device location, split on both
    // separators with empty parts dropped.
    juce::String path;
    if (entry.resolvedFile != juce::File())
        // The same rule that places the song's own import, so the two always meet.
        path = TargetTreeNode::computeLibraryPath (playlist.rootFolder,
                                                   entry.resolvedFile,
                                                   stereo ? TargetTreeNode::stereoNode
                                                          : TargetTreeNode::multitrackNode);
    else
    {
        auto parts = juce::StringArray::fromTokens (entry.location, "/\\", {});
        parts.removeEmptyStrings();
        // For DeviceModel::Orvex a leading music or multitrack device folder is not part of the
        // library path, so <that folder>/Live/Song leaves Live/Song.
        if (playlist.targetDevice == DeviceModel::Orvex && ! parts.isEmpty()
            && (parts[0] == DeviceFolder::music || parts[0] == DeviceFolder::multiTrack))
            parts.remove (0);
        path = parts.joinIntoString ("/");
    }

    // No library folder gives an empty file, which the caller treats as "no project".
    auto file = LibraryPaths::getProjectLibraryFolder();
    if (file == juce::File())
        return {};
    // Multitrack songs go below the device model's library folder and its multitrack songs folder;
    // stereo songs go in the shared stereo songs folder, with no model level.
    if (! stereo)
        file = childFileNamed (file, deviceModelToLibraryFolderName (playlist.targetDevice))
                   .getChildFile (LibraryPaths::multitrackSongsFolderName);
    else
        file = childFileNamed (file, LibraryPaths::stereoSongsFolderName);
    for (auto& part : juce::StringArray::fromTokens (path, "/\\", {}))
        if (part.isNotEmpty())
            file = childFileNamed (file, LibraryPaths::toSafeFileName (part));
    return childFileNamed (
        file, LibraryPaths::toSafeFileName (name) + LibraryPaths::songProjectExtension);
}

juce::String ImportJob_Playlist::getDescription() const
{
    return "Playlist {#FI}" + (node != nullptr ? node->displayName : juce::String()) + "{#FD}";
}

bool ImportJob_Playlist::checkExistingTargetData() { return ! playlistFile.exists(); }

std::unique_ptr<PlaylistProject> ImportJob_Playlist::createPlaylistProject() const
{
    // Returns nullptr unless the node, its playlist and the project file all exist, and the
    // content type is one of the three playlist types.
    if (node == nullptr || node->playlist == nullptr || playlistFile == juce::File())
        return nullptr;
    auto& device = *node->playlist;
    const int model = device.targetDevice;
    int type = device.contentType;
    // For DeviceModel::Orvex, any defined content type is treated as a plain Playlist.
    if (model == DeviceModel::Orvex && type != ProjectType::Undefined)
        type = ProjectType::Playlist;
    if (type != ProjectType::StereoPlaylist && type != ProjectType::MultitrackPlaylist
        && type != ProjectType::Playlist)
        return nullptr;

    auto list = std::make_unique<PlaylistProject> (type, playlistFile.getParentDirectory());
    list->projectFile = playlistFile;
    list->playlistName = node->displayName;
    list->timestamp = device.timestamp;
    // Entries keep the device playlist's order.
    for (auto* entry : device.entries)
    {
        auto songFile = getSongProjectFileFor (device, *entry);
        std::unique_ptr<SongProject> song;
        // A stereo entry is opened as a stereo song, and any other entry under the playlist's
        // device model; a file that fails to open falls through to a new project.
        if (songFile.existsAsFile())
            song = openSongProject (songFile,
                                    entry->isStereoEntry() ? DeviceModel::StereoSongs : model);
        if (song == nullptr)
        {
            // Not imported yet: the entry still names the project that importing it makes.
            song = entry->isStereoEntry() ? std::make_unique<SongProject> (SampleRateCode::SR44100,
                                                                           ResolutionCode::Bits16,
                                                                           ProjectType::StereoSong,
                                                                           DeviceModel::StereoSongs)
                                          : createMultitrackSongProject (songFile, model);
            // The new project takes its name from the safe file stem, not from the raw entry name.
            song->songName = songFile.getFileNameWithoutExtension();
            song->projectFile = songFile;
        }
        list->entries.add (new PlaylistEntry (std::move (song), entry->startMode, entry->waitTime));
    }
    return list;
}

void ImportJob_Playlist::runImport (ImportTask& task)
{
    // The session name has no effect on a playlist's placement.
    task.setProgress ("Playlist project transfer");
    auto list = createPlaylistProject();
    if (list == nullptr)
    {
        setError (ErrorCode::FailedToImport, 0x811, node != nullptr ? node->file : juce::File());
        return;
    }
    juce::ignoreUnused (session);
    // The file is added to the written files only after its folder is prepared and the save
    // succeeds.
    if (auto place = prepareFile (playlistFile); ! place)
        setError (ErrorCode::FileWritingError, 0x810, place.at);
    else if (list->save() != FileResult::Success)
        setError (ErrorCode::FileWritingError, 0x810, playlistFile);
    else
        addWrittenFile (playlistFile);
}
