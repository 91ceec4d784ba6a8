#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small busy animation: a ring of petals whose highlight walks round once per turn of
    33 frames, one frame every 50 ms (a turn takes 1.65 s). A stop always completes the turn
    under way, so the animation comes to rest on frame 0; an operation that has ended rests at
    once (stopAtOnce), as there is nothing left to show turning.
    Threads: message thread only. */
class AnimatedFlower final : public juce::Component, private juce::Timer
{
public:
    static constexpr int numFrames = 33;
    static constexpr int frameIntervalMs = 50;

    AnimatedFlower();
    ~AnimatedFlower() override;

    /** Frame 0, stop not requested, the timer stepping every 50 ms. */
    void start();
    /** Asks the animation to end when it next reaches frame 0. */
    void stop();
    /** Ends now, resting on frame 0. */
    void stopAtOnce();

    /** One timer step: the next frame (wrapping after the last); when a stop was requested and
        the frame is back at 0, the timer stops. */
    void advanceFrame();

    int getFrame() const { return frame; }
    bool isStopRequested() const { return stopRequested; }
    bool isRunning() const { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { advanceFrame(); }

    int frame = 0;
    bool stopRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedFlower)
};
