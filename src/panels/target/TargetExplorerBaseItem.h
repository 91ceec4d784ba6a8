#pragma once

#include "target/TargetTreeNode.h"
#include "ui/MyLookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>

class TargetExplorer;

/** One row of the target explorer: a node of the scanned target, held shared so the row keeps
    working on the same data while the collection scans again. The variants (folder, multitrack
    song, stereo song, playlist) draw their own icon; the row itself is drawn by its
    TVITargetBase component.
    Threads: message thread only. */
class TargetExplorerBaseItem : public juce::TreeViewItem
{
public:
    TargetExplorerBaseItem (TargetExplorer& owner, TargetTreeNode::Ptr node);

    TargetTreeNode::Ptr getNode() const { return node; }
    const juce::File& getFile() const { return node->file; }

    /** The kind's icon, in the area, in getIconColour(). */
    virtual void paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const = 0;
    /** The icon's colour: the given one, or grey when the file is missing. */
    juce::Colour getIconColour (MyLookAndFeel::ColourPairId icon) const;
    /** The name with markup: for a song of a synchronised unit, " {#CG}{#F2}" and the unit. */
    virtual juce::String getRowText() const;

    /** "Error" when reading the item gave messages, else the verdict's label, else empty. */
    juce::String getStatusText() const;
    /** Whether the status text goes in the error place. */
    bool isStatusInErrorPlace() const;

    /** Draws the whole row: selection, icon, name and status. */
    void paintRow (juce::Graphics& g, int width, int height);

    // juce::TreeViewItem
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override { return 22; }
    void itemClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }

    /** The component ID of every row's component; the component is named after the node. */
    static constexpr const char* rowComponentId = "targetRow";

protected:
    TargetExplorer& explorer;
    const TargetTreeNode::Ptr node;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetExplorerBaseItem)
};

/** The component of one target row: draws the row of its item and stays transparent to the
    mouse (the tree handles clicks, the row's tool-tip comes from the item). Named after the
    node's display name, so tests and the end-to-end harness find rows by name. */
class TVITargetBase final : public juce::Component
{
public:
    explicit TVITargetBase (TargetExplorerBaseItem& item);

    void paint (juce::Graphics& g) override;

private:
    TargetExplorerBaseItem& item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVITargetBase)
};
