#pragma once

#include "PlaylistProjectLibraryNode.h"

class AllProjectCollection;

/** A view of the playlist library: one playlist section (device model and type), or, for a song,
    the flat list of the playlists of a device that contain it.
    Threads: message thread; refreshed under the library lock. */
class PlaylistProjectSubSet
{
public:
    /** A section view: ProjectType::StereoPlaylist, MultitrackPlaylist, or Playlist for any
        "Playlists" folder. */
    PlaylistProjectSubSet (AllProjectCollection& collection, int deviceModel, int projectType);
    /** The playlists of the device that contain the song (not owned), flattened. */
    PlaylistProjectSubSet (AllProjectCollection& collection,
                           int deviceModel,
                           bool includeEmptyFolders,
                           const SongProject* song);
    virtual ~PlaylistProjectSubSet();

    virtual void subSetAboutToChange() = 0;
    virtual void subSetChanged() = 0;

    /** Rebuilds the view from a library root (called with the library lock held). */
    void refresh (const PlaylistProjectLibraryNode::Ptr& libraryRoot);

    PlaylistProjectLibraryNode::Ptr getRoot() const { return root; }

    int deviceModel;
    int projectType;
    bool includeEmptyFolders = true;
    const SongProject* songFilter = nullptr;
    bool flatten = false;

private:
    AllProjectCollection& owner;
    PlaylistProjectLibraryNode::Ptr root;

    JUCE_DECLARE_NON_COPYABLE (PlaylistProjectSubSet)
};
