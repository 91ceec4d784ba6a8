/*
 * Lays out a scrollable column of owned items. Each item reports a height for a given width, and
 * updateLayout stacks the items with a 4-pixel margin inside a content component that the viewport
 * shows. An item whose height changes calls heightChanged, which reaches the nearest enclosing
 * container and runs the layout again. Adding items, clearing and resizing also run the layout.
 */
#include "ViewPortContainer.h"
#include "ui/MyLabel.h"
#include "ui/MyLookAndFeel.h"

void ViewPortContainerItem::heightChanged()
{
    // An item that is not inside a container does nothing here.
    if (auto* container = findParentComponentOfClass<ViewPortContainer>())
        container->updateLayout();
}

void ViewPortContainer::Separator::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourText.withAlpha (0.3f));
    g.fillRect (0, getHeight() / 2, getWidth(), 1);
}

ViewPortContainer::ViewPortContainer()
{
    setComponentID ("ViewPortContainer");
    // The content is a member of this class, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

ViewPortContainer::~ViewPortContainer() { clear(); }

void ViewPortContainer::addItem (std::unique_ptr<ViewPortContainerItem> item)
{
    content.addAndMakeVisible (*item);
    items.add (item.release());
    updateLayout();
}

void ViewPortContainer::addSeparator() { addItem (std::make_unique<Separator>()); }

void ViewPortContainer::clear()
{
    // Children are detached from the content before the owned array deletes them.
    content.removeAllChildren();
    items.clear();
    updateLayout();
}

namespace
{
void collectTexts (const juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<const MyLabel*> (&component))
        if (label->getName().isNotEmpty())
            texts.add (label->getName());
    for (auto* child : component.getChildren())
        collectTexts (*child, texts);
}
} // namespace

juce::StringArray ViewPortContainer::getTexts() const
{
    juce::StringArray texts;
    for (auto* item : items)
        collectTexts (*item, texts);
    return texts;
}

void ViewPortContainer::updateLayout()
{
    // Example: a visible width of 300 gives items 292 wide at x 4, and the content height is the
    // sum of the item heights plus 8.
    const auto width = juce::jmax (0, viewport.getMaximumVisibleWidth());
    int y = 4;
    for (auto* item : items)
    {
        const auto height = item->getPreferredHeight (width - 8);
        item->setBounds (4, y, width - 8, height);
        y += height;
    }
    content.setSize (width, y + 4);
}

void ViewPortContainer::resized()
{
    viewport.setBounds (getLocalBounds());
    updateLayout();
}
