/*
 * Carries out the user's edits of the song and playlist libraries: rename, move, copy and delete
 * of single projects and of whole folders. Each operation follows one order. First it copies what
 * it needs from a library node while holding the collection lock. Then it asks its question with
 * no lock held, because the views may refresh and drop the node meanwhile. Last it checks again
 * under the lock before it changes anything. Messages produced under the lock are stored in a
 * Messages object and shown only after the lock is released, and a Scope asks every view to rescan
 * when the operation returns. When a song changes name or place, the playlists that use it are
 * cloned beforehand and rewritten afterwards.
 */
#include "LibraryOperations.h"
#include "LibraryNames.h"
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/FileFunctions.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "platform/SafePath.h"
#include <algorithm>
#include <optional>
#include <set>

namespace
{
const juce::String songErrorTitle ("Song Project Error");
const juce::String playlistErrorTitle ("Playlist Project Error");
const juce::String savingText ("The following error occurred while saving the project:");
const juce::String renamingText ("The following error occurred while renaming the project:");
const juce::String movingText ("The following error occurred while moving the project:");
const juce::String deletingText ("The following error occurred while deleting the project:");
const juce::String noCancel ("No, cancel");

// reallocateSong clamps shifted track levels to this floor: a -60 dB track shifted by -9 becomes
// -64, not -69.
constexpr float minimumLevel = -64.0f;

// Only counts of 2 or more get the plural: pluralS(1) and pluralS(0) both return "".
juce::String pluralS (int count) { return count >= 2 ? "s" : ""; }

// Every SafePath call in this file receives this root, as the bound of what it may create or
// remove.
juce::File libraryRoot() { return LibraryPaths::getProjectLibraryFolder(); }

/** The item (a regular file) when it is gone, else the target folder when that is gone, else an
    empty File. */
juce::File firstMissing (const juce::File& item, const juce::File& target)
{
    // The item is tested first, so when both the item and the target are gone, the item is the one
    // reported. An empty File means both are present, and callers compare against juce::File() to
    // tell.
    if (! LibraryPaths::isRegularFile (item))
        return item;
    return target.isDirectory() ? juce::File() : target;
}

/** What an operation keeps of a library node: its file and a copy of its song or playlist (null
    for a folder). The node belongs to the views, which may drop it while a question is open. */
template <typename Project>
struct NodeCopy
{
    juce::File file;
    std::unique_ptr<Project> project;
};

// A folder node has no project, so the copy's null project is how transferSong and
// transferPlaylist tell a folder from a single song or playlist.
NodeCopy<SongProject> copyOf (const SongProjectLibraryNode& node)
{
    return { node.file, node.project != nullptr ? node.project->clone() : nullptr };
}

NodeCopy<PlaylistProject> copyOf (const PlaylistProjectLibraryNode& node)
{
    return { node.file, node.playlist != nullptr ? node.playlist->clone() : nullptr };
}

/** Asks before a folder is deleted: about the playlists that use its songs, else about its
    content. */
bool confirmFolderDeletion (const juce::String& name,
                            const juce::StringArray& users,
                            bool hasContent)
{
    auto& prompts = UserPrompts::get();
    const juce::String withContent ("Yes, delete the folder and its content");
    // Playlist users take precedence: a folder that is both used and non-empty gets the "break
    // these Playlists" question only.
    if (! users.isEmpty())
        return prompts.confirm ("Delete folder",
                                "The folder '" + name
                                    + "' contains songs used by the following Playlists:\n"
                                    + users.joinIntoString ("\n")
                                    + "\n\nDeleting this folder will break these Playlists.\n"
                                    + "\nDo you confirm this folder deletion?",
                                withContent,
                                noCancel);
    if (hasContent)
        return prompts.confirm ("Delete folder",
                                "The folder '" + name + "' is about to be deleted.\n"
                                    + "\nWarning! This folder is not empty!\n"
                                    + "\nDo you confirm this folder deletion?",
                                withContent,
                                noCancel);
    return prompts.confirm ("Delete folder",
                            "The folder '" + name + "' is about to be deleted.\n"
                                + "\nDo you confirm this folder deletion?",
                            "Yes, delete the folder",
                            noCancel);
}

/** Removes a folder whose listed items have all been moved out. An item that is not among them
    arrived while the items were being moved: it keeps the folder. So does anything else the
    folder holds (the user's own files, which no move takes along): only an empty folder goes. */
SafePath::Outcome removeMovedFolder (const juce::File& folder,
                                     const juce::String& itemPattern,
                                     const juce::Array<juce::File>& movedFiles,
                                     const juce::Array<juce::File>& movedFolders)
{
    juce::Array<juce::File> files, folders;
    LibraryPaths::listFolder (folder, itemPattern, files, folders);
    // Reports true when any entry now present is missing from the list taken before the move. A
    // file with the same path that was moved out and then recreated still counts as moved.
    auto arrived = [] (const juce::Array<juce::File>& now, const juce::Array<juce::File>& moved) {
        return std::any_of (
            now.begin(), now.end(), [&] (const juce::File& f) { return ! moved.contains (f); });
    };
    if (arrived (files, movedFiles) || arrived (folders, movedFolders))
        return { false, folder, "It holds items that arrived while it was being moved." };
    // By this point the song or playlist items are all gone, so anything still counted here is a
    // file the pattern did not match.
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        return { false,
                 folder,
                 "It holds files that are not songs or playlists; they stay there." };
    return SafePath::removeEmptyFolder (libraryRoot(), folder);
}

/** Names that file managers write into a folder about the folder itself (its view settings, the
    list of names it hides, thumbnails): they go with the folder and never keep it. */
bool isFolderMetadata (const juce::String& name)
{
    // The dot-file names are compared case-sensitively, while "Thumbs.db" and "desktop.ini" match
    // in any case.
    return name == ".hidden" || name == ".directory" || name == ".DS_Store"
           || name.equalsIgnoreCase ("Thumbs.db") || name.equalsIgnoreCase ("desktop.ini");
}

/** Deletes what a library folder holds of its own: the project files, the audio and MIDI files
    that only its songs play, the links (as links: what they lead to stays) and, once nothing else
    is left in it, the folder. Every other file stays, with the folders that lead to it, and is
    named in `kept`. */
struct FolderClearing
{
    juce::File folder;
    juce::String projectExtension;
    // Full path strings: a file counts as own only when a song of the folder names it by exactly
    // this spelling.
    std::set<juce::String> ownFiles;      // audio and MIDI files of the folder's songs
    // When a file is in both sets, it is shared and must stay.
    std::set<juce::String> usedElsewhere; // the same of every song outside the folder
    juce::StringArray kept;
    // Only the first failure is kept, for the single warning shown afterwards.
    juce::String failure;

