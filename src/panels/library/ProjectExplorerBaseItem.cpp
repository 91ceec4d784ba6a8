/*
 * Holds the behaviour shared by every row of the project explorer: the menu text and greyed-entry
 * tooltips of the action bits, the grouping of row kinds into songs, playlists and folders,
 * painting with an optional tick box, and drag and drop. A drag begins in
 * getDragSourceDescription, which first tells the explorer which rows the drag carries. A target
 * row then checks each selected row of the source explorer with acceptsDraggedItem. On a drop it
 * collects their library nodes, copies or moves them through the explorer's LibraryOperations, and
 * asks the explorer to select the last file made once the rebuilt tree holds it.
 */
#include "ProjectExplorerBaseItem.h"
#include "ProjectExplorer.h"
#include "library/LibraryPaths.h"
#include "ui/MyLookAndFeel.h"

// Only a single known bit has text; any other value, including a combined mask such as
// multiSelection, gives an empty string.
juce::String ExplorerAction::getMenuText (int bit)
{
    switch (bit)
    {
        case newMultiTrackSong:
            return "New MultiTrack Song";
        case addStereoSongs:
            return "Add Stereo Songs";
        case newMultitrackPlaylist:
            return "New Multitrack Playlist";
        case newStereoPlaylist:
            return "New Stereo Playlist";
        case newPlaylist:
            return "New Playlist";
        case newFolder:
            return "New folder";
        case edit:
            return "Edit";
        case mixer:
            return "Mixer";
        case rename:
            return "Rename";
        case remove:
            return "Delete";
        case duplicate:
            return "Duplicate";
        case refresh:
            return "Refresh";
        case descriptionDoc:
            return "Description Doc";
        case autoPlaylist:
            return "Auto-Playlist";
        case copyAudioFiles:
            return "Copy audio files to Audio Library";
        case relocateAudioFiles:
            return "Relocate audio files";
        default:
            return {};
    }
}

// Only the bits of notAvailableYet have a reason. Edit is the one whose text depends on the row,
// playlist editor or song editor.
juce::String ExplorerAction::getGreyedReason (int bit, bool onPlaylist)
{
    switch (bit)
    {
        case newMultiTrackSong:
        case addStereoSongs:
            return "Comes with the song editor.";
        case newMultitrackPlaylist:
        case newStereoPlaylist:
        case newPlaylist:
            return "Comes with the playlist editor.";
        case edit:
            return onPlaylist ? "Comes with the playlist editor." : "Comes with the song editor.";
        case mixer:
            return "Comes with the mixer.";
        case copyAudioFiles:
        case relocateAudioFiles:
            return "Comes in a later version.";
        default:
            return {};
    }
}

// The device model and project type are worked out once from the file's path and stay fixed for
// the life of the row.
ProjectExplorerBaseItem::ProjectExplorerBaseItem (ProjectExplorer& owner,
                                                  Kind itemKind,
                                                  const juce::File& itemFile)
    : file (itemFile), itemDeviceModel (LibraryPaths::getDeviceModelOfFile (itemFile)),
      itemProjectType (LibraryPaths::getProjectTypeOfFile (itemFile)), explorer (owner),
      kind (itemKind)
{}

// groupKind belongs to none of these three groups, so a device group counts as neither a song, a
// playlist nor a folder.
bool ProjectExplorerBaseItem::isSongKind() const noexcept
{
    return kind == songSectionKind || kind == songSubfolderKind || kind == songKind;
}

bool ProjectExplorerBaseItem::isPlaylistKind() const noexcept
{
    return kind == playlistSectionKind || kind == playlistSubfolderKind || kind == playlistKind;
}

bool ProjectExplorerBaseItem::isFolderKind() const noexcept
{
    return kind == songSectionKind || kind == songSubfolderKind || kind == playlistSectionKind
           || kind == playlistSubfolderKind;
}

// The tree names rows by this when it stores and restores openness, so openness follows the file
// path across rebuilds.
juce::String ProjectExplorerBaseItem::getUniqueName() const { return file.getFullPathName(); }

// Groups and sections give their bare label.
juce::String ProjectExplorerBaseItem::getDescriptionLine() const
{
    switch (kind)
    {
        case songKind:
            return "Song: " + getLabel();
        case playlistKind:
            return "Playlist: " + getLabel();
        case songSubfolderKind:
        case playlistSubfolderKind:
            return "Folder: " + getLabel();
        case groupKind:
        case songSectionKind:
        case playlistSectionKind:
        default:
            return getLabel();
    }
}

