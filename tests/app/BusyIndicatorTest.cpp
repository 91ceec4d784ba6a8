/*
 * Checks that a busy indicator tied to a GlobalProgressThread is hidden while the pool is idle,
 * shows and animates while it is busy, and hides again once it goes idle. A second test checks
 * that the main content puts one such indicator in its head band, and that the global pool
 * instance lasts exactly as long as the content. pumpUntil runs the message loop until the given
 * condition holds, so every wait below has a clear end.
 */
#include "app/BusyIndicator.h"
#include "MessagePump.h"
#include "app/MainContentComponent.h"
#include "core/SettingsFixture.h"

using MessagePump::pumpUntil;

TEST (BusyIndicatorTest, ShowsAndTurnsWhileThePoolIsBusy)
{
    GlobalProgressThread pool;
    BusyIndicator indicator (pool);
    indicator.setBounds (0, 0, 40, 40);
    EXPECT_FALSE (indicator.isVisible());

    // The static call reaches the pool built above, so the indicator must already be visible
    // before any message is pumped.
    GlobalProgressThread::showBusyFor (300);
    EXPECT_TRUE (indicator.isVisible());
    auto firstFrame = indicator.getFrame();
    // Waiting for a first frame change makes sure the animation is running before the two
    // snapshots are compared.
    ASSERT_TRUE (pumpUntil ([&] { return indicator.getFrame() != firstFrame; }));

    // Two frames differ in drawing, so the animation is visible.
    auto imageA = indicator.createComponentSnapshot (indicator.getLocalBounds());
    auto frameA = indicator.getFrame();
    ASSERT_TRUE (pumpUntil ([&] { return indicator.getFrame() != frameA; }));
    auto imageB = indicator.createComponentSnapshot (indicator.getLocalBounds());
    bool differs = false;
    // Scans all 40 x 40 pixels and stops at the first pair that differs.
    for (int y = 0; y < 40 && ! differs; ++y)
        for (int x = 0; x < 40 && ! differs; ++x)
            differs = imageA.getPixelAt (x, y) != imageB.getPixelAt (x, y);
    EXPECT_TRUE (differs);

    // Once the busy period runs out, the pool reports idle and the indicator must hide.
    ASSERT_TRUE (pumpUntil ([&] { return ! pool.isBusy(); }));
    EXPECT_FALSE (indicator.isVisible());
}

class BusyIndicatorInMainContentTest : public SettingsFixture
{};

TEST_F (BusyIndicatorInMainContentTest, SitsInTheHeadBandAndOwnsTheOnePool)
{
    auto content = std::make_unique<MainContentComponent>();
    content->setBounds (0, 0, 1100, 700);
    EXPECT_NE (GlobalProgressThread::getInstance(), nullptr);

    BusyIndicator* indicator = nullptr;
    for (auto* child : content->getChildren())
        if (auto* found = dynamic_cast<BusyIndicator*> (child))
            indicator = found;
    ASSERT_NE (indicator, nullptr);
    // The indicator is 40 x 40 at the top of the band, 460 px left of the right edge: 1100 - 460 =
    // 640.
    EXPECT_EQ (indicator->getBounds(), juce::Rectangle<int> (1100 - 460, 0, 40, 40));
    EXPECT_FALSE (indicator->isVisible());

    // Destroying the content must also clear the global pool instance.
    content = nullptr;
    EXPECT_EQ (GlobalProgressThread::getInstance(), nullptr);
}
