/*
 * Draws each kind of target row's icon from plain filled shapes, adds the synchronised unit to a
 * multitrack song's name, and picks the row class for a node by its type. Every icon caps its
 * height at a fixed maximum and centres that box in the given area, so taller rows draw icons of
 * the same size. Each icon takes its colour from getIconColour.
 */
#include "TargetExplorerItems.h"
#include "core/Vocabulary.h"

void TargetExplorerItem_Folder::paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The body is at most 12 high and centred vertically: in a 20-high area it runs from y 4 to
    // 16.
    auto body = area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 12.0f));
    g.setColour (getIconColour (MyLookAndFeel::iconFolder));
    // The body starts 2 below the top, so the 4-high tab at its top left shows above it by 2 and
    // overlaps it below.
    g.fillRoundedRectangle (body.withTrimmedTop (2.0f), 1.5f);
    // The tab spans 45% of the body's width.
    g.fillRoundedRectangle (body.withHeight (4.0f).withWidth (body.getWidth() * 0.45f), 1.0f);
}

void TargetExplorerItem_MTSong::paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // A stack of tracks.
    g.setColour (getIconColour (MyLookAndFeel::iconMultitrackSong));
    // The bars share the capped height h.
    const auto h = juce::jmin (area.getHeight(), 14.0f);
    auto box = area.withSizeKeepingCentre (area.getWidth(), h);
    // Four bars, each a quarter of h less 1 so a 1-unit gap separates them: with h 14 each bar is
    // 2.5 high, at steps of 3.5.
    for (int i = 0; i < 4; ++i)
        g.fillRect (box.getX(), box.getY() + (float) i * h / 4.0f, box.getWidth(), h / 4.0f - 1.0f);
}

juce::String TargetExplorerItem_MTSong::getRowText() const
{
    // A node without a song, or a syncDevice of 0 or less, shows the bare name. The markup string
    // is passed on for the row's text drawing to read.
    if (node->song != nullptr && node->song->syncDevice > 0)
        return node->displayName + " {#CG}{#F2}" + syncUnitName (node->song->syncDevice);
    return node->displayName;
}

void TargetExplorerItem_STSong::paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Two notes: left and right.
    g.setColour (getIconColour (MyLookAndFeel::iconStereoSong));
    const auto box =
        area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 14.0f));
    // Each note head is 2r, that is 44% of the width, wide. The second head starts at the centre,
    // so both fit inside the box.
    const auto r = box.getWidth() * 0.22f;
    g.fillEllipse (box.getX(), box.getBottom() - 2.0f * r, 2.0f * r, 2.0f * r);
    g.fillEllipse (box.getCentreX(), box.getBottom() - 2.0f * r, 2.0f * r, 2.0f * r);
    // Each stem is 1.5 wide and flush with the right edge of its head. It runs from the box top
    // down to the head's middle, at the bottom less r.
    g.fillRect (box.getX() + 2.0f * r - 1.5f, box.getY(), 1.5f, box.getHeight() - r);
    g.fillRect (box.getCentreX() + 2.0f * r - 1.5f, box.getY(), 1.5f, box.getHeight() - r);
    // A 2-high beam, half the box wide, starts at the first stem and ends exactly where the second
    // stem begins.
    g.fillRect (box.getX() + 2.0f * r - 1.5f, box.getY(), box.getWidth() * 0.5f, 2.0f);
}

void TargetExplorerItem_Playlist::paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Lines of a list.
    g.setColour (getIconColour (MyLookAndFeel::iconPlaylist));
    const auto box =
        area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 14.0f));
    for (int i = 0; i < 4; ++i)
    {
        // Lines sit a quarter of the height apart, each shifted down 1.
        const auto lineY = box.getY() + (float) i * box.getHeight() / 4.0f + 1.0f;
        g.fillRect (box.getX(), lineY, 2.5f, 2.0f);
        // After a 2.5-wide bullet, each line runs from 4 in to the right edge.
        g.fillRect (box.getX() + 4.0f, lineY, box.getWidth() - 4.0f, 2.0f);
    }
}

std::unique_ptr<TargetExplorerBaseItem> TargetExplorerItems::create (TargetExplorer& owner,
                                                                     TargetTreeNode::Ptr node)
{
    // Any other node type yields nullptr, so the caller must check the result before adding it to
    // the tree.
    switch (node->nodeType)
    {
        case TargetTreeNode::folderNode:
            return std::make_unique<TargetExplorerItem_Folder> (owner, node);
        case TargetTreeNode::multitrackNode:
            return std::make_unique<TargetExplorerItem_MTSong> (owner, node);
        case TargetTreeNode::stereoNode:
            return std::make_unique<TargetExplorerItem_STSong> (owner, node);
        case TargetTreeNode::playlistNode:
            return std::make_unique<TargetExplorerItem_Playlist> (owner, node);
        default:
            return nullptr;
    }
}