// A section or subfolder receives items itself; a song, playlist or group gives its parent
// directory. For example, a song at Songs/A/x gives Songs/A.
juce::File ProjectExplorerBaseItem::getTargetFolder() const
{
    return isFolderKind() ? file : file.getParentDirectory();
}

namespace
{
/** The section row an item sits in; null for groups. */
const ProjectExplorerBaseItem* findSection (const ProjectExplorerBaseItem& item)
{
    // The walk starts at the item itself, so a section row finds itself.
    for (const juce::TreeViewItem* t = &item; t != nullptr; t = t->getParentItem())
        if (auto* explorerItem = dynamic_cast<const ProjectExplorerBaseItem*> (t))
            if (explorerItem->getKind() == ProjectExplorerBaseItem::songSectionKind
                || explorerItem->getKind() == ProjectExplorerBaseItem::playlistSectionKind)
                return explorerItem;
    return nullptr;
}
} // namespace

// A drop is taken only on a section or subfolder other than the dragged row. The dragged row must
// be on the same side, song or playlist, and must not be a section itself. Both rows must also sit
// under a section of the same folder. A song dragged onto a playlist subfolder fails the side
// check. A song dragged into another device's song section fails the section check.
bool ProjectExplorerBaseItem::acceptsDraggedItem (const ProjectExplorerBaseItem& source) const
{
    if (! isFolderKind() || &source == this)
        return false;
    if (source.isSongKind() != isSongKind() || source.isPlaylistKind() != isPlaylistKind())
        return false;
    if (source.getKind() == songSectionKind || source.getKind() == playlistSectionKind)
        return false;
    auto* mySection = findSection (*this);
    auto* theirSection = findSection (source);
    // Sections are compared by file, not by row. The source rows may belong to another explorer,
    // so two explorers showing the same section folder can drag between each other.
    return mySection != nullptr && theirSection != nullptr && mySection->file == theirSection->file;
}

bool ProjectExplorerBaseItem::showsTickBox() const
{
    return (explorer.getCapabilities() & ProjectExplorer::tickBoxesShown) != 0
           && (kind == songKind || kind == playlistKind);
}

// The 14-pixel box is centred at x 10 and half the height. For a 22-pixel row it spans x 3 to 17
// and y 4 to 18. The text then starts after the returned 20 pixels.
int ProjectExplorerBaseItem::paintTickBox (juce::Graphics& g, int height)
{
    if (! showsTickBox())
        return 0;
    auto box = juce::Rectangle<float> (3.0f, 0.0f, 14.0f, 14.0f)
                   .withCentre ({ 10.0f, (float) height * 0.5f });
    const auto& tickColours = MyLookAndFeel::getColourPair (MyLookAndFeel::treeTick);
    g.setColour (tickColours.background);
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::treeSecondaryText));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);
    if (explorer.isTicked (file))
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.0f, box.getCentreY());
        tick.lineTo (box.getX() + 6.0f, box.getBottom() - 3.0f);
        tick.lineTo (box.getRight() - 3.0f, box.getY() + 3.0f);
        g.setColour (tickColours.foreground);
        g.strokePath (tick, juce::PathStrokeType (2.0f));
    }
    return tickBoxWidth;
}

// The text is drawn at x + 4 with width - x - 8, so a row 8 pixels wide or narrower has no room
// for it.
void ProjectExplorerBaseItem::paintItem (juce::Graphics& g, int width, int height)
{
    // The tree fills a selected row with its light selection colour.
    if (width <= 8)
        return;
    const auto x = paintTickBox (g, height);
    auto bold = kind == groupKind || kind == songSectionKind || kind == playlistSectionKind;
    g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::treeText));
    g.setFont (juce::Font (14.0f, bold ? juce::Font::bold : juce::Font::plain));
    g.drawText (
        getLabel(), x + 4, 0, width - x - 8, height, juce::Justification::centredLeft, true);
}

// A plain click outside the box is left to the tree's own selection handling. A click on the box
// acts on the whole selection only when several rows are selected and neither Ctrl nor Shift is
// held; otherwise it flips this row alone.
void ProjectExplorerBaseItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        if (showsTickBox() && e.x < tickBoxWidth)
        {
            // The box of a row in a selection of several ticks them all.
            if (isSelected() && explorer.getNumSelectedItems() > 1 && ! e.mods.isCommandDown()
                && ! e.mods.isShiftDown())
                explorer.toggleTicksOfSelection();
            else
                explorer.setTicked (file, ! explorer.isTicked (file));
        }
        return;
    }
    // An unselected row becomes the only selection before its menu opens. A row that is already
    // selected keeps the selection, so the menu can offer the multi-selection actions.
    if (! isSelected())
        setSelected (true, true);
    explorer.showMenu (*this);
}

