#include "TargetExplorerBaseItem.h"
#include "TargetExplorer.h"
#include "export/ExportPlanning.h"
#include "ui/MyLookAndFeel.h"

namespace
{
const juce::Colour rowText (0xff000000);
const juce::Colour normalVerdict (0xff1d5fa8);
const juce::Colour errorVerdict (0xffd01010);
constexpr int statusPlaceWidth = 100;
} // namespace

TargetExplorerBaseItem::TargetExplorerBaseItem (TargetExplorer& owner, TargetTreeNode::Ptr shown)
    : explorer (owner), node (std::move (shown))
{}

juce::String TargetExplorerBaseItem::getRowText() const { return node->displayName; }

juce::String TargetExplorerBaseItem::getStatusText() const
{
    if (! node->messages.isEmpty())
        return "Error";
    return TargetExplorer::getVerdictLabel (explorer.getVerdict (node->file).status);
}

bool TargetExplorerBaseItem::isStatusInErrorPlace() const
{
    return ! node->messages.isEmpty()
           || TargetExplorer::isErrorVerdict (explorer.getVerdict (node->file).status);
}

void TargetExplorerBaseItem::paintRow (juce::Graphics& g, int width, int height)
{
    if (isSelected())
        g.fillAll (MyLookAndFeel::colourAccent.withAlpha (0.25f));
    if (width <= 24)
        return;

    const auto status = getStatusText();
    const auto errorPlace = isStatusInErrorPlace();
    // Two places on the right: the normal verdicts, and right of them the errors.
    const auto reserved = status.isEmpty() ? 0 : (errorPlace ? 1 : 2) * statusPlaceWidth;

    {
        juce::Graphics::ScopedSaveState state (g);
        if (node->missing)
            g.setOpacity (0.35f);
        paintIcon (g, juce::Rectangle<float> (2.0f, 3.0f, 16.0f, (float) height - 6.0f));
    }

    juce::AttributedString text;
    MyLookAndFeel::appendMarkup (text, getRowText(), juce::Font (14.0f), rowText);
    MyLookAndFeel::drawMarkupText (
        g,
        text,
        juce::Rectangle<float> (
            22.0f, 0.0f, (float) juce::jmax (0, width - 26 - reserved), (float) height));

    if (status.isEmpty())
        return;
    g.setColour (errorPlace ? errorVerdict : normalVerdict);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    const auto x = width - (errorPlace ? statusPlaceWidth : 2 * statusPlaceWidth);
    g.drawText (status, x, 0, statusPlaceWidth - 6, height, juce::Justification::centredLeft, true);
}

bool TargetExplorerBaseItem::mightContainSubItems()
{
    return node->nodeType == TargetTreeNode::folderNode;
}

juce::String TargetExplorerBaseItem::getUniqueName() const { return node->file.getFullPathName(); }

void TargetExplorerBaseItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    if (! isSelected())
        setSelected (true, true);
    explorer.showMenu (*this);
}

void TargetExplorerBaseItem::itemSelectionChanged (bool) { explorer.selectionChanged(); }

juce::String TargetExplorerBaseItem::getTooltip()
{
    if (! node->messages.isEmpty())
        return node->messages.joinIntoString ("\n");
    auto verdict = explorer.getVerdict (node->file);
    if (verdict.status != ExportPlanning::none)
        return verdict.toolTip;
    return node->file.getFullPathName();
}

std::unique_ptr<juce::Component> TargetExplorerBaseItem::createItemComponent()
{
    return std::make_unique<TVITargetBase> (*this);
}

//==============================================================================
TVITargetBase::TVITargetBase (TargetExplorerBaseItem& owner) : item (owner)
{
    setInterceptsMouseClicks (false, false);
    setName (owner.getNode()->displayName);
    setComponentID (TargetExplorerBaseItem::rowComponentId);
}

void TVITargetBase::paint (juce::Graphics& g) { item.paintRow (g, getWidth(), getHeight()); }
