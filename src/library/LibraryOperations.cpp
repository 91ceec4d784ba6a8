#include "LibraryOperations.h"
#include "LibraryNames.h"
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/FileFunctions.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "platform/SafePath.h"

namespace
{
const juce::String songErrorTitle ("Song Project Error");
const juce::String playlistErrorTitle ("Playlist Project Error");
const juce::String savingText ("The following error occurred while saving the project:");
const juce::String renamingText ("The following error occurred while renaming the project:");
const juce::String movingText ("The following error occurred while moving the project:");
const juce::String deletingText ("The following error occurred while deleting the project:");
const juce::String noCancel ("No, cancel");

constexpr float minimumLevel = -64.0f;

juce::String pluralS (int count) { return count >= 2 ? "s" : ""; }

juce::File libraryRoot() { return LibraryPaths::getProjectLibraryFolder(); }

/** Reports an item that is no longer where the library saw it ("File not found <path>"). */
void reportMissing (const juce::String& title, const juce::String& text, const juce::File& file)
{
    showFileErrorMessage (FileResult::FileNotFound, title, text, file.getFullPathName());
}

/** Deletes one project file below the library root (a link is removed as a link). */
bool removeProjectFile (const juce::File& file, const juce::String& title)
{
    auto outcome = SafePath::removeFile (libraryRoot(), file);
    if (! outcome)
        UserPrompts::get().showWarning (
            title, "Failed to delete the file " + file.getFullPathName() + "\n" + outcome.reason);
    return outcome.ok;
}

/** A song-usage view used once. */
struct UsageView final : public PlaylistProjectSubSet
{
    using PlaylistProjectSubSet::PlaylistProjectSubSet;
    void subSetAboutToChange() override {}
    void subSetChanged() override {}
};
} // namespace

/** The playlists that use a song or a folder: their "- <name>" lines and clones to rewrite. */
struct LibraryOperations::Users
{
    juce::StringArray lines;
    juce::OwnedArray<PlaylistProject> playlists;

    void add (const PlaylistProject& playlist)
    {
        for (auto* known : playlists)
            if (known->projectFile == playlist.projectFile)
                return;
        lines.add ("- " + playlist.playlistName);
        playlists.add (playlist.clone().release());
    }
    int size() const { return playlists.size(); }
    juce::String text() const { return lines.joinIntoString ("\n"); }
};

/** Holds the library lock for one operation and asks for a rescan when it ends. */
struct LibraryOperations::Scope
{
    explicit Scope (AllProjectCollection& c) : lock (c.getLock()) { JUCE_ASSERT_MESSAGE_THREAD }
    ~Scope() { AllProjectCollection::refreshAll(); }

    const juce::ScopedLock lock;
};

LibraryOperations::LibraryOperations (AllProjectCollection& c) : collection (c) {}

//==============================================================================
void LibraryOperations::collectSongUsers (Users& users, int deviceModel, const SongProject& song)
{
    UsageView view (collection, deviceModel, false, &song);
    collection.refreshNow (view);
    if (auto root = view.getRoot())
        for (auto* child : root->children)
            if (! child->isFolder())
                users.add (*child->playlist);
}

juce::StringArray LibraryOperations::getFolderUsers (const juce::File& folder)
{
    const juce::ScopedLock sl (collection.getLock());
    juce::StringArray lines;
    if (auto root = collection.getPlaylistLibrary().getRoot())
        root->forEachPlaylist ([&] (PlaylistProject& playlist) {
            if (playlist.hasSongInFolder (folder))
                lines.add ("- " + playlist.playlistName);
        });
    return lines;
}

bool LibraryOperations::updatePlaylists (Users& users,
                                         const juce::File& oldSongFile,
                                         const SongProject& song)
{
    for (auto* playlist : users.playlists)
    {
        if (! playlist->replaceSong (oldSongFile, song))
            continue;
        if (playlist->save() != FileResult::Success)
        {
            // The remaining playlists are left as they are.
            showFileErrorMessage (FileResult::FileNotSaved,
                                  playlistErrorTitle,
                                  savingText,
                                  playlist->projectFile.getFullPathName());
            return false;
        }
    }
    return true;
}