    /** Reads the songs below the folder, and those of the library outside it. */
    void collectSongFiles (const SongProjectLibraryNode* libraryRoot)
    {
        auto addFilesOf = [] (const SongProject& song, std::set<juce::String>& into) {
            for (auto* track : song.tracks)
                into.insert (track->audioFile.getFullPathName());
            if (song.midiFile != juce::File())
                into.insert (song.midiFile.getFullPathName());
        };
        // Projects are opened from disk and not from the views, so a song inside the folder that
        // the library has not scanned still protects its audio.
        forEachProjectBelow (folder, [&] (const juce::File& file) {
            if (auto song = openSongProject (file, LibraryPaths::getDeviceModelOfFile (file)))
                addFilesOf (*song, ownFiles);
        });
        // With no song library root, usedElsewhere stays empty and every file of the folder's
        // songs is deleted with them.
        if (libraryRoot != nullptr)
            libraryRoot->forEachSong ([&] (SongProject& song) {
                // Songs inside the folder are skipped here, so their files never count as used
                // elsewhere.
                if (! song.projectFile.isAChildOf (folder))
                    addFilesOf (song, usedElsewhere);
            });
    }

    /** True when the folder went; false when something kept it or a removal failed. */
    bool clear (const juce::File& dir)
    {
        juce::Array<juce::File> metadata;
        bool keepsDir = false;
        // The links test comes first: isDirectory follows links, so otherwise a link to a folder
        // would be entered and emptied instead of being removed as a link.
        for (auto& child : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            const auto name = child.getFileName();
            if (child.isSymbolicLink())
                keepsDir = ! remove (SafePath::removeFile (libraryRoot(), child)) || keepsDir;
            else if (child.isDirectory())
                keepsDir = ! clear (child) || keepsDir;
            else if (isFolderMetadata (name))
                metadata.add (child);
            else if (child.hasFileExtension (projectExtension) || isOwnAudio (child))
                keepsDir = ! remove (SafePath::removeFile (libraryRoot(), child)) || keepsDir;
            else
            {
                keep (child);
                keepsDir = true;
            }
        }
        // A kept sub-folder returns false, and that also keeps each folder above it up to the one
        // being deleted.
        if (keepsDir)
            return false;
        for (auto& file : metadata)
            if (! remove (SafePath::removeFile (libraryRoot(), file)))
                return false;
        // The final exists() test makes a folder that reported success but is still on disk count
        // as kept.
        return remove (SafePath::removeEmptyFolder (libraryRoot(), dir)) && ! dir.exists();
    }

private:
    // Symbolic links are skipped both as files and as folders, so songs reached only through a
    // link are not treated as the folder's own.
    static void forEachProjectBelow (const juce::File& dir,
                                     const std::function<void (const juce::File&)>& visit)
    {
        juce::Array<juce::File> files, folders;
        LibraryPaths::listFolder (
            dir, "*" + juce::String (LibraryPaths::songProjectExtension), files, folders);
        for (auto& file : files)
            if (! file.isSymbolicLink())
                visit (file);
        for (auto& sub : folders)
            if (! sub.isSymbolicLink())
                forEachProjectBelow (sub, visit);
    }

    bool isOwnAudio (const juce::File& file) const
    {
        const auto path = file.getFullPathName();
        // Example: an audio file played by one song inside the folder and by one song outside it
        // is in both sets, so it is kept, and keep() marks it "(used by other songs)".
        return ownFiles.count (path) > 0 && usedElsewhere.count (path) == 0;
    }

    void keep (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        kept.add ("- " + file.getRelativePathFrom (folder)
                  + (ownFiles.count (path) > 0 ? " (used by other songs)" : ""));
    }

    bool remove (const SafePath::Outcome& outcome)
    {
        // An Outcome that converts to false counts as a failure; `ok` is returned so the caller
        // can fold it into keepsDir.
        if (! outcome && failure.isEmpty())
            failure = outcome.at.getFullPathName() + ": " + outcome.reason;
        return outcome.ok;
    }
};

/** A song-usage view used once. */
struct UsageView final : public PlaylistProjectSubSet
{
    using PlaylistProjectSubSet::PlaylistProjectSubSet;
    // The view is built, refreshed once and read inside collectSongUsers, so its change
    // notifications need no reaction.
    void subSetAboutToChange() override {}
    void subSetChanged() override {}
};

/** The playlists that use a song or a folder: their "- <name>" lines and clones to rewrite. */
struct Users
{
    juce::StringArray lines;
    juce::OwnedArray<PlaylistProject> playlists;

