#pragma once

#include "BasePopupComponent.h"

/** The row of buttons at the bottom of a popup. Each button carries the component properties
    "BID" (its id) and "EN" (whether it may be enabled); a toggle may carry "RBID", the id of the
    button it controls. Escape clicks the escape button; Return clicks the default button when no
    button of the bar has the focus (a focused button answers Return itself); Tab and the arrow
    keys move the focus along the bar. Threads: message thread only. */
class BasePopupComponent::DlgButtonBar final : public juce::Component,
                                               public juce::Button::Listener,
                                               public juce::KeyListener
{
public:
    explicit DlgButtonBar (BasePopupComponent& popup);
    ~DlgButtonBar() override;

    juce::Button* addButton (const juce::String& text, int id);
    juce::ToggleButton* addToggle (const juce::String& text, int id, int controlledId);
    juce::Button* getButton (int id) const;

    /** Sets a button's "EN" property and re-applies the enablement rule. */
    void setButtonEnabled (int id, bool mayBeEnabled);
    /** Every button controlled by a toggle is enabled when its "EN" is true and the toggle (when
        it toggles on click) is on; the other buttons follow their "EN". */
    void updateEnablement();

    void setEscapeId (int id) { escapeId = id; }
    int getEscapeId() const { return escapeId; }
    /** The button Return answers and the popup's focus starts on: the one set here, or else the
        first text button added. */
    void setDefaultId (int id) { defaultId = id; }
    int getDefaultId() const;
    /** The default button when it is shown and enabled, or else the first one that is. */
    juce::Button* getFocusTarget() const;

    /** Places the buttons by the width rule; animated, they move into place over 400 ms. */
    void layoutButtons (bool animate);
    /** Where the width rule puts each child, in child order. */
    juce::Array<juce::Rectangle<int>> getButtonLayout() const;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

private:
    void moveFocus (int delta);

    BasePopupComponent& popup;
    juce::OwnedArray<juce::Button> buttons;
    juce::HashMap<int, juce::Button*> buttonsById { 101 };
    int escapeId = -1;
    int defaultId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DlgButtonBar)
};
