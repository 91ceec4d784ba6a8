/*
 * Checks PushButton's attention modes: 0 none, 1 highlighted, 2 and 3 blinking with a timer at 100
 * and 500 ms, and any other value treated as 0. The blink timer's phase sets how opaque the
 * background is drawn, and the tests tick the timer by hand instead of waiting. Drawing is checked
 * by sampling one pixel against distinct colours. A window test clicks the button through
 * WidgetWindow.
 */
#include "ui/PushButton.h"
#include "WidgetWindow.h"

namespace
{
struct AttentionCase
{
    const char* name;
    int mode;
    bool blinking;
    int interval;
    int expectedMode;
};

void PrintTo (const AttentionCase& c, std::ostream* os) { *os << c.name; }

const AttentionCase attentionCases[] = {
    { "None", 0, false, 0, 0 },
    { "Highlighted", 1, false, 0, 1 },
    { "FastBlink", 2, true, 100, 2 },
    { "SlowBlink", 3, true, 500, 3 },
    { "UnknownActsAsNone", 7, false, 0, 0 },
};

class PushButtonAttentionTest : public ::testing::TestWithParam<AttentionCase>
{};

// Distinct colours so a pixel tells which look was drawn.
PushButton::Colours testColours()
{
    // Pure red, green and blue, so one pixel tells the normal, highlighted and disabled looks
    // apart.
    PushButton::Colours c;
    c.background = juce::Colour (0xffff0000);
    c.highlightedBackground = juce::Colour (0xff00ff00);
    c.disabledBackground = juce::Colour (0xff0000ff);
    return c;
}

juce::Colour backgroundPixel (PushButton& button)
{
    auto image = button.createComponentSnapshot (button.getLocalBounds());
    // Samples one pixel 6 px from the left edge at half height.
    return image.getPixelAt (6, button.getHeight() / 2);
}

/** Ticks the blink timer by hand and collects the phases. */
std::vector<int> phasesAfterTicks (PushButton& button, int ticks)
{
    std::vector<int> phases;
    for (int i = 0; i < ticks; ++i)
    {
        // Calls the timer callback directly, so the phases advance without waiting on the clock.
        button.getBlinkTimer().timerCallback();
        phases.push_back (button.getBlinkTimer().getPhase());
    }
    return phases;
}
} // namespace

TEST_P (PushButtonAttentionTest, StartsOrStopsTheBlinkTimer)
{
    const auto& c = GetParam();
    PushButton button ("Export");
    // Each case starts from slow blink, so every mode must either restart the timer or stop it,
    // and the phase must be back at 0 either way.
    button.setAttention (3); // a running timer that every mode must either restart or stop
    button.setAttention (c.mode);
    EXPECT_EQ (button.getAttention(), c.expectedMode);
    EXPECT_EQ (button.getBlinkTimer().isTimerRunning(), c.blinking);
    if (c.blinking)
    {
        EXPECT_EQ (button.getBlinkTimer().getTimerInterval(), c.interval);
    }
    EXPECT_EQ (button.getBlinkTimer().getPhase(), 0);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PushButtonAttentionTest,
                          ::testing::ValuesIn (attentionCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PushButtonTest, SwitchingFromFastToSlowRestartsTheTimerAt500ms)
{
    PushButton button ("Export");
    button.setAttention (2);
    phasesAfterTicks (button, 2);
    ASSERT_EQ (button.getBlinkTimer().getPhase(), 2);

    // Changing from fast to slow restarts the timer at 500 ms with phase 0, so the fast phase of 2
    // is dropped.
    button.setAttention (3);
    EXPECT_TRUE (button.getBlinkTimer().isTimerRunning());
    EXPECT_EQ (button.getBlinkTimer().getTimerInterval(), 500);
    EXPECT_EQ (button.getBlinkTimer().getPhase(), 0);
    // Slow mode steps by 3 from its fresh start.
    EXPECT_EQ (phasesAfterTicks (button, 4), (std::vector<int> { 3, 0, 3, 0 }));
}

TEST (PushButtonTest, FastBlinkStepsThroughSixPhasesAndWraps)
{
    PushButton button ("Export");
    button.setAttention (2);
    // Fast blink steps by 1 through phases 0 to 5 and then wraps, so seven ticks end at 1.
    EXPECT_EQ (phasesAfterTicks (button, 7), (std::vector<int> { 1, 2, 3, 4, 5, 0, 1 }));
}

TEST (PushButtonTest, DrawsTheColoursOfItsStateAndDimsTheBackgroundWhileBlinking)
{
    PushButton button ("Go");
    button.setColours (testColours());
    button.setBounds (0, 0, 80, 24);

    EXPECT_EQ (backgroundPixel (button), juce::Colour (0xffff0000));
    button.setAttention (1);
    EXPECT_EQ (backgroundPixel (button), juce::Colour (0xff00ff00));
    button.setAttention (0);
    button.setEnabled (false);
    EXPECT_EQ (backgroundPixel (button), juce::Colour (0xff0000ff));
    button.setEnabled (true);

    // Slow blink, phase 3: the red background at 0.4 opacity (102 of 255).
    button.setAttention (3);
    button.getBlinkTimer().timerCallback();
    // One tick of slow blink from phase 0 reaches phase 3.
    ASSERT_EQ (button.getBlinkTimer().getPhase(), 3);
    const auto dimmed = backgroundPixel (button);
    EXPECT_NEAR (dimmed.getAlpha(), 102, 2);
    EXPECT_GT (dimmed.getRed(), 240);
    // The dimmed pixel keeps the red colour; only its alpha drops.
    EXPECT_LT (dimmed.getGreen() + dimmed.getBlue(), 10);

    // Fast blink, phase 2: 0.8 opacity (204 of 255).
    button.setAttention (2);
    phasesAfterTicks (button, 2);
    // Two fast ticks from a fresh start reach phase 2.
    EXPECT_NEAR (backgroundPixel (button).getAlpha(), 204, 2);
}

class PushButtonWindowTest : public WidgetWindow
{};

TEST_F (PushButtonWindowTest, AClickReachesItsListenersButNotWhenDisabled)
{
    SHOW_WINDOW_OR_SKIP();
    struct Counter final : public PushButton::Listener
    {
        void pushButtonClicked (PushButton& b) override { clicked.add (b.getButtonText()); }
        juce::StringArray clicked;
    } counter;

    PushButton button ("Export", "Export the selection");
    button.addListener (&counter);
    host.addAndMakeVisible (button);
    button.setBounds (20, 20, 100, 28);
    // The constructor's second argument becomes the tooltip.
    EXPECT_EQ (button.getTooltip(), "Export the selection");

    click (button);
    // The listener receives the button and records its text.
    EXPECT_EQ (counter.clicked, juce::StringArray ("Export"));

    button.setEnabled (false);
    click (button);
    // A click on the disabled button does not reach the listener, so the count stays at 1.
    EXPECT_EQ (counter.clicked.size(), 1);
    button.removeListener (&counter);
}