    // Duplicates are detected by project file. moveSongFile collects users for two devices, and a
    // playlist found by both is listed and rewritten only once.
    void add (const PlaylistProject& playlist)
    {
        for (auto* known : playlists)
            if (known->projectFile == playlist.projectFile)
                return;
        lines.add ("- " + playlist.playlistName);
        // Users owns clones, so the playlists stay valid after the lock is released and while a
        // question is open.
        playlists.add (playlist.clone().release());
    }
    int size() const { return playlists.size(); }
    juce::String text() const { return lines.joinIntoString ("\n"); }
};

/** Asks for a rescan when an operation ends, however it ends. It holds no lock: each step takes
    the library lock for itself, and no question is asked while it is held. */
struct Scope
{
    Scope() { JUCE_ASSERT_MESSAGE_THREAD }
    // The destructor runs on every return path, including early ones, so a rescan is requested
    // however the operation ends.
    ~Scope() { AllProjectCollection::refreshAll(); }
};

/** The messages of a step that runs under the library lock, kept until the lock is released. */
struct Messages
{
    void warning (const juce::String& title, const juce::String& text)
    {
        // Title and text are captured by value, so the message stays valid after the step's locals
        // are gone.
        pending.push_back ([title, text] { UserPrompts::get().showWarning (title, text); });
    }

    void fileError (int kind,
                    const juce::String& title,
                    const juce::String& text,
                    const juce::File& file)
    {
        pending.push_back ([kind, title, text, file] {
            showFileErrorMessage (kind, title, text, file.getFullPathName());
        });
    }

    /** An item that is no longer where the library saw it ("File not found <path>"). */
    void missing (const juce::String& title, const juce::String& text, const juce::File& file)
    {
        fileError (FileResult::FileNotFound, title, text, file);
    }

    /** True when the project file is still there; else it is reported missing. */
    bool fileFound (const juce::File& file, const juce::String& title, const juce::String& text)
    {
        if (LibraryPaths::isRegularFile (file))
            return true;
        missing (title, text, file);
        return false;
    }

    /** True when the folder is still there; else it is reported missing. */
    bool folderFound (const juce::File& folder, const juce::String& title, const juce::String& text)
    {
        if (folder.isDirectory())
            return true;
        missing (title, text, folder);
        return false;
    }

    void show()
    {
        for (auto& message : pending)
            message();
        // Clearing the list means a second show() displays nothing twice.
        pending.clear();
    }

    std::vector<std::function<void()>> pending;
};

/** Runs one step under the lock, then shows the messages it left. */
template <typename Step>
auto runLocked (juce::CriticalSection& lock, Step&& step)
{
    Messages messages;
    auto result = [&] {
        const juce::ScopedLock sl (lock);
        // The lock covers only the step. It is released when the lambda returns, before show()
        // runs, because a warning may open a modal dialog.
        return step (messages);
    }();
    messages.show();
    return result;
}

void collectSongUsers (AllProjectCollection& collection,
                       Users& users,
                       int deviceModel,
                       const SongProject& song)
{
    // A stereo song belongs to no one device: the playlists of every device may hold it.
    if (deviceModel < DeviceModel::QuenB || deviceModel > DeviceModel::Zentrix)
    {
        std::vector<PlaylistProject*> found;
        if (auto root = collection.getPlaylistLibrary().getRoot())
            root->forEachPlaylist ([&] (PlaylistProject& playlist) {
                if (playlist.containsSong (song))
                    found.push_back (&playlist);
            });
        // Listed by name, as a device's own section lists them.
        std::sort (found.begin(), found.end(), [] (auto* a, auto* b) {
            return a->playlistName < b->playlistName;
        });
        for (auto* playlist : found)
            users.add (*playlist);
        return;
    }
    // For a device song, a usage view filtered to this song is refreshed at once. Only the root's
    // direct non-folder children are taken as users.
    UsageView view (collection, deviceModel, false, &song);
    collection.refreshNow (view);
    if (auto root = view.getRoot())
        for (auto* child : root->children)
            if (! child->isFolder())
                users.add (*child->playlist);
}

/** A playlist deleted while a question was open is not written again. */
bool playlistStillThere (const PlaylistProject& playlist, Messages& messages)
{
    // The check is made with the saving text, because it runs just before a playlist would be
    // saved.
    return messages.fileFound (playlist.projectFile, playlistErrorTitle, savingText);
}

bool updatePlaylists (Users& users,
                      const juce::File& oldSongFile,
                      const SongProject& song,
                      Messages& messages)
{
    for (auto* playlist : users.playlists)
    {
        // A playlist whose replaceSong reports false is left unsaved, and so is a playlist whose
        // file has vanished; the loop goes on with the rest.
        if (! playlist->replaceSong (oldSongFile, song)
            || ! playlistStillThere (*playlist, messages))
            continue;
        if (playlist->save() != FileResult::Success)
        {
            // The remaining playlists are left as they are.
            messages.fileError (
                FileResult::FileNotSaved, playlistErrorTitle, savingText, playlist->projectFile);
            return false;
        }
    }
    return true;
}

/** Deletes one project file below the library root (a link is removed as a link). */
bool removeProjectFile (const juce::File& file, const juce::String& title, Messages& messages)
{
    // The removal is bounded by the library root. A failure becomes a deferred warning that
    // includes SafePath's reason.
    auto outcome = SafePath::removeFile (libraryRoot(), file);
    if (! outcome)
        messages.warning (
            title, "Failed to delete the file " + file.getFullPathName() + "\n" + outcome.reason);
    return outcome.ok;
}

bool refuseFolderIntoItself (const juce::File& folder, const juce::File& target, bool move)
{
    // isSelfOrInside also resolves links, so a target that reaches the folder through a symbolic
    // link is refused as well.
    if (! LibraryNames::isSelfOrInside (target, folder))
        return false;
    // The warning is shown directly, because this runs between locked steps with no lock held.
    UserPrompts::get().showWarning (move ? "Folder Move" : "Folder Copy",
                                    "The folder '" + folder.getFileName() + "' can't be "
                                        + (move ? "moved" : "copied")
                                        + " into itself or into one of its own sub-folders.");
    return true;
}
} // namespace

template <typename Step>
auto LibraryOperations::underLock (Step&& step)
{
    // The collection lock is a juce::CriticalSection, which the same thread may re-enter. Steps
    // therefore call getFolderUsers, which takes the lock again.
    return runLocked (collection.getLock(), std::forward<Step> (step));
}

LibraryOperations::LibraryOperations (AllProjectCollection& c) : collection (c) {}