//==============================================================================
juce::File LibraryOperations::renameSong (const SongProjectLibraryNode& node,
                                          const juce::String& newName)
{
    Scope scope (collection);
    if (node.project == nullptr)
        return {};
    // Questions run a modal loop in which the views may refresh and drop the node: everything
    // needed afterwards is copied first.
    const auto songCopy = node.project->clone();
    const auto& song = *songCopy;
    const auto oldFile = song.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile))
    {
        reportMissing (songErrorTitle, renamingText, oldFile);
        return oldFile;
    }
    if (newName == song.songName)
        return oldFile;

    auto& prompts = UserPrompts::get();
    const auto folder = oldFile.getParentDirectory();
    auto problem = LibraryNames::checkNewName (newName, folder, LibraryPaths::songProjectExtension);
    if (problem.isNotEmpty())
    {
        prompts.showWarning ("Song Rename", "Failed to rename the Song. " + problem);
        return oldFile;
    }

    // A change of case only is the same file on a file system that ignores case: it is saved in
    // place and not deleted afterwards. Anything else already there is another song.
    const auto newFile = childFileNamed (folder, newName + LibraryPaths::songProjectExtension);
    const bool sameFile = LibraryNames::isSameFile (newFile, oldFile);
    if (LibraryNames::existsNoFollow (newFile) && ! sameFile)
    {
        prompts.showWarning ("Song Rename",
                             "Failed to rename the Song. Another Song '" + newName
                                 + "' already exists.");
        return oldFile;
    }

    Users users;
    collectSongUsers (users, LibraryPaths::getDeviceModelOfFile (oldFile), song);
    if (users.size() > 0
        && ! prompts.confirm ("Song Rename",
                              "The Song '" + song.songName + "' is used by the following Playlist"
                                  + pluralS (users.size()) + ":\n" + users.text()
                                  + "\nDo you confirm this Song renaming?",
                              "Yes, rename and update the Playlist" + pluralS (users.size()),
                              noCancel))
        return oldFile;

    auto renamed = song.clone();
    // Name and file are set together (setSongName would derive the file through getChildFile).
    renamed->songName = newName;
    renamed->projectFile = newFile;
    if (renamed->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, songErrorTitle, savingText, newFile.getFullPathName());
        return oldFile;
    }
    if (! sameFile && LibraryNames::existsNoFollow (oldFile))
        removeProjectFile (oldFile, "Song Rename");
    updatePlaylists (users, oldFile, *renamed);
    return newFile;
}

juce::File LibraryOperations::moveSongFile (const SongProject& song, const juce::File& target)
{
    const auto oldFile = song.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile))
    {
        reportMissing (songErrorTitle, movingText, oldFile);
        return {};
    }
    if (! target.isDirectory())
    {
        reportMissing (songErrorTitle, movingText, target);
        return {};
    }
    if (oldFile.getParentDirectory() == target)
        return oldFile;

    const int oldModel = LibraryPaths::getDeviceModelOfFile (oldFile);
    const int newModel = LibraryPaths::getDeviceModelOfFile (target);
    const bool changesDevice = oldModel != newModel;
    Users users;
    collectSongUsers (users, newModel, song);
    // The playlists of the device the song leaves would lose it: they forbid the move as well.
    if (changesDevice)
        collectSongUsers (users, oldModel, song);

    auto& prompts = UserPrompts::get();
    const auto s = pluralS (users.size());
    if (users.size() > 0 && changesDevice)
    {
        prompts.showWarning ("Impossible Song Move",
                             "The Song '" + song.songName
                                 + "' can't be moved to another device because it is used by the "
                                   "following Playlist"
                                 + s + ":\n" + users.text());
        return {};
    }
    if (users.size() > 0
        && ! prompts.confirm ("Song Move",
                              "The Song '" + song.songName + "' is used by the following Playlist"
                                  + s + ":\n" + users.text() + "\nDo you confirm this Song moving?",
                              "Yes, move and update the Playlist" + s,
                              noCancel))
        return {};

    const auto newFile =
        LibraryNames::makeUniqueFile (childFileNamed (target, oldFile.getFileName()));
    auto moved = song.clone();
    moved->deviceModel = oldModel;
    moved->songName = newFile.getFileNameWithoutExtension();
    if (changesDevice)
        reallocateSong (*moved, newModel);
    moved->projectFile = newFile;
    if (moved->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, songErrorTitle, savingText, newFile.getFullPathName());
        return {};
    }
    removeProjectFile (oldFile, "Song Move");
    updatePlaylists (users, oldFile, *moved);
    return newFile;
}

