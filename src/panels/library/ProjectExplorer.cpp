/*
 * Shows the Project Library as a tree grouped by device, with context menus, renaming in place,
 * deleting, ticking and drag-and-drop. rebuildTree makes the rows from the enabled devices, the
 * device filter and the section mask. getEffectiveActions trims each row's own action bits, and
 * doAction carries them out through the operations object. The rows may be rebuilt while a menu,
 * an edit or a pending selection waits, so such code keeps a File and finds the row again with
 * findItem. The openness the user leaves is kept in keptOpenness and laid back over every rebuild,
 * and listeners hear of ticks, selection, openness and rebuilds.
 */
#include "ProjectExplorer.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "ui/GreyedReason.h"
#include "ui/MyLookAndFeel.h"

namespace EA = ExplorerAction;

namespace
{
/** The invisible root: always open, holds the groups and sections. */
struct RootItem final : public juce::TreeViewItem
{
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "root"; }
};

// Searches depth first and returns the first row of the file. Group rows never count as a match,
// but the rows below them are still searched. Children that are not ProjectExplorerBaseItem are
// not searched at all.
ProjectExplorerBaseItem* findItemBelow (juce::TreeViewItem& item, const juce::File& file)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
        {
            if (child->file == file && child->getKind() != ProjectExplorerBaseItem::groupKind)
                return child;
            if (auto* found = findItemBelow (*child, file))
                return found;
        }
    return nullptr;
}

// createMenu walks these bits in this order, so the menu's entries follow it. An action bit
// missing here never gets an entry.
constexpr int actionOrder[] = { 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000 };
} // namespace

ProjectExplorer::ProjectExplorer (AllProjectCollection& projectCollection,
                                  int filter,
                                  int sections,
                                  int capabilityMask)
    : collection (projectCollection), deviceFilter (filter), sectionMask (sections),
      capabilities (capabilityMask)
{
    setComponentID ("ProjectExplorer");
    setRootItemVisible (false);
    setMultiSelectEnabled (true);
    setDefaultOpenness (true);
    setIndentSize (16);
    setColour (juce::TreeView::backgroundColourId, MyLookAndFeel::colourLightTree);
    setColour (juce::TreeView::selectedItemBackgroundColourId,
               MyLookAndFeel::colourLightTreeSelection);
    // The root must exist before rebuildTree, which dereferences it.
    root = std::make_unique<RootItem>();
    setRootItem (root.get());
    root->setOpen (true);
    rebuildTree();
}

ProjectExplorer::~ProjectExplorer()
{
    // The timer stops first, so no pending selection runs on a tree being torn down. The tree lets
    // go of the root before the root is deleted.
    stopTimer();
    nameEditor = nullptr;
    setRootItem (nullptr);
    root = nullptr;
}

void ProjectExplorer::rebuildTree()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto state = root->getNumSubItems() > 0 ? getOpennessState (true) : nullptr;
    // This stays set until the function returns. Openness changes made while rows are removed and
    // added are therefore not kept by rowOpennessChanged.
    const juce::ScopedValueSetter<bool> rebuilding (restoringOpenness, true);
    // Paired with rowsRebuilt at the end, which counts the rebuild down again.
    rowsAboutToBeRebuilt();
    // The editor's row is about to be deleted.
    nameEditor = nullptr;
    root->clearSubItems();

    struct DeviceSections
    {
        int model;
        int songType;
        juce::Array<int> playlistTypes;
    };
    // Each device gets a song section and then one playlist section per listed type, in this
    // order.
    const DeviceSections devices[] = {
        { DeviceModel::Zentrix, ProjectType::MultitrackSong, {} },
        { DeviceModel::Orvex, ProjectType::MultitrackSong, { ProjectType::Playlist } },
        { DeviceModel::QuenB,
          ProjectType::MultitrackSong,
          { ProjectType::MultitrackPlaylist, ProjectType::StereoPlaylist } },
    };

    for (const auto& device : devices)
    {
        if (! Settings::isDeviceEnabled (device.model))
            continue;
        if (deviceFilter != allDevices && deviceFilter != device.model)
            continue;

        juce::TreeViewItem* parent = root.get();
        // Only the all-devices view has device group rows. A filtered view puts the sections
        // straight under the root.
        if (deviceFilter == allDevices)
        {
            auto* group = new ProjectExplorerItem_Group (*this, device.model);
            root->addSubItem (group);
            parent = group;
        }
        if ((sectionMask & multitrackSongSections) != 0)
            addSongSection (*parent, device.model, device.songType);
        for (auto type : device.playlistTypes)
        {
            // Stereo playlists answer to their own mask bit; every other playlist type answers to
            // playlistSections.
            const auto bit =
                type == ProjectType::StereoPlaylist ? stereoPlaylistSections : playlistSections;
            if ((sectionMask & bit) != 0)
                addPlaylistSection (*parent, device.model, type);
        }
    }

    // The stereo songs section comes last and directly under the root, and only if some device row
    // was added. With no device shown, the tree stays empty and paint shows noDeviceText.
    if ((sectionMask & stereoSongSection) != 0 && root->getNumSubItems() > 0)
        addSongSection (*root, DeviceModel::StereoSongs, ProjectType::StereoSong);

    // This brings back the openness and scroll from before the rebuild; rowsRebuilt then lays
    // keptOpenness over it.
    if (state != nullptr)
        restoreOpennessState (*state, true);
    rowsRebuilt();
    repaint();
}

