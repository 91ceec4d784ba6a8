/*
 * Implements a popup's button bar: it owns the buttons, maps their ids, forwards their clicks to
 * the popup and handles the popup's keys. As a key listener on the popup and on each button, it
 * turns Escape, Return, Tab and the arrow keys into clicks or focus moves. Enablement lives in
 * component properties, so updateEnablement can recompute the buttons from "EN" and from the
 * toggles that guard others whenever a property or a toggle changes. getButtonLayout computes the
 * places; layoutButtons applies them directly or as a slide-in.
 */
#include "DlgButtonBar.h"
#include "GreyedReason.h"
#include "MyLookAndFeel.h"

namespace
{
constexpr int buttonHeight = 30;
constexpr int animationMilliseconds = 400;

bool isToggle (const juce::Button& button)
{
    return dynamic_cast<const juce::ToggleButton*> (&button) != nullptr;
}

int textButtonWidth (const juce::Button& button)
{
    // The width is at least 90 pixels, otherwise the text width plus 40: 30-pixel text gives 90,
    // 70-pixel text gives 110.
    return juce::jmax (
        90, MyLookAndFeel::getEmbeddedFont (0, 15.0f).getStringWidth (button.getButtonText()) + 40);
}
} // namespace

BasePopupComponent::DlgButtonBar::DlgButtonBar (BasePopupComponent& owner) : popup (owner)
{
    // Listening on the popup lets Escape and Return pressed anywhere inside it reach keyPressed.
    popup.addKeyListener (this);
}

BasePopupComponent::DlgButtonBar::~DlgButtonBar()
{
    popup.removeKeyListener (this);
    // Animations are stopped before the OwnedArray deletes the buttons they move.
    for (auto* button : buttons)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (button, false);
}

juce::Button* BasePopupComponent::DlgButtonBar::addButton (const juce::String& text, int id)
{
    auto* button = buttons.add (new juce::TextButton (text));
    button->getProperties().set ("BID", id);
    button->getProperties().set ("EN", true);
    button->addListener (this);
    button->addKeyListener (this);
    button->setSize (textButtonWidth (*button), buttonHeight);
    // A repeated id points getButton at the newer button; the older one stays in the bar.
    buttonsById.set (id, button);
    addAndMakeVisible (button);
    updateEnablement();
    return button;
}

juce::ToggleButton*
BasePopupComponent::DlgButtonBar::addToggle (const juce::String& text, int id, int controlledId)
{
    auto* toggle = new juce::ToggleButton (text);
    buttons.add (toggle);
    toggle->getProperties().set ("BID", id);
    toggle->getProperties().set ("EN", true);
    toggle->getProperties().set ("RBID", controlledId);
    toggle->addListener (this);
    toggle->addKeyListener (this);
    // A toggle is sized to its own text plus 36 and keeps that width in the layout.
    toggle->setSize (MyLookAndFeel::getEmbeddedFont (0, 15.0f).getStringWidth (text) + 36,
                     buttonHeight);
    buttonsById.set (id, toggle);
    addAndMakeVisible (toggle);
    updateEnablement();
    return toggle;
}

juce::Button* BasePopupComponent::DlgButtonBar::getButton (int id) const
{
    return buttonsById.contains (id) ? buttonsById[id] : nullptr;
}

int BasePopupComponent::DlgButtonBar::getDefaultId() const
{
    // With no default set, the first text button added answers; a bar of toggles only has none,
    // giving -1.
    if (defaultId >= 0)
        return defaultId;
    for (auto* button : buttons)
        if (! isToggle (*button))
            return (int) button->getProperties()["BID"];
    return -1;
}

juce::Button* BasePopupComponent::DlgButtonBar::getFocusTarget() const
{
    auto usable = [] (const juce::Button* button) {
        return button != nullptr && button->isVisible() && button->isEnabled();
    };
    if (auto* button = getButton (getDefaultId()); usable (button))
        return button;
    for (auto* button : buttons)
        if (usable (button))
            return button;
    return nullptr;
}

void BasePopupComponent::DlgButtonBar::setButtonEnabled (int id, bool mayBeEnabled)
{
    if (auto* button = getButton (id))
    {
        button->getProperties().set ("EN", mayBeEnabled);
        updateEnablement();
    }
}

void BasePopupComponent::DlgButtonBar::updateEnablement()
{
    // The first pass applies each "EN"; the second then overrides the buttons that a toggle
    // controls.
    for (auto* button : buttons)
        button->setEnabled ((bool) button->getProperties()["EN"]);

    for (auto* toggle : buttons)
    {
        const auto controlledId = (int) toggle->getProperties().getWithDefault ("RBID", -1);
        if (controlledId < 0)
            continue;
        if (auto* controlled = getButton (controlledId))
        {
            const auto allowed = (bool) controlled->getProperties()["EN"];
            // A toggle that does not toggle on click never holds its button back.
            const auto waitsForTick =
                toggle->getClickingTogglesState() && ! toggle->getToggleState();
            // Greyed only for want of the tick: the tooltip names the box.
            GreyedReason::setEnabled (*controlled,
                                      allowed && ! waitsForTick,
                                      allowed ? "Tick \"" + toggle->getButtonText() + "\" first."
                                              : juce::String());
        }
    }
}

