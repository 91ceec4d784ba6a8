#pragma once

#include "AllProjectCollection.h"

/** The operations that change the Project Library on disk from the explorer: renaming, moving,
    copying and deleting songs, playlists and folders. Every operation that changes a song's file
    asks about the playlists that use the song and rewrites them; folder operations warn but do
    not rewrite playlists. Questions and messages go through UserPrompts.

    A new file is always written before the old one is deleted, so a failed save changes nothing;
    deletions never follow a symbolic link out of the Project Library. An item that vanished from
    disk since the last scan, or while a question was open, is reported, not acted on; a moved
    folder is deleted only when nothing arrived in it meanwhile, and a folder the user agreed to
    delete as empty only while it still is.

    Threads: message thread only. An operation runs in three steps: it copies what it needs (the
    song or playlist, the playlists that use it, the names) under the library lock of the
    collection, asks its questions with no lock held, then checks again that the items are still
    where they were and changes the files under the lock. Every message is shown after the lock
    is released: a popup runs a modal loop, and the scans on the job pool wait for this lock. Each
    operation asks for a rescan (AllProjectCollection::refreshAll) when it ends. */
class LibraryOperations final
{
public:
    explicit LibraryOperations (AllProjectCollection& collection);

    /** Returns the song's project file afterwards (the old one when nothing changed). */
    juce::File renameSong (const SongProjectLibraryNode& node, const juce::String& newName);
    /** Moves a song or a song folder into the folder; returns the new file or folder, or an empty
        File when nothing was moved. */
    juce::File moveSong (const SongProjectLibraryNode& node, const juce::File& targetFolder);
    /** Copies a song or a song folder into the folder (the wav files are shared, never copied);
        returns the new file or folder, or an empty File. */
    juce::File copySong (const SongProjectLibraryNode& node, const juce::File& targetFolder);
    /** Deletes the song's project file (its wav files stay), removing the song from the
        playlists that use it. Asks first when `confirm` is set. True when it was deleted. */
    bool deleteSong (const SongProjectLibraryNode& node, bool confirm);

    juce::File renamePlaylist (const PlaylistProjectLibraryNode& node, const juce::String& newName);
    juce::File movePlaylist (const PlaylistProjectLibraryNode& node,
                             const juce::File& targetFolder);
    juce::File copyPlaylist (const PlaylistProjectLibraryNode& node,
                             const juce::File& targetFolder);
    bool deletePlaylist (const PlaylistProjectLibraryNode& node, bool confirm);

    /** Renames a song or playlist folder; returns the folder afterwards (the old one when nothing
        changed). Playlists that use songs inside it are not rewritten (the user is warned). */
    juce::File renameFolder (const juce::File& folder, const juce::String& newName);
    bool deleteSongFolder (const SongProjectLibraryNode& node, bool confirm);
    bool deletePlaylistFolder (const PlaylistProjectLibraryNode& node, bool confirm);

    /** Adapts a song moved or copied to another device model: the synchronised units, the
        monitor levels across the Orvex boundary, and a warning listing what the new device
        cannot play. Never stops the operation. Shows its warning at once: call it with no lock
        held. */
    static void reallocateSong (SongProject& song, int newDeviceModel);

    /** "- <name>" for every playlist of the library with a song inside the folder. */
    juce::StringArray getFolderUsers (const juce::File& folder);

private:
    /** Runs one step under the library lock, then shows the messages it left. */
    template <typename Step>
    auto underLock (Step&& step);

    /** Moving or copying one song or playlist, or a folder of them item by item. */
    juce::File
    transferSong (const SongProjectLibraryNode& node, const juce::File& targetFolder, bool move);
    juce::File transferPlaylist (const PlaylistProjectLibraryNode& node,
                                 const juce::File& targetFolder,
                                 bool move);
    juce::File moveSongFile (const SongProject& song, const juce::File& targetFolder);
    juce::File copySongFile (const SongProject& song, const juce::File& targetFolder);
    juce::File movePlaylistFile (const PlaylistProject& playlist, const juce::File& targetFolder);
    juce::File copyPlaylistFile (const PlaylistProject& playlist, const juce::File& targetFolder);

    using ItemTransfer = std::function<juce::File (const juce::File&, const juce::File&)>;
    /** Moves or copies a folder's items and sub-folders into a new folder in the target. */
    juce::File transferFolder (const juce::File& folder,
                               const juce::File& targetFolder,
                               bool move,
                               const juce::String& itemPattern,
                               const ItemTransfer& transferItem,
                               const juce::String& errorTitle);
    bool deleteFolder (const juce::File& folder, bool confirm, bool withUsers, bool countHidden);

    AllProjectCollection& collection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryOperations)
};
