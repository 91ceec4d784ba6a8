#pragma once

#include "ViewPortRows.h"
#include "library/PlaylistProjectSubSet.h"
#include "library/SongProjectLibraryNode.h"

class ProjectExplorer;
class AllProjectCollection;

/** The library playlists that use a song, in the project inspector: "Related Playlists:", one row
    per playlist (with its device), and a double-click that finds the playlist in the explorer or
    says "Playlist not found". The rows follow the library: each device's song-usage view is
    refreshed by the collection after every rescan.
    Threads: message thread only. */
class ViewPort_RelatedLocalPlaylist final : public ViewPortContainerItem
{
public:
    /** The song's node keeps the song alive while the views filter by it. A multitrack song is
        looked up in its device's playlists, a stereo song in those of every enabled device that
        has stereo playlists. */
    ViewPort_RelatedLocalPlaylist (AllProjectCollection& collection,
                                   SongProjectLibraryNode::Ptr songNode,
                                   ProjectExplorer& explorer);
    ~ViewPort_RelatedLocalPlaylist() override;

    int getNumRows() const noexcept { return rows.size(); }
    ViewPortListRow* getRow (int index) const noexcept { return rows[index]; }
    /** The playlist files listed, in row order. */
    const juce::Array<juce::File>& getPlaylistFiles() const noexcept { return files; }

    /** Selects the playlist in the explorer, or says "Playlist not found". */
    void findInExplorer (const juce::File& playlistFile);

    int getPreferredHeight (int width) const override;
    void resized() override;

private:
    class Usage;
    void rebuildRows();

    SongProjectLibraryNode::Ptr node;
    ProjectExplorer& explorer;
    juce::OwnedArray<Usage> usages;
    MyLabel title, hint;
    juce::OwnedArray<ViewPortListRow> rows;
    juce::Array<juce::File> files;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPort_RelatedLocalPlaylist)
};
