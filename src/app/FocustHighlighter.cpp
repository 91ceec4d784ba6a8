/*
 * A child overlay that listens for focus changes anywhere on the desktop. When a descendant of its
 * parent takes the focus, it covers that component with an opaque grey box brought to the front,
 * and the timer then fades the box away.
 */
#include "FocustHighlighter.h"

FocustHighlighter::FocustHighlighter()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocustHighlighter::~FocustHighlighter()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocustHighlighter::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff808080)); }

void FocustHighlighter::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* parent = getParentComponent();
    // The overlay's own focus and components outside its parent are ignored.
    if (focusedComponent == nullptr || parent == nullptr || focusedComponent == this)
        return;
    if (! parent->isParentOf (focusedComponent))
        return;
    // The area is converted into the parent's coordinates, because the overlay is positioned
    // within the parent.
    setBounds (parent->getLocalArea (focusedComponent, focusedComponent->getLocalBounds()));
    setAlpha (1.0f);
    setVisible (true);
    toFront (false);
    startTimer (50);
}

void FocustHighlighter::timerCallback()
{
    // Starting from 1.0, each 50 ms tick takes off 0.2. Once the value reaches zero the timer
    // stops and the box is hidden, about a quarter of a second after the focus change.
    auto alpha = getAlpha() - 0.2f;
    if (alpha <= 0.0f)
    {
        stopTimer();
        setVisible (false);
        return;
    }
    setAlpha (alpha);
}
