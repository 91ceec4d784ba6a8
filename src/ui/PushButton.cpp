/*
 * Draws the program's command button and drives its blink. setAttention picks a mode and starts or
 * halts BlinkTimer, whose callback advances the phase and repaints. paintButton then picks the
 * state colours and dims the background by the phase's opacity while the timer runs. Clicks go on
 * to PushButton listeners.
 */
#include "PushButton.h"

#include "MyLookAndFeel.h"

void PushButton::BlinkTimer::timerCallback()
{
    // Fast mode runs 1 to 5 and wraps to 0. Slow mode goes 0, 3, then 6 wraps to 0, so it
    // alternates between 0.4 and full opacity.
    phase += phaseStep;
    if (phase >= 6)
        phase = 0;
    button.repaint();
}

void PushButton::BlinkTimer::run (int interval, int step)
{
    phase = 0;
    phaseStep = step;
    startTimer (interval);
}

void PushButton::BlinkTimer::halt()
{
    stopTimer();
    phase = 0;
}

PushButton::PushButton (const juce::String& buttonText, const juce::String& tooltip)
    : juce::Button (buttonText)
{
    setTooltip (tooltip);
}

PushButton::~PushButton() { blinkTimer.halt(); }

void PushButton::setColours (const Colours& newColours)
{
    colours = newColours;
    repaint();
}

void PushButton::setAttention (int mode)
{
    // Out-of-range modes fall back to 0, which also halts any blinking.
    attention = (mode >= 0 && mode <= 3) ? mode : 0;
    if (attention == 2)
        blinkTimer.run (fastBlinkMs, 1);
    else if (attention == 3)
        blinkTimer.run (slowBlinkMs, 3);
    else
        blinkTimer.halt();
    repaint();
}

void PushButton::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

float PushButton::getBlinkOpacity (int phase)
{
    // Phase 0, and any negative phase, draws at full opacity.
    if (phase <= 0)
        return 1.0f;
    return (phase % 2) != 0 ? 0.4f : 0.8f;
}

void PushButton::clicked (const juce::ModifierKeys&)
{
    // A listener may delete this button while being told; the checker stops the loop when that
    // happens.
    juce::Component::BailOutChecker checker (this);
    pushListeners.callChecked (checker, [this] (Listener& l) { l.pushButtonClicked (*this); });
}

void PushButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto background = colours.background;
    auto textColour = colours.text;
    if (! isEnabled())
    {
        background = colours.disabledBackground;
        textColour = colours.disabledText;
    }
    else if (attention == 1 || isHighlighted || isDown)
    {
        background = colours.highlightedBackground;
        textColour = colours.highlightedText;
    }
    // Only enabled buttons blink, and only the alpha of the chosen state colour is scaled, so
    // highlight and blink combine.
    if (isEnabled() && blinkTimer.isTimerRunning())
        background = background.withMultipliedAlpha (getBlinkOpacity (blinkTimer.getPhase()));

    auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (background);
    g.fillRoundedRectangle (area, 4.0f);

    auto content = getLocalBounds().reduced (4, 2);
    if (image.isValid())
    {
        const int side = juce::jmin (content.getHeight(), image.getHeight());
        // Without text the image is centred in a square. With text it takes its side plus 4 px on
        // the left, and the text centres in what remains.
        auto imageArea = getButtonText().isEmpty() ? content.withSizeKeepingCentre (side, side)
                                                   : content.removeFromLeft (side + 4);
        g.setOpacity (isEnabled() ? 1.0f : 0.5f);
        g.drawImageWithin (image,
                           imageArea.getX(),
                           imageArea.getY(),
                           imageArea.getWidth(),
                           imageArea.getHeight(),
                           juce::RectanglePlacement::centred);
    }
    if (getButtonText().isNotEmpty())
    {
        g.setColour (textColour);
        // The font is 60% of the button height, capped at 15, so a 20 px button gets 12.
        g.setFont (MyLookAndFeel::getEmbeddedFont (0, juce::jmin (15.0f, getHeight() * 0.6f)));
        g.drawFittedText (getButtonText(), content, juce::Justification::centred, 1);
    }
}