juce::File LibraryOperations::copySongFile (const SongProject& song, const juce::File& target)
{
    const auto oldFile = song.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile))
    {
        reportMissing (songErrorTitle, savingText, oldFile);
        return {};
    }
    if (! target.isDirectory())
    {
        reportMissing (songErrorTitle, savingText, target);
        return {};
    }
    const int oldModel = LibraryPaths::getDeviceModelOfFile (oldFile);
    const int newModel = LibraryPaths::getDeviceModelOfFile (target);
    const auto newFile =
        LibraryNames::makeCopyFile (childFileNamed (target, oldFile.getFileName()));
    auto copy = song.clone();
    copy->deviceModel = oldModel;
    copy->songName = newFile.getFileNameWithoutExtension();
    if (oldModel != newModel)
        reallocateSong (*copy, newModel);
    copy->projectFile = newFile;
    if (copy->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, songErrorTitle, savingText, newFile.getFullPathName());
        return {};
    }
    return newFile;
}

juce::File LibraryOperations::moveSong (const SongProjectLibraryNode& node,
                                        const juce::File& targetFolder)
{
    Scope scope (collection);
    const auto target = targetFolder, folder = node.file;
    if (! node.isFolder())
        return moveSongFile (*node.project->clone(), target);
    if (refuseFolderIntoItself (folder, target, true))
        return {};
    return transferFolder (
        folder,
        target,
        true,
        juce::String ("*") + LibraryPaths::songProjectExtension,
        [this] (const juce::File& file, const juce::File& into) -> juce::File {
            auto song = openSongProject (file, LibraryPaths::getDeviceModelOfFile (file));
            return song != nullptr ? moveSongFile (*song, into) : juce::File();
        },
        songErrorTitle);
}

juce::File LibraryOperations::copySong (const SongProjectLibraryNode& node,
                                        const juce::File& targetFolder)
{
    Scope scope (collection);
    const auto target = targetFolder, folder = node.file;
    if (! node.isFolder())
        return copySongFile (*node.project->clone(), target);
    if (refuseFolderIntoItself (folder, target, false))
        return {};
    return transferFolder (
        folder,
        target,
        false,
        juce::String ("*") + LibraryPaths::songProjectExtension,
        [this] (const juce::File& file, const juce::File& into) -> juce::File {
            auto song = openSongProject (file, LibraryPaths::getDeviceModelOfFile (file));
            return song != nullptr ? copySongFile (*song, into) : juce::File();
        },
        songErrorTitle);
}