// Being selected with Ctrl held while a mouse button is down means the press under way added this
// row. The explorer is told so that a drag starting now carries this row alone.
void ProjectExplorerBaseItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && juce::ModifierKeys::currentModifiers.isCommandDown()
        && juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        explorer.noteRowAddedByPress (file);
    explorer.selectionChanged();
}

void ProjectExplorerBaseItem::itemOpennessChanged (bool) { explorer.rowOpennessChanged(); }

// Groups and sections return an empty description and cannot be dragged. For the other rows the
// explorer fixes the rows the drag carries before the drag begins.
juce::var ProjectExplorerBaseItem::getDragSourceDescription()
{
    if ((explorer.getCapabilities() & ProjectExplorer::dragAndDropAllowed) == 0)
        return {};
    if (kind == songKind || kind == songSubfolderKind || kind == playlistKind
        || kind == playlistSubfolderKind)
    {
        explorer.dragStartsFrom (*this);
        return ProjectExplorer::dragSourceId;
    }
    return {};
}

// A single selected source row that this row would refuse makes the whole drop refused.
bool ProjectExplorerBaseItem::isInterestedInDragSource (
    const juce::DragAndDropTarget::SourceDetails& details)
{
    if ((explorer.getCapabilities() & ProjectExplorer::dragAndDropAllowed) == 0
        || details.description.toString() != ProjectExplorer::dragSourceId)
        return false;
    auto* sourceExplorer = dynamic_cast<ProjectExplorer*> (details.sourceComponent.get());
    if (sourceExplorer == nullptr)
        return false;
    auto sources = sourceExplorer->getSelectedExplorerItems();
    if (sources.isEmpty())
        return false;
    for (auto* source : sources)
        if (! acceptsDraggedItem (*source))
            return false;
    return true;
}

// Interest is checked again at the drop because the selection or capabilities may have changed
// since the drag entered.
void ProjectExplorerBaseItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details,
                                           int)
{
    auto* sourceExplorer = dynamic_cast<ProjectExplorer*> (details.sourceComponent.get());
    if (sourceExplorer == nullptr || ! isInterestedInDragSource (details))
        return;
    const auto copy = explorer.isCopyGesture();
    // The operations refresh the library views, which rebuild the rows: hold on to the nodes,
    // not to the rows.
    juce::ReferenceCountedArray<SongProjectLibraryNode> songs;
    juce::ReferenceCountedArray<PlaylistProjectLibraryNode> playlists;
    // A selected row with neither a song node nor a playlist node is skipped. Songs are handled
    // before playlists whatever order they were selected in.
    for (auto* source : sourceExplorer->getSelectedExplorerItems())
    {
        if (auto node = source->getSongNode())
            songs.add (node);
        else if (auto playlistNode = source->getPlaylistNode())
            playlists.add (playlistNode);
    }
    // The first operation can rebuild the rows and destroy this one, so the explorer and the
    // target folder are read into locals before any operation runs.
    auto& owner = explorer;
    auto& operations = owner.getOperations();
    const auto target = file;
    // An empty file from an operation marks one that made nothing. Only the last file actually
    // made is selected afterwards, and if nothing was made the selection is left alone.
    juce::File last;
    for (auto* node : songs)
        if (auto made =
                copy ? operations.copySong (*node, target) : operations.moveSong (*node, target);
            made != juce::File())
            last = made;
    for (auto* node : playlists)
        if (auto made = copy ? operations.copyPlaylist (*node, target)
                             : operations.movePlaylist (*node, target);
            made != juce::File())
            last = made;
    if (last != juce::File())
        owner.setPendingSelection (last, 0);
}

namespace
{
/** The component of one row, named after its label: the tree paints the row and handles its
    mouse events, so this one stays transparent to both. It lets the rows be found by name. */
struct RowComponent final : public juce::Component
{
    RowComponent() { setInterceptsMouseClicks (false, false); }
};
} // namespace

// Each row's component is named after its label at the moment of creation. Clicks and painting
// still go through the tree, because the tree's mouse handler is used and the component takes no
// clicks.
std::unique_ptr<juce::Component> ProjectExplorerBaseItem::createItemComponent()
{
    auto row = std::make_unique<RowComponent>();
    row->setName (getLabel());
    row->setComponentID (rowComponentId);
    return row;
}

// The tooltip is the full path, the same string as the unique name.
juce::String ProjectExplorerBaseItem::getTooltip() { return file.getFullPathName(); }
