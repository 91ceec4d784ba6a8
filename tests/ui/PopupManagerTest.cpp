/*
 * Checks PopupManager against a 1000 × 700 host. Popups join the host when they are constructed,
 * cover it when shown, size their frame by the given ratio, and stack with the last one shown on
 * top. Closing hides a popup, and deletes it only when it was built to be deleted on close;
 * closeAll goes from the top down. runModal and runModalAsync answer with the clicked button's id.
 * The tests that need a real window check the keyboard focus, Tab, Return and Escape, and skip
 * when there is no display.
 */
#include "PopupTestFixture.h"
#include "ui/BasePopupComponent.h"
#include "ui/PopupDialog2Btn.h"

namespace
{
/** Counts its own deletion and records when it was hidden. */
struct TracedPopup final : public BasePopupComponent
{
    // The references let a test read the hide order and the deletion count after the popup itself
    // is gone.
    TracedPopup (bool deleteOnClose, std::vector<int>& hiddenOrder, int tag, int& deletions)
        : BasePopupComponent (deleteOnClose), order (hiddenOrder), number (tag), deleted (deletions)
    {}
    ~TracedPopup() override { ++deleted; }
    void visibilityChanged() override
    {
        // Records the tag only on hiding, so the vector holds the order in which popups closed.
        if (! isVisible())
            order.push_back (number);
    }
    std::vector<int>& order;
    int number;
    int& deleted;
};
} // namespace

class PopupManagerTest : public PopupTestFixture
{
protected:
    std::vector<int> hiddenOrder;
    int deletions = 0;
};

TEST_F (PopupManagerTest, ShowCoversTheOwnerAndStacksPopups)
{
    TracedPopup first (false, hiddenOrder, 1, deletions);
    TracedPopup second (false, hiddenOrder, 2, deletions);
    // The popup is a child of the host from construction, but it stays hidden until it is shown.
    EXPECT_EQ (first.getParentComponent(), &host) << "added to the owner at construction";
    EXPECT_FALSE (first.isVisible());

    manager->show ("First", first, 0.5f);
    manager->show ("Second", second, 0.8f);
    EXPECT_EQ (first.getBounds(), host.getLocalBounds());
    EXPECT_EQ (first.getTitleText(), "First");
    EXPECT_FLOAT_EQ (second.getSizeRatio(), 0.8f);
    // The frame width is the ratio times the host width: 0.5 × 1000 = 500.
    EXPECT_EQ (first.getFrameBounds().getWidth(), 500);
    EXPECT_EQ (first.getFrameBounds().getCentre(), host.getLocalBounds().getCentre());
    EXPECT_EQ (manager->getTopmost(), &second);
    EXPECT_EQ (host.getIndexOfChildComponent (&second), host.getNumChildComponents() - 1);
    // Fades are off in the fixture, so alpha is already 1.
    EXPECT_FLOAT_EQ (second.getAlpha(), 1.0f);

    manager->close (second);
    EXPECT_FALSE (second.isVisible());
    EXPECT_EQ (manager->getTopmost(), &first);
    EXPECT_EQ (deletions, 0) << "not made to be deleted when closed";

    host.setSize (1200, 800);
    // The popup follows a host resize without another show.
    EXPECT_EQ (first.getBounds(), host.getLocalBounds()) << "follows the owner's size";
}