void ProjectExplorer::addSongSection (juce::TreeViewItem& parent, int model, int type)
{
    auto* section = new ProjectExplorerItem_SongSection (*this, collection, model, type);
    parent.addSubItem (section);
}

void ProjectExplorer::addPlaylistSection (juce::TreeViewItem& parent, int model, int type)
{
    auto* section = new ProjectExplorerItem_PlaylistSection (*this, collection, model, type);
    parent.addSubItem (section);
}

//==============================================================================
int ProjectExplorer::getEffectiveActions (ProjectExplorerBaseItem& item)
{
    // A row among two or more selected ones offers only the multiSelection set. Any other row
    // offers its own actions plus copying or relocating its audio files. So a right-click on one
    // of three selected rows gives multiSelection, and on an unselected row gives that row's own
    // actions.
    auto actions = item.getOwnActions();
    if (getNumSelectedItems() >= 2 && item.isSelected())
        actions = EA::multiSelection;
    else
        actions |= item.getAudioFileActions() & (EA::copyAudioFiles | EA::relocateAudioFiles);

    // Without editingAllowed, only the bits in withoutEditing survive. Refresh needs
    // refreshOffered, and autoPlaylist stays only on playlist rows.
    if ((capabilities & editingAllowed) == 0)
        actions &= EA::withoutEditing;
    if ((capabilities & refreshOffered) == 0)
        actions &= ~EA::refresh;
    if (item.getKind() != ProjectExplorerBaseItem::playlistKind)
        actions &= ~EA::autoPlaylist;
    return actions;
}

juce::PopupMenu ProjectExplorer::createMenu (ProjectExplorerBaseItem& item)
{
    juce::PopupMenu menu;
    const auto actions = getEffectiveActions (item);
    for (auto bit : actionOrder)
    {
        if ((actions & bit) == 0)
            continue;
        // Actions not available yet are shown greyed with a reason, though still under their bit
        // as the item id.
        if ((bit & EA::notAvailableYet) != 0)
        {
            menu.addItem (GreyedReason::makeGreyedMenuItem (
                EA::getMenuText (bit), bit, EA::getGreyedReason (bit, item.isPlaylistKind())));
            continue;
        }
        juce::PopupMenu::Item entry (EA::getMenuText (bit));
        entry.itemID = bit;
        // The tick marks the playlist that is currently the auto playlist.
        entry.isTicked = bit == EA::autoPlaylist && autoPlaylist == item.file;
        menu.addItem (entry);
    }
    return menu;
}

void ProjectExplorer::showMenu (ProjectExplorerBaseItem& item)
{
    lastMenu = createMenu (item);
    // An empty menu is not shown at all.
    if (lastMenu.getNumItems() == 0)
        return;
    // The rows may be rebuilt while the menu is open: find the row again by its file.
    const auto itemFile = item.file;
    const auto kind = item.getKind();
    juce::Component::SafePointer<ProjectExplorer> safeThis (this);
    // safeThis covers the explorer being deleted while the menu is open, and a result of 0 means
    // the menu was dismissed. The row found again must have the same kind as before, so the action
    // never lands on a different kind of row with that file.
    lastMenu.showMenuAsync (juce::PopupMenu::Options(), [safeThis, itemFile, kind] (int result) {
        if (safeThis == nullptr || result == 0)
            return;
        auto* target = safeThis->findItem (itemFile);
        if (target != nullptr && target->getKind() == kind)
            safeThis->doAction (*target, result);
    });
}

