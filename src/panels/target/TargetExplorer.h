#pragma once

#include "TargetExplorerItems.h"
#include "target/AllTargetCollection.h"
#include "ui/KeyboardTree.h"
#include <map>

class ExportPlanning;

/** The content of one target (a directory or a device disk) as a tree: its folders, multitrack
    songs, stereo songs and playlists, as the collection's scan found them. The scan runs in the
    background (AllTargetCollection); the explorer rebuilds its rows on every change message of
    the collection, keeping openness and selection, and never reads the disk itself.

    Each row shows the kind's icon (faded when the file is missing), the name, the unit of a
    synchronised song, and on its right either "Error" (reading the item gave messages; the
    tool-tip lists them) or the export verdict its owner set (setVerdict, showPlan): "Overwrite",
    "Quick Export" and "New Export" in the normal place, "Error" and "Sync Error" in the error
    place, the verdict's message and note as tool-tip.

    Deleting: the Delete key and the context menu's "Delete" remove the selected items from the
    disk with the questions of TargetItemDeletion, then rescan the target.

    Threads: message thread only. */
class TargetExplorer final : public KeyboardTree, private juce::ChangeListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The selection changed; `node` is the first selected node, or nullptr. */
        virtual void targetSelectionChanged (TargetExplorer&, TargetTreeNode* /*node*/) {}
        /** A deletion has ended (the explorer rescans the target). */
        virtual void targetContentDeleted (TargetExplorer&, int /*numDeleted*/) {}
    };

    /** An export verdict of one row, as the Export panel's plan gives it. */
    struct Verdict
    {
        int status = 0; // an ExportPlanning::Status, none (0) at first
        juce::String toolTip;
    };

    static constexpr const char* noTargetText = "No target location selected.";
    static constexpr const char* emptyTargetText = "Target location empty.";
    static constexpr const char* noDeviceText =
        "No device selected. Please open the [Settings] tab and select one or more devices";
    static constexpr const char* scanningText = "Reading the target location...";
    static constexpr const char* unavailableText = "The target location is not available.";

    /** Menu entry ids. */
    enum MenuId
    {
        deleteMenuId = 1,
        refreshMenuId = 2
    };

    /** Listens to the collection (which must outlive the explorer). Without `deletionAllowed`
        the explorer only shows. */
    explicit TargetExplorer (AllTargetCollection& collection, bool deletionAllowed = true);
    ~TargetExplorer() override;

    AllTargetCollection& getCollection() { return collection; }

    /** Sets the collection's root (its scan starts in the background) and shows the reading
        text until the scan has told its result. An empty path shows no target. */
    void setTargetRoot (const juce::String& path);
    /** Scans the current target again. */
    void rescan();
    /** True from setTargetRoot until the collection has told the scan's result. */
    bool isScanning() const noexcept { return scanning; }
    /** Builds the rows again from the collection's tree, keeping openness and selection. */
    void rebuildTree();

    /** A line shown below the text of an empty view, e.g. that a drive was removed; empty to
        show none. */
    void setNotice (const juce::String& text);
    const juce::String& getNotice() const noexcept { return notice; }
    /** The text the view shows while it has no rows (empty while it has rows). */
    juce::String getEmptyViewText() const;

    //==============================================================================
    /** Shows a verdict on the row of the node whose file this is (status 0 clears it). */
    void setVerdict (const juce::File& nodeFile, int status, const juce::String& toolTip);
    void clearVerdicts();
    /** Clears the verdicts, shows one per planned item at its target file, and rebuilds the rows
        (the plan adds nodes for items not yet on the target). */
    void showPlan (const ExportPlanning& plan);
    Verdict getVerdict (const juce::File& nodeFile) const;
    static juce::String getVerdictLabel (int status);
    /** "Error" and "Sync Error" are shown in the error place. */
    static bool isErrorVerdict (int status);

    //==============================================================================
    juce::ReferenceCountedArray<TargetTreeNode> getSelectedNodes() const;
    TargetExplorerBaseItem* findItem (const juce::File& nodeFile) const;
    /** Opens the parents of the node's row, selects it alone and scrolls to it; false when no
        row shows that file. */
    bool selectNodeForFile (const juce::File& nodeFile);
    /** The tree the rows show (kept alive while shown). */
    TargetTreeNode::Ptr getShownRoot() const { return shownRoot; }

    /** Deletes the selection: one item with its questions, several after one question. */
    void deleteSelection();
    bool isDeletionAllowed() const noexcept { return deletionAllowed; }

    juce::PopupMenu createMenu (TargetExplorerBaseItem& item);
    void showMenu (TargetExplorerBaseItem& item);
    void doMenuAction (int menuId);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    /** Called by the rows when their selection changes. */
    void selectionChanged();

    void paint (juce::Graphics& g) override;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void addChildren (juce::TreeViewItem& parent, const TargetTreeNode& node);

    AllTargetCollection& collection;
    const bool deletionAllowed;
    std::unique_ptr<juce::TreeViewItem> root;
    TargetTreeNode::Ptr shownRoot;
    std::map<juce::String, Verdict> verdicts;
    juce::String notice;
    bool scanning = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetExplorer)
};
