#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frame every in-window popup shares: it covers the main content, dims the surround, draws
    a frame with the title and holds a button bar. The popup is added to the main content when
    constructed and follows its size; PopupManager shows, fades and closes it.

    A popup runs modally inside the main window. runModal() runs the toolkit's modal loop and
    returns the chosen button id; runModalAsync() enters the modal state and calls back instead,
    for callers that must not block (timer or animation callbacks that could re-enter).
    Threads: message thread only. */
class BasePopupComponent : public juce::Component, public juce::ComponentListener
{
public:
    class DlgButtonBar;

    /** Popups made with deleteWhenClosed are handed to the manager, which deletes them on close. */
    explicit BasePopupComponent (bool deleteWhenClosed);
    ~BasePopupComponent() override;

    void setTitleText (const juce::String& newTitle);
    const juce::String& getTitleText() const { return title; }
    void setSizeRatio (float ratio) { sizeRatio = juce::jlimit (0.1f, 1.0f, ratio); }
    float getSizeRatio() const { return sizeRatio; }

    DlgButtonBar& getButtonBar() { return *buttonBar; }
    juce::Button* addButton (const juce::String& text, int id);
    juce::ToggleButton* addToggle (const juce::String& text, int id, int controlledId);

    int getChosenId() const { return chosenId; }
    void setChosenId (int id) { chosenId = id; }

    /** The handler of the text buttons: message popups store the id and close; others override. */
    virtual void popupButtonClicked (int buttonId);

    /** Stores the id and closes through the manager (or just hides without one). */
    void closePopup (int buttonId);

    /** Runs the modal loop until a button closes the popup; returns the chosen id. When the loop
        cannot run (quitting, not on the message thread) returns the escape id at once. */
    int runModal();
    /** Enters the modal state and calls `done` with the chosen id when the popup closes. */
    void runModalAsync (std::function<void (int)> done);

    /** Gives the keyboard focus to the default button (or the first usable one, or the popup
        itself) unless something inside the popup has it already. Only a popup on screen can. */
    void takeFocus();

    /** The visible frame inside the popup's area. */
    juce::Rectangle<int> getFrameBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void
    componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    static constexpr int titleHeight = 36;
    static constexpr int buttonBarHeight = 50;

protected:
    /** The frame's height for the given frame width; by default the size ratio of the owner's. */
    virtual int getFrameHeight (int frameWidth, int ownerHeight) const;
    /** Lays out the content between the title strip and the button bar. */
    virtual void resizeContent (juce::Rectangle<int> area) { juce::ignoreUnused (area); }

private:
    const bool deleteWhenClosed;
    float sizeRatio = 1.0f;
    juce::String title;
    std::unique_ptr<DlgButtonBar> buttonBar;
    int chosenId = -1;
    juce::Component::SafePointer<juce::Component> watchedOwner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePopupComponent)
};

// Callers of getButtonBar() need the nested class complete; it lives in its own pair of files.
#include "DlgButtonBar.h"
