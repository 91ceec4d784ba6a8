/*
 * Builds and walks the tree of playlist library nodes. A node is a folder when it holds no
 * playlist, and otherwise a leaf that owns its own PlaylistProject. createFilteredCopy and
 * appendFilteredChildren make deep copies with cloned playlists: they keep only the playlists that
 * contain a given song, can drop empty folders, and can flatten every level into one list.
 * sortChildren orders each level with NodeOrder, and validateAll and forEachPlaylist recurse
 * depth-first over the same tree.
 */
#include "PlaylistProjectLibraryNode.h"
#include "LibraryPaths.h"
#include "core/FileFunctions.h"

namespace
{
// Folders come before playlists; folders compare by file name and playlists by playlistName, both
// case-sensitive. For example, a folder "Z" sorts before a playlist named "A".
struct NodeOrder
{
    static int compareElements (PlaylistProjectLibraryNode* a, PlaylistProjectLibraryNode* b)
    {
        if (a->isFolder() != b->isFolder())
            return a->isFolder() ? -1 : 1;
        if (a->isFolder())
            return a->file.getFileName().compare (b->file.getFileName());
        return a->playlist->playlistName.compare (b->playlist->playlistName);
    }
};
} // namespace

PlaylistProjectLibraryNode::PlaylistProjectLibraryNode (const juce::File& folder) : file (folder)
{
    // An empty File is accepted and creates nothing; any other folder that does not exist is
    // created on disk, so building a folder node can write to the disk.
    if (folder != juce::File() && ! folder.isDirectory())
        createDirectoryRecursively (folder, true);
}

PlaylistProjectLibraryNode::PlaylistProjectLibraryNode (const PlaylistProject& p)
    : PlaylistProjectLibraryNode (p.clone())
{}

PlaylistProjectLibraryNode::PlaylistProjectLibraryNode (std::unique_ptr<PlaylistProject> p)
    : file (p->projectFile), playlist (std::move (p))
{}

PlaylistProjectLibraryNode::Ptr PlaylistProjectLibraryNode::createFilteredCopy (
    bool includeEmptyFolders, bool flatten, const SongProject* songFilter) const
{
    if (! isFolder())
        return new PlaylistProjectLibraryNode (*playlist);
    Ptr copy = new PlaylistProjectLibraryNode (file);
    appendFilteredChildren (*copy, includeEmptyFolders, flatten, songFilter);
    return copy;
}

void PlaylistProjectLibraryNode::appendFilteredChildren (PlaylistProjectLibraryNode& target,
                                                         bool includeEmptyFolders,
                                                         bool flatten,
                                                         const SongProject* songFilter) const
{
    for (auto* child : children)
    {
        if (! child->isFolder())
        {
            if (songFilter == nullptr || child->playlist->containsSong (*songFilter))
                target.children.add (new PlaylistProjectLibraryNode (*child->playlist));
        }
        else if (includeEmptyFolders || ! child->children.isEmpty())
        {
            // Emptiness is judged on the source folder, so a folder whose playlists all fail the
            // song filter still yields an empty copy. Flattened, a folder's matching playlists at
            // any depth go straight into target.
            if (flatten)
                child->appendFilteredChildren (target, includeEmptyFolders, flatten, songFilter);
            else
                target.children.add (
                    child->createFilteredCopy (includeEmptyFolders, flatten, songFilter));
        }
    }
}

void PlaylistProjectLibraryNode::sortChildren()
{
    NodeOrder order;
    // The second argument keeps the sort stable: two playlists with the same name stay in scan
    // order.
    children.sort (order, true);
    for (auto* child : children)
        child->sortChildren();
}

bool PlaylistProjectLibraryNode::validateAll() const
{
    // Each playlist is checked against the device model LibraryPaths derives from its file, and
    // the walk stops at the first failure.
    if (! isFolder())
        return playlist->validate (LibraryPaths::getDeviceModelOfFile (file));
    for (auto* child : children)
        if (! child->validateAll())
            return false;
    return true;
}

void PlaylistProjectLibraryNode::forEachPlaylist (
    const std::function<void (PlaylistProject&)>& function) const
{
    // A leaf has no children, so the loop does nothing for it; folders themselves are never passed
    // to the function.
    if (! isFolder())
        function (*playlist);
    for (auto* child : children)
        child->forEachPlaylist (function);
}
