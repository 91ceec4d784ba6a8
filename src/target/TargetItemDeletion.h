#pragma once

#include "TargetTreeNode.h"
#include "core/GlobalProgressThread.h"
#include "platform/SafePath.h"
#include <functional>

/** Deletes content from a target in place: one item with its questions, or several items after
    one question. The questions are put from the scanned tree alone (the message thread reads no
    disk for them); the removals then run as a background job. Everything is removed below the
    item's target root through SafePath, so a name or link on the disk can never take a removal
    outside the target, and the target root itself is never removed. A multitrack song takes
    only its own files with it (its set file, segments or track files, MIDI file and completion
    marker); its folder goes only when that leaves it empty, so a song or the user's files kept
    below it stay.

    Deleting one song first removes it from the target's playlists that use it (after the user
    agreed) and saves them; when a save fails the song stays. Deleting several items asks once
    and leaves playlists as they are (the question says they turn invalid).

    Threads: deleteTargetItem and deleteTargetItems on the message thread; run() on a worker of
    the job pool, or on the calling thread when there is no pool (the command-line companion,
    tests); finished(), the messages and the done callback on the message thread. */
class TargetItemDeletion final : public GlobalProgressThread::Job
{
public:
    /** Told once the deletion has ended and its messages were shown: how many items went. The
        caller rescans the target then. */
    using Done = std::function<void (int numDeleted)>;

    /** Deletions run in the scan group, after any scan of the target has returned. */
    static constexpr int jobKey = 0x1003;

    static constexpr const char* multipleTitle = "Delete multiple items";

    /** Deletes one node of the tree `treeRoot`. With `ask`, puts the question of its kind first
        (a non-empty folder is refused with a message, an empty one needs no question) and, for
        a song, rewrites the playlists that use it. False when nothing was started: the user
        said no, or the node is no content (the root, a node not on the disk yet). */
    static bool deleteTargetItem (const TargetTreeNode& treeRoot,
                                  TargetTreeNode& node,
                                  bool ask,
                                  Done onDone = nullptr);

    /** Asks once and deletes every node without further questions, folders with all they hold.
        False when the user said no or none of the nodes is content. */
    static bool deleteTargetItems (const juce::ReferenceCountedArray<TargetTreeNode>& nodes,
                                   Done onDone = nullptr);

    /** The playlist nodes below `treeRoot` with an entry that points at the song node's file. */
    static juce::ReferenceCountedArray<TargetTreeNode>
    findPlaylistsUsing (const TargetTreeNode& treeRoot, const TargetTreeNode& song);

    /** "The Multitrack Song '", "The Stereo Song '" or "The Playlist '" and so on: the opening of
        the questions, by node kind. */
    static juce::String describeKind (int nodeType);

    ~TargetItemDeletion() override;

    void run() override;
    void finished() override;

private:
    enum class RemovalKind
    {
        file,
        folderWithContent,
        emptyFolderOnly,
        songFiles
    };

    struct Removal
    {
        juce::File root, path;
        RemovalKind kind;
        juce::String name;
        TargetMTSong::Ptr song; // songFiles: the song whose own files go
    };

    struct Message
    {
        juce::String title, text;
    };

    explicit TargetItemDeletion (Done onDone);

    /** Adds the removals of one node; false when it is no content. */
    bool addNode (const TargetTreeNode& node, bool single);
    void remove (const Removal& removal);
    SafePath::Outcome removeSongFiles (const Removal& removal);
    bool saveRewrittenPlaylists();
    bool reportSaveFailure (const juce::File& file);
    static void start (std::unique_ptr<TargetItemDeletion> job);

    const Done done;
    juce::Array<Removal> removals;
    juce::ReferenceCountedArray<TargetPlaylist> rewrites;
    // Written by run(), read by finished() once run() has returned.
    juce::Array<Message> messages;
    int numDeleted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetItemDeletion)
};
