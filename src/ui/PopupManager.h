#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

class BasePopupComponent;

/** Keeps the stack of popups shown inside the main content component, fades them in and out,
    and owns the popups created to be deleted when closed.

    One instance is the first member of the main content; a process-wide pointer reaches it, and
    callers must cope with its absence (no window: the command-line companion, engine tests).
    Threads: message thread only. */
class PopupManager final
{
public:
    /** `owner` is the component the popups cover; it must outlive this manager's popups. */
    explicit PopupManager (juce::Component& owner);
    ~PopupManager();

    /** The one manager, or nullptr while there is none. */
    static PopupManager* getInstance();

    juce::Component& getOwner() const { return owner; }

    /** Titles the popup, gives it the owner's whole area (the ratio sizes its visible frame inside
        it), lays out its buttons, fades it in over 200 ms and gives it the keyboard focus, so
        that keys never reach the controls behind it. */
    void show (const juce::String& title, BasePopupComponent& popup, float sizeRatio);

    /** Fades the popup out over 200 ms, hides it, ends its modal state, gives the keyboard focus
        back to where it was when the popup was shown (or to the popup now on top), and deletes it
        when it was made to be deleted when closed. */
    void close (BasePopupComponent& popup);

    /** Closes every open popup without fading, the topmost first, and deletes the owned ones. */
    void closeAll();

    /** The popup shown last and still open, or nullptr. */
    BasePopupComponent* getTopmost() const { return openPopups.getLast(); }
    int getNumOpen() const { return openPopups.size(); }
    int getNumOwned() const { return ownedPopups.size(); }

    /** Fades can be switched off where nobody watches (tests, shutdown). */
    void setFadesEnabled (bool shouldFade) { fadesEnabled = shouldFade; }

    /** Called by a delete-when-closed popup's constructor: the manager deletes it when closed. */
    void adoptPopup (BasePopupComponent* popup);
    /** Called by every popup's destructor. */
    void popupDeleted (BasePopupComponent* popup);

private:
    void closeNow (BasePopupComponent& popup, bool fade);
    void restoreFocus (BasePopupComponent& closed, bool closedHadFocus);

    juce::Component& owner;
    juce::OwnedArray<BasePopupComponent> ownedPopups;
    juce::Array<BasePopupComponent*> openPopups;
    std::map<BasePopupComponent*, juce::Component::SafePointer<juce::Component>> focusBefore;
    bool fadesEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupManager)
};
