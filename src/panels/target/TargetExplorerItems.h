#pragma once

#include "TargetExplorerBaseItem.h"

/** A folder of the target. */
class TargetExplorerItem_Folder final : public TargetExplorerBaseItem
{
public:
    using TargetExplorerBaseItem::TargetExplorerBaseItem;
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const override;
};

/** A multitrack song (its set file and wav files); shows its unit when synchronised. */
class TargetExplorerItem_MTSong final : public TargetExplorerBaseItem
{
public:
    using TargetExplorerBaseItem::TargetExplorerBaseItem;
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const override;
    juce::String getRowText() const override;
};

/** A stereo song (one wav file). */
class TargetExplorerItem_STSong final : public TargetExplorerBaseItem
{
public:
    using TargetExplorerBaseItem::TargetExplorerBaseItem;
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const override;
};

/** A playlist (a .play file). */
class TargetExplorerItem_Playlist final : public TargetExplorerBaseItem
{
public:
    using TargetExplorerBaseItem::TargetExplorerBaseItem;
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const override;
};

namespace TargetExplorerItems
{
/** The row of the node's kind; nullptr for a kind that has none. */
std::unique_ptr<TargetExplorerBaseItem> create (TargetExplorer& owner, TargetTreeNode::Ptr node);
} // namespace TargetExplorerItems