bool LibraryOperations::deleteSong (const SongProjectLibraryNode& node, bool confirm)
{
    Scope scope (collection);
    if (node.project == nullptr)
        return false;
    const auto songCopy = node.project->clone();
    const auto& song = *songCopy;
    const auto file = song.projectFile;
    if (! LibraryPaths::isRegularFile (file))
    {
        reportMissing (songErrorTitle, deletingText, file);
        return false;
    }

    Users users;
    collectSongUsers (users, LibraryPaths::getDeviceModelOfFile (file), song);
    const auto s = pluralS (users.size());
    const auto question =
        users.size() == 0
            ? "The Song '" + song.songName + "' is about to be deleted.\n"
                  + "\nDo you confirm this Song deletion?"
            : "The Song '" + song.songName + "' is used by the following Playlist" + s + ":\n"
                  + users.text()
                  + "\nDo you confirm this Song deletion (resulting in removing the Song from the "
                    "Playlist"
                  + s + " above), or do you want to cancel deletion?";
    if (confirm
        && ! UserPrompts::get().confirm (users.size() == 0 ? "Delete Song"
                                                           : "Song used by Playlist",
                                         question,
                                         "Yes, delete the Song",
                                         noCancel))
        return false;

    for (auto* playlist : users.playlists)
    {
        if (playlist->removeSong (song) && playlist->save() != FileResult::Success)
        {
            // The song stays while a playlist still refers to it.
            showFileErrorMessage (FileResult::FileNotSaved,
                                  playlistErrorTitle,
                                  savingText,
                                  playlist->projectFile.getFullPathName());
            return false;
        }
    }
    return removeProjectFile (file, "Delete Song");
}

//==============================================================================
juce::File LibraryOperations::renamePlaylist (const PlaylistProjectLibraryNode& node,
                                              const juce::String& newName)
{
    Scope scope (collection);
    if (node.playlist == nullptr)
        return {};
    const auto playlistCopy = node.playlist->clone();
    const auto& playlist = *playlistCopy;
    const auto oldFile = playlist.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile))
    {
        reportMissing (playlistErrorTitle, renamingText, oldFile);
        return oldFile;
    }
    if (newName == playlist.playlistName)
        return oldFile;

    auto& prompts = UserPrompts::get();
    const auto folder = oldFile.getParentDirectory();
    auto problem =
        LibraryNames::checkNewName (newName, folder, LibraryPaths::playlistProjectExtension);
    if (problem.isNotEmpty())
    {
        prompts.showWarning ("Playlist Rename", "Failed to rename the Playlist. " + problem);
        return oldFile;
    }
    const auto newFile = childFileNamed (folder, newName + LibraryPaths::playlistProjectExtension);
    const bool sameFile = LibraryNames::isSameFile (newFile, oldFile);
    if (LibraryNames::existsNoFollow (newFile) && ! sameFile)
    {
        prompts.showWarning ("Playlist Rename",
                             "Failed to rename the Playlist. Another Playlist '" + newName
                                 + "' already exists.");
        return oldFile;
    }

    auto renamed = playlist.clone();
    renamed->playlistName = newName;
    renamed->projectFile = newFile;
    if (renamed->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, playlistErrorTitle, renamingText, newFile.getFullPathName());
        return oldFile;
    }
    if (! sameFile && LibraryNames::existsNoFollow (oldFile))
        removeProjectFile (oldFile, "Playlist Rename");
    return newFile;
}

juce::File LibraryOperations::movePlaylistFile (const PlaylistProject& playlist,
                                                const juce::File& target)
{
    const auto oldFile = playlist.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile) || ! target.isDirectory())
    {
        reportMissing (playlistErrorTitle, movingText, target.isDirectory() ? oldFile : target);
        return {};
    }
    if (oldFile.getParentDirectory() == target)
        return oldFile;
    const auto newFile =
        LibraryNames::makeUniqueFile (childFileNamed (target, oldFile.getFileName()));
    auto moved = playlist.clone();
    moved->playlistName = newFile.getFileNameWithoutExtension();
    moved->projectFile = newFile;
    if (moved->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, playlistErrorTitle, movingText, newFile.getFullPathName());
        return {};
    }
    removeProjectFile (oldFile, "Playlist Move");
    return newFile;
}

