/*
 * Collects the removals for one or several tree nodes on the message thread, asks the user, then
 * runs them as a job. deleteTargetItem and deleteTargetItems fill a job through addNode; for a
 * single song the job also gets edited playlist copies. start queues the job on the pool or runs
 * it inline. run() saves every rewritten playlist first and stops if any fails, then performs each
 * removal, gathering messages and a count. finished() posts the messages and the done callback for
 * a later turn of the message loop.
 */
#include "TargetItemDeletion.h"
#include "TargetLayout.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "platform/SafePath.h"

namespace
{
const juce::String noCancel ("No, cancel");

// Two or more give "s": one user reads "Playlist", three read "Playlists".
juce::String pluralS (int count) { return count >= 2 ? "s" : ""; }

// Depth-first walk that collects every playlist node whose playlist is loaded, at any depth.
void collectPlaylists (const TargetTreeNode& node, juce::Array<TargetTreeNode*>& found)
{
    for (auto* child : node.children)
    {
        if (child->nodeType == TargetTreeNode::playlistNode && child->playlist != nullptr)
            found.add (child);
        collectPlaylists (*child, found);
    }
}

bool isSong (const TargetTreeNode& node)
{
    return node.nodeType == TargetTreeNode::multitrackNode
           || node.nodeType == TargetTreeNode::stereoNode;
}
} // namespace

TargetItemDeletion::TargetItemDeletion (Done onDone) : Job (jobKey, true), done (std::move (onDone))
{}

TargetItemDeletion::~TargetItemDeletion() = default;

juce::String TargetItemDeletion::describeKind (int nodeType)
{
    switch (nodeType)
    {
        case TargetTreeNode::multitrackNode:
            return "The Multitrack Song '";
        case TargetTreeNode::stereoNode:
            return "The Stereo Song '";
        case TargetTreeNode::playlistNode:
            return "The Playlist '";
        default:
            // Every type not listed, including unknown values, reads as a folder.
            return "The folder '";
    }
}

juce::ReferenceCountedArray<TargetTreeNode>
TargetItemDeletion::findPlaylistsUsing (const TargetTreeNode& treeRoot, const TargetTreeNode& song)
{
    juce::Array<TargetTreeNode*> playlists;
    collectPlaylists (treeRoot, playlists);
    juce::ReferenceCountedArray<TargetTreeNode> users;
    for (auto* playlist : playlists)
        if (playlist->playlist->containsResolvedFile (song.file))
            users.add (playlist);
    return users;
}

//==============================================================================
bool TargetItemDeletion::deleteTargetItem (const TargetTreeNode& treeRoot,
                                           TargetTreeNode& node,
                                           bool ask,
                                           Done onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::unique_ptr<TargetItemDeletion> job (new TargetItemDeletion (std::move (onDone)));
    // addNode runs before any question, so a node that is no content returns false without asking;
    // on every early return unique_ptr destroys the job.
    if (! job->addNode (node, true))
        return false;

    // Folders get no question here: with single set, addNode chose emptyFolderOnly, so remove()
    // later refuses a non-empty folder with a message.
    if (ask && node.nodeType == TargetTreeNode::playlistNode)
    {
        if (! UserPrompts::get().confirm ("Delete Playlist",
                                          "The Playlist '" + node.displayName
                                              + "' is about to be deleted.\n"
                                              + "\nDo you confirm this Playlist deletion?",
                                          "Yes, delete the Playlist",
                                          noCancel))
            return false;
    }
    else if (ask && isSong (node))
    {
        // The users are found in the scanned tree; no playlist file is read here.
        const auto users = findPlaylistsUsing (treeRoot, node);
        const auto opening = describeKind (node.nodeType) + node.displayName + "'";
        bool agreed;
        if (users.isEmpty())
        {
            agreed = UserPrompts::get().confirm ("Delete Song",
                                                 opening + " is about to be deleted.\n"
                                                     + "\nDo you confirm this Song deletion?",
                                                 "Yes, delete the Song",
                                                 noCancel);
        }
        else
        {
            const auto s = pluralS (users.size());
            juce::String text = opening + " is used by the following Playlist" + s + ":\n";
            for (auto* user : users)
                text << "- " << user->displayName << "\n";
            // Only the two song kinds reach here, so anything not multitrack is a stereo song.
            const auto kind =
                node.nodeType == TargetTreeNode::multitrackNode ? "Multitrack Song" : "Stereo Song";
            text << "\nDo you confirm this " << kind
                 << " deletion (resulting in removing the Song from the Playlist" << s
                 << " above), or do you want to cancel deletion?";
            agreed = UserPrompts::get().confirm (
                "Song used by Playlist", text, "Yes, delete the Song", noCancel);
        }
        if (! agreed)
            return false;

        // The playlists lose the song's entries in copies, saved by the job before the song goes.
        for (auto* user : users)
        {
            auto copy = user->playlist->clone();
            copy->removeEntriesWithResolvedFile (node.file);
            job->rewrites.add (copy);
        }
    }

    start (std::move (job));
    return true;
}

