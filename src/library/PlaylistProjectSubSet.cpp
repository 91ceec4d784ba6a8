/*
 * Keeps one filtered, sorted copy of a section of the playlist library for a view. The object
 * registers with its AllProjectCollection at construction and unregisters at destruction.
 * refresh() looks under the library root for the device's folder, then for the section folder
 * inside it, and copies that subtree. Derived classes hear subSetAboutToChange() before the old
 * copy is released and subSetChanged() once the new one is sorted.
 */
#include "PlaylistProjectSubSet.h"
#include "AllProjectCollection.h"
#include "LibraryPaths.h"

PlaylistProjectSubSet::PlaylistProjectSubSet (AllProjectCollection& collection, int model, int type)
    : deviceModel (model), projectType (type), owner (collection)
{
    // Registration lasts until the destructor, so the collection can reach this object for
    // refresh() for its whole lifetime.
    owner.registerSubSet (this);
}

// A song view always takes the Playlist type and flattens. isSection then matches any folder whose
// name contains "Playlists", and the result is one list of playlists.
PlaylistProjectSubSet::PlaylistProjectSubSet (AllProjectCollection& collection,
                                              int model,
                                              bool includeEmpty,
                                              const SongProject* song)
    : deviceModel (model), projectType (ProjectType::Playlist), includeEmptyFolders (includeEmpty),
      songFilter (song), flatten (true), owner (collection)
{
    owner.registerSubSet (this);
}

PlaylistProjectSubSet::~PlaylistProjectSubSet() { owner.unregisterSubSet (this); }

void PlaylistProjectSubSet::refresh (const PlaylistProjectLibraryNode::Ptr& libraryRoot)
{
    subSetAboutToChange();
    // The old copy is dropped only after subSetAboutToChange(), so listeners can still read it
    // there.
    root = nullptr;

    auto firstLevel = LibraryPaths::getDeviceFolder (deviceModel);
    auto sameFolder = [] (const juce::File& a, const juce::File& b) {
        // Paths compare ignoring case, so a folder that differs from the expected path only in
        // case still matches.
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    };
    auto isSection = [&] (const PlaylistProjectLibraryNode& node) {
        if (! node.isFolder())
            return false;
        if (projectType == ProjectType::StereoPlaylist)
            return sameFolder (node.file,
                               firstLevel.getChildFile (LibraryPaths::stereoPlaylistsFolderName));
        if (projectType == ProjectType::MultitrackPlaylist)
            return sameFolder (
                node.file, firstLevel.getChildFile (LibraryPaths::multitrackPlaylistsFolderName));
        // For the Playlist type, the first folder in scan order whose name contains "Playlists" is
        // the section.
        return node.file.getFileName().contains ("Playlists");
    };

    if (libraryRoot != nullptr)
    {
        for (auto* first : libraryRoot->children)
        {
            // Only the first top-level folder matching the device folder is searched; the outer
            // loop stops after it, whether a section was found or not.
            if (! first->isFolder() || ! sameFolder (first->file, firstLevel))
                continue;
            for (auto* second : first->children)
            {
                if (isSection (*second))
                {
                    root = second->createFilteredCopy (includeEmptyFolders, flatten, songFilter);
                    break;
                }
            }
            break;
        }
    }

    // With no library yet or no matching section, an empty node for the expected section folder is
    // used; its constructor creates that folder on disk if missing.
    if (root == nullptr)
        root = new PlaylistProjectLibraryNode (
            LibraryPaths::getSectionFolder (deviceModel, projectType));

    root->sortChildren();
    subSetChanged();
}