//==============================================================================
juce::StringArray LibraryOperations::getFolderUsers (const juce::File& folder)
{
    const juce::ScopedLock sl (collection.getLock());
    juce::StringArray lines;
    if (auto root = collection.getPlaylistLibrary().getRoot())
        root->forEachPlaylist ([&] (PlaylistProject& playlist) {
            // hasSongInFolder decides the match, and the list is in the playlist library's own
            // traversal order.
            if (playlist.hasSongInFolder (folder))
                lines.add ("- " + playlist.playlistName);
        });
    return lines;
}

//==============================================================================
juce::File LibraryOperations::renameSong (const SongProjectLibraryNode& node,
                                          const juce::String& newName)
{
    Scope scope;
    std::unique_ptr<SongProject> song;
    juce::File oldFile, newFile;
    bool sameFile = false;
    Users users;
    // The file is checked in both phases, because the song may be deleted while the question is
    // open.
    auto stillThere = [&] (Messages& messages) {
        return messages.fileFound (oldFile, songErrorTitle, renamingText);
    };
    // A change of case only is the same file on a file system that ignores case: it is saved in
    // place and not deleted afterwards. Anything else already there is another song.
    auto nameFree = [&] (Messages& messages) {
        // sameFile comes from the first phase, so a case-only change is let through even though
        // existsNoFollow finds the "other" name.
        if (! LibraryNames::existsNoFollow (newFile) || sameFile)
            return true;
        messages.warning ("Song Rename",
                          "Failed to rename the Song. Another Song '" + newName
                              + "' already exists.");
        return false;
    };

    // The question runs a modal loop in which the views may refresh and drop the node: everything
    // needed afterwards is copied first.
    const bool proceed = underLock ([&] (Messages& messages) {
        // For a node without a project, the empty oldFile is returned.
        if (node.project == nullptr)
            return false;
        song = node.project->clone();
        oldFile = song->projectFile;
        // An unchanged name ends the operation quietly and returns the old file.
        if (! stillThere (messages) || newName == song->songName)
            return false;
        const auto folder = oldFile.getParentDirectory();
        auto problem =
            LibraryNames::checkNewName (newName, folder, LibraryPaths::songProjectExtension);
        if (problem.isNotEmpty())
        {
            messages.warning ("Song Rename", "Failed to rename the Song. " + problem);
            return false;
        }
        newFile = childFileNamed (folder, newName + LibraryPaths::songProjectExtension);
        sameFile = LibraryNames::isSameFile (newFile, oldFile);
        if (! nameFree (messages))
            return false;
        // Users are looked up for the device of the song's current file, since the file stays on
        // that device.
        collectSongUsers (collection, users, LibraryPaths::getDeviceModelOfFile (oldFile), *song);
        return true;
    });
    if (! proceed)
        return oldFile;

    if (users.size() > 0
        && ! UserPrompts::get().confirm (
            "Song Rename",
            "The Song '" + song->songName + "' is used by the following Playlist"
                + pluralS (users.size()) + ":\n" + users.text()
                + "\nDo you confirm this Song renaming?",
            "Yes, rename and update the Playlist" + pluralS (users.size()),
            noCancel))
        return oldFile;

    // Both checks run again, because the file may be gone, or the name taken, after the question.
    const bool renamed = underLock ([&] (Messages& messages) {
        if (! stillThere (messages) || ! nameFree (messages))
            return false;
        // The rename works on a clone, so `song` keeps the old identity that updatePlaylists uses
        // to find the entries to replace.
        auto renamedSong = song->clone();
        // Name and file are set together (setSongName would derive the file through getChildFile).
        renamedSong->songName = newName;
        renamedSong->projectFile = newFile;
        // The new file is saved before the old one is removed. A failed save leaves the old song
        // and its playlists as they were.
        if (renamedSong->save() != FileResult::Success)
        {
            messages.fileError (FileResult::FileNotSaved, songErrorTitle, savingText, newFile);
            return false;
        }
        // The old file is removed only when it is a different file and still present. On a case
        // change, the save above has already written over it.
        if (! sameFile && LibraryNames::existsNoFollow (oldFile))
            removeProjectFile (oldFile, "Song Rename", messages);
        updatePlaylists (users, oldFile, *renamedSong, messages);
        return true;
    });
    return renamed ? newFile : oldFile;
}

juce::File LibraryOperations::moveSongFile (const SongProject& song, const juce::File& target)
{
    const auto oldFile = song.projectFile;
    const auto wanted = childFileNamed (target, oldFile.getFileName());
    const int oldModel = LibraryPaths::getDeviceModelOfFile (oldFile);
    const int newModel = LibraryPaths::getDeviceModelOfFile (target);
    const bool changesDevice = oldModel != newModel;
    auto stillThere = [&] (Messages& messages) {
        const auto gone = firstMissing (oldFile, target);
        if (gone != juce::File())
            messages.missing (songErrorTitle, movingText, gone);
        return gone == juce::File();
    };

    Users users;
    // The result has three cases: an empty File when something is missing, the old file when the
    // song already lies in the target, and nullopt to go on with the move.
    const auto early = underLock ([&] (Messages& messages) -> std::optional<juce::File> {
        if (! stillThere (messages))
            return juce::File();
        if (oldFile.getParentDirectory() == target)
            return oldFile;
        collectSongUsers (collection, users, newModel, song);
        // The playlists of the device the song leaves would lose it: they forbid the move as well.
        if (changesDevice)
            collectSongUsers (collection, users, oldModel, song);
        return std::nullopt;
    });
    if (early.has_value())
        return *early;

    auto& prompts = UserPrompts::get();
    const auto s = pluralS (users.size());
    // A song in use never changes device: the move is refused with no option to confirm.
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

    auto moved = song.clone();
    // The clone carries the old device, so reallocateSong sees the true source model when it
    // decides on the Orvex level shift.
    moved->deviceModel = oldModel;
    // The name is set before reallocation, so its warning names the song as it will be called. It
    // is chosen again under the lock below.
    moved->songName = LibraryNames::makeUniqueFile (wanted).getFileNameWithoutExtension();
    if (changesDevice)
        reallocateSong (*moved, newModel);

    return underLock ([&] (Messages& messages) -> juce::File {
        if (! stillThere (messages))
            return {};
        // The name is chosen again: something may have taken it meanwhile.
        const auto newFile = LibraryNames::makeUniqueFile (wanted);
        moved->songName = newFile.getFileNameWithoutExtension();
        moved->projectFile = newFile;
        if (moved->save() != FileResult::Success)
        {
            messages.fileError (FileResult::FileNotSaved, songErrorTitle, savingText, newFile);
            return {};
        }
        // The old file is removed only after the new one has been saved.
        removeProjectFile (oldFile, "Song Move", messages);
        updatePlaylists (users, oldFile, *moved, messages);
        return newFile;
    });
}

