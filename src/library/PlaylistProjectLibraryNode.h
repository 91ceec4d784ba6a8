#pragma once

#include "PlaylistProject.h"

/** A folder or a playlist of the playlist library's tree; owns its playlist (a clone). */
class PlaylistProjectLibraryNode final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PlaylistProjectLibraryNode>;

    /** A folder node; the folder is created on disk when it does not exist yet. */
    explicit PlaylistProjectLibraryNode (const juce::File& folder);
    explicit PlaylistProjectLibraryNode (const PlaylistProject& playlist);
    explicit PlaylistProjectLibraryNode (std::unique_ptr<PlaylistProject> playlist);

    bool isFolder() const { return playlist == nullptr; }

    /** A new tree with clones of the playlists that contain the song (all when songFilter is
        null). Flattened, the result is a single list of playlists. */
    Ptr createFilteredCopy (bool includeEmptyFolders,
                            bool flatten,
                            const SongProject* songFilter) const;
    void sortChildren();
    bool validateAll() const;
    void forEachPlaylist (const std::function<void (PlaylistProject&)>& function) const;

    juce::File file;
    std::unique_ptr<PlaylistProject> playlist;
    juce::ReferenceCountedArray<PlaylistProjectLibraryNode> children;

private:
    void appendFilteredChildren (PlaylistProjectLibraryNode& target,
                                 bool includeEmptyFolders,
                                 bool flatten,
                                 const SongProject* songFilter) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistProjectLibraryNode)
};
