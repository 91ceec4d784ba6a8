/*
 * Tests the popup dialogs. BasePopupDialog's preferred height is summed from its message, detail,
 * list and extra band, then capped. The popup manager fixes the frame width and grows the frame
 * height with the message. The blocking showMessage functions are answered by a button or Escape
 * that is queued before the call. With no manager, those functions answer at once. A rendered
 * popup dims its surround and draws its frame, an accent line and coloured markup.
 * PopupTestFixture supplies the manager and the host component.
 */
#include "ui/BasePopupDialog.h"
#include "PopupTestFixture.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupDialog2Btn.h"
#include "ui/PopupDialog2Btn_DoNotShowAgain.h"
#include "ui/PopupDialog3Btn.h"

namespace
{
struct HeightCase
{
    const char* name;
    bool detail;
    int listLines;
    bool extraBand;
};

void PrintTo (const HeightCase& c, std::ostream* os) { *os << c.name; }

// "LongListCapped" has 200 lines, which gives 200 * 20 + 40 = 4040 for the list alone, far above
// the cap.
const HeightCase heightCases[] = {
    { "MessageAlone", false, 0, false }, { "WithDetail", true, 0, false },
    { "WithList", false, 3, false },     { "WithExtraBand", false, 0, true },
    { "Everything", true, 2, true },     { "LongListCapped", false, 200, false },
};

// Long enough to wrap at 400 wide, and it contains {#CR}...{#CD} markup.
const char* const longMessage =
    "The export could not be finished because the target is full. "
    "{#CR}Free some space{#CD} on the target and start the export again.";
} // namespace

class DialogHeightTest : public PopupTestFixture, public ::testing::WithParamInterface<HeightCase>
{};

