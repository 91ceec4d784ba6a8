#pragma once

#include "SongProjectLibraryNode.h"

class AllProjectCollection;

/** A view of one section of the song library (a device's multitrack songs, or the stereo
    songs), holding its own filtered and sorted copy of the tree.
    Threads: message thread; refreshed under the library lock. */
class SongProjectSubSet
{
public:
    SongProjectSubSet (AllProjectCollection& collection, int deviceModel, int projectType);
    virtual ~SongProjectSubSet();

    virtual void subSetAboutToChange() = 0;
    virtual void subSetChanged() = 0;

    /** Rebuilds the view from a library root (called with the library lock held). */
    void refresh (const SongProjectLibraryNode::Ptr& libraryRoot);

    SongProjectLibraryNode::Ptr getRoot() const { return root; }

    int deviceModel;
    int projectType;
    bool includeEmptyFolders = true;

private:
    AllProjectCollection& owner;
    SongProjectLibraryNode::Ptr root;

    JUCE_DECLARE_NON_COPYABLE (SongProjectSubSet)
};
