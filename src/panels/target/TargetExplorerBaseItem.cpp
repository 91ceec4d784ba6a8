/*
 * Gives each explorer row its drawing, tool-tip, context menu and selection hooks from one shared
 * TargetTreeNode reference. Status text and tool-tip look first at the node's read messages, then
 * at the verdict the owning explorer holds for the node's file, so a row shows a new verdict on
 * the explorer's next repaint. TVITargetBase is a row component that lets mouse clicks through and
 * only forwards painting to paintRow.
 */
#include "TargetExplorerBaseItem.h"
#include "TargetExplorer.h"
#include "export/ExportPlanning.h"
#include "ui/MyLookAndFeel.h"

namespace
{
// Width of each of the two status places on the right of a row.
constexpr int statusPlaceWidth = 100;
} // namespace

TargetExplorerBaseItem::TargetExplorerBaseItem (TargetExplorer& owner, TargetTreeNode::Ptr shown)
    : explorer (owner), node (std::move (shown))
{}

juce::String TargetExplorerBaseItem::getRowText() const { return node->displayName; }

juce::String TargetExplorerBaseItem::getStatusText() const
{
    // Read messages win over any verdict.
    if (! node->messages.isEmpty())
        return "Error";
    return TargetExplorer::getVerdictLabel (explorer.getVerdict (node->file).status);
}

bool TargetExplorerBaseItem::isStatusInErrorPlace() const
{
    // Example: a node with messages is always in the error place; one with a syncError verdict and
    // no messages is there too.
    return ! node->messages.isEmpty()
           || TargetExplorer::isErrorVerdict (explorer.getVerdict (node->file).status);
}

void TargetExplorerBaseItem::paintRow (juce::Graphics& g, int width, int height)
{
    // The tree fills a selected row with its light selection colour.
    if (width <= 24)
        return;

    const auto status = getStatusText();
    const auto errorPlace = isStatusInErrorPlace();
    // Two places on the right: the normal verdicts, and right of them the errors.
    const auto reserved = status.isEmpty() ? 0 : (errorPlace ? 1 : 2) * statusPlaceWidth;

    paintIcon (g, juce::Rectangle<float> (2.0f, 3.0f, 16.0f, (float) height - 6.0f));

    juce::AttributedString text;
    MyLookAndFeel::appendMarkup (text,
                                 getRowText(),
                                 juce::Font (14.0f),
                                 MyLookAndFeel::getColour (MyLookAndFeel::treeText),
                                 true);
    MyLookAndFeel::drawMarkupText (
        g,
        text,
        juce::Rectangle<float> (
            22.0f, 0.0f, (float) juce::jmax (0, width - 26 - reserved), (float) height));

    if (status.isEmpty())
        return;
    g.setColour (MyLookAndFeel::getColour (errorPlace ? MyLookAndFeel::treeVerdictError
                                                      : MyLookAndFeel::treeVerdict));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    const auto x = width - (errorPlace ? statusPlaceWidth : 2 * statusPlaceWidth);
    g.drawText (status, x, 0, statusPlaceWidth - 6, height, juce::Justification::centredLeft, true);
}

juce::Colour TargetExplorerBaseItem::getIconColour (MyLookAndFeel::ColourPairId icon) const
{
    // An item gone from the disk keeps its shape, in grey.
    return MyLookAndFeel::getColour (node->missing ? MyLookAndFeel::iconMissing : icon);
}

bool TargetExplorerBaseItem::mightContainSubItems()
{
    // Only folder nodes can be opened.
    return node->nodeType == TargetTreeNode::folderNode;
}

// The full path as unique name lets rebuildTree restore openness across rebuilds.
juce::String TargetExplorerBaseItem::getUniqueName() const { return node->file.getFullPathName(); }

void TargetExplorerBaseItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    // A right-click on an unselected row selects it alone; on a selected row the whole selection
    // stays, so Delete applies to all of it.
    if (! isSelected())
        setSelected (true, true);
    explorer.showMenu (*this);
}

// Every change, on or off, tells the explorer, which reports its first selected node.
void TargetExplorerBaseItem::itemSelectionChanged (bool) { explorer.selectionChanged(); }

juce::String TargetExplorerBaseItem::getTooltip()
{
    if (! node->messages.isEmpty())
        return node->messages.joinIntoString ("\n");
    auto verdict = explorer.getVerdict (node->file);
    if (verdict.status != ExportPlanning::none)
        return verdict.toolTip;
    // Without messages or a verdict the tool-tip is the file's full path.
    return node->file.getFullPathName();
}

std::unique_ptr<juce::Component> TargetExplorerBaseItem::createItemComponent()
{
    return std::make_unique<TVITargetBase> (*this);
}

//==============================================================================
TVITargetBase::TVITargetBase (TargetExplorerBaseItem& owner) : item (owner)
{
    // Clicks pass through to the tree item, so itemClicked and selection keep working.
    setInterceptsMouseClicks (false, false);
    setName (owner.getNode()->displayName);
    setComponentID (TargetExplorerBaseItem::rowComponentId);
}

void TVITargetBase::paint (juce::Graphics& g) { item.paintRow (g, getWidth(), getHeight()); }
