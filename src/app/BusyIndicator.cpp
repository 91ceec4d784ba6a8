#include "BusyIndicator.h"

BusyIndicator::BusyIndicator (GlobalProgressThread& poolToFollow) : pool (poolToFollow)
{
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (flower);
    pool.addListener (this);
}

BusyIndicator::~BusyIndicator()
{
    pool.removeListener (this);
    if (waitCursorShown)
        juce::MouseCursor::hideWaitCursor();
}

void BusyIndicator::resized() { flower.setBounds (getLocalBounds().reduced (2)); }

void BusyIndicator::busyStateChanged (bool isBusy)
{
    setVisible (isBusy);
    if (isBusy)
    {
        flower.start();
        return;
    }
    // Hidden at once; the flower finishes its turn out of sight and rests on frame 0.
    flower.stop();
    if (waitCursorShown)
    {
        juce::MouseCursor::hideWaitCursor();
        waitCursorShown = false;
    }
}

void BusyIndicator::busyTick (bool showWaitCursor)
{
    // The wait cursor stays up from tick to tick; a finished callback that shows a popup gets its
    // normal cursor back until the next tick.
    if (showWaitCursor)
        juce::MouseCursor::showWaitCursor();
    else if (waitCursorShown)
        juce::MouseCursor::hideWaitCursor();
    waitCursorShown = showWaitCursor;
}
