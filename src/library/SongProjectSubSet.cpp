/*
 * Builds one subset's own view of a library section by finding that section's folder in the shared
 * library tree and taking a filtered copy of it. The constructor registers the subset with its
 * collection and the destructor unregisters it. refresh() calls subSetAboutToChange() before the
 * old root is dropped and subSetChanged() only once the new root is built and sorted.
 */
#include "SongProjectSubSet.h"
#include "AllProjectCollection.h"
#include "LibraryPaths.h"

namespace
{
// Folder paths are compared ignoring case. Only folder children can match, the first match is
// returned, and nullptr is returned when none matches.
SongProjectLibraryNode*
findFolderChild (const juce::ReferenceCountedArray<SongProjectLibraryNode>& children,
                 const juce::File& folder)
{
    for (auto* child : children)
        if (child->isFolder()
            && child->file.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return child;
    return nullptr;
}
} // namespace

SongProjectSubSet::SongProjectSubSet (AllProjectCollection& collection, int model, int type)
    : deviceModel (model), projectType (type), owner (collection)
{
    owner.registerSubSet (this);
}

SongProjectSubSet::~SongProjectSubSet() { owner.unregisterSubSet (this); }

void SongProjectSubSet::refresh (const SongProjectLibraryNode::Ptr& libraryRoot)
{
    subSetAboutToChange();
    root = nullptr;

    // Stereo songs have a folder of their own, and multitrack songs sit one level down in the
    // device folder. Any other type stops at the device folder, where secondLevel is left as the
    // default File that is tested below.
    auto stereo = projectType == ProjectType::StereoSong;
    auto firstLevel =
        stereo ? LibraryPaths::getStereoSongsFolder() : LibraryPaths::getDeviceFolder (deviceModel);
    auto secondLevel = projectType == ProjectType::MultitrackSong
                           ? firstLevel.getChildFile (LibraryPaths::multitrackSongsFolderName)
                           : juce::File();

    if (libraryRoot != nullptr)
    {
        if (auto* first = findFolderChild (libraryRoot->children, firstLevel))
        {
            if (secondLevel == juce::File())
                root = first->createFilteredCopy (includeEmptyFolders);
            else if (auto* second = findFolderChild (first->children, secondLevel))
                root = second->createFilteredCopy (includeEmptyFolders);
        }
    }

    // With no library root, or no matching folder, the view is an empty node for the section
    // folder, so getRoot() is not null after a refresh.
    if (root == nullptr)
        root =
            new SongProjectLibraryNode (LibraryPaths::getSectionFolder (deviceModel, projectType));

    root->sortChildren();
    subSetChanged();
}
