/*
 * Draws the busy indicator as a ring of petals stepped by a timer: start resets to frame 0 and
 * starts the timer, stop only sets a flag that advanceFrame checks once a turn has wrapped, and
 * stopAtOnce halts and resets at once. paint reads only `frame`, so every change of state
 * repaints.
 */
#include "AnimatedFlower.h"

namespace
{
constexpr int numPetals = 11;
}

AnimatedFlower::AnimatedFlower() { setInterceptsMouseClicks (false, false); }

AnimatedFlower::~AnimatedFlower() { stopTimer(); }

void AnimatedFlower::start()
{
    frame = 0;
    stopRequested = false;
    startTimer (frameIntervalMs);
    repaint();
}

void AnimatedFlower::stop() { stopRequested = true; }

void AnimatedFlower::stopAtOnce()
{
    stopTimer();
    stopRequested = false;
    frame = 0;
    repaint();
}

void AnimatedFlower::advanceFrame()
{
    frame = (frame + 1) % numFrames;
    // The stop flag is only acted on at the wrap, so a requested stop finishes the turn under way.
    if (stopRequested && frame == 0)
        stopTimer();
    repaint();
}

void AnimatedFlower::paint (juce::Graphics& g)
{
    // Petals round the centre, each an ellipse pointing outwards; the brightest one walks round
    // once per turn of the frames and the others fade behind it.
    auto area = getLocalBounds().toFloat().reduced (2.0f);
    auto centre = area.getCentre();
    auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    if (radius <= 1.0f)
        return;
    auto petalLength = radius * 0.55f;
    auto petalWidth = radius * 0.3f;
    // The highlight moves one petal every three frames: frame 6 gives 6 × 11 / 33 = 2, petal 2.
    auto highlight = (float) (frame * numPetals) / (float) numFrames;
    auto colour = findColour (juce::Label::textColourId, true);

    for (int i = 0; i < numPetals; ++i)
    {
        auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) numPetals;
        // distance counts how many petals the highlight is ahead of petal i, from 0 up to just
        // under 11. Example with highlight 2: petal 3 has distance 10 and alpha 1 − 0.8 × 10/11 ≈
        // 0.27, while petal 1 has alpha ≈ 0.93.
        auto distance = std::fmod (highlight - (float) i + (float) numPetals, (float) numPetals);
        auto alpha = 1.0f - 0.8f * distance / (float) numPetals;
        juce::Path petal;
        // The ellipse starts at the outer edge (−radius) and reaches inwards; it is rotated about
        // the origin and only then moved to the centre.
        petal.addEllipse (-petalWidth * 0.5f, -radius, petalWidth, petalLength);
        petal.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
        g.setColour (colour.withAlpha (alpha));
        g.fillPath (petal);
    }
}
