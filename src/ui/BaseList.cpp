/*
 * Keeps owned item components stacked in a content component inside a vertical-only viewport, one
 * rowHeight apart. Mouse events from the content and its children reach the list itself, which
 * maps them to rows, selects, scrolls the selection into view and asks listeners for a drag
 * description. Selection changes and check-box clicks are announced to listeners.
 */
#include "BaseList.h"

#include "MyLookAndFeel.h"

// Clamped to at least 1, so the row division in mouseDown never divides by zero.
BaseList::BaseList (int height) : rowHeight (juce::jmax (1, height))
{
    setWantsKeyboardFocus (true);
    // Not owned by the viewport, since content is a member.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Clicks on items (and on the free space below them) arrive here too.
    content.addMouseListener (this, true);
}

BaseList::~BaseList()
{
    // Items leave content before the members go; content is destroyed before the items array
    // deletes them.
    content.removeMouseListener (this);
    content.removeAllChildren();
}

void BaseList::addItem (juce::Component* item)
{
    jassert (item != nullptr);
    if (item == nullptr)
        return;
    items.add (item);
    content.addAndMakeVisible (item);
    layoutItems();
}

void BaseList::clearItems()
{
    // Children are detached before items.clear() deletes them.
    content.removeAllChildren();
    items.clear();
    layoutItems();
    setSelectedIndex (-1);
}

int BaseList::getIndexOf (const juce::Component* itemOrChild) const
{
    // Walks up from a nested child until content, so a click on a widget inside a row maps to that
    // row.
    for (auto* c = itemOrChild; c != nullptr && c != &content; c = c->getParentComponent())
        if (const int index = items.indexOf (const_cast<juce::Component*> (c)); index >= 0)
            return index;
    return -1;
}

void BaseList::setSelectedIndex (int index)
{
    // Selecting the current index again neither repaints nor notifies.
    if (index < -1 || index >= items.size() || index == selected)
        return;
    selected = index;
    content.repaint();
    if (selected >= 0)
    {
        const auto row = items[selected]->getBounds();
        const auto view = viewport.getViewArea();
        // Scrolls only as far as needed: with 24-pixel rows and a 100-pixel view at 0, selecting
        // row 5 (120 to 144) moves the view to 44.
        if (row.getY() < view.getY())
            viewport.setViewPosition (0, row.getY());
        else if (row.getBottom() > view.getBottom())
            viewport.setViewPosition (0, row.getBottom() - view.getHeight());
    }
    // Stops notifying if a listener deletes the list.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker,
                           [this] (Listener& l) { l.listSelectionChanged (*this, selected); });
}

void BaseList::itemCheckChanged (const juce::Component& item, bool checked)
{
    const int index = getIndexOf (&item);
    if (index < 0)
        return;
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker,
                           [&] (Listener& l) { l.listItemCheckChanged (*this, index, checked); });
}

void BaseList::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutItems();
}

void BaseList::layoutItems()
{
    // The width excludes the vertical scroll bar. The content is at least as tall as the viewport
    // so clicks below the last row land in it.
    const int width = viewport.getMaximumVisibleWidth();
    content.setSize (width, juce::jmax (viewport.getHeight(), items.size() * rowHeight));
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, i * rowHeight, width, rowHeight);
}

void BaseList::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // Buttons inside an item handle their own clicks and leave the selection alone. Taking the
    // focus from a button in the middle of its press would cancel the click.
    if (dynamic_cast<juce::Button*> (e.originalComponent) != nullptr)
        return;
    grabKeyboardFocus();
    const auto inContent = e.getEventRelativeTo (&content).getPosition();
    // With 24-pixel rows, y = 50 is row 2; clicks past the last item clear the selection.
    const int row = inContent.y / rowHeight;
    setSelectedIndex (row < items.size() ? row : -1);
}

void BaseList::mouseDrag (const juce::MouseEvent& e)
{
    // Needs a selection, 5 pixels of movement and a press outside any button; dragStarted limits
    // it to one drag per press.
    if (dragStarted || selected < 0 || e.getDistanceFromDragStart() < 5
        || dynamic_cast<juce::Button*> (e.originalComponent) != nullptr)
        return;
    dragStarted = true;
    juce::var description;
    // The first listener giving a non-void description wins.
    listeners.call ([&] (Listener& l) {
        if (description.isVoid())
            description = l.getListDragDescription (*this, selected);
    });
    dragSource.startDrag (description);
}

bool BaseList::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
    {
        // With nothing selected both keys select row 0; in an empty list down gives -1, which
        // changes nothing.
        setSelectedIndex (juce::jmax (0, selected - 1));
        return true;
    }
    if (key == juce::KeyPress::downKey)
    {
        setSelectedIndex (juce::jmin (items.size() - 1, selected + 1));
        return true;
    }
    return false;
}

void BaseList::Content::paint (juce::Graphics& g)
{
    g.fillAll (MyLookAndFeel::colourBackground);
    // Hover includes the item's children, so a row stays highlighted while over its check box.
    for (int i = 0; i < owner.items.size(); ++i)
        MyLookAndFeel::drawRowBackground (g,
                                          owner.items[i]->getBounds(),
                                          i == owner.selected,
                                          owner.items[i]->isMouseOver (true));
}
