/*
 * Provides an editable session-name field with an arrow button that opens a floating tree of
 * earlier sessions. Names are read and written through an ImportSessionList loaded from its
 * default file at construction. The popup is added as a child of a host window, covers all of it
 * and draws its box just under the field. The field listens to the host's moves and resizes to lay
 * the popup out again. Picking a session in the tree writes its name into the label; the resulting
 * text change notifies the selector's listeners, and the popup hides itself after the click.
 */
#include "SessionSelectorComponent.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupManager.h"

namespace
{
// Shared by the tree background and the popup box, so the two blend.
const juce::Colour popupFill { 48, 48, 48 };
// Space between the box edge and the tree.
constexpr int popupMargin = 10;
} // namespace

//==============================================================================
SessionSelectorComponent::SessionSelectorComponent()
{
    setName ("SessionSelector");
    label.setName ("sessionName");
    // Editable on single or double click; losing focus keeps the typed text.
    label.setEditable (true, true, false);
    label.setColour (juce::Label::textColourId, MyLookAndFeel::colourText);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff2a2a2a));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xff5a5a5a));
    label.addListener (this);
    addAndMakeVisible (label);
    arrowButton.setTooltip ("Earlier sessions");
    // The arrow toggles the popup.
    arrowButton.onClick = [this] {
        if (isPopupShown())
            hidePopup();
        else
            showPopup();
    };
    addAndMakeVisible (arrowButton);
    loadSessions();
}

SessionSelectorComponent::~SessionSelectorComponent()
{
    label.removeListener (this);
    // The host may outlive this field, so the move listener is removed from it.
    if (registeredHost != nullptr)
        registeredHost->removeComponentListener (this);
    // Deleting the popup also takes it out of its host before the rest of this component is
    // destroyed.
    popup.reset();
}

void SessionSelectorComponent::loadSessions()
{
    sessions.loadSessions (ImportSessionList::getDefaultFile());
}

juce::String SessionSelectorComponent::getSessionName() const
{
    // During editing the editor holds text not yet committed to the label.
    if (auto* editor = label.getCurrentTextEditor())
        return editor->getText();
    return label.getText();
}

void SessionSelectorComponent::setSessionName (const juce::String& name)
{
    // An unchanged name sends no notification; a changed one reaches labelTextChanged later,
    // asynchronously.
    if (label.getText() != name)
        label.setText (name, juce::sendNotificationAsync);
}

bool SessionSelectorComponent::isNewSession() const
{
    // isNewSession and isSessionNameInUse check the name as typed, including text still being
    // edited.
    return sessions.isNewSession (getSessionName());
}

void SessionSelectorComponent::createDefaultSessionName()
{
    setSessionName (sessions.createDefaultSessionName());
}

void SessionSelectorComponent::saveCurrentSession()
{
    // A failed write is not reported: the import itself has succeeded.
    sessions.saveSession (getSessionName(), ImportSessionList::getDefaultFile());
}

bool SessionSelectorComponent::isSessionNameInUse (const juce::String& name) const
{
    return sessions.isSessionNameInUse (name);
}

std::unique_ptr<ImportSessionList::Node> SessionSelectorComponent::buildSessionTree (juce::Time now)
{
    // The tree must include the new session, so a default name is created first, using the same
    // time as the tree.
    if (sessions.getNewSession() == nullptr)
        setSessionName (sessions.createDefaultSessionName (now));
    return sessions.buildTree (now);
}

void SessionSelectorComponent::labelTextChanged (juce::Label*)
{
    // An emptied field falls back to a default name; that change notifies again on its own,
    // asynchronously.
    if (label.getText().isEmpty())
        createDefaultSessionName();
    // The checker stops calling listeners if one of them deletes this component.
    juce::Component::BailOutChecker checker (this);
    // GCC 12 takes the list's record of the loop's iterator for a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.callChecked (checker, [this] (Listener& l) { l.sessionSelectionChanged (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void SessionSelectorComponent::resized()
{
    auto area = getLocalBounds();
    // The arrow button takes arrowWidth pixels on the right; the label takes the rest.
    arrowButton.setBounds (area.removeFromRight (arrowWidth));
    label.setBounds (area);
}

void SessionSelectorComponent::ArrowButton::paintButton (juce::Graphics& g,
                                                         bool isHighlighted,
                                                         bool)
{
    auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (isHighlighted ? 0xff4a4a4a : 0xff3a3a3a));
    g.fillRect (area);
    juce::Path arrow;
    const auto c = area.getCentre();
    // A downward triangle 10 pixels wide and 6 high, centred in the button.
    arrow.addTriangle (c.x - 5.0f, c.y - 3.0f, c.x + 5.0f, c.y - 3.0f, c.x, c.y + 3.0f);
    g.setColour (MyLookAndFeel::colourText);
    g.fillPath (arrow);
}

