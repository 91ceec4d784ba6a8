/*
 * Shows the scanned tree of an AllTargetCollection as TreeView rows and keeps them current.
 * setTargetRoot and rescan hand a path to the collection; its change message clears `scanning` and
 * calls rebuildTree, which replaces every row under an invisible root while saving and restoring
 * openness. Rows are made from the collection's nodes under the collection's lock, and `shownRoot`
 * holds the node tree they point into. Export verdicts live in a map keyed by full path, so they
 * outlive rebuilds, and rows look them up when painting. The menu and the Delete key both end in
 * deleteSelection, whose callback rescans and tells listeners.
 */
#include "TargetExplorer.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "target/TargetItemDeletion.h"
#include "ui/MyLookAndFeel.h"

namespace
{
/** The invisible root: always open, holds the target's top-level rows. */
struct RootItem final : public juce::TreeViewItem
{
    // The root always reports possible children, so setOpen (true) keeps it open even while it is
    // empty.
    bool mightContainSubItems() override { return true; }
    // A fixed name, so the openness state saved before a rebuild matches the root again.
    juce::String getUniqueName() const override { return "root"; }
};

// Depth-first search for the row whose node file equals `file`; a child that is not a
// TargetExplorerBaseItem is skipped together with its subtree, and the first match in row order
// wins.
TargetExplorerBaseItem* findItemBelow (juce::TreeViewItem& item, const juce::File& file)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<TargetExplorerBaseItem*> (item.getSubItem (i)))
        {
            if (child->getFile() == file)
                return child;
            if (auto* found = findItemBelow (*child, file))
                return found;
        }
    return nullptr;
}

// Without a settings holder every device counts as enabled; otherwise one enabled model among the
// four is enough.
bool anyDeviceEnabled()
{
    if (Settings::getPropertiesHolder() == nullptr)
        return true;
    for (auto model :
         { DeviceModel::QuenB, DeviceModel::QuenA, DeviceModel::Orvex, DeviceModel::Zentrix })
        if (Settings::isDeviceEnabled (model))
            return true;
    return false;
}
} // namespace

TargetExplorer::TargetExplorer (AllTargetCollection& targetCollection, bool allowDeletion)
    : collection (targetCollection), deletionAllowed (allowDeletion)
{
    setComponentID ("TargetExplorer");
    // The root row is hidden, so its children appear as the top-level rows.
    setRootItemVisible (false);
    setMultiSelectEnabled (true);
    setDefaultOpenness (true);
    setIndentSize (16);
    setColour (juce::TreeView::backgroundColourId, MyLookAndFeel::colourLightTree);
    setColour (juce::TreeView::selectedItemBackgroundColourId,
               MyLookAndFeel::colourLightTreeSelection);
    // The explorer owns the root item; the TreeView only points to it, which is why the destructor
    // detaches it before freeing it.
    root = std::make_unique<RootItem>();
    setRootItem (root.get());
    root->setOpen (true);
    collection.addChangeListener (this);
    // Builds rows from whatever tree the collection already holds.
    rebuildTree();
}

TargetExplorer::~TargetExplorer()
{
    collection.removeChangeListener (this);
    // Detached before `root` is freed, so the view never points to a deleted item.
    setRootItem (nullptr);
    root = nullptr;
}

void TargetExplorer::setTargetRoot (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A scan answers with a change message; a path that is no folder is answered at once.
    scanning = path.isNotEmpty();
    collection.setRoot (path);
    repaint();
}

// Applies the collection's own root path again, with the same reading state as a fresh choice.
void TargetExplorer::rescan() { setTargetRoot (collection.getRootPath()); }

void TargetExplorer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Any change message ends the reading state, whatever the scan found.
    scanning = false;
    rebuildTree();
}

