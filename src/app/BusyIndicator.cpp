#include "BusyIndicator.h"

namespace
{
constexpr int numPetals = 11;
}

BusyIndicator::BusyIndicator (GlobalProgressThread& poolToFollow) : pool (poolToFollow)
{
    setInterceptsMouseClicks (false, false);
    pool.addListener (this);
}

BusyIndicator::~BusyIndicator()
{
    pool.removeListener (this);
    if (waitCursorShown)
        juce::MouseCursor::hideWaitCursor();
}

void BusyIndicator::busyStateChanged (bool isBusy)
{
    frame = 0;
    setVisible (isBusy);
    if (! isBusy && waitCursorShown)
    {
        juce::MouseCursor::hideWaitCursor();
        waitCursorShown = false;
    }
    repaint();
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

    frame = (frame + 1) % numFrames;
    repaint();
}

void BusyIndicator::paint (juce::Graphics& g)
{
    // A ring of petals; the highlight walks round once per turn of the frames.
    auto area = getLocalBounds().toFloat().reduced (4.0f);
    auto centre = area.getCentre();
    auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    auto petal = radius * 0.28f;
    auto highlight = (float) (frame * numPetals) / (float) numFrames;
    auto colour = findColour (juce::Label::textColourId, true);

    for (int i = 0; i < numPetals; ++i)
    {
        auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) numPetals;
        auto distance = std::fmod ((float) i - highlight + (float) numPetals, (float) numPetals);
        auto alpha = 1.0f - 0.8f * distance / (float) numPetals;
        auto position = centre.getPointOnCircumference (radius - petal, angle);
        g.setColour (colour.withAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (petal * 2.0f, petal * 2.0f).withCentre (position));
    }
}