juce::Component* SessionSelectorComponent::getPopupHost()
{
    // The popup manager's window is preferred when it contains this field; otherwise the top-level
    // window is used.
    if (auto* manager = PopupManager::getInstance())
        if (manager->getOwner().isParentOf (this))
            return &manager->getOwner();
    return getTopLevelComponent();
}

juce::Rectangle<int> SessionSelectorComponent::getPopupContentBounds() const
{
    auto* host = popup != nullptr ? popup->getParentComponent() : nullptr;
    if (host == nullptr)
        return {};
    // A square of popupSize whose top-left is the label's bottom-left, in the host's coordinates.
    auto topLeft = host->getLocalPoint (this, label.getBounds().getBottomLeft());
    auto bounds = juce::Rectangle<int> (topLeft.x, topLeft.y, popupSize, popupSize);
    // Kept inside the window where it fits; above the field when there is no room below.
    if (bounds.getBottom() > host->getHeight())
        bounds.setY (juce::jmax (0, host->getLocalPoint (this, label.getPosition()).y - popupSize));
    // Moved left to fit, but never past x = 0.
    if (bounds.getRight() > host->getWidth())
        bounds.setX (juce::jmax (0, host->getWidth() - popupSize));
    return bounds;
}

void SessionSelectorComponent::layoutPopup()
{
    if (popup == nullptr || popup->getParentComponent() == nullptr)
        return;
    // The popup covers the whole host, so a click outside the box reaches its mouseDown and closes
    // it.
    popup->setBounds (popup->getParentComponent()->getLocalBounds());
    popup->setContentBounds (getPopupContentBounds());
}

void SessionSelectorComponent::showPopup()
{
    auto* host = getPopupHost();
    // Without a separate host there is nowhere to float the popup, so nothing is shown.
    if (host == nullptr || host == this)
        return;
    if (popup == nullptr)
        popup = std::make_unique<SessionSelectorPopup> (*this);
    if (popup->getParentComponent() != host)
        host->addChildComponent (*popup);
    // When the host changes, the move listener moves from the old host to the new one.
    if (registeredHost != host)
    {
        if (registeredHost != nullptr)
            registeredHost->removeComponentListener (this);
        host->addComponentListener (this);
        registeredHost = host;
    }
    layoutPopup();
    // The tree is rebuilt on each showing, so it reflects the current sessions and name.
    popup->rebuildTree();
    popup->toFront (false);
    popup->setVisible (true);
    // Focus is taken only when the popup is really on screen, so Escape can close it.
    if (popup->isShowing())
        popup->grabKeyboardFocus();
}

void SessionSelectorComponent::hidePopup()
{
    if (popup != nullptr)
        popup->setVisible (false);
}

bool SessionSelectorComponent::isPopupShown() const
{
    // A popup that is hidden, or not attached to a host, counts as not shown.
    return popup != nullptr && popup->isVisible() && popup->getParentComponent() != nullptr;
}

void SessionSelectorComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    layoutPopup();
}

//==============================================================================
SessionSelectorPopup::TVItem::TVItem (SessionSelectorPopup& owner,
                                      const ImportSessionList::Node& node)
    : popup (owner), caption (node.caption), date (node.date), hasSession (node.sessionIndex != -1),
      defaultItem (node.isDefault)
{}

juce::String SessionSelectorPopup::TVItem::getUniqueName() const
{
    // The prefixes keep a group and a session with the same caption apart.
    return (hasSession ? "session:" : "group:") + caption;
}

void SessionSelectorPopup::TVItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour (MyLookAndFeel::colourMidGrey);
        g.fillRect (0, 0, width, height);
    }
    g.setFont (MyLookAndFeel::getListFont());
    // Group rows show only their caption in the group colour; only session rows can carry the
    // default mark.
    if (! hasSession)
    {
        g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::sessionGroupText));
        g.drawText (caption, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
        return;
    }
    juce::AttributedString text;
    text.append (caption, MyLookAndFeel::getListFont(), juce::Colours::white);
    if (defaultItem)
        text.append (" (default)",
                     MyLookAndFeel::getListFont(),
                     MyLookAndFeel::getColour (MyLookAndFeel::sessionDefaultMark));
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::none);
    text.draw (g, juce::Rectangle<float> (2.0f, 0.0f, (float) width - 4.0f, (float) height));
}

