#pragma once

#include "PrintableFile.h"
#include "ProjectExplorerItems.h"
#include "core/Vocabulary.h"
#include "library/LibraryOperations.h"
#include "ui/DragDropHelper_Container.h"
#include "ui/KeyboardTree.h"

/** The tree of the Project Library: one group per enabled device with its song and playlist
    sections, then the stereo songs. Offers each item's actions in a context menu and on the
    keyboard (Delete, F2), renames inline, and moves (plain drag) or copies (drag with Ctrl held)
    songs, playlists and folders between folders of one section. Every change to the files goes
    through LibraryOperations. Files dragged in from other programs are not taken anywhere in the
    tree: wav files become songs through "Add Stereo Songs" only.
    Threads: message thread only. */
class ProjectExplorer final : public KeyboardTree,
                              public DragDropHelper_Container,
                              private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void explorerSelectionChanged (ProjectExplorer&) {}
        /** The rows were made again from the library (a rescan, a change of devices): the
            selected rows stand for the library as it is now. */
        virtual void explorerRowsRebuilt (ProjectExplorer&) {}
        /** The user opened or closed a row. */
        virtual void explorerOpennessChanged (ProjectExplorer&) {}
        /** A box was ticked or cleared (explorers with tickBoxesShown). */
        virtual void explorerTicksChanged (ProjectExplorer&) {}
    };

    /** The drag description of the explorer's own rows. */
    static constexpr const char* dragSourceId = "PROJECTEXPLORER";
    static constexpr const char* noDeviceText =
        "No device selected. Please open the [Settings] tab and select one or more devices";

    /** The device filter that shows every enabled device, each in a group of its own. */
    static constexpr int allDevices = DeviceModel::StereoSongs;

    /** Bits of the section mask. */
    enum Section
    {
        multitrackSongSections = 1,
        stereoSongSection = 2,
        playlistSections = 4, // the playlists (or multitrack playlists) of each device
        stereoPlaylistSections = 8,
        allSections = 0x0F
    };

    enum Capability
    {
        editingAllowed = 1,
        dragAndDropAllowed = 2,
        refreshOffered = 4,
        /** Song and playlist rows show a box to tick: the Export panel's choice of items. */
        tickBoxesShown = 8,
        /** Kept for the Export panel, which marks its explorer with it. */
        exportPanelOwned = 0x10,
        /** Kept for the Export panel: its Orvex explorer, whose songs may span units. */
        exportUnitsOffered = 0x20,
        /** The Home panel's explorer. */
        homeCapabilities = editingAllowed | dragAndDropAllowed | refreshOffered
    };

    explicit ProjectExplorer (AllProjectCollection& collection,
                              int deviceFilter = allDevices,
                              int sectionMask = allSections,
                              int capabilities = homeCapabilities);
    ~ProjectExplorer() override;

    /** Clears the tree and builds it again for the enabled devices, keeping openness and
        selection. */
    void rebuildTree();

    AllProjectCollection& getCollection() { return collection; }
    LibraryOperations& getOperations() { return operations; }
    int getCapabilities() const noexcept { return capabilities; }

    /** The actions a menu on this item offers, with the capabilities and the selection applied.
     */
    int getEffectiveActions (ProjectExplorerBaseItem& item);
    /** The menu of the item's effective actions; entries not available yet are disabled. */
    juce::PopupMenu createMenu (ProjectExplorerBaseItem& item);
    /** Opens the item's context menu at the mouse. */
    void showMenu (ProjectExplorerBaseItem& item);
    /** The last menu shown (what the user saw). */
    const juce::PopupMenu& getLastMenu() const noexcept { return lastMenu; }

    /** Runs one action bit on the item (and the selection, for Delete). */
    void doAction (ProjectExplorerBaseItem& item, int action);

    /** "Description File": the summary of every playlist of the selection (of the item when it
        is not selected), folders giving the playlists below them. */
    PrintableFile createDescriptionDocument (ProjectExplorerBaseItem& item);

    /** Starts the inline name editor on the item. */
    void startRenaming (ProjectExplorerBaseItem& item);
    juce::TextEditor* getNameEditor() { return nameEditor.get(); }

    /** Selects the item for the file once the tree holds it, and then runs the action (0 for
        none). */
    void setPendingSelection (const juce::File& file, int followUpAction);

    ProjectExplorerBaseItem* findItem (const juce::File& file) const;
    juce::Array<ProjectExplorerBaseItem*> getSelectedExplorerItems() const;

    /** The auto-playlist: chosen again in every run, never stored. */
    const juce::File& getAutoPlaylist() const noexcept { return autoPlaylist; }

    /** The ticked songs and playlists, in the order they were ticked (tickBoxesShown). A tick
        stays with its file while the tree is rebuilt. */
    const juce::Array<juce::File>& getTickedFiles() const noexcept { return tickedFiles; }
    bool isTicked (const juce::File& file) const { return tickedFiles.contains (file); }
    void setTicked (const juce::File& file, bool shouldBeTicked);
    void clearTicks();
    /** Ticks every selected row that shows a box, or clears them all when each is ticked
        already (Space, or a click on the box of a row in a selection of several). */
    void toggleTicksOfSelection();

    /** Called by a row that the press under way has just added to the selection (Ctrl held). */
    void noteRowAddedByPress (const juce::File& file);
    /** A drag carries the rows that were selected when it began: a row the same press added
        with Ctrl goes alone, not with the selection it was added to. */
    void dragStartsFrom (ProjectExplorerBaseItem& item);

    /** Whether the drag under way asks for a copy (Ctrl held). */
    bool isCopyGesture() const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void selectionChanged();

    /** The openness to give the rows after every rebuild (rows it does not name stay open), until
        the user opens or closes a row; applied at once. Null keeps every row open. */
    void setKeptOpenness (std::unique_ptr<juce::XmlElement> state);
    /** The openness of the rows as the user left them (null while the user changed nothing). */
    const juce::XmlElement* getKeptOpenness() const noexcept { return keptOpenness.get(); }
    /** Called by a row that was opened or closed. */
    void rowOpennessChanged();
    /** Called by a section before and after its rows are made again. */
    void rowsAboutToBeRebuilt();
    void rowsRebuilt();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Files from other programs are taken nowhere in the tree. */
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void itemDragEnter (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDragMove (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details) override;

private:
    void timerCallback() override;
    void addSongSection (juce::TreeViewItem& parent, int model, int type);
    void addPlaylistSection (juce::TreeViewItem& parent, int model, int type);
    void deleteSelection (ProjectExplorerBaseItem& item);
    /** True when the item was deleted. */
    bool deleteOne (ProjectExplorerBaseItem& item, bool confirm);
    void commitRename (const juce::File& itemFile, const juce::String& newName);
    void toggleAutoPlaylist (ProjectExplorerBaseItem& item);
    void ticksChanged();

    AllProjectCollection& collection;
    LibraryOperations operations { collection };
    const int deviceFilter;
    const int sectionMask;
    const int capabilities;

    std::unique_ptr<juce::TreeViewItem> root;
    juce::PopupMenu lastMenu;
    std::unique_ptr<juce::TextEditor> nameEditor;
    juce::File pendingFile;
    int pendingAction = 0;
    int pendingTicks = 0;
    juce::File autoPlaylist;
    std::unique_ptr<juce::XmlElement> keptOpenness;
    bool restoringOpenness = false;
    int rebuildsUnderWay = 0;
    juce::Array<juce::File> tickedFiles;
    bool copyGestureSeen = false;
    juce::File rowAddedByPress;
    juce::Time pressThatAddedIt;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectExplorer)
};