juce::File LibraryOperations::copyPlaylistFile (const PlaylistProject& playlist,
                                                const juce::File& target)
{
    const auto oldFile = playlist.projectFile;
    if (! LibraryPaths::isRegularFile (oldFile) || ! target.isDirectory())
    {
        reportMissing (playlistErrorTitle, savingText, target.isDirectory() ? oldFile : target);
        return {};
    }
    const auto newFile =
        LibraryNames::makeCopyFile (childFileNamed (target, oldFile.getFileName()));
    auto copy = playlist.clone();
    copy->playlistName = newFile.getFileNameWithoutExtension();
    copy->projectFile = newFile;
    if (copy->save() != FileResult::Success)
    {
        showFileErrorMessage (
            FileResult::FileNotSaved, playlistErrorTitle, savingText, newFile.getFullPathName());
        return {};
    }
    return newFile;
}

juce::File LibraryOperations::movePlaylist (const PlaylistProjectLibraryNode& node,
                                            const juce::File& targetFolder)
{
    Scope scope (collection);
    const auto target = targetFolder, folder = node.file;
    if (! node.isFolder())
        return movePlaylistFile (*node.playlist->clone(), target);
    if (refuseFolderIntoItself (folder, target, true))
        return {};
    return transferFolder (
        folder,
        target,
        true,
        juce::String ("*") + LibraryPaths::playlistProjectExtension,
        [this] (const juce::File& file, const juce::File& into) {
            PlaylistProject playlist (file, false);
            return movePlaylistFile (playlist, into);
        },
        playlistErrorTitle);
}

juce::File LibraryOperations::copyPlaylist (const PlaylistProjectLibraryNode& node,
                                            const juce::File& targetFolder)
{
    Scope scope (collection);
    const auto target = targetFolder, folder = node.file;
    if (! node.isFolder())
        return copyPlaylistFile (*node.playlist->clone(), target);
    if (refuseFolderIntoItself (folder, target, false))
        return {};
    return transferFolder (
        folder,
        target,
        false,
        juce::String ("*") + LibraryPaths::playlistProjectExtension,
        [this] (const juce::File& file, const juce::File& into) {
            PlaylistProject playlist (file, false);
            return copyPlaylistFile (playlist, into);
        },
        playlistErrorTitle);
}

bool LibraryOperations::deletePlaylist (const PlaylistProjectLibraryNode& node, bool confirm)
{
    Scope scope (collection);
    if (node.playlist == nullptr)
        return false;
    const auto file = node.playlist->projectFile;
    const auto name = node.playlist->playlistName;
    if (! LibraryPaths::isRegularFile (file))
    {
        reportMissing (playlistErrorTitle, deletingText, file);
        return false;
    }
    if (confirm
        && ! UserPrompts::get().confirm ("Delete Playlist",
                                         "The Playlist '" + name + "' is about to be deleted.\n"
                                             + "\nDo you confirm this Playlist deletion?",
                                         "Yes, delete the Playlist",
                                         noCancel))
        return false;
    return removeProjectFile (file, "Delete Playlist");
}

//==============================================================================
bool LibraryOperations::refuseFolderIntoItself (const juce::File& folder,
                                                const juce::File& target,
                                                bool move)
{
    if (! LibraryNames::isSelfOrInside (target, folder))
        return false;
    UserPrompts::get().showWarning (move ? "Folder Move" : "Folder Copy",
                                    "The folder '" + folder.getFileName() + "' can't be "
                                        + (move ? "moved" : "copied")
                                        + " into itself or into one of its own sub-folders.");
    return true;
}