//==============================================================================
void ProjectExplorer::doAction (ProjectExplorerBaseItem& item, int action)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if ((getEffectiveActions (item) & action) == 0 || (action & EA::notAvailableYet) != 0)
        return;

    switch (action)
    {
        case EA::newFolder:
        {
            juce::File made;
            // The new folder is made in the row's song or playlist tree. Once the rescan shows it,
            // the pending selection selects it and starts renaming it.
            if (auto songNode = item.getSongNode())
                made = collection.createNewFolder (*songNode);
            else if (auto playlistNode = item.getPlaylistNode())
                made = collection.createNewFolder (*playlistNode);
            if (made != juce::File())
                setPendingSelection (made, EA::rename);
            break;
        }
        case EA::rename:
            startRenaming (item);
            break;
        case EA::remove:
            deleteSelection (item);
            break;
        case EA::duplicate:
        {
            juce::File made;
            // The copy goes into the same parent folder and is selected once the rescan shows it.
            const auto folder = item.file.getParentDirectory();
            if (auto songNode = item.getSongNode())
                made = operations.copySong (*songNode, folder);
            else if (auto playlistNode = item.getPlaylistNode())
                made = operations.copyPlaylist (*playlistNode, folder);
            if (made != juce::File())
                setPendingSelection (made, 0);
            break;
        }
        case EA::refresh:
            AllProjectCollection::refreshAll();
            break;
        case EA::autoPlaylist:
            toggleAutoPlaylist (item);
            break;
        default:
            break;
    }
}

PrintableFile ProjectExplorer::createDescriptionDocument (ProjectExplorerBaseItem& item)
{
    // Each playlist under the chosen rows becomes a heading, its total line, and a table whose
    // first row holds the column names in bold.
    PrintableFile document ("Description File");
    auto describe = [&document] (const PlaylistProject& playlist) {
        auto summary = PlaylistSummary::create (playlist);
        document.addHeading (summary.title);
        document.addParagraph (summary.totalLine);
        std::vector<std::vector<PrintableFile::Element>> rows;
        std::vector<PrintableFile::Element> header;
        for (auto& column : summary.columns)
            header.push_back ({ PrintableFile::Element::boldParagraph, column, {} });
        rows.push_back (header);
        for (auto& entry : summary.rows)
        {
            std::vector<PrintableFile::Element> cells;
            for (auto& cell : entry)
                cells.push_back ({ PrintableFile::Element::paragraph, cell, {} });
            rows.push_back (cells);
        }
        document.addTable (rows);
    };

    // A selected row stands for the whole selection; an unselected row stands for itself alone.
    // Rows without a playlist node add nothing, so the document can end up with no elements.
    auto items = item.isSelected() ? getSelectedExplorerItems()
                                   : juce::Array<ProjectExplorerBaseItem*> { &item };
    for (auto* selected : items)
        if (auto node = selected->getPlaylistNode())
            node->forEachPlaylist (describe);
    return document;
}

// GCC 12 takes the listener list's record of its loop iterator for a dangling pointer, wherever
// the call is inlined.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")

void ProjectExplorer::setTicked (const juce::File& file, bool shouldBeTicked)
{
    // Nothing happens when the file is already in the asked state. This keeps duplicates out of
    // tickedFiles and means listeners hear only real changes.
    if (shouldBeTicked == isTicked (file))
        return;
    if (shouldBeTicked)
        tickedFiles.add (file);
    else
        tickedFiles.removeAllInstancesOf (file);
    repaint();
    ticksChanged();
}

void ProjectExplorer::clearTicks()
{
    if (tickedFiles.isEmpty())
        return;
    tickedFiles.clear();
    repaint();
    ticksChanged();
}