void SessionSelectorPopup::TVItem::itemClicked (const juce::MouseEvent&)
{
    // Clicking a group opens or closes it; sessions act on selection instead.
    if (! hasSession)
        setOpen (! isOpen());
}

void SessionSelectorPopup::TVItem::itemSelectionChanged (bool isNowSelected)
{
    // Selecting a session row picks it; selecting a group does nothing.
    if (isNowSelected && hasSession)
        popup.sessionPicked (caption);
}

//==============================================================================
SessionSelectorPopup::SessionSelectorPopup (SessionSelectorComponent& owner) : selector (owner)
{
    setName ("SessionSelectorPopup");
    setWantsKeyboardFocus (true);
    tree.setName ("sessionTree");
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (false);
    tree.setColour (juce::TreeView::backgroundColourId, popupFill);
    addAndMakeVisible (tree);
}

SessionSelectorPopup::~SessionSelectorPopup()
{
    // The tree lets go of the root before the root and its items are deleted.
    tree.setRootItem (nullptr);
    root.reset();
}

void SessionSelectorPopup::addItems (TVItem& parent, const ImportSessionList::Node& node)
{
    // Each child becomes an item under its parent, recursively; the parent item owns it once
    // added.
    for (auto* child : node.children)
    {
        auto* item = new TVItem (*this, *child);
        parent.addSubItem (item);
        addItems (*item, *child);
    }
}

namespace
{
// Depth-first search; the first session row with a matching caption wins, and group rows never
// match.
SessionSelectorPopup::TVItem* findFirstSession (juce::TreeViewItem& parent,
                                                const juce::String& name)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        auto* item = dynamic_cast<SessionSelectorPopup::TVItem*> (parent.getSubItem (i));
        if (item == nullptr)
            continue;
        if (item->isSession() && item->getCaption() == name)
            return item;
        if (auto* found = findFirstSession (*item, name))
            return found;
    }
    return nullptr;
}
} // namespace

void SessionSelectorPopup::rebuildTree (juce::Time now)
{
    // During the rebuild, selecting the current session below must not count as a pick that would
    // hide the popup.
    const juce::ScopedValueSetter<bool> guard (building, true);
    auto model = selector.buildSessionTree (now);
    // The tree drops the old root before the assignment below deletes it.
    tree.setRootItem (nullptr);
    root = std::make_unique<TVItem> (*this, *model);
    addItems (*root, *model);
    tree.setRootItem (root.get());
    root->setOpen (true);

    // The current name is shown selected, with its groups opened and the row scrolled into view.
    if (auto* item = findFirstSession (*root, selector.getSessionName()))
    {
        for (auto* parent = item->getParentItem(); parent != nullptr;
             parent = parent->getParentItem())
            parent->setOpen (true);
        // Selecting with deselection of others leaves this the only selected row.
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }
}

void SessionSelectorPopup::sessionPicked (const juce::String& name)
{
    if (building)
        return;
    selector.setSessionName (name);
    // Hidden once the tree has finished handling the click that selected the item.
    juce::Component::SafePointer<SessionSelectorPopup> safeThis (this);
    // Hiding during the tree's own click handling is avoided, and the safe pointer covers a popup
    // deleted before the call runs.
    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr)
            safeThis->setVisible (false);
    });
}

void SessionSelectorPopup::setContentBounds (juce::Rectangle<int> bounds)
{
    contentBounds = bounds;
    // The tree is laid out again and the box repainted at its new place.
    resized();
    repaint();
}

void SessionSelectorPopup::resized() { tree.setBounds (contentBounds.reduced (popupMargin)); }

void SessionSelectorPopup::paint (juce::Graphics& g)
{
    auto area = contentBounds.toFloat();
    g.setColour (popupFill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
}

void SessionSelectorPopup::mouseDown (const juce::MouseEvent& e)
{
    // A click on the dimmed area outside the box closes the popup.
    if (! contentBounds.contains (e.getPosition()))
        setVisible (false);
}

bool SessionSelectorPopup::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the popup and is consumed; other keys are left for other handlers.
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        return true;
    }
    return false;
}
