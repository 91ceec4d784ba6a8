#pragma once

#include "MessagePump.h"
#include "ui/DragDropHelper_Container.h"
#include "ui/MyLookAndFeel.h"
#include <gtest/gtest.h>

/** A real window on the test display (Xvfb in ./test) holding the widgets under test, driven
    through its peer with real mouse and key events, the way the window system delivers them.
    It is also the drag-and-drop container, as a panel or editor would be. */
class WidgetWindow : public ::testing::Test
{
protected:
    struct Host final : public juce::Component, public DragDropHelper_Container
    {
        void paint (juce::Graphics& g) override { g.fillAll (MyLookAndFeel::colourBackground); }
    };

    void SetUp() override
    {
        host.setLookAndFeel (&lookAndFeel);
        host.setBounds (40, 40, 680, 460);
    }

    void TearDown() override
    {
        host.removeAllChildren();
        if (host.isOnDesktop())
            host.removeFromDesktop();
        host.setLookAndFeel (nullptr);
    }

    /** Puts the host on screen; false (and the test skips) without a display. */
    bool showWindow()
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;
        placeAwayFromThePointer();
        host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        host.setVisible (true);
        MessagePump::pumpUntil ([this] { return host.isShowing(); }, 3000);
        host.toFront (true);
        MessagePump::pump (50);
        return host.isShowing() && host.getPeer() != nullptr;
    }

    /** The display's real pointer stays outside the window: other tests' windows opening and
        closing beneath it would otherwise send crossing and motion events that end a drag. */
    void placeAwayFromThePointer()
    {
        const auto pointer = juce::Desktop::getMousePosition();
        const auto screen =
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        auto bounds =
            host.getBounds().withPosition (screen.getPosition() + juce::Point<int> (4, 4));
        const juce::Rectangle<int> candidates[] = {
            bounds.withY (pointer.y + 20),
            bounds.withY (pointer.y - 20 - bounds.getHeight()),
            bounds.withX (pointer.x + 20),
            bounds.withX (pointer.x - 20 - bounds.getWidth()),
        };
        for (const auto& candidate : candidates)
            if (screen.contains (candidate) && ! candidate.contains (pointer))
            {
                bounds = candidate;
                break;
            }
        host.setBounds (bounds);
    }

    /** One mouse event at a point of the target (its local coordinates). */
    void mouseAt (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inHost = host.getLocalPoint (&target, local).toFloat();
        // Mouse events read the keyboard modifiers from the global state, as X sets it.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                inHost,
                                mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                eventTime += 10);
    }

    /** Moves there, presses and releases the left button, with the given modifier keys held. */
    void click (juce::Component& target,
                juce::Point<int> local,
                juce::ModifierKeys mods = juce::ModifierKeys())
    {
        mouseAt (target, local, mods);
        mouseAt (target, local, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouseAt (target, local, mods);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        MessagePump::pump (10);
    }

    void click (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    void doubleClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local);
        click (target, local);
    }

    /** Presses the left button at `from` on the source, drags in steps to `to` on the target and
        releases there. */
    void drag (juce::Component& source,
               juce::Point<int> from,
               juce::Component& target,
               juce::Point<int> to)
    {
        const auto left = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        mouseAt (source, from, {});
        mouseAt (source, from, left);
        const auto start = host.getLocalPoint (&source, from);
        const auto end = host.getLocalPoint (&target, to);
        for (int step = 1; step <= 10; ++step)
        {
            mouseAt (host, start + (end - start) * step / 10, left);
            MessagePump::pump (5);
        }
        mouseAt (host, end, {});
        // The drag image fades out on the desktop's animator after the drop; it must be gone
        // before the test ends, or the process tears the window system down beneath it.
        MessagePump::pumpUntil (
            [this] {
                return ! host.isDragAndDropActive()
                       && ! juce::Desktop::getInstance().getAnimator().isAnimating();
            },
            3000);
        MessagePump::pump (20);
    }

    void pressKey (const juce::KeyPress& key)
    {
        ASSERT_NE (host.getPeer(), nullptr);
        // Another test's window may take the display's focus between two presses; the keys
        // still go to the component that had it here.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused != nullptr && host.isParentOf (focused))
            keyTarget = focused;
        else if (keyTarget != nullptr)
            keyTarget->grabKeyboardFocus();
        host.getPeer()->handleKeyPress (key);
        MessagePump::pump (10);
    }

    MyLookAndFeel lookAndFeel;
    Host host;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
    juce::Component::SafePointer<juce::Component> keyTarget;
};

#define SHOW_WINDOW_OR_SKIP()                                                                      \
    if (! showWindow())                                                                            \
    GTEST_SKIP() << "no display: run under xvfb-run (./test does)"
