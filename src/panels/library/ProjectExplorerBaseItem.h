#pragma once

#include "library/PlaylistProjectLibraryNode.h"
#include "library/SongProjectLibraryNode.h"
#include <juce_gui_basics/juce_gui_basics.h>

class ProjectExplorer;

/** The action bits of the explorer's items; a menu entry's id is its bit. */
namespace ExplorerAction
{
enum : int
{
    newMultiTrackSong = 0x0001,
    addStereoSongs = 0x0002,
    newMultitrackPlaylist = 0x0004,
    newStereoPlaylist = 0x0008,
    newPlaylist = 0x0010,
    newFolder = 0x0020,
    edit = 0x0040,
    mixer = 0x0080,
    rename = 0x0100,
    remove = 0x0200,
    duplicate = 0x0400,
    refresh = 0x0800,
    descriptionDoc = 0x1000,
    autoPlaylist = 0x2000,
    copyAudioFiles = 0x4000,
    relocateAudioFiles = 0x8000,

    /** What stays when two or more items are selected. */
    multiSelection = remove | refresh,
    /** What stays without the editing capability. */
    withoutEditing = refresh | descriptionDoc | autoPlaylist,
    /** The entries whose editors are not part of the program yet: shown, disabled. */
    notAvailableYet = newMultiTrackSong | addStereoSongs | newMultitrackPlaylist | newStereoPlaylist
                      | newPlaylist | edit | mixer | copyAudioFiles | relocateAudioFiles
};

/** The menu text of one action bit. */
juce::String getMenuText (int bit);

/** Why an entry of notAvailableYet is greyed, for its tooltip; `onPlaylist` for the entries of a
    playlist row (its Edit is the playlist editor's). Empty for the other bits. */
juce::String getGreyedReason (int bit, bool onPlaylist);
} // namespace ExplorerAction

/** One row of the project explorer: a device group, a section, a folder, a song or a playlist.
    Song and playlist rows hold the library node they show (shared), so an item keeps working on
    the same data while the library view that made it is rebuilt.
    Threads: message thread only. */
class ProjectExplorerBaseItem : public juce::TreeViewItem
{
public:
    enum Kind
    {
        groupKind,
        songSectionKind,
        songSubfolderKind,
        songKind,
        playlistSectionKind,
        playlistSubfolderKind,
        playlistKind
    };

    ProjectExplorerBaseItem (ProjectExplorer& owner, Kind kind, const juce::File& file);

    Kind getKind() const noexcept { return kind; }
    bool isSongKind() const noexcept;
    bool isPlaylistKind() const noexcept;
    /** Sections and sub-folders: the items that hold others. */
    bool isFolderKind() const noexcept;

    /** The item's own action bits, before the explorer's capabilities are applied. */
    virtual int getOwnActions() const = 0;
    /** Copy and relocate bits this item contributes (a song whose files need it). */
    virtual int getAudioFileActions() { return 0; }
    /** The text shown on the row. */
    virtual juce::String getLabel() const = 0;
    /** One line naming the item, for the confirmation of a multiple delete. */
    juce::String getDescriptionLine() const;

    /** Whether a dragged item may be dropped here. */
    virtual bool acceptsDraggedItem (const ProjectExplorerBaseItem& source) const;

    /** The folder new items and dropped items go to. */
    juce::File getTargetFolder() const;
    /** The song library node of a song-side item (the section's view root for a section). */
    virtual SongProjectLibraryNode::Ptr getSongNode() const { return nullptr; }
    virtual PlaylistProjectLibraryNode::Ptr getPlaylistNode() const { return nullptr; }

    // juce::TreeViewItem
    bool mightContainSubItems() override { return isFolderKind() || kind == groupKind; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override { return 22; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    void itemOpennessChanged (bool isNowOpen) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details,
                      int insertIndex) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }

    /** Song and playlist rows of an explorer with tick boxes: the box's width at the left. */
    bool showsTickBox() const;
    static constexpr int tickBoxWidth = 20;
    /** Draws the tick box when the row has one; returns the x where the row's text starts. */
    int paintTickBox (juce::Graphics& g, int height);

    /** The component ID of every row's component: a row is found by its name, the label. */
    static constexpr const char* rowComponentId = "explorerRow";

    const juce::File file;
    const int itemDeviceModel;
    const int itemProjectType;

protected:
    ProjectExplorer& explorer;

private:
    const Kind kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectExplorerBaseItem)
};
