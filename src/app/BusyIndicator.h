#pragma once

#include "core/GlobalProgressThread.h"
#include "ui/AnimatedFlower.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The small busy animation in the head band and the wait cursor while background jobs run.
    Follows the GlobalProgressThread it is given: visible with its AnimatedFlower turning while
    the pool is busy, hidden otherwise.
    Threads: message thread only (the pool's listener callbacks arrive there). */
class BusyIndicator final : public juce::Component, private GlobalProgressThread::Listener
{
public:
    explicit BusyIndicator (GlobalProgressThread& pool);
    ~BusyIndicator() override;

    /** The animation's frame, 0 to numFrames - 1. */
    int getFrame() const { return flower.getFrame(); }
    static constexpr int numFrames = AnimatedFlower::numFrames;

    void resized() override;

private:
    void busyStateChanged (bool isBusy) override;
    void busyTick (bool showWaitCursor) override;

    GlobalProgressThread& pool;
    AnimatedFlower flower;
    bool waitCursorShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusyIndicator)
};