bool TargetItemDeletion::deleteTargetItems (
    const juce::ReferenceCountedArray<TargetTreeNode>& nodes, Done onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::unique_ptr<TargetItemDeletion> job (new TargetItemDeletion (std::move (onDone)));
    auto any = false;
    // addNode is written before ||, so it runs for every node; the other order would short-circuit
    // and skip every node after the first success.
    for (auto* node : nodes)
        any = job->addNode (*node, false) || any;
    if (! any)
        return false;
    // The question comes only after at least one node proved to be content. With single false,
    // folders are removed with all they hold.
    if (! UserPrompts::get().confirm (
            multipleTitle, "Are you sure?\n\n" + getMessageText (5), "Yes, delete all", "Cancel"))
        return false;
    start (std::move (job));
    return true;
}

void TargetItemDeletion::start (std::unique_ptr<TargetItemDeletion> job)
{
    if (GlobalProgressThread::getInstance() != nullptr)
    {
        // The job leaves the unique_ptr here; without a pool the unique_ptr deletes the job when
        // start returns, after finished() has copied what its posted callback needs.
        GlobalProgressThread::addJob (job.release()); // the pool deletes it when finished
        return;
    }
    job->run();
    job->finished();
}

bool TargetItemDeletion::addNode (const TargetTreeNode& node, bool single)
{
    // The root is the target itself; a node on its way into the tree (an export plan's new
    // item) has nothing on the disk yet.
    if (node.parent == nullptr || node.root == juce::File() || node.file == node.root
        || node.nodeType == TargetTreeNode::settingUpNode || node.planned)
        return false;

    switch (node.nodeType)
    {
        case TargetTreeNode::folderNode:
            // One folder chosen alone goes only when empty; in a multiple deletion folders go with
            // their content.
            removals.add ({ node.root,
                            node.file,
                            single ? RemovalKind::emptyFolderOnly : RemovalKind::folderWithContent,
                            node.displayName,
                            nullptr });
            return true;
        case TargetTreeNode::multitrackNode:
        {
            // The song's folder is the set file's parent.
            const auto songFolder = node.file.getParentDirectory();
            if (songFolder == node.root)
            {
                // A song's folder may go once the song's files have gone: a set file lying at
                // the top of the target would make that the target itself.
                messages.add ({ "Delete Song",
                                "The Song '" + node.displayName
                                    + "' lies at the top of the target location and can't be "
                                      "deleted here." });
                // True although nothing will be removed: the node is content, so the job still
                // starts and finished() shows this message.
                return true;
            }
            auto song = node.song;
            if (song == nullptr)
            {
                // A set file that could not be read still names its segments.
                song = new TargetMTSong();
                song->setFile = node.file;
            }
            removals.add ({ node.root, node.file, RemovalKind::songFiles, node.displayName, song });
            return true;
        }
        case TargetTreeNode::stereoNode:
        case TargetTreeNode::playlistNode:
            // Stereo songs and playlists are single files.
            removals.add ({ node.root, node.file, RemovalKind::file, node.displayName, nullptr });
            return true;
        default:
            // Any other node type yields no removal.
            return false;
    }
}

//==============================================================================
void TargetItemDeletion::run()
{
    // Nothing is removed when a save fails; a multiple deletion has no rewrites, so this check
    // always passes for it.
    if (! saveRewrittenPlaylists())
        return;
    for (auto& removal : removals)
        remove (removal);
}