void ProjectExplorer::ticksChanged()
{
    listeners.call ([this] (Listener& l) { l.explorerTicksChanged (*this); });
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ProjectExplorer::toggleAutoPlaylist (ProjectExplorerBaseItem& item)
{
    auto node = item.getPlaylistNode();
    if (node == nullptr || ! node->validateAll())
        return;
    // Toggling the same playlist again clears the mark, and toggling another moves it there, so at
    // most one file is marked. A playlist that fails validateAll is left as it is.
    autoPlaylist = autoPlaylist == item.file ? juce::File() : item.file;
    repaint();
}

void ProjectExplorer::deleteSelection (ProjectExplorerBaseItem& item)
{
    auto selected = getSelectedExplorerItems();
    // With fewer than two selected rows, or when the row lies outside the selection, only this row
    // is deleted, with its own confirmation. Its parent folder is selected afterwards.
    if (selected.size() < 2 || ! item.isSelected())
    {
        const auto folder = item.file.getParentDirectory();
        if (deleteOne (item, true))
            setPendingSelection (folder, 0);
        return;
    }

    juce::StringArray lines;
    for (auto* s : selected)
        lines.add (s->getDescriptionLine());
    // A single prompt lists every selected item's description line.
    if (! UserPrompts::get().confirm ("Delete multiple items",
                                      lines.joinIntoString ("\n") + "\n\nAre you sure?",
                                      "Yes, delete all",
                                      "Cancel"))
        return;

    // Deleting may rebuild the rows: work from the files, finding each row again.
    juce::Array<juce::File> files;
    for (auto* s : selected)
        files.add (s->file);
    const auto folder = item.file.getParentDirectory();
    auto deletedAny = false;
    for (auto& f : files)
        if (auto* target = findItem (f))
            deletedAny = deleteOne (*target, false) || deletedAny;
    if (deletedAny)
        setPendingSelection (folder, 0);
}

bool ProjectExplorer::deleteOne (ProjectExplorerBaseItem& item, bool confirm)
{
    // Only songs, playlists and their subfolders can be deleted; group and section rows return
    // false.
    switch (item.getKind())
    {
        case ProjectExplorerBaseItem::songKind:
            return operations.deleteSong (*item.getSongNode(), confirm);
        case ProjectExplorerBaseItem::songSubfolderKind:
            return operations.deleteSongFolder (*item.getSongNode(), confirm);
        case ProjectExplorerBaseItem::playlistKind:
            return operations.deletePlaylist (*item.getPlaylistNode(), confirm);
        case ProjectExplorerBaseItem::playlistSubfolderKind:
            return operations.deletePlaylistFolder (*item.getPlaylistNode(), confirm);
        case ProjectExplorerBaseItem::groupKind:
        case ProjectExplorerBaseItem::songSectionKind:
        case ProjectExplorerBaseItem::playlistSectionKind:
        default:
            return false;
    }
}

//==============================================================================
void ProjectExplorer::startRenaming (ProjectExplorerBaseItem& item)
{
    // The row is scrolled into view first, so its position places the editor on screen.
    scrollToKeepItemVisible (&item);
    // The item's position covers its open sub-items too: the editor takes its own row.
    auto bounds = item.getItemPosition (true).withHeight (item.getItemHeight());
    nameEditor = std::make_unique<juce::TextEditor> ("nameEditor");
    nameEditor->setText (item.getLabel(), false);
    nameEditor->selectAll();
    // The editor is capped at 320 pixels wide. A 500-pixel row loses 180 on the right, while a row
    // narrower than 320 keeps its whole width.
    nameEditor->setBounds (bounds.withTrimmedRight (juce::jmax (0, bounds.getWidth() - 320)));
    addAndMakeVisible (*nameEditor);

    const auto itemFile = item.file;
    juce::Component::SafePointer<ProjectExplorer> safeThis (this);
    // The commit runs on a later message, not inside the editor's own callback, because committing
    // deletes the editor.
    nameEditor->onReturnKey = [safeThis, itemFile] {
        if (safeThis == nullptr || safeThis->nameEditor == nullptr)
            return;
        const auto newName = safeThis->nameEditor->getText();
        juce::MessageManager::callAsync ([safeThis, itemFile, newName] {
            if (safeThis != nullptr)
                safeThis->commitRename (itemFile, newName);
        });
    };
    // Escape and loss of focus both cancel, and for the same reason the editor is destroyed on a
    // later message.
    auto cancel = [safeThis] {
        if (safeThis == nullptr || safeThis->nameEditor == nullptr)
            return;
        juce::MessageManager::callAsync ([safeThis] {
            if (safeThis != nullptr)
                safeThis->nameEditor = nullptr;
        });
    };
    nameEditor->onEscapeKey = cancel;
    nameEditor->onFocusLost = cancel;
    nameEditor->grabKeyboardFocus();
}

void ProjectExplorer::commitRename (const juce::File& itemFile, const juce::String& newName)
{
    if (nameEditor == nullptr)
        return;
    // onFocusLost is cleared before the editor goes and focus moves, so cancel cannot fire on the
    // way out.
    nameEditor->onFocusLost = nullptr;
    nameEditor = nullptr;
    grabKeyboardFocus();

    auto* item = findItem (itemFile);
    // Nothing is renamed when the row has gone or the name is unchanged.
    if (item == nullptr || newName == item->getLabel())
        return;
    juce::File result;
    switch (item->getKind())
    {
        case ProjectExplorerBaseItem::songKind:
            result = operations.renameSong (*item->getSongNode(), newName);
            break;
        case ProjectExplorerBaseItem::playlistKind:
            result = operations.renamePlaylist (*item->getPlaylistNode(), newName);
            break;
        case ProjectExplorerBaseItem::songSubfolderKind:
        case ProjectExplorerBaseItem::playlistSubfolderKind:
            // Folders are renamed by their file alone.
            result = operations.renameFolder (itemFile, newName);
            break;
        case ProjectExplorerBaseItem::groupKind:
        case ProjectExplorerBaseItem::songSectionKind:
        case ProjectExplorerBaseItem::playlistSectionKind:
        default:
            break;
    }
    if (result != juce::File())
        setPendingSelection (result, 0);
}

//==============================================================================
void ProjectExplorer::setPendingSelection (const juce::File& file, int followUpAction)
{
    // Each call replaces any earlier pending file and follow-up action and restarts the count.
    pendingFile = file;
    pendingAction = followUpAction;
    pendingTicks = 0;
    startTimer (50);
}

void ProjectExplorer::timerCallback()
{
    auto* item = findItem (pendingFile);
    if (item == nullptr)
    {
        // The library rescans within a second of a change; past ten seconds the file is gone.
        if (++pendingTicks > 200)
            stopTimer();
        return;
    }
    stopTimer();
    // Every parent is opened so that the selected row can be seen.
    for (auto* parent = item->getParentItem(); parent != nullptr; parent = parent->getParentItem())
        parent->setOpen (true);
    item->setSelected (true, true);
    scrollToKeepItemVisible (item);
    // The pending state is cleared before doAction, because the action may set a new pending
    // selection, which must not be wiped afterwards.
    const auto action = pendingAction;
    pendingFile = juce::File();
    pendingAction = 0;
    if (action != 0)
        doAction (*item, action);
}

ProjectExplorerBaseItem* ProjectExplorer::findItem (const juce::File& file) const
{
    // An empty File never matches a row.
    if (file == juce::File())
        return nullptr;
    return findItemBelow (*root, file);
}

juce::Array<ProjectExplorerBaseItem*> ProjectExplorer::getSelectedExplorerItems() const
{
    juce::Array<ProjectExplorerBaseItem*> items;
    // Selected items that are not explorer rows are left out.
    for (int i = 0; i < getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<ProjectExplorerBaseItem*> (getSelectedItem (i)))
            items.add (item);
    return items;
}

void ProjectExplorer::selectionChanged()
{
    // GCC 12 takes the list's iterator (a local, unlinked again when the call ends) for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.explorerSelectionChanged (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void ProjectExplorer::setKeptOpenness (std::unique_ptr<juce::XmlElement> state)
{
    // The explorer takes ownership of the state. A nullptr keeps nothing and leaves the rows as
    // they are.
    keptOpenness = std::move (state);
    if (keptOpenness == nullptr)
        return;
    const juce::ScopedValueSetter<bool> restoring (restoringOpenness, true);
    root->restoreOpennessState (*keptOpenness);
}

void ProjectExplorer::rowOpennessChanged()
{
    // Only the user's own opening and closing is kept: while rows are made again, or an older
    // state is restored, rows that are not there yet would otherwise drop out of it.
    if (restoringOpenness || rebuildsUnderWay > 0)
        return;
    // This state has no scroll position, only the openness of the rows.
    keptOpenness = getOpennessState (false);
    // Openness only: the selection is not something to bring back at the next start.
    if (keptOpenness != nullptr)
        keptOpenness->deleteAllChildElementsWithTagName ("SELECTED");
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.explorerOpennessChanged (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void ProjectExplorer::rowsAboutToBeRebuilt() { ++rebuildsUnderWay; }

void ProjectExplorer::rowsRebuilt()
{
    // The count is clamped at zero, so an extra rowsRebuilt cannot make it negative and let a
    // later rebuild pass as finished.
    rebuildsUnderWay = juce::jmax (0, rebuildsUnderWay - 1);
    if (keptOpenness != nullptr)
    {
        // The rows of a folder the user closed come back closed, in this run and the next.
        const juce::ScopedValueSetter<bool> restoring (restoringOpenness, true);
        root->restoreOpennessState (*keptOpenness);
    }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.explorerRowsRebuilt (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

//==============================================================================
bool ProjectExplorer::isCopyGesture() const
{
    // A drag counts as a copy when Ctrl was down at its last enter or move, even if it is released
    // before the drop.
    return copyGestureSeen || juce::ModifierKeys::currentModifiers.isCtrlDown();
}

void ProjectExplorer::itemDragEnter (const juce::DragAndDropTarget::SourceDetails& details)
{
    copyGestureSeen = juce::ModifierKeys::currentModifiers.isCtrlDown();
    juce::TreeView::itemDragEnter (details);
}

void ProjectExplorer::itemDragMove (const juce::DragAndDropTarget::SourceDetails& details)
{
    copyGestureSeen = juce::ModifierKeys::currentModifiers.isCtrlDown();
    juce::TreeView::itemDragMove (details);
}

void ProjectExplorer::itemDropped (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The library keeps no order within a folder: a drop goes into the folder of the row under
    // the pointer (the row itself when it is a folder, open or not), wherever on the row it lands.
    auto* row = dynamic_cast<ProjectExplorerBaseItem*> (getItemAt (details.localPosition.y));
    // A drop on a row that is not a folder goes to that row's parent.
    if (row != nullptr && ! row->isFolderKind())
        row = dynamic_cast<ProjectExplorerBaseItem*> (row->getParentItem());
    // Drops that find no folder, or a folder that refuses the source, get the TreeView's own
    // handling.
    if (row == nullptr || ! row->isFolderKind() || ! row->isInterestedInDragSource (details))
    {
        juce::TreeView::itemDropped (details);
        return;
    }
    juce::TreeView::itemDragExit (details); // takes the insertion mark away
    // The index is always 0, since the folder keeps no order.
    row->itemDropped (details, 0);
}

void ProjectExplorer::paint (juce::Graphics& g)
{
    juce::TreeView::paint (g);
    if (root->getNumSubItems() == 0)
    {
        g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::treeEmptyText));
        g.setFont (15.0f);
        g.drawFittedText (
            noDeviceText, getLocalBounds().reduced (20), juce::Justification::centred, 4);
    }
}

void ProjectExplorer::toggleTicksOfSelection()
{
    juce::Array<juce::File> files;
    for (auto* item : getSelectedExplorerItems())
        if (item->showsTickBox())
            files.add (item->file);
    if (files.isEmpty())
        return;
    // If every tickable selected row is ticked, all of them are unticked; otherwise all are
    // ticked. Two ticked rows and one unticked row thus end with all three ticked. Selected rows
    // without a tick box are ignored.
    bool allTicked = true;
    for (auto& f : files)
        allTicked = allTicked && isTicked (f);
    for (auto& f : files)
        setTicked (f, ! allTicked);
}

void ProjectExplorer::noteRowAddedByPress (const juce::File& file)
{
    // The press time is kept so that dragStartsFrom can tell whether a drag comes from this very
    // press.
    rowAddedByPress = file;
    pressThatAddedIt = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
}

void ProjectExplorer::dragStartsFrom (ProjectExplorerBaseItem& item)
{
    const auto press = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
    // When a drag starts from the row that this same press added to a multi-selection, the
    // selection narrows to that row alone. The note is forgotten after any drag start.
    if (rowAddedByPress == item.file && pressThatAddedIt == press && getNumSelectedItems() > 1)
        item.setSelected (true, true);
    rowAddedByPress = juce::File();
}

bool ProjectExplorer::keyPressed (const juce::KeyPress& key)
{
    // Space ticks the selected rows; so does Return on a row that does not open.
    if ((capabilities & tickBoxesShown) != 0
        && (key == juce::KeyPress::spaceKey
            || (key == juce::KeyPress::returnKey && ! getSelectedExplorerItems().isEmpty()
                && ! getSelectedExplorerItems().getFirst()->mightContainSubItems())))
    {
        toggleTicksOfSelection();
        return true;
    }
    const auto isDelete = key.isKeyCode (juce::KeyPress::deleteKey);
    const auto isF2 = key.isKeyCode (juce::KeyPress::F2Key);
    if (isDelete || isF2)
    {
        auto selected = getSelectedExplorerItems();
        // Delete and F2 are consumed even with nothing selected. For Delete, deleteSelection still
        // covers the whole selection through its first row.
        if (selected.isEmpty())
            return true;
        doAction (*selected.getFirst(), isDelete ? EA::remove : EA::rename);
        return true;
    }
    return juce::TreeView::keyPressed (key);
}
