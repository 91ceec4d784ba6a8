/*
 * Tracks the popups shown over one owner component. openPopups is the stack in show order, with
 * its last entry on top; ownedPopups holds the delete-when-closed ones; focusBefore remembers, per
 * popup, what held the focus before it appeared. show pushes a popup and gives it the focus, while
 * close and closeAll go through closeNow, which ends the modal state, hides the popup, hands the
 * focus back and deletes owned popups. popupDeleted unlinks a destroyed popup from all three.
 */
#include "PopupManager.h"
#include "BasePopupComponent.h"

namespace
{
// The one manager returned by getInstance. Only the manager it points to clears it.
PopupManager* theManager = nullptr;
constexpr int fadeMilliseconds = 200;
} // namespace

PopupManager::PopupManager (juce::Component& ownerComponent) : owner (ownerComponent)
{
    jassert (theManager == nullptr);
    theManager = this;
}

PopupManager::~PopupManager()
{
    closeAll();
    if (theManager == this)
        theManager = nullptr;
}

PopupManager* PopupManager::getInstance() { return theManager; }

void PopupManager::adoptPopup (BasePopupComponent* popup)
{
    if (! ownedPopups.contains (popup))
        ownedPopups.add (popup);
}

void PopupManager::popupDeleted (BasePopupComponent* popup)
{
    openPopups.removeAllInstancesOf (popup);
    // false: the popup is already being destroyed, so it is only unlinked here, not deleted a
    // second time.
    ownedPopups.removeObject (popup, false);
    focusBefore.erase (popup);
}

void PopupManager::show (const juce::String& title, BasePopupComponent& popup, float sizeRatio)
{
    JUCE_ASSERT_MESSAGE_THREAD
    popup.setTitleText (title);
    popup.setSizeRatio (sizeRatio);
    if (popup.getParentComponent() != &owner)
        owner.addChildComponent (popup);
    popup.setBounds (owner.getLocalBounds());
    popup.getButtonBar().layoutButtons (fadesEnabled);

    openPopups.removeAllInstancesOf (&popup);
    openPopups.add (&popup);
    // A popup shown again keeps the focus owner recorded the first time. A focused child of the
    // popup itself is stored as nullptr.
    if (focusBefore.count (&popup) == 0)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focusBefore[&popup] =
            focused != nullptr && ! popup.isParentOf (focused) ? focused : nullptr;
    }

    popup.toFront (false);
    popup.setAlpha (fadesEnabled ? 0.0f : 1.0f);
    popup.setVisible (true);
    // Taken once shown: a hidden component cannot have the focus.
    popup.takeFocus();
    if (fadesEnabled)
        juce::Desktop::getInstance().getAnimator().animateComponent (
            &popup, popup.getBounds(), 1.0f, fadeMilliseconds, false, 1.0, 1.0);
}

void PopupManager::close (BasePopupComponent& popup) { closeNow (popup, fadesEnabled); }

void PopupManager::closeAll()
{
    // closeNow removes the popup from openPopups, so this loop ends, closing the topmost popup
    // first each time.
    while (! openPopups.isEmpty())
        closeNow (*openPopups.getLast(), false);
    ownedPopups.clear();
}

void PopupManager::restoreFocus (BasePopupComponent& closed, bool closedHadFocus)
{
    auto found = focusBefore.find (&closed);
    auto previous = found != focusBefore.end() ? found->second.getComponent() : nullptr;
    focusBefore.erase (&closed);
    // Focus the user has moved elsewhere meanwhile (another window, a popup above) stays there.
    auto* focusedNow = juce::Component::getCurrentlyFocusedComponent();
    if (! closedHadFocus && focusedNow != nullptr)
        return;

    auto* topmost = getTopmost();
    // The old focus owner returns only if it still shows, is enabled and lies inside the popup now
    // on top, when one remains. Otherwise the topmost popup takes the focus.
    if (previous != nullptr && previous->isShowing() && previous->isEnabled()
        && (topmost == nullptr || topmost->isParentOf (previous)))
        previous->grabKeyboardFocus();
    else if (topmost != nullptr)
        topmost->takeFocus();
}

void PopupManager::closeNow (BasePopupComponent& popup, bool fade)
{
    JUCE_ASSERT_MESSAGE_THREAD
    openPopups.removeAllInstancesOf (&popup);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (&popup, false);

    // End the modal state before hiding: the modal manager cancels a hidden popup with its own
    // return value, and the chosen id must win.
    if (popup.isCurrentlyModal (false))
        popup.exitModalState (popup.getChosenId());

    // Read before hiding, because a hidden popup can no longer hold the focus.
    const bool hadFocus = popup.hasKeyboardFocus (true);
    if (popup.isVisible())
    {
        // The fade runs on a snapshot, so the popup itself can go at once.
        if (fade && owner.isShowing())
            animator.fadeOut (&popup, fadeMilliseconds);
        popup.setVisible (false);
    }
    restoreFocus (popup, hadFocus);
    // For an owned popup, removeObject also deletes it.
    if (ownedPopups.contains (&popup))
        ownedPopups.removeObject (&popup);
}