juce::File LibraryOperations::copySongFile (const SongProject& song, const juce::File& target)
{
    const auto oldFile = song.projectFile;
    const auto wanted = childFileNamed (target, oldFile.getFileName());
    auto stillThere = [&] (Messages& messages) {
        const auto gone = firstMissing (oldFile, target);
        if (gone != juce::File())
            messages.missing (songErrorTitle, savingText, gone);
        return gone == juce::File();
    };
    // A quick presence check runs before reallocation, which may open a warning, so no warning
    // appears for a song that is already gone.
    if (! underLock (stillThere))
        return {};

    const int oldModel = LibraryPaths::getDeviceModelOfFile (oldFile);
    const int newModel = LibraryPaths::getDeviceModelOfFile (target);
    auto copy = song.clone();
    copy->deviceModel = oldModel;
    // A copy needs no users: the original stays where it is, and no playlist changes.
    copy->songName = LibraryNames::makeCopyFile (wanted).getFileNameWithoutExtension();
    if (oldModel != newModel)
        reallocateSong (*copy, newModel);

    return underLock ([&] (Messages& messages) -> juce::File {
        if (! stillThere (messages))
            return {};
        // Example: a copy into the song's own folder of "Intro.x" becomes "Intro-copy.x", and
        // songName becomes "Intro-copy".
        const auto newFile = LibraryNames::makeCopyFile (wanted);
        copy->songName = newFile.getFileNameWithoutExtension();
        copy->projectFile = newFile;
        if (copy->save() != FileResult::Success)
        {
            messages.fileError (FileResult::FileNotSaved, songErrorTitle, savingText, newFile);
            return {};
        }
        return newFile;
    });
}

juce::File LibraryOperations::moveSong (const SongProjectLibraryNode& node,
                                        const juce::File& targetFolder)
{
    return transferSong (node, targetFolder, true);
}

juce::File LibraryOperations::copySong (const SongProjectLibraryNode& node,
                                        const juce::File& targetFolder)
{
    return transferSong (node, targetFolder, false);
}

juce::File LibraryOperations::transferSong (const SongProjectLibraryNode& node,
                                            const juce::File& targetFolder,
                                            bool move)
{
    Scope scope;
    const auto target = targetFolder;
    // Only the copy is used afterwards, because the node may be dropped by a refresh during the
    // questions of the individual transfers.
    const auto item = underLock ([&] (Messages&) { return copyOf (node); });
    // Each song goes through the full single-song operation, including its questions and locking.
    auto transferFile = [this, move] (const SongProject& song, const juce::File& into) {
        return move ? moveSongFile (song, into) : copySongFile (song, into);
    };
    if (item.project != nullptr)
        return transferFile (*item.project, target);
    if (refuseFolderIntoItself (item.file, target, move))
        return {};
    return transferFolder (
        item.file,
        target,
        move,
        juce::String ("*") + LibraryPaths::songProjectExtension,
        [&] (const juce::File& file, const juce::File& into) -> juce::File {
            auto song = openSongProject (file, LibraryPaths::getDeviceModelOfFile (file));
            return song != nullptr ? transferFile (*song, into) : juce::File();
        },
        songErrorTitle);
}

bool LibraryOperations::deleteSong (const SongProjectLibraryNode& node, bool confirm)
{
    Scope scope;
    std::unique_ptr<SongProject> song;
    Users users;
    auto stillThere = [&] (Messages& messages) {
        // Reads `song`, which the first step sets before it calls this lambda.
        return messages.fileFound (song->projectFile, songErrorTitle, deletingText);
    };
    const bool proceed = underLock ([&] (Messages& messages) {
        if (node.project == nullptr)
            return false;
        song = node.project->clone();
        if (! stillThere (messages))
            return false;
        collectSongUsers (
            collection, users, LibraryPaths::getDeviceModelOfFile (song->projectFile), *song);
        return true;
    });
    if (! proceed)
        return false;

    const auto s = pluralS (users.size());
    // Example: with two users, the question names both playlists and says "Playlists".
    const auto question =
        users.size() == 0
            ? "The Song '" + song->songName + "' is about to be deleted.\n"
                  + "\nDo you confirm this Song deletion?"
            : "The Song '" + song->songName + "' is used by the following Playlist" + s + ":\n"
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

    return underLock ([&] (Messages& messages) {
        if (! stillThere (messages))
            return false;
        // Playlists are edited before the song file is removed, so no saved playlist is left
        // pointing at a deleted song unless a later save fails.
        for (auto* playlist : users.playlists)
        {
            if (! playlist->removeSong (*song) || ! playlistStillThere (*playlist, messages))
                continue;
            if (playlist->save() != FileResult::Success)
            {
                // The song stays while a playlist still refers to it.
                messages.fileError (FileResult::FileNotSaved,
                                    playlistErrorTitle,
                                    savingText,
                                    playlist->projectFile);
                return false;
            }
        }
        // The file is removed only when every playlist that still exists and contained the song
        // was saved without it.
        return removeProjectFile (song->projectFile, "Delete Song", messages);
    });
}

