/*
 * Checks the button bar of BasePopupComponent, using a RecordingPopup that logs the ids its
 * handler receives. A table covers enablement: a button controlled by a toggle is enabled only
 * when setButtonEnabled allows it and, for a toggle that toggles on click, that toggle is on.
 * Other tests cover how clicks are routed (text buttons report their id, toggles do not) and
 * escape handling. They also cover the shared button width with equal gaps, and the slide into
 * place when the popup manager fades. SetUp builds a fresh popup after the fixture's own setup,
 * and TearDown destroys it before the fixture's teardown.
 */
#include "PopupTestFixture.h"
#include "ui/BasePopupComponent.h"

namespace
{
/** Records the ids its button handler receives instead of closing. */
struct RecordingPopup final : public BasePopupComponent
{
    RecordingPopup() : BasePopupComponent (false) {}
    void popupButtonClicked (int id) override { clicked.push_back (id); }
    std::vector<int> clicked;
};

struct EnablementCase
{
    const char* name;
    bool mayBeEnabled;   // "EN" of the controlled button
    bool togglesOnClick; // the toggle toggles on click
    bool toggleOn;
    bool expectEnabled;
};

void PrintTo (const EnablementCase& c, std::ostream* os) { *os << c.name; }

// Worked rows: with "EN" false the button stays off even with the toggle on; a toggle that does
// not toggle on click is ignored, so with "EN" true the button is on although the toggle is off.
const EnablementCase enablementCases[] = {
    { "ToggleOnAllows", true, true, true, true },
    { "ToggleOffDisables", true, true, false, false },
    { "ENFalseNeverEnabledEvenWithToggleOn", false, true, true, false },
    { "ENFalseToggleOff", false, true, false, false },
    { "NonTogglingToggleOnlyFollowsEN", true, false, false, true },
    { "NonTogglingToggleWithENFalse", false, false, false, false },
};
} // namespace

class DlgButtonBarTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        popup = std::make_unique<RecordingPopup>();
    }

    void TearDown() override
    {
        // Released in reverse of SetUp: the popup goes before the fixture's own teardown runs.
        popup = nullptr;
        PopupTestFixture::TearDown();
    }

    // Sends the key straight to the bar's keyPressed, with the popup as the originating component;
    // pump then lets queued work run, so any handler call lands before the checks.
    static void pressKey (BasePopupComponent& target, const juce::KeyPress& key)
    {
        target.getButtonBar().keyPressed (key, &target);
        pump();
    }

    std::unique_ptr<RecordingPopup> popup;
};

class DlgButtonBarEnablementTest : public DlgButtonBarTest,
                                   public ::testing::WithParamInterface<EnablementCase>
{};