juce::File LibraryOperations::transferFolder (const juce::File& folder,
                                              const juce::File& target,
                                              bool move,
                                              const juce::String& itemPattern,
                                              const ItemTransfer& transferItem,
                                              const juce::String& errorTitle)
{
    const auto& text = move ? movingText : savingText;
    if (! folder.isDirectory() || ! target.isDirectory())
    {
        reportMissing (errorTitle, text, folder.isDirectory() ? target : folder);
        return {};
    }
    if (move && folder.getParentDirectory() == target)
        return folder;

    const auto wanted = childFileNamed (target, folder.getFileName());
    const auto newFolder =
        move ? LibraryNames::makeUniqueFolder (wanted) : LibraryNames::makeCopyFolder (wanted);
    auto created = SafePath::createFolder (libraryRoot(), newFolder);
    if (! created)
    {
        // The source stays untouched.
        showFileErrorMessage (
            FileResult::DirectoryNotCreated, errorTitle, text, newFolder.getFullPathName());
        return {};
    }

    juce::Array<juce::File> files, folders;
    LibraryPaths::listFolder (folder, itemPattern, files, folders);
    bool everyChild = true;
    for (const auto& file : files)
        everyChild = transferItem (file, newFolder) != juce::File() && everyChild;
    for (const auto& sub : folders)
        everyChild = transferFolder (sub, newFolder, move, itemPattern, transferItem, errorTitle)
                         != juce::File()
                     && everyChild;

    if (move && everyChild)
    {
        auto removed = SafePath::remove (libraryRoot(), folder);
        if (! removed)
            UserPrompts::get().showWarning (errorTitle,
                                            "Failed to delete the folder "
                                                + folder.getFullPathName() + "\n" + removed.reason);
    }
    return newFolder;
}

juce::File LibraryOperations::renameFolder (const juce::File& folderToRename,
                                            const juce::String& newName)
{
    Scope scope (collection);
    const auto folder = folderToRename; // may be a node's own field, and nodes may go meanwhile
    auto& prompts = UserPrompts::get();
    if (! folder.isDirectory())
    {
        reportMissing ("Folder Rename", "Failed to rename the folder.", folder);
        return folder;
    }
    if (newName == folder.getFileName())
        return folder;
    const auto parent = folder.getParentDirectory();
    auto problem = LibraryNames::checkNewName (newName, parent, {});
    if (problem.isNotEmpty())
    {
        prompts.showWarning ("Folder Rename", "Failed to rename the folder. " + problem);
        return folder;
    }
    const auto newFolder = childFileNamed (parent, newName);
    if (LibraryNames::existsNoFollow (newFolder) && ! LibraryNames::isSameFile (newFolder, folder))
    {
        prompts.showWarning ("Folder Rename",
                             "Failed to rename the folder. Another folder '" + newName
                                 + "' already exists.");
        return folder;
    }

    auto users = getFolderUsers (folder);
    if (! users.isEmpty()
        && ! prompts.confirm ("Rename folder",
                              "The folder '" + folder.getFileName()
                                  + "' contains songs used by the following Playlists:\n"
                                  + users.joinIntoString ("\n")
                                  + "\n\nRenaming this folder will break these Playlists.\n"
                                  + "\nDo you confirm this folder renaming?",
                              "Yes, rename the folder",
                              noCancel))
        return folder;

    if (! LibraryNames::renameNoReplace (folder, newFolder))
    {
        prompts.showWarning ("Folder Rename", "Failed to rename the folder.");
        return folder;
    }
    return newFolder;
}

bool LibraryOperations::deleteFolder (const juce::File& folder,
                                      bool confirm,
                                      const juce::StringArray& users,
                                      bool countHidden)
{
    auto& prompts = UserPrompts::get();
    if (! folder.isDirectory())
    {
        reportMissing ("Delete folder", "Failed to delete the folder.", folder);
        return false;
    }
    // The library itself is never deleted from here, only folders inside it.
    if (! folder.isAChildOf (libraryRoot()))
    {
        prompts.showWarning ("Delete folder",
                             "The folder " + folder.getFullPathName()
                                 + " is not inside the Project Library.");
        return false;
    }

    const auto name = folder.getFileName();
    const juce::String withContent ("Yes, delete the folder and its content");
    if (confirm)
    {
        bool yes = false;
        if (! users.isEmpty())
            yes = prompts.confirm ("Delete folder",
                                   "The folder '" + name
                                       + "' contains songs used by the following Playlists:\n"
                                       + users.joinIntoString ("\n")
                                       + "\n\nDeleting this folder will break these Playlists.\n"
                                       + "\nDo you confirm this folder deletion?",
                                   withContent,
                                   noCancel);
        else if (LibraryNames::folderHasContent (folder, countHidden))
            yes = prompts.confirm ("Delete folder",
                                   "The folder '" + name + "' is about to be deleted.\n"
                                       + "\nWarning! This folder is not empty!\n"
                                       + "\nDo you confirm this folder deletion?",
                                   withContent,
                                   noCancel);
        else
            yes = prompts.confirm ("Delete folder",
                                   "The folder '" + name + "' is about to be deleted.\n"
                                       + "\nDo you confirm this folder deletion?",
                                   "Yes, delete the folder",
                                   noCancel);
        if (! yes)
            return false;
    }

    auto outcome = SafePath::remove (libraryRoot(), folder);
    if (! outcome)
        prompts.showWarning ("Delete folder",
                             "Failed to delete the folder " + folder.getFullPathName() + "\n"
                                 + outcome.reason);
    return outcome.ok;
}