void TargetExplorer::rebuildTree()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto state = root->getNumSubItems() > 0 ? getOpennessState (true) : nullptr;
    // Deletes every row; item pointers obtained earlier, e.g. from findItem, are invalid after
    // this.
    root->clearSubItems();
    // Keeps a reference to the tree the new rows will show, so its nodes stay alive while shown.
    shownRoot = collection.getRootNode();
    // Without an enabled device the view only says so.
    if (shownRoot != nullptr && anyDeviceEnabled())
    {
        // Held while the node tree is walked, since the collection guards that tree with this
        // lock.
        const juce::ScopedLock sl (collection.getLock());
        addChildren (*root, *shownRoot);
    }
    if (state != nullptr)
        restoreOpennessState (*state, true);
    repaint();
}

void TargetExplorer::addChildren (juce::TreeViewItem& parent, const TargetTreeNode& node)
{
    // A node for which create gives nothing gets no row, and neither do its children.
    for (auto* child : node.children)
        if (auto item = TargetExplorerItems::create (*this, child))
        {
            // The parent row takes ownership; the raw pointer is then used to add this node's
            // children below it.
            auto* added = item.release();
            parent.addSubItem (added);
            addChildren (*added, *child);
        }
}

void TargetExplorer::setNotice (const juce::String& text)
{
    notice = text;
    repaint();
}

juce::String TargetExplorer::getEmptyViewText() const
{
    // Checks run in this order: rows, no device, no target, reading, missing, empty; e.g. with no
    // device enabled the device text wins even while a target is being read.
    if (root->getNumSubItems() > 0)
        return {};
    if (! anyDeviceEnabled())
        return noDeviceText;
    if (collection.getRootPath().isEmpty())
        return noTargetText;
    if (scanning)
        return scanningText;
    // A root node marked missing means the target folder itself is not there.
    if (shownRoot != nullptr && shownRoot->missing)
        return unavailableText;
    return emptyTargetText;
}

//==============================================================================
void TargetExplorer::setVerdict (const juce::File& nodeFile,
                                 int status,
                                 const juce::String& toolTip)
{
    // Clearing a path that has no verdict does nothing, as erasing an absent key leaves the map
    // unchanged.
    if (status == ExportPlanning::none)
        verdicts.erase (nodeFile.getFullPathName());
    else
        verdicts[nodeFile.getFullPathName()] = { status, toolTip };
    repaint();
}

void TargetExplorer::clearVerdicts()
{
    verdicts.clear();
    repaint();
}

void TargetExplorer::showPlan (const ExportPlanning& plan)
{
    verdicts.clear();
    // Items with status none get no entry, the same as setVerdict would leave them.
    for (auto* item : plan.getItems())
        if (item->status != ExportPlanning::none)
            verdicts[item->targetFile.getFullPathName()] = { item->status,
                                                             ExportPlanning::getToolTip (*item) };
    rebuildTree();
}

TargetExplorer::Verdict TargetExplorer::getVerdict (const juce::File& nodeFile) const
{
    auto found = verdicts.find (nodeFile.getFullPathName());
    // A path without a verdict gives status 0 and an empty tool-tip.
    return found != verdicts.end() ? found->second : Verdict();
}

juce::String TargetExplorer::getVerdictLabel (int status)
{
    return ExportPlanning::getStatusLabel (status);
}

bool TargetExplorer::isErrorVerdict (int status)
{
    return status == ExportPlanning::error || status == ExportPlanning::syncError;
}

//==============================================================================
juce::ReferenceCountedArray<TargetTreeNode> TargetExplorer::getSelectedNodes() const
{
    juce::ReferenceCountedArray<TargetTreeNode> nodes;
    // Selected rows that are not TargetExplorerBaseItem are left out.
    for (int i = 0; i < getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<TargetExplorerBaseItem*> (getSelectedItem (i)))
            nodes.add (item->getNode());
    return nodes;
}

TargetExplorerBaseItem* TargetExplorer::findItem (const juce::File& nodeFile) const
{
    // An empty File is never searched for.
    if (nodeFile == juce::File())
        return nullptr;
    return findItemBelow (*root, nodeFile);
}

bool TargetExplorer::selectNodeForFile (const juce::File& nodeFile)
{
    auto* item = findItem (nodeFile);
    if (item == nullptr)
        return false;
    // Opens every ancestor first, so the row can be scrolled into view.
    for (auto* parent = item->getParentItem(); parent != nullptr; parent = parent->getParentItem())
        parent->setOpen (true);
    // The second argument deselects every other row.
    item->setSelected (true, true);
    scrollToKeepItemVisible (item);
    return true;
}