TEST_P (DlgButtonBarEnablementTest, ToggleControlsItsButton)
{
    const auto& c = GetParam();
    auto& bar = popup->getButtonBar();
    auto* ok = popup->addButton ("OK", 0);
    // The toggle's own id is stored as "BID" and the id of the button it controls as "RBID"; here
    // that is OK's 0.
    auto* toggle = popup->addToggle ("I agree", 5, 0);
    toggle->setClickingTogglesState (c.togglesOnClick);
    bar.setButtonEnabled (0, c.mayBeEnabled);

    EXPECT_EQ ((int) toggle->getProperties()["BID"], 5);
    EXPECT_EQ ((int) toggle->getProperties()["RBID"], 0);
    EXPECT_EQ ((int) ok->getProperties()["BID"], 0);

    // The state comes through a click, as the user would change it.
    if (c.toggleOn != toggle->getToggleState())
        toggle->setToggleState (c.toggleOn, juce::sendNotificationSync);
    // Enablement is recomputed explicitly, so the result does not wait on any later event.
    bar.updateEnablement();
    EXPECT_EQ (ok->isEnabled(), c.expectEnabled);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DlgButtonBarEnablementTest,
                          ::testing::ValuesIn (enablementCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (DlgButtonBarTest, ClickingTheToggleUpdatesTheControlledButton)
{
    auto* ok = popup->addButton ("OK", 0);
    auto* toggle = popup->addToggle ("I agree", 5, 0);
    // The toggle starts off, so the OK button it controls starts disabled.
    EXPECT_FALSE (ok->isEnabled());
    toggle->triggerClick();
    pump();
    EXPECT_TRUE (ok->isEnabled());
    EXPECT_TRUE (popup->clicked.empty()) << "toggles are not passed to the handler";
    toggle->triggerClick();
    pump();
    EXPECT_FALSE (ok->isEnabled());
}

TEST_F (DlgButtonBarTest, TextButtonsPassTheirIdToTheHandler)
{
    popup->addButton ("A", 7);
    popup->addButton ("B", 3);
    // Clicked in the order 3 then 7, the reverse of adding them, so the record shows handler order
    // follows the clicks; an unknown id such as 99 yields nullptr.
    popup->getButtonBar().getButton (3)->triggerClick();
    popup->getButtonBar().getButton (7)->triggerClick();
    pump();
    EXPECT_EQ (popup->clicked, (std::vector<int> { 3, 7 }));
    EXPECT_EQ (popup->getButtonBar().getButton (99), nullptr);
}

TEST_F (DlgButtonBarTest, EscapeClicksTheEscapeButtonOnlyWhenSetAndEnabled)
{
    popup->addButton ("Yes", 0);
    popup->addButton ("No", 1);
    auto& bar = popup->getButtonBar();

    // A fresh bar has escape id -1.
    EXPECT_EQ (bar.getEscapeId(), -1);
    pressKey (*popup, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (popup->clicked.empty()) << "escape id -1 does nothing";

    bar.setEscapeId (1);
    pressKey (*popup, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (popup->clicked, (std::vector<int> { 1 }));

    // Disabling button 1 makes escape do nothing more, so the record keeps its single entry.
    bar.setButtonEnabled (1, false);
    pressKey (*popup, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (popup->clicked.size(), 1u) << "a disabled escape button is not clicked";
}

TEST_F (DlgButtonBarTest, TextButtonsShareTheWidestWidthAndGapsAreEqual)
{
    popup->addButton ("OK", 0);
    popup->addButton ("Go to Settings panel", 1);
    auto* toggle = popup->addToggle ("Do Not Show Anymore", 2, -1);
    // The width is read before show and layout, to prove that layout leaves toggles at their own
    // size.
    auto toggleWidth = toggle->getWidth();
    manager->show ("Layout", *popup, 0.6f);
    auto& bar = popup->getButtonBar();
    bar.layoutButtons (false);

    auto a = bar.getButton (0)->getBounds(), b = bar.getButton (1)->getBounds(),
         t = toggle->getBounds();
    EXPECT_EQ (a.getWidth(), b.getWidth());
    // The shared width is greater than the widest label's width in the embedded 15 pixel font, so
    // padding is included.
    EXPECT_GT (a.getWidth(),
               MyLookAndFeel::getEmbeddedFont (0, 15.0f).getStringWidth ("Go to Settings panel"));
    EXPECT_EQ (t.getWidth(), toggleWidth) << "toggles keep their own size";
    EXPECT_EQ (a.getCentreY(), bar.getHeight() / 2);
    EXPECT_EQ (t.getCentreY(), bar.getHeight() / 2);

    // The left margin, both gaps between controls and the right margin must all lie within 1 pixel
    // of each other, which allows for integer rounding.
    const int gaps[] = {
        a.getX(), b.getX() - a.getRight(), t.getX() - b.getRight(), bar.getWidth() - t.getRight()
    };
    for (auto gap : gaps)
        EXPECT_NEAR (gap, gaps[0], 1);
}

TEST_F (DlgButtonBarTest, ShowingAnimatesTheButtonsIntoPlace)
{
    popup->addButton ("Left", 0);
    popup->addButton ("Right", 1);
    // With fades enabled, show animates; getButtonLayout gives the target rectangles, which the
    // buttons reach only after pumping the message loop.
    manager->setFadesEnabled (true);
    manager->show ("Animated", *popup, 0.6f);
    auto& bar = popup->getButtonBar();
    auto places = bar.getButtonLayout();
    EXPECT_NE (bar.getButton (0)->getBounds(), places[0]) << "starts away from its place";
    pump (600);
    EXPECT_EQ (bar.getButton (0)->getBounds(), places[0]);
    EXPECT_EQ (bar.getButton (1)->getBounds(), places[1]);
}