//==============================================================================
juce::File LibraryOperations::renamePlaylist (const PlaylistProjectLibraryNode& node,
                                              const juce::String& newName)
{
    Scope scope;
    // Nothing to ask: the checks and the change are one step.
    return underLock ([&] (Messages& messages) -> juce::File {
        if (node.playlist == nullptr)
            return {};
        const auto playlistCopy = node.playlist->clone();
        const auto& playlist = *playlistCopy;
        const auto oldFile = playlist.projectFile;
        if (! LibraryPaths::isRegularFile (oldFile))
        {
            messages.missing (playlistErrorTitle, renamingText, oldFile);
            return oldFile;
        }
        if (newName == playlist.playlistName)
            return oldFile;

        const auto folder = oldFile.getParentDirectory();
        auto problem =
            LibraryNames::checkNewName (newName, folder, LibraryPaths::playlistProjectExtension);
        if (problem.isNotEmpty())
        {
            messages.warning ("Playlist Rename", "Failed to rename the Playlist. " + problem);
            return oldFile;
        }
        const auto newFile =
            childFileNamed (folder, newName + LibraryPaths::playlistProjectExtension);
        const bool sameFile = LibraryNames::isSameFile (newFile, oldFile);
        // A case-only change of the same file is allowed; any other existing entry, including a
        // dangling link, blocks the rename.
        if (LibraryNames::existsNoFollow (newFile) && ! sameFile)
        {
            messages.warning ("Playlist Rename",
                              "Failed to rename the Playlist. Another Playlist '" + newName
                                  + "' already exists.");
            return oldFile;
        }

        auto renamed = playlist.clone();
        renamed->playlistName = newName;
        renamed->projectFile = newFile;
        if (renamed->save() != FileResult::Success)
        {
            messages.fileError (
                FileResult::FileNotSaved, playlistErrorTitle, renamingText, newFile);
            return oldFile;
        }
        // The old file is deleted after the new one is saved, and only when it is a different
        // file.
        if (! sameFile && LibraryNames::existsNoFollow (oldFile))
            removeProjectFile (oldFile, "Playlist Rename", messages);
        return newFile;
    });
}

juce::File LibraryOperations::movePlaylistFile (const PlaylistProject& playlist,
                                                const juce::File& target)
{
    return underLock ([&] (Messages& messages) -> juce::File {
        const auto oldFile = playlist.projectFile;
        // A missing target is reported in preference to the file: target.isDirectory() picks which
        // path the message names.
        if (! LibraryPaths::isRegularFile (oldFile) || ! target.isDirectory())
        {
            messages.missing (
                playlistErrorTitle, movingText, target.isDirectory() ? oldFile : target);
            return {};
        }
        // Moving a playlist into its own folder is a no-op that returns the same file.
        if (oldFile.getParentDirectory() == target)
            return oldFile;
        const auto newFile =
            LibraryNames::makeUniqueFile (childFileNamed (target, oldFile.getFileName()));
        auto moved = playlist.clone();
        moved->playlistName = newFile.getFileNameWithoutExtension();
        moved->projectFile = newFile;
        if (moved->save() != FileResult::Success)
        {
            messages.fileError (FileResult::FileNotSaved, playlistErrorTitle, movingText, newFile);
            return {};
        }
        removeProjectFile (oldFile, "Playlist Move", messages);
        return newFile;
    });
}

juce::File LibraryOperations::copyPlaylistFile (const PlaylistProject& playlist,
                                                const juce::File& target)
{
    return underLock ([&] (Messages& messages) -> juce::File {
        const auto oldFile = playlist.projectFile;
        if (! LibraryPaths::isRegularFile (oldFile) || ! target.isDirectory())
        {
            messages.missing (
                playlistErrorTitle, savingText, target.isDirectory() ? oldFile : target);
            return {};
        }
        // There is no same-folder shortcut here: copying into the playlist's own folder gives
        // "Name-copy.x".
        const auto newFile =
            LibraryNames::makeCopyFile (childFileNamed (target, oldFile.getFileName()));
        auto copy = playlist.clone();
        copy->playlistName = newFile.getFileNameWithoutExtension();
        copy->projectFile = newFile;
        if (copy->save() != FileResult::Success)
        {
            messages.fileError (FileResult::FileNotSaved, playlistErrorTitle, savingText, newFile);
            return {};
        }
        return newFile;
    });
}

juce::File LibraryOperations::movePlaylist (const PlaylistProjectLibraryNode& node,
                                            const juce::File& targetFolder)
{
    return transferPlaylist (node, targetFolder, true);
}

juce::File LibraryOperations::copyPlaylist (const PlaylistProjectLibraryNode& node,
                                            const juce::File& targetFolder)
{
    return transferPlaylist (node, targetFolder, false);
}

juce::File LibraryOperations::transferPlaylist (const PlaylistProjectLibraryNode& node,
                                                const juce::File& targetFolder,
                                                bool move)
{
    Scope scope;
    const auto target = targetFolder;
    const auto item = underLock ([&] (Messages&) { return copyOf (node); });
    auto transferFile = [this, move] (const PlaylistProject& playlist, const juce::File& into) {
        return move ? movePlaylistFile (playlist, into) : copyPlaylistFile (playlist, into);
    };
    if (item.project != nullptr)
        return transferFile (*item.project, target);
    if (refuseFolderIntoItself (item.file, target, move))
        return {};
    return transferFolder (
        item.file,
        target,
        move,
        juce::String ("*") + LibraryPaths::playlistProjectExtension,
        [&] (const juce::File& file, const juce::File& into) {
            // The playlist is loaded from the file on disk, not from a library node.
            return transferFile (PlaylistProject (file, false), into);
        },
        playlistErrorTitle);
}