bool TargetItemDeletion::saveRewrittenPlaylists()
{
    // Written only over the regular files the scan found, never through a link; all of them
    // are checked before the first is written, so a refusal leaves every playlist as it was.
    auto canWrite = [] (const TargetPlaylist& playlist) {
        return TargetLayout::getEntryKind (playlist.playFile) == TargetLayout::EntryKind::file
               && SafePath::check (playlist.rootFolder, playlist.playFile).ok;
    };
    for (auto* playlist : rewrites)
        if (! canWrite (*playlist))
            return reportSaveFailure (playlist->playFile);
    for (auto* playlist : rewrites)
        if (! playlist->savePlayFile (playlist->playFile))
            return reportSaveFailure (playlist->playFile);
    return true;
}

bool TargetItemDeletion::reportSaveFailure (const juce::File& file)
{
    // The song stays while a playlist still refers to it.
    messages.add ({ "Playlist Project Error",
                    "The following error occurred while saving the project:\n"
                    "Failed to save file "
                        + file.getFullPathName() });
    // Returns false so callers can hand the result straight back.
    return false;
}

void TargetItemDeletion::remove (const Removal& removal)
{
    // Checked per removal: the target root may be gone by the time the job runs.
    if (! removal.root.isDirectory())
    {
        messages.add ({ "Delete",
                        "The target location " + removal.root.getFullPathName()
                            + " is no longer available: '" + removal.name + "' was not deleted." });
        return;
    }
    // Read once: a missing entry is reported here, and the kind also decides below whether an
    // emptyFolderOnly path really is a folder.
    const auto kind = TargetLayout::getEntryKind (removal.path);
    if (kind == TargetLayout::EntryKind::missing)
    {
        messages.add ({ "Delete", "File not found " + removal.path.getFullPathName() });
        return;
    }

    SafePath::Outcome outcome;
    switch (removal.kind)
    {
        case RemovalKind::file:
            outcome = SafePath::removeFile (removal.root, removal.path);
            break;
        case RemovalKind::folderWithContent:
            outcome = SafePath::remove (removal.root, removal.path);
            break;
        case RemovalKind::songFiles:
            outcome = removeSongFiles (removal);
            break;
        case RemovalKind::emptyFolderOnly:
        {
            // A file or link in place of the folder fails this test and gets the "not empty"
            // message.
            const auto isEmpty =
                kind == TargetLayout::EntryKind::folder
                && removal.path.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
            if (! isEmpty)
            {
                messages.add ({ "Delete Folder",
                                "The folder '" + removal.name
                                    + "' is not empty and can't be deleted.\n"
                                    + "\nPlease erase all content before trying again." });
                return;
            }
            outcome = SafePath::removeEmptyFolder (removal.root, removal.path);
            // A folder still present after a reported success counts as a failure with the reason
            // "not empty".
            if (outcome && removal.path.exists())
                outcome = { false, removal.path, "The folder is not empty." };
            break;
        }
    }

    if (outcome)
        ++numDeleted;
    else
        messages.add (
            { "Delete",
              "Failed to delete " + removal.path.getFullPathName() + "\n" + outcome.reason });
}

SafePath::Outcome TargetItemDeletion::removeSongFiles (const Removal& removal)
{
    for (auto& file : removal.song->listOwnFiles())
        if (auto outcome = SafePath::removeFile (removal.root, file); ! outcome)
            return outcome;
    // Whatever else the folder holds (a song below it, the user's files) keeps it.
    return SafePath::removeEmptyFolder (removal.root, removal.path.getParentDirectory());
}

void TargetItemDeletion::finished()
{
    // Shown after this callback has returned: a popup runs its own loop, which must not run
    // inside the job pool's dispatch.
    auto shown = messages;
    // Messages, callback and count are copied so the posted lambda needs nothing of the job, which
    // may be deleted as soon as this returns.
    auto callback = done;
    auto count = numDeleted;
    juce::MessageManager::callAsync ([shown, callback, count] {
        for (auto& message : shown)
            UserPrompts::get().showWarning (message.title, message.text);
        if (callback)
            callback (count);
    });
}