TEST_F (PopupManagerTest, CloseAllGoesTopmostFirstAndDeletesOwnedPopups)
{
    auto* owned1 = new TracedPopup (true, hiddenOrder, 1, deletions);
    TracedPopup kept (false, hiddenOrder, 2, deletions);
    auto* owned3 = new TracedPopup (true, hiddenOrder, 3, deletions);
    // Only the two heap popups built with deleteOnClose true are owned; the stack popup is not.
    EXPECT_EQ (manager->getNumOwned(), 2);
    manager->show ("1", *owned1, 0.5f);
    manager->show ("2", kept, 0.5f);
    manager->show ("3", *owned3, 0.5f);

    manager->closeAll();
    // Popups are hidden from the top down: 3, 2, then 1. The two owned ones are deleted, and the
    // kept one is only hidden.
    EXPECT_EQ (hiddenOrder, (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (manager->getNumOpen(), 0);
    EXPECT_EQ (manager->getNumOwned(), 0);
    EXPECT_FALSE (kept.isVisible());
}

TEST_F (PopupManagerTest, OwnedPopupFadesInAndIsDeletedOnClose)
{
    manager->setFadesEnabled (true);
    auto* popup = new TracedPopup (true, hiddenOrder, 1, deletions);
    manager->show ("Fading", *popup, 0.5f);
    // With fades on, show starts below full alpha, and alpha reaches 1 after 400 ms of pumping.
    EXPECT_LT (popup->getAlpha(), 1.0f) << "starts transparent";
    juce::Component::SafePointer<BasePopupComponent> watch (popup);
    pump (400);
    ASSERT_NE (watch.getComponent(), nullptr);
    EXPECT_FLOAT_EQ (popup->getAlpha(), 1.0f) << "faded in";

    popup->closePopup (0);
    // closePopup deletes an owned popup at once, without pumping, so the SafePointer is already
    // null.
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (deletions, 1);
}

TEST_F (PopupManagerTest, RunModalReturnsTheClickedButton)
{
    PopupDialog2Btn popup ("Question?", "Retry", "Go to Settings panel");
    manager->show ("Device", popup, 0.5f);
    juce::MessageManager::callAsync (
        [&popup] { popup.getButtonBar().getButton (1)->triggerClick(); });
    EXPECT_EQ (popup.runModal(), 1);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_FALSE (popup.isCurrentlyModal (false));
}

TEST_F (PopupManagerTest, RunModalAsyncCallsBackWithTheChosenId)
{
    PopupDialog2Btn popup ("Question?", "A", "B", 0);
    manager->show ("Async", popup, 0.5f);
    int result = -99;
    popup.runModalAsync ([&result] (int id) { result = id; });
    popup.getButtonBar().getButton (0)->triggerClick();
    // The async callback runs only after the message loop has been pumped.
    pump (50);
    EXPECT_EQ (result, 0);
}

// The popups' keyboard handling on a real window (Xvfb in ./test): focus goes to the popup when
// it runs, Tab moves between its buttons, and Escape answers the escape id.
TEST_F (PopupManagerTest, OnScreenPopupTakesTheFocusTabMovesItAndEscapeAnswers)
{
    // This test needs a real display, so headless runs skip it.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (showHost());

    PopupDialog2Btn popup ("Question?", "A", "B", 1);
    manager->show ("On screen", popup, 0.5f);
    int result = -99;
    popup.runModalAsync ([&result] (int id) { result = id; });
    pump (100);
    auto* first = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (first, nullptr);
    // When the popup runs, the focus goes to the popup or to one of its children.
    EXPECT_TRUE (popup.isParentOf (first) || first == &popup);

    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* buttonA = popup.getButtonBar().getButton (0);
    auto* buttonB = popup.getButtonBar().getButton (1);
    buttonA->grabKeyboardFocus();
    // Keys go through the window peer as real key presses would, and Tab moves the focus from
    // button A to button B.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    pump (50);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), buttonB);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (100);
    // Escape answers the escape id that was given to the popup, 1.
    EXPECT_EQ (result, 1);
    host.removeFromDesktop();
}

//==============================================================================
// A popup shown from a button, the way the panels show their messages (show, no modal loop):
// the keys go to the popup, never to the button behind it, and the focus comes back there when
// the popup closes.
struct PopupKeyCase
{
    // Serves as the test name, through the name generator and through PrintTo.
    const char* name;
    int escapeId;         // of the two-button popup (-1: none)
    int keyCode;          // pressed while the popup has just opened
    int expectedChosenId; // -1: the popup stays open
    bool focusOnTheFrame; // the user clicked the popup's frame before the key
};
// Makes gtest print a case by its name instead of by its bytes.
void PrintTo (const PopupKeyCase& c, std::ostream* os) { *os << c.name; }

// Return answers button 0 whether or not an escape id is set, even with the focus on the frame.
// Escape answers only when there is an escape id; otherwise the popup stays open.
const PopupKeyCase popupKeyCases[] = {
    { "ReturnAnswersTheDefaultButton", 1, juce::KeyPress::returnKey, 0, false },
    { "ReturnOnTheFrameAnswersTheDefaultButton", -1, juce::KeyPress::returnKey, 0, true },
    { "EscapeAnswersTheEscapeButton", 1, juce::KeyPress::escapeKey, 1, false },
    { "EscapeWithoutAnEscapeButtonKeepsThePopup", -1, juce::KeyPress::escapeKey, -1, false },
};

class PopupKeys : public PopupManagerTest, public ::testing::WithParamInterface<PopupKeyCase>
{
protected:
    /** Deleted when closed, as the panels' messages are; notes the button that closed it. */
    struct RecordingPopup final : public PopupDialog2Btn
    {
        RecordingPopup (int escapeId, int& chosenSlot)
            : PopupDialog2Btn ("Question?", "OK", "Cancel", escapeId, true), chosen (chosenSlot)
        {}
        void popupButtonClicked (int buttonId) override
        {
            // chosen is set before the base call, because that call may delete this and no member
            // may be touched afterwards.
            chosen = buttonId;
            PopupDialog2Btn::popupButtonClicked (buttonId); // may delete this
        }
        // Refers to a local of the test, which outlives the popup.
        int& chosen;
    };
};

TEST_P (PopupKeys, KeysGoToThePopupAndTheFocusComesBack)
{
    const auto& c = GetParam();
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::TextButton behind ("Open Link");
    int behindClicks = 0;
    behind.onClick = [&behindClicks] { ++behindClicks; };
    host.addAndMakeVisible (behind);
    behind.setBounds (20, 20, 120, 30);
    ASSERT_TRUE (showHost());
    // The focus starts on the button behind, so the test can check both that keys skip it and that
    // the focus returns to it.
    behind.grabKeyboardFocus();
    pump (50);
    ASSERT_TRUE (behind.hasKeyboardFocus (false));

    int chosen = -1;
    auto* popup = new RecordingPopup (c.escapeId, chosen);
    juce::Component::SafePointer<BasePopupComponent> watch (popup);
    manager->show ("Message", *popup, 0.5f);
    pump (50);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_TRUE (popup->isParentOf (focused)) << "the popup takes the focus when it opens";
    // A click on the frame is modelled by giving the popup itself the focus.
    if (c.focusOnTheFrame)
        popup->grabKeyboardFocus();

    host.getPeer()->handleKeyPress (juce::KeyPress (c.keyCode));
    pump (100);
    EXPECT_EQ (behindClicks, 0) << "no key reaches the button behind the popup";
    EXPECT_EQ (chosen, c.expectedChosenId);
    // A chosen id means the popup closed, and since it was made to be deleted on close, it is
    // gone.
    if (c.expectedChosenId >= 0)
    {
        EXPECT_EQ (watch.getComponent(), nullptr) << "closed and deleted";
        EXPECT_TRUE (behind.hasKeyboardFocus (false)) << "the focus is back where it was";
    }
    else
    {
        EXPECT_NE (watch.getComponent(), nullptr);
        // A popup left open is closed through the manager, which deletes it because it is owned.
        manager->closeAll();
    }
    host.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PopupKeys,
                          ::testing::ValuesIn (popupKeyCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (PopupManagerTest, ClosingTheTopPopupGivesTheFocusBackToTheOneBelow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (showHost());

    PopupDialog2Btn lower ("Lower?", "A", "B", 1);
    manager->show ("Lower", lower, 0.6f);
    auto* lowerB = lower.getButtonBar().getButton (1);
    // The focus is put on the lower popup's second button before the upper popup opens, and
    // closing the upper popup must return the focus to exactly that button.
    lowerB->grabKeyboardFocus();
    PopupDialog2Btn upper ("Upper?", "C", "D", 1);
    manager->show ("Upper", upper, 0.4f);
    pump (50);
    EXPECT_TRUE (upper.hasKeyboardFocus (true));

    manager->close (upper);
    pump (50);
    EXPECT_TRUE (lowerB->hasKeyboardFocus (false)) << "the lower popup's button had it before";
    manager->closeAll();
    host.removeFromDesktop();
}