bool LibraryOperations::deletePlaylist (const PlaylistProjectLibraryNode& node, bool confirm)
{
    Scope scope;
    juce::File file;
    juce::String name;
    auto stillThere = [&] (Messages& messages) {
        return messages.fileFound (file, playlistErrorTitle, deletingText);
    };
    const bool proceed = underLock ([&] (Messages& messages) {
        if (node.playlist == nullptr)
            return false;
        // Only the file and the name are kept, because the node may be dropped during the
        // question.
        file = node.playlist->projectFile;
        name = node.playlist->playlistName;
        return stillThere (messages);
    });
    if (! proceed)
        return false;
    if (confirm
        && ! UserPrompts::get().confirm ("Delete Playlist",
                                         "The Playlist '" + name + "' is about to be deleted.\n"
                                             + "\nDo you confirm this Playlist deletion?",
                                         "Yes, delete the Playlist",
                                         noCancel))
        return false;
    return underLock ([&] (Messages& messages) {
        // stillThere short-circuits, so nothing is removed once the file has gone.
        return stillThere (messages) && removeProjectFile (file, "Delete Playlist", messages);
    });
}

//==============================================================================
juce::File LibraryOperations::transferFolder (const juce::File& folder,
                                              const juce::File& target,
                                              bool move,
                                              const juce::String& itemPattern,
                                              const ItemTransfer& transferItem,
                                              const juce::String& errorTitle)
{
    const auto& text = move ? movingText : savingText;
    juce::File newFolder;
    juce::Array<juce::File> files, folders;
    const auto early = underLock ([&] (Messages& messages) -> std::optional<juce::File> {
        if (! folder.isDirectory() || ! target.isDirectory())
        {
            // When both are missing, the folder is the one reported.
            messages.missing (errorTitle, text, folder.isDirectory() ? target : folder);
            return juce::File();
        }
        // Moving a folder into its own parent is a no-op. A copy into the parent continues and
        // produces "name-copy".
        if (move && folder.getParentDirectory() == target)
            return folder;
        const auto wanted = childFileNamed (target, folder.getFileName());
        // Example: a folder "Set" moved into a target that already holds "Set" becomes "Set(1)";
        // copied, it becomes "Set-copy".
        newFolder =
            move ? LibraryNames::makeUniqueFolder (wanted) : LibraryNames::makeCopyFolder (wanted);
        if (! SafePath::createFolder (libraryRoot(), newFolder))
        {
            // The source stays untouched.
            messages.fileError (FileResult::DirectoryNotCreated, errorTitle, text, newFolder);
            return juce::File();
        }
        // The item list is taken once, here. Items that arrive later are not transferred, and
        // removeMovedFolder notices them.
        LibraryPaths::listFolder (folder, itemPattern, files, folders);
        return std::nullopt;
    });
    if (early.has_value())
        return *early;

    // Each item goes as an operation of its own, which may ask about its playlists: no lock is
    // held from one to the next.
    bool everyChild = true;
    for (const auto& file : files)
        everyChild = transferItem (file, newFolder) != juce::File() && everyChild;
    for (const auto& sub : folders)
        everyChild = transferFolder (sub, newFolder, move, itemPattern, transferItem, errorTitle)
                         != juce::File()
                     && everyChild;

    // The source folder is removed only after a move in which every file and sub-folder succeeded.
    // The new folder is returned even when some children failed.
    if (move && everyChild)
        underLock ([&] (Messages& messages) {
            auto removed = removeMovedFolder (folder, itemPattern, files, folders);
            if (! removed)
                messages.warning (errorTitle,
                                  "Failed to delete the folder " + folder.getFullPathName() + "\n"
                                      + removed.reason);
            return removed.ok;
        });
    return newFolder;
}

juce::File LibraryOperations::renameFolder (const juce::File& folderToRename,
                                            const juce::String& newName)
{
    Scope scope;
    // The path is copied because the caller's reference may be a field of a node that a refresh
    // removes.
    const auto folder = folderToRename; // may be a node's own field, and nodes may go meanwhile
    const auto newFolder = childFileNamed (folder.getParentDirectory(), newName);
    auto stillThere = [&] (Messages& messages) {
        return messages.folderFound (folder, "Folder Rename", "Failed to rename the folder.");
    };
    auto nameFree = [&] (Messages& messages) {
        if (! LibraryNames::existsNoFollow (newFolder)
            || LibraryNames::isSameFile (newFolder, folder))
            return true;
        messages.warning ("Folder Rename",
                          "Failed to rename the folder. Another folder '" + newName
                              + "' already exists.");
        return false;
    };

    juce::StringArray users;
    const bool proceed = underLock ([&] (Messages& messages) {
        if (! stillThere (messages) || newName == folder.getFileName())
            return false;
        // The empty extension means the byte limit and the rules apply to the folder name alone.
        auto problem = LibraryNames::checkNewName (newName, folder.getParentDirectory(), {});
        if (problem.isNotEmpty())
        {
            messages.warning ("Folder Rename", "Failed to rename the folder. " + problem);
            return false;
        }
        if (! nameFree (messages))
            return false;
        // getFolderUsers locks again inside this step, which is allowed because the lock is
        // re-entrant.
        users = getFolderUsers (folder);
        return true;
    });
    if (! proceed)
        return folder;

    if (! users.isEmpty()
        && ! UserPrompts::get().confirm (
            "Rename folder",
            "The folder '" + folder.getFileName()
                + "' contains songs used by the following Playlists:\n"
                + users.joinIntoString ("\n")
                + "\n\nRenaming this folder will break these Playlists.\n"
                + "\nDo you confirm this folder renaming?",
            "Yes, rename the folder",
            noCancel))
        return folder;

    return underLock ([&] (Messages& messages) {
        if (! stillThere (messages) || ! nameFree (messages))
            return folder;
        // Using renameNoReplace means a folder that appeared under the new name after the check is
        // never replaced.
        if (! LibraryNames::renameNoReplace (folder, newFolder))
        {
            messages.warning ("Folder Rename", "Failed to rename the folder.");
            return folder;
        }
        return newFolder;
    });
}