TEST_P (DialogHeightTest, FollowsTheContent)
{
    const auto& c = GetParam();
    BasePopupDialog dialog (false);
    dialog.setMessage (longMessage);
    if (c.detail)
        dialog.setDetail ("Target: /media/disk\nFree: 12 MB");
    juce::StringArray lines;
    for (int i = 0; i < c.listLines; ++i)
        lines.add ("line " + juce::String (i));
    dialog.setListLines (lines);
    dialog.setExtraBand (c.extraBand);

    const int width = 400, parentHeight = 700;
    // Each text block adds its wrapped height plus 20. A list adds 20 per line plus 40, and the
    // extra band adds 40. For "Everything", that is message + 20, detail + 20, 2 * 20 + 40 = 80
    // for the list, and 40 for the band. The total is capped at 560 for this 700-high parent.
    auto expected = BasePopupDialog::getTextHeight (dialog.getMessage(), width) + 20;
    if (c.detail)
        expected += BasePopupDialog::getTextHeight (dialog.getDetail(), width) + 20;
    if (c.listLines > 0)
        expected += 20 * c.listLines + 40;
    if (c.extraBand)
        expected += 40;
    expected = juce::jmin (expected, 560);

    EXPECT_EQ (dialog.getPreferredHeight (width, parentHeight), expected);
    EXPECT_GT (BasePopupDialog::getTextHeight (dialog.getMessage(), width), 18)
        << "the message wraps";
    if (c.listLines == 200)
    {
        EXPECT_EQ (dialog.getPreferredHeight (width, parentHeight), 560);
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DialogHeightTest,
                          ::testing::ValuesIn (heightCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (PopupTestFixture, DialogFrameGrowsWithItsMessage)
{
    PopupDialog1Btn shortOne ("Done.", "OK");
    PopupDialog1Btn longOne (juce::String::repeatedString ("A long line of text. ", 40), "OK");
    // Both popups are shown with a size ratio of 0.5. The width is the same 500 for both, while
    // the height follows the message and stays within the host.
    manager->show ("Short", shortOne, 0.5f);
    manager->show ("Long", longOne, 0.5f);
    EXPECT_LT (shortOne.getFrameBounds().getHeight(), longOne.getFrameBounds().getHeight());
    EXPECT_EQ (shortOne.getFrameBounds().getWidth(), 500);
    EXPECT_LE (longOne.getFrameBounds().getHeight(), host.getHeight());
}

//==============================================================================
class MessageFunctionsTest : public PopupTestFixture
{
protected:
    /** Clicks the topmost popup's button once the popup's modal loop runs. */
    void clickWhenShown (int id, bool tickToggle = false)
    {
        // Queued with callAsync, so it runs inside the modal loop that the blocking show function
        // starts. Run directly, it would find no popup to click.
        juce::MessageManager::callAsync ([this, id, tickToggle] {
            auto* popup = manager->getTopmost();
            ASSERT_NE (popup, nullptr);
            // Recorded so the test can check them after the blocking function has returned and the
            // popup is gone.
            seenTitle = popup->getTitleText();
            seenRatio = popup->getSizeRatio();
            if (tickToggle)
                popup->getButtonBar()
                    .getButton (PopupDialog2Btn_DoNotShowAgain::toggleId)
                    ->setToggleState (true, juce::sendNotificationSync);
            popup->getButtonBar().getButton (id)->triggerClick();
        });
    }

    void escapeWhenShown()
    {
        juce::MessageManager::callAsync ([this] {
            auto* popup = manager->getTopmost();
            ASSERT_NE (popup, nullptr);
            // Escape is sent through the button bar's key handler, which chooses the popup's
            // escape answer.
            popup->getButtonBar().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), popup);
        });
    }

    juce::String seenTitle;
    float seenRatio = 0.0f;
};

TEST_F (MessageFunctionsTest, ShowMessage2ReturnsTheChosenButton)
{
    // Queued before the call because showMessage2 blocks until a button is chosen, and it returns
    // that button's id.
    clickWhenShown (1);
    EXPECT_EQ (PopupDialog2Btn::showMessage2 ("Unable to initialize audio device",
                                              "Please check...",
                                              "Retry",
                                              "Go to Settings panel"),
               1);
    EXPECT_EQ (seenTitle, "Unable to initialize audio device");
    EXPECT_FLOAT_EQ (seenRatio, 0.5f);
    EXPECT_EQ (manager->getNumOpen(), 0);
    EXPECT_EQ (host.getNumChildComponents(), 0) << "the popup is gone once the function returns";

    clickWhenShown (0);
    EXPECT_EQ (PopupDialog2Btn::showMessage2 ("T", "M", "Retry", "Go to Settings panel"), 0);
}

TEST_F (MessageFunctionsTest, EscapeChoosesTwoInThreeButtonPopup)
{
    escapeWhenShown();
    // Escape in the three-button popup answers 2.
    EXPECT_EQ (PopupDialog3Btn::showMessage3 (
                   "Overwrite", "The file exists.", "Overwrite", "Skip", "Cancel"),
               2);
}

TEST_F (MessageFunctionsTest, ShowMessage1ReturnsWhenClosed)
{
    escapeWhenShown();
    PopupDialog1Btn::showMessage1 (
        "Reset Settings", "The settings are set to default values.", "OK");
    EXPECT_EQ (manager->getNumOpen(), 0);
}

TEST_F (MessageFunctionsTest, DoNotShowAgainAddsBit7OnlyToNonZeroAnswers)
{
    // A ticked box ORs bit 7 (0x80) into a non-zero answer: 1 | 0x80 = 0x81. A zero answer stays 0
    // even when ticked, and Escape answers 0.
    clickWhenShown (1, true);
    EXPECT_EQ (PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain (
                   "Warning", "Auto playlist", "Cancel", "Continue"),
               0x81);

    clickWhenShown (1, false);
    EXPECT_EQ (PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain (
                   "Warning", "Auto playlist", "Cancel", "Continue"),
               1);

    clickWhenShown (0, true);
    EXPECT_EQ (PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain (
                   "Warning", "Auto playlist", "Cancel", "Continue"),
               0);

    escapeWhenShown();
    EXPECT_EQ (PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain (
                   "Warning", "Auto playlist", "Cancel", "Continue"),
               0);
}

TEST (MessageFunctionsWithoutWindowTest, AnswerTheEscapeIdAtOnce)
{
    // With no popup manager, nothing can be shown. Each function returns its escape answer at once
    // without blocking: the given -1, 2 for three buttons, and 0 for the do-not-show-again popup.
    ASSERT_EQ (PopupManager::getInstance(), nullptr);
    EXPECT_EQ (PopupDialog2Btn::showMessage2 ("T", "M", "A", "B", -1), -1);
    EXPECT_EQ (PopupDialog3Btn::showMessage3 ("T", "M", "A", "B", "C"), 2);
    EXPECT_EQ (PopupDialog2Btn_DoNotShowAgain::showMessageDoNotShowAgain ("T", "M", "A", "B"), 0);
}

//==============================================================================
TEST_F (PopupTestFixture, RenderedPopupDimsTheSurroundAndDrawsItsFrame)
{
    PopupDialog2Btn popup (
        "{#CR}Warning{#CD}: the device is not connected.", "Retry", "Go to Settings panel");
    manager->show ("Audio", popup, 0.5f);
    auto image = host.createComponentSnapshot (host.getLocalBounds());
    auto frame = popup.getFrameBounds();

    // The white host shows through the surround at 40 %.
    auto surround = image.getPixelAt (20, 20);
    EXPECT_NEAR (surround.getRed(), 102, 4);
    // 40 % of white's 255 is 102, allowing 4 either way. Red equal to blue shows the dimming is a
    // neutral grey.
    EXPECT_EQ (surround.getRed(), surround.getBlue());

    // Inside the frame, below the message, the frame's own grey.
    auto inside = image.getPixelAt (frame.getX() + 8, frame.getBottom() - 8);
    EXPECT_EQ (inside, MyLookAndFeel::colourBackground.brighter (0.1f));

    // The accent line under the title strip.
    auto line =
        image.getPixelAt (frame.getCentreX(), frame.getY() + BasePopupComponent::titleHeight - 1);
    EXPECT_EQ (line, MyLookAndFeel::colourAccent);

    // The markup of the message: orange pixels on the message's first line, at its left.
    bool orange = false;
    // Scans an area near the message's first line for a pixel within the orange thresholds, which
    // the {#CR} markup around "Warning" should produce.
    for (int y = frame.getY() + 40; y < frame.getY() + 75 && ! orange; ++y)
        for (int x = frame.getX() + 40; x < frame.getX() + 110 && ! orange; ++x)
        {
            auto p = image.getPixelAt (x, y);
            orange =
                p.getRed() > 230 && p.getGreen() > 130 && p.getGreen() < 190 && p.getBlue() < 60;
        }
    EXPECT_TRUE (orange);
}