bool LibraryOperations::deleteSongFolder (const SongProjectLibraryNode& node, bool confirm)
{
    Scope scope (collection);
    const auto folder = node.file;
    return deleteFolder (folder, confirm, getFolderUsers (folder), false);
}

bool LibraryOperations::deletePlaylistFolder (const PlaylistProjectLibraryNode& node, bool confirm)
{
    Scope scope (collection);
    const auto folder = node.file;
    return deleteFolder (folder, confirm, {}, true);
}

//==============================================================================
void LibraryOperations::reallocateSong (SongProject& song, int newModel)
{
    const int oldModel = song.deviceModel;
    if (newModel != DeviceModel::Orvex)
        song.syncUnits = 1;

    juce::StringArray problems;
    // Only the four devices have limits; the stereo songs folder takes any song.
    if (newModel >= DeviceModel::QuenB && newModel <= DeviceModel::Zentrix)
    {
        if (! isSampleRateSupported (song.samplingRate, newModel))
            problems.add ("The sampling rate " + sampleRateCodeToText (song.samplingRate)
                          + " is not supported by this device.");
        if (! isResolutionSupported (song.resolution, newModel))
            problems.add ("The resolution " + resolutionCodeToText (song.resolution)
                          + " is not supported by this device.");
        const int limit = getMaxChannelCount (newModel, song.samplingRate) * song.syncUnits;
        const int lastChannel = song.getLastUsedChannel();
        if (lastChannel >= 0 && lastChannel >= limit)
            problems.add ("The last channel used (" + juce::String (lastChannel + 1)
                          + ") is higher than the maximum channel count (" + juce::String (limit)
                          + ").");
    }

    // Orvex mixes 12 dB lower than the other devices: crossing that boundary shifts every level
    // so that the loudest track lands at -12 dB (into Orvex) or back at 0 dB (out of it).
    const bool intoOrvex = newModel == DeviceModel::Orvex && oldModel != DeviceModel::Orvex;
    const bool outOfOrvex = oldModel == DeviceModel::Orvex && newModel != DeviceModel::Orvex;
    if ((intoOrvex || outOfOrvex) && ! song.tracks.isEmpty())
    {
        auto loudest = song.tracks.getFirst()->monitorLevel;
        for (auto* track : song.tracks)
            loudest = juce::jmax (loudest, track->monitorLevel);
        float shift = 0.0f;
        if (intoOrvex && loudest > -12.0f)
            shift = -(loudest + 12.0f);
        if (outOfOrvex)
            shift = -juce::jmax (-12.0f, loudest);
        if (shift != 0.0f)
            for (auto* track : song.tracks)
                track->monitorLevel = juce::jmax (minimumLevel, track->monitorLevel + shift);
    }

    song.deviceModel = newModel;
    for (auto* track : song.tracks)
        track->deviceModel = newModel;

    if (! problems.isEmpty())
        UserPrompts::get().showWarning (
            "Song Reallocation Warning",
            "The Song '" + song.songName + "' can't be exported to the device "
                + deviceModelToDisplayName (newModel) + ".\n\n" + problems.joinIntoString ("\n\n"));
}
