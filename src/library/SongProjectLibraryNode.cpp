/*
 * Builds, copies, orders and checks the song library's tree, where a node with no project is a
 * folder and a node with one is a song. Each operation recurses through `children`: copies clone
 * every song, sorting orders each level, and validation stops at the first song that fails.
 */
#include "SongProjectLibraryNode.h"
#include "LibraryPaths.h"
#include "core/FileFunctions.h"

namespace
{
struct NodeOrder
{
    // Folders sort before songs; folders compare by file name, songs by song name.
    static int compareElements (SongProjectLibraryNode* a, SongProjectLibraryNode* b)
    {
        if (a->isFolder() != b->isFolder())
            return a->isFolder() ? -1 : 1;
        if (a->isFolder())
            return a->file.getFileName().compare (b->file.getFileName());
        return a->project->songName.compare (b->project->songName);
    }
};
} // namespace

SongProjectLibraryNode::SongProjectLibraryNode (const juce::File& folder) : file (folder)
{
    // A default-constructed File is kept as it is, with no folder made on disk.
    if (folder != juce::File() && ! folder.isDirectory())
        createDirectoryRecursively (folder, true);
}

SongProjectLibraryNode::SongProjectLibraryNode (const SongProject& song)
    : SongProjectLibraryNode (song.clone())
{}

SongProjectLibraryNode::SongProjectLibraryNode (std::unique_ptr<SongProject> song)
    : file (song->projectFile), project (std::move (song))
{}

SongProjectLibraryNode::Ptr
SongProjectLibraryNode::createFilteredCopy (bool includeEmptyFolders) const
{
    if (! isFolder())
        return new SongProjectLibraryNode (*project);

    Ptr copy = new SongProjectLibraryNode (file);
    for (auto* child : children)
    {
        if (! child->isFolder())
            copy->children.add (new SongProjectLibraryNode (*child->project));
        else if (includeEmptyFolders || ! child->children.isEmpty())
            copy->children.add (child->createFilteredCopy (includeEmptyFolders));
    }
    return copy;
}

void SongProjectLibraryNode::sortChildren()
{
    NodeOrder order;
    // The `true` keeps equal names in their scanned order.
    children.sort (order, true);
    for (auto* child : children)
        child->sortChildren();
}

bool SongProjectLibraryNode::validateAll() const
{
    // Each song is checked against the device model taken from its own file's place.
    if (! isFolder())
        return project->validate (LibraryPaths::getDeviceModelOfFile (file));
    for (auto* child : children)
        if (! child->validateAll())
            return false;
    return true;
}

void SongProjectLibraryNode::forEachSong (const std::function<void (SongProject&)>& function) const
{
    if (! isFolder())
        function (*project);
    for (auto* child : children)
        child->forEachSong (function);
}