bool LibraryOperations::deleteFolder (const juce::File& folder,
                                      bool confirm,
                                      bool withUsers,
                                      bool countHidden)
{
    auto stillThere = [&] (Messages& messages) {
        return messages.folderFound (folder, "Delete folder", "Failed to delete the folder.");
    };
    juce::StringArray users;
    bool hasContent = false;
    const bool proceed = underLock ([&] (Messages& messages) {
        // Users are collected before the presence check, so a missing folder still costs the
        // playlist scan.
        if (withUsers)
            users = getFolderUsers (folder);
        if (! stillThere (messages))
            return false;
        // The library itself is never deleted from here, only folders inside it.
        if (! folder.isAChildOf (libraryRoot()))
        {
            messages.warning ("Delete folder",
                              "The folder " + folder.getFullPathName()
                                  + " is not inside the Project Library.");
            return false;
        }
        hasContent = LibraryNames::folderHasContent (folder, countHidden);
        return true;
    });
    if (! proceed)
        return false;

    // Recorded before the question, so that content arriving during the question can be detected
    // afterwards.
    const bool askedAsEmpty = confirm && users.isEmpty() && ! hasContent;
    if (confirm && ! confirmFolderDeletion (folder.getFileName(), users, hasContent))
        return false;

    return underLock ([&] (Messages& messages) {
        if (! stillThere (messages))
            return false;
        // The user agreed to delete an empty folder, not what arrived in it since.
        if (askedAsEmpty && LibraryNames::folderHasContent (folder, countHidden))
        {
            messages.warning ("Delete folder",
                              "Failed to delete the folder " + folder.getFullPathName()
                                  + "\nIt is no longer empty.");
            return false;
        }
        // Only what is the library's own goes: the user's files stay, and keep their folders.
        FolderClearing clearing;
        clearing.folder = folder;
        // withUsers marks a song folder: song project files are deleted. Otherwise the folder is a
        // playlist folder, and playlist files are deleted.
        clearing.projectExtension =
            withUsers ? LibraryPaths::songProjectExtension : LibraryPaths::playlistProjectExtension;
        // Only song folders collect audio. In a playlist folder ownFiles stays empty, so every
        // file that is not a playlist is kept.
        if (withUsers)
            clearing.collectSongFiles (collection.getSongLibrary().getRoot().get());
        const bool removed = clearing.clear (folder);
        // The kept list is sorted case-sensitively, since sort(false) does not ignore case.
        clearing.kept.sort (false);
        // A removal failure takes precedence: when there is one, the list of kept files is not
        // shown.
        if (clearing.failure.isNotEmpty())
            messages.warning ("Delete folder",
                              "Failed to delete the folder " + folder.getFullPathName() + "\n"
                                  + clearing.failure);
        else if (! clearing.kept.isEmpty())
            messages.warning ("Delete folder",
                              "The " + juce::String (withUsers ? "songs" : "playlists")
                                  + " of the folder " + folder.getFullPathName()
                                  + " were deleted. The folder stays: it holds files that are "
                                    "not "
                                  + (withUsers ? "songs or audio of these songs" : "playlists")
                                  + ", and they stay there:\n"
                                  + clearing.kept.joinIntoString ("\n"));
        return removed;
    });
}

bool LibraryOperations::deleteSongFolder (const SongProjectLibraryNode& node, bool confirm)
{
    Scope scope;
    const auto folder = underLock ([&] (Messages&) { return node.file; });
    // Song folders ignore hidden files when deciding whether the folder has content.
    return deleteFolder (folder, confirm, true, false);
}

bool LibraryOperations::deletePlaylistFolder (const PlaylistProjectLibraryNode& node, bool confirm)
{
    Scope scope;
    const auto folder = underLock ([&] (Messages&) { return node.file; });
    // Playlist folders count hidden files as content.
    return deleteFolder (folder, confirm, false, true);
}

//==============================================================================
void LibraryOperations::reallocateSong (SongProject& song, int newModel)
{
    const int oldModel = song.deviceModel;
    // Every device except Orvex gets syncUnits reset to 1, and that value then takes part in the
    // channel limit below.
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
        // Example: a device and rate allowing 16 channels with syncUnits 1 gives a limit of 16. A
        // last used channel of 16, shown as 17, is then reported.
        const int limit = getMaxChannelCount (newModel, song.samplingRate) * song.syncUnits;
        const int lastChannel = song.getLastUsedChannel();
        // A negative last channel means no channel is used, and it is never reported.
        if (lastChannel >= 0 && lastChannel >= limit)
            problems.add ("The last channel used (" + juce::String (lastChannel + 1)
                          + ") is higher than the maximum channel count (" + juce::String (limit)
                          + ").");
    }

    // Orvex mixes 12 dB lower than the other devices: crossing that boundary shifts every level
    // so that the loudest track lands at -12 dB (into Orvex) or back at 0 dB (out of it).
    const bool intoOrvex = newModel == DeviceModel::Orvex && oldModel != DeviceModel::Orvex;
    const bool outOfOrvex = oldModel == DeviceModel::Orvex && newModel != DeviceModel::Orvex;
    // Example into Orvex: a loudest level of -3 gives a shift of -9, so it lands at -12; a loudest
    // of -20 is left alone. Out of Orvex: a loudest of -5 gives +5 to reach 0, while -20 is capped
    // to a shift of +12 and ends at -8.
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

    // The model is assigned only after intoOrvex and outOfOrvex have been computed from the
    // previous model.
    song.deviceModel = newModel;
    for (auto* track : song.tracks)
        track->deviceModel = newModel;

    // The warning is informational: the song has already been reallocated, and the move or copy
    // continues.
    if (! problems.isEmpty())
        UserPrompts::get().showWarning (
            "Song Reallocation Warning",
            "The Song '" + song.songName + "' can't be exported to the device "
                + deviceModelToDisplayName (newModel) + ".\n\n" + problems.joinIntoString ("\n\n"));
}
