/*
 * Checks PopupDialogProgress, shown through the popup fixture's manager at a 0.6 size ratio. Text
 * set from another thread appears once the message loop has run, and the frame height follows the
 * text up to 80 percent of the given height. A statistics area with an animation takes the upper
 * part. The cancel button tells listeners once and disables itself, and it must cope with a
 * listener deleting the popup during the call.
 */
#include "ui/PopupDialogProgress.h"
#include "PopupTestFixture.h"
#include <thread>

namespace
{
// Counts how many cancel notifications arrive.
struct CancelCounter final : public PopupDialogProgress::Listener
{
    void progressCancelled (PopupDialogProgress&) override { ++count; }
    int count = 0;
};
} // namespace

class PopupDialogProgressTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        popup = std::make_unique<PopupDialogProgress>();
        manager->show ("Export", *popup, 0.6f);
    }

    void TearDown() override
    {
        // The popup is deleted before the base TearDown destroys the manager and clears the host.
        popup = nullptr;
        PopupTestFixture::TearDown();
    }

    std::unique_ptr<PopupDialogProgress> popup;
};

TEST_F (PopupDialogProgressTest, TextSetOnAWorkerThreadShowsAfterTheUpdate)
{
    auto before = popup->getFrameBounds().getHeight();
    std::thread worker ([this] {
        juce::StringArray lines;
        for (int i = 0; i < 12; ++i)
            lines.add ("{#FD}Song " + juce::String (i) + "{#FI} written");
        // setProgressText is called off the message thread, and the checks below hold only after
        // pump has let the update run.
        popup->setProgressText (lines.joinIntoString ("\n"));
    });
    worker.join();
    pump (50);
    EXPECT_TRUE (popup->getProgressText().startsWith ("{#FD}Song 0"));
    EXPECT_GT (popup->getFrameBounds().getHeight(), before) << "the frame grows with the text";
    // The upper bound is the title bar plus the button bar plus 560, which is the 80 percent cap
    // of a 700 pixel height.
    EXPECT_LE (popup->getFrameBounds().getHeight(),
               BasePopupComponent::titleHeight + BasePopupComponent::buttonBarHeight + 560);
}

TEST_F (PopupDialogProgressTest, PreferredHeightIsTextPlus20CappedAt80Percent)
{
    popup->setProgressText ("One line");
    pump();
    auto oneLine = popup->getPreferredHeight (400, 700);
    EXPECT_GT (oneLine, 20);
    EXPECT_LT (oneLine, 60);
    popup->setProgressText (juce::String::repeatedString ("line\n", 300));
    pump();
    // 300 lines need far more than the limit, so the result is capped at 0.8 × 700 = 560.
    EXPECT_EQ (popup->getPreferredHeight (400, 700), 560);
}

TEST_F (PopupDialogProgressTest, StatisticsAreaTakesTheUpperPart)
{
    EXPECT_FALSE (popup->getProgress().isVisible());
    popup->showStatistics (true);
    pump();
    ASSERT_TRUE (popup->getProgress().isVisible());
    auto stats = popup->getProgress().getBounds();
    auto frame = popup->getFrameBounds();
    EXPECT_LE (stats.getHeight(), 100);
    // The area starts right below the title bar and is at most 100 pixels tall.
    EXPECT_EQ (stats.getY(), frame.getY() + BasePopupComponent::titleHeight);
}

TEST_F (PopupDialogProgressTest, TheAnimationTurnsBesideTheStatisticsUntilTheOperationEnds)
{
    auto& flower = popup->getAnimation();
    popup->showStatistics (true);
    pump();
    ASSERT_TRUE (flower.isVisible());
    EXPECT_TRUE (flower.isRunning());
    EXPECT_FALSE (flower.getBounds().intersects (popup->getProgress().getBounds()));
    const auto stats = popup->getProgress().getBounds();
    EXPECT_TRUE (flower.getY() >= stats.getY() && flower.getBottom() <= stats.getBottom())
        << "in the upper part, beside the statistics";

    popup->enableCancel (false);
    pump();
    // Disabling cancel asks the animation to stop rather than halting it at once, and advancing
    // frames until it stops must end on frame 0.
    EXPECT_TRUE (flower.isStopRequested());
    while (flower.isRunning())
        flower.advanceFrame();
    EXPECT_EQ (flower.getFrame(), 0);
}

TEST_F (PopupDialogProgressTest, CancelTellsListenersOnceAndCanBeDisabled)
{
    CancelCounter counter;
    popup->addListener (&counter);
    auto* cancel = popup->getButtonBar().getButton (PopupDialogProgress::cancelId);
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");

    cancel->triggerClick();
    pump();
    EXPECT_EQ (counter.count, 1);
    // Cancelling only notifies the listeners. The popup stays up and the button stays disabled, so
    // a second click tells nobody.
    EXPECT_TRUE (popup->isVisible()) << "the operation closes the popup when it has stopped";
    EXPECT_FALSE (cancel->isEnabled());
    cancel->triggerClick();
    pump();
    EXPECT_EQ (counter.count, 1);

    popup->enableCancel (true);
    pump();
    EXPECT_TRUE (cancel->isEnabled());
    popup->removeListener (&counter);
}

TEST_F (PopupDialogProgressTest, CancelListenerMayDeleteThePopup)
{
    // Whichever is told first deletes the popup: the other must not be told by a deleted popup.
    struct Closer final : public PopupDialogProgress::Listener
    {
        explicit Closer (std::unique_ptr<PopupDialogProgress>& p) : popup (p) {}
        void progressCancelled (PopupDialogProgress&) override
        {
            ++calls;
            popup = nullptr;
        }
        std::unique_ptr<PopupDialogProgress>& popup;
        int calls = 0;
    };
    // Both listeners reset the same unique_ptr, which deletes the popup. Exactly one call is
    // expected, so the popup must stop notifying once it has been deleted.
    Closer first (popup), second (popup);
    popup->addListener (&first);
    popup->addListener (&second);

    popup->getButtonBar().getButton (PopupDialogProgress::cancelId)->triggerClick();
    pump();
    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (first.calls + second.calls, 1);
}
