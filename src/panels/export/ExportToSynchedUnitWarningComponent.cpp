/*
 * Draws the pulsing warning triangle and runs its animation. A 20 Hz timer runs only while the
 * component is visible, and each tick calls pulse, which moves the opacity by one step and
 * repaints. paint hands that opacity to the static drawSign, which takes all its input as
 * arguments, so other code can draw the same sign at any strength.
 */
#include "ExportToSynchedUnitWarningComponent.h"
#include "core/Vocabulary.h"
#include "ui/MyLookAndFeel.h"

ExportToSynchedUnitWarningComponent::ExportToSynchedUnitWarningComponent()
{
    setComponentID ("synchedUnitWarning");
    // The tool-tip text comes from the vocabulary's numbered messages.
    setTooltip (getMessageText (3));
    setInterceptsMouseClicks (true, false);
}

ExportToSynchedUnitWarningComponent::~ExportToSynchedUnitWarningComponent() { stopTimer(); }

void ExportToSynchedUnitWarningComponent::pulse()
{
    // Tracing from the start: opacity 1 and step -0.05 fall to about 0 in 20 ticks. The tick that
    // goes below 0 is clamped to 0 and reverses the step, so at 20 Hz a full fade out and back
    // takes about two seconds.
    opacity += currentStep;
    if (opacity < 0.0f || opacity > 1.0f)
    {
        currentStep = -currentStep;
        opacity = juce::jlimit (0.0f, 1.0f, opacity);
    }
    repaint();
}

void ExportToSynchedUnitWarningComponent::visibilityChanged()
{
    // Pulses only while someone can see it.
    if (isVisible())
        startTimerHz (20);
    else
        stopTimer();
}

void ExportToSynchedUnitWarningComponent::paint (juce::Graphics& g)
{
    drawSign (g, getLocalBounds(), opacity);
}

void ExportToSynchedUnitWarningComponent::drawSign (juce::Graphics& g,
                                                    juce::Rectangle<int> bounds,
                                                    float strength)
{
    auto area = bounds.toFloat().reduced (1.0f);
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    // Squaring the area keeps the triangle's proportions the same whatever shape the component
    // has.
    area = area.withSizeKeepingCentre (side, side);
    juce::Path triangle;
    triangle.addTriangle (area.getCentreX(),
                          area.getY(),
                          area.getRight(),
                          area.getBottom(),
                          area.getX(),
                          area.getBottom());
    // Only the triangle's alpha follows the strength; the mark is drawn at full colour.
    const auto colour = MyLookAndFeel::getNamedColour ("colMeterOrange");
    // The triangle pulses; even at its faintest the mark stands out from it.
    g.setColour (colour.withMultipliedAlpha (0.6f + 0.4f * strength));
    g.fillPath (triangle);
    g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::syncWarningMark));
    g.setFont (juce::Font (side * 0.6f, juce::Font::bold));
    // The quarter trimmed from the top lowers the mark into the wider lower part of the triangle.
    g.drawText ("!", area.withTrimmedTop (side * 0.25f), juce::Justification::centred, false);
}