void TargetExplorer::selectionChanged()
{
    auto nodes = getSelectedNodes();
    // Listeners get only the first selected node; `nodes` keeps it referenced until the call
    // returns.
    TargetTreeNode* first = nodes.isEmpty() ? nullptr : nodes.getFirst().get();
    // GCC 12 takes the list's iterator (a local, unlinked again when the call ends) for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this, first] (Listener& l) { l.targetSelectionChanged (*this, first); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

//==============================================================================
void TargetExplorer::deleteSelection()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto nodes = getSelectedNodes();
    // Nothing happens when deletion is disabled, nothing is selected or no tree is shown.
    if (! deletionAllowed || nodes.isEmpty() || shownRoot == nullptr)
        return;

    // The callback may run after the explorer is gone, so it checks this pointer first.
    juce::Component::SafePointer<TargetExplorer> safeThis (this);
    auto done = [safeThis] (int numDeleted) {
        if (safeThis == nullptr)
            return;
        // Rescans before telling listeners, so they already see the reading state; numDeleted is
        // passed on as given.
        safeThis->rescan();
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        safeThis->listeners.call (
            [&] (Listener& l) { l.targetContentDeleted (*safeThis, numDeleted); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    };
    // The tree shown is kept alive by the nodes' holders while the questions are open.
    auto treeRoot = shownRoot;
    // A single item is deleted against the shown tree; several go to deleteTargetItems.
    if (nodes.size() == 1)
        TargetItemDeletion::deleteTargetItem (*treeRoot, *nodes.getFirst(), true, done);
    else
        TargetItemDeletion::deleteTargetItems (nodes, done);
}

juce::PopupMenu TargetExplorer::createMenu (TargetExplorerBaseItem&)
{
    juce::PopupMenu menu;
    // Without deletion the menu holds only Refresh.
    if (deletionAllowed)
        menu.addItem (deleteMenuId, "Delete");
    menu.addItem (refreshMenuId, "Refresh");
    return menu;
}

void TargetExplorer::showMenu (TargetExplorerBaseItem& item)
{
    juce::Component::SafePointer<TargetExplorer> safeThis (this);
    // Result 0 means the menu was dismissed; the safe pointer covers the explorer being deleted
    // while the menu is open.
    createMenu (item).showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int result) {
        if (safeThis != nullptr && result != 0)
            safeThis->doMenuAction (result);
    });
}

void TargetExplorer::doMenuAction (int menuId)
{
    if (menuId == deleteMenuId)
        deleteSelection();
    else if (menuId == refreshMenuId)
        rescan();
}

void TargetExplorer::paint (juce::Graphics& g)
{
    juce::TreeView::paint (g);
    const auto text = getEmptyViewText();
    // While rows exist the text is empty and nothing is drawn over them.
    if (text.isEmpty())
        return;
    g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::treeEmptyText));
    g.setFont (15.0f);
    // A box 80 high, centred, as wide as the view less 40 and never negative; e.g. a view 300 wide
    // gives a box 260 wide.
    const auto textArea =
        getLocalBounds().reduced (20).withSizeKeepingCentre (juce::jmax (0, getWidth() - 40), 80);
    g.drawFittedText (text, textArea, juce::Justification::centred, 4);
    if (notice.isNotEmpty())
    {
        g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::treeNotice));
        // The notice sits 70 pixels lower, under the main text, and shows only together with an
        // empty-view text.
        g.drawFittedText (notice, textArea.translated (0, 70), juce::Justification::centredTop, 3);
    }
}

bool TargetExplorer::keyPressed (const juce::KeyPress& key)
{
    // Delete always consumes the key, even when deleteSelection does nothing.
    if (key.isKeyCode (juce::KeyPress::deleteKey))
    {
        deleteSelection();
        return true;
    }
    return juce::TreeView::keyPressed (key);
}