juce::Array<juce::Rectangle<int>> BasePopupComponent::DlgButtonBar::getButtonLayout() const
{
    // Text buttons share the widest one's width; toggles keep theirs; the rest of the width is
    // split equally between the gaps, the two ends included.
    int widest = 0, count = 0;
    for (auto* button : buttons)
        if (button->isVisible() && ! isToggle (*button))
            widest = juce::jmax (widest, textButtonWidth (*button));

    juce::Array<int> widths;
    int used = 0;
    for (auto* button : buttons)
    {
        auto width = ! button->isVisible() ? 0 : isToggle (*button) ? button->getWidth() : widest;
        widths.add (width);
        used += width;
        count += button->isVisible() ? 1 : 0;
    }

    // Example: a 500-pixel bar with two text buttons at a widest 110 and a 100-pixel toggle uses
    // 320; the 180 left splits into four gaps of 45, placing them at 45, 200 and 355.
    const auto gap = (float) juce::jmax (0, getWidth() - used) / (float) (count + 1);
    juce::Array<juce::Rectangle<int>> places;
    auto x = gap;
    for (int i = 0; i < buttons.size(); ++i)
    {
        places.add (
            { juce::roundToInt (x), (getHeight() - buttonHeight) / 2, widths[i], buttonHeight });
        // A hidden button gets a zero-width place at the current x and takes no gap.
        if (buttons[i]->isVisible())
            x += (float) widths[i] + gap;
    }
    return places;
}

void BasePopupComponent::DlgButtonBar::layoutButtons (bool animate)
{
    auto places = getButtonLayout();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        // Any running slide is cancelled so the newest layout wins.
        animator.cancelAnimation (button, false);
        if (! animate)
        {
            button->setBounds (places[i]);
            continue;
        }
        // The buttons slide out from the bar's centre to their places.
        button->setBounds (places[i].withX ((getWidth() - places[i].getWidth()) / 2));
        // Full alpha over 400 ms, starting at speed 1 and easing to 0 at the end.
        animator.animateComponent (button, places[i], 1.0f, animationMilliseconds, false, 1.0, 0.0);
    }
}

void BasePopupComponent::DlgButtonBar::resized() { layoutButtons (false); }

void BasePopupComponent::DlgButtonBar::buttonClicked (juce::Button* button)
{
    if (isToggle (*button))
    {
        // A toggle only changes what it controls; its click never reaches the popup's handler.
        updateEnablement();
        return;
    }
    // The handler may close and delete the popup, and this bar with it: nothing may follow.
    popup.popupButtonClicked ((int) button->getProperties()["BID"]);
}

bool BasePopupComponent::DlgButtonBar::keyPressed (const juce::KeyPress& key,
                                                   juce::Component* originatingComponent)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Escape is consumed even when there is no escape button or it is disabled.
        if (auto* button = escapeId >= 0 ? getButton (escapeId) : nullptr)
            if (button->isEnabled())
                button->triggerClick();
        return true;
    }

    // A focused button of the bar answers Return itself; anywhere else in the popup, Return is
    // the default button's, and it never reaches the window behind.
    if (key.isKeyCode (juce::KeyPress::returnKey) && ! key.getModifiers().isAnyModifierKeyDown())
    {
        // Declined here so the focused bar button handles Return itself.
        if (originatingComponent != nullptr && isParentOf (originatingComponent))
            return false;
        if (auto* button = getButton (getDefaultId()); button != nullptr && button->isEnabled())
            button->triggerClick();
        return true;
    }

    const auto shift = key.getModifiers().isShiftDown();
    // Shift+Tab moves back; the arrow keys ignore Shift.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        moveFocus (shift ? -1 : 1);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        moveFocus (1);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        moveFocus (-1);
        return true;
    }
    return false;
}

void BasePopupComponent::DlgButtonBar::moveFocus (int delta)
{
    const auto count = getNumChildComponents();
    if (count == 0)
        return;

    int current = -1;
    for (int i = 0; i < count; ++i)
        if (getChildComponent (i)->hasKeyboardFocus (true))
            current = i;

    // With nothing focused, the start is one step outside the ends, so the first step lands on the
    // first child going forward or on the last going back.
    auto index = current < 0 ? (delta > 0 ? -1 : count) : current;
    // At most one pass, so a bar with nothing visible and enabled stops without moving the focus.
    for (int step = 0; step < count; ++step)
    {
        // Adding count keeps the index non-negative before the modulo: with three children, focus
        // on 2 and delta 1, the next index is 0.
        index = (index + delta + count) % count;
        auto* child = getChildComponent (index);
        if (child->isVisible() && child->isEnabled())
        {
            child->grabKeyboardFocus();
            return;
        }
    }
}
