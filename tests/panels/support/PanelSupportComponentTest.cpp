/*
 * Tests the Support panel: a column of link buttons, an about box with version, logos and rolling
 * credits, and the opening of web pages through xdg-open. A host component paints the background
 * and owns a popup manager with fades off, which the panel receives through the context and uses
 * to report errors. A helper puts an xdg-open tool that records its arguments first on the PATH,
 * so tests can read back what the panel passed or confirm that nothing ran. A parameter table
 * checks each button's text and the settings key its address comes from.
 */
#include "panels/support/PanelSupportComponent.h"
#include "MessagePump.h"
#include "StandInTools.h"
#include "core/SettingsFixture.h"
#include "ui/BasePopupDialog.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupManager.h"

namespace
{
/** A stand-in `xdg-open`: once installed, first on the PATH, it writes the arguments it was given
    to a file. Without `install()` nothing named so can be found on the PATH. */
struct FakeXdgOpen : public StandInTools
{
    void install()
    {
        // Registers a tool under the name the panel launches, then puts its folder ahead of the
        // rest of the PATH so it is found before any system copy.
        add ("xdg-open");
        putFirstOnPath();
    }
    // Makes launching fail: with every other tool hidden and this one never installed, no xdg-open
    // can be found.
    void hideEveryTool() { hideEveryOtherTool(); }
    juce::File argsFile() const { return StandInTools::argsFile ("xdg-open"); }
    juce::StringArray waitForArgs() const { return StandInTools::waitForArgs ("xdg-open"); }
};
} // namespace

/** The Support panel in a host standing in for the main content, with the popup manager, on a
    settings file of its own and with the stand-in browser tool. */
class PanelSupportComponentTest : public SettingsFixture
{
protected:
    struct Host final : public juce::Component
    {
        // Fills with the look-and-feel background, so pixel checks measure the button's overlay
        // against a known colour.
        void paint (juce::Graphics& g) override { g.fillAll (MyLookAndFeel::colourBackground); }
    };

    void SetUp() override
    {
        SettingsFixture::SetUp();
        host.setLookAndFeel (&lookAndFeel);
        host.setBounds (0, 0, 900, 600);
        // Popups are laid over the host. Fades are turned off so the open count can be read right
        // after a click.
        manager = std::make_unique<PopupManager> (host);
        manager->setFadesEnabled (false);
        context.popups = manager.get();
        panel = std::make_unique<PanelSupportComponent> (context);
        host.addAndMakeVisible (*panel);
        panel->setBounds (host.getLocalBounds());
    }

    void TearDown() override
    {
        // Open popups are closed before the panel and the manager are destroyed, and the
        // look-and-feel is detached before that member is destroyed.
        manager->closeAll();
        panel = nullptr;
        manager = nullptr;
        host.setLookAndFeel (nullptr);
        SettingsFixture::TearDown();
    }

    void click (int link)
    {
        // triggerClick posts the click instead of running it, so 20 ms of pumping lets the click
        // handler run.
        panel->getButton (link).triggerClick();
        MessagePump::pump (20);
    }

    /** The text of the message shown last, empty when none is open. */
    juce::String shownMessage() const
    {
        // Only a BasePopupDialog carries a message, so any other topmost popup also yields an
        // empty string.
        if (auto* dialog = dynamic_cast<BasePopupDialog*> (manager->getTopmost()))
            return dialog->getMessage().getText();
        return {};
    }

    MyLookAndFeel lookAndFeel;
    Host host;
    std::unique_ptr<PopupManager> manager;
    AppContext context;
    std::unique_ptr<PanelSupportComponent> panel;
    FakeXdgOpen tool;
};

TEST_F (PanelSupportComponentTest, ButtonsStandOnTheLeftThirdAndTheAboutBoxBesideThem)
{
    const juce::Rectangle<int> sizes[] = { { 0, 0, 900, 600 }, { 0, 0, 1000, 650 } };
    for (auto& size : sizes)
    {
        SCOPED_TRACE (size.toString());
        panel->setBounds (size);
        // Integer division gives buttons 300 by 100 for 900 by 600, and 333 by 108 for 1000 by
        // 650.
        const auto third = size.getWidth() / 3;
        const auto sixth = size.getHeight() / 6;
        for (int i = 0; i < PanelSupportComponent::numLinks; ++i)
        {
            auto bounds = panel->getButton (i).getBounds();
            EXPECT_EQ (bounds.getX(), 0);
            EXPECT_EQ (bounds.getWidth(), third);
            EXPECT_EQ (bounds.getHeight(), sixth);
            EXPECT_TRUE (panel->getLocalBounds().contains (bounds));
            if (i > 0)
            {
                // Each button must start exactly where the previous one ends, with no gap.
                EXPECT_EQ (bounds.getY(), panel->getButton (i - 1).getBottom())
                    << "one below another";
            }
        }
        auto about = panel->getAboutBox().getBounds();
        EXPECT_GE (about.getX(), third);
        EXPECT_EQ (about.getRight(), size.getWidth());
        // The about box must end flush with the right edge and take more than half the width.
        EXPECT_GT (about.getWidth(), size.getWidth() / 2);
    }
}

TEST_F (PanelSupportComponentTest, TheAboutBoxShowsTheVersion)
{
    auto& label = panel->getAboutBox().getVersionLabel();
    EXPECT_EQ (label.getText(), "Version 2.0.034");
    EXPECT_TRUE (label.isVisible());
    EXPECT_FALSE (label.getBounds().isEmpty());
}

TEST_F (PanelSupportComponentTest, TheButtonIsLighterUnderTheMouse)
{
    // A point inside the rounded rectangle, left of the text: the background with the text
    // colour laid over it at 0.2, or 0.3 under the mouse.
    auto& button = panel->getButton (PanelSupportComponent::websiteLink);
    const auto point =
        button.getBounds().getPosition() + juce::Point<int> (14, button.getHeight() / 2);
    const auto text = button.findColour (juce::Label::textColourId, true);
    const auto expectColour = [&] (float alpha) {
        return MyLookAndFeel::colourBackground.overlaidWith (text.withAlpha (alpha));
    };
    // Rounding while blending can move a channel by a step or two, so each channel may differ by
    // up to 2 of 255.
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 2
               && std::abs (a.getGreen() - b.getGreen()) <= 2
               && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    struct HoverCase
    {
        juce::Button::ButtonState state;
        float alpha;
    };
    // Returning to normal at the end checks that the hover colour is undone, not merely applied.
    for (auto c : { HoverCase { juce::Button::buttonNormal, 0.2f },
                    HoverCase { juce::Button::buttonOver, 0.3f },
                    HoverCase { juce::Button::buttonNormal, 0.2f } })
    {
        button.setState (c.state);
        // The snapshot is taken of the host so that the host's background lies under the button's
        // overlay.
        auto shot = host.createComponentSnapshot (host.getLocalBounds());
        auto seen = shot.getPixelAt (point.x, point.y);
        EXPECT_TRUE (near (seen, expectColour (c.alpha)))
            << "state " << (int) c.state << ": saw " << seen.toString() << ", expected "
            << expectColour (c.alpha).toString();
    }
}

namespace
{
struct LinkCase
{
    const char* name;
    int link;
    const char* text;
    const char* key;     // the settings key of its address
    const char* address; // the configured address, or nullptr for the default
    const char* expected;
};

// Gives gtest the case name to print for each parameter instead of a raw byte dump.
void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.name; }

// Each key gets an address of its own, so a button that reads the wrong key is caught.
const LinkCase linkCases[] = {
    { "WebsiteDefault",
      PanelSupportComponent::websiteLink,
      "Open the vortane audio website",
      "HomePageUrl",
      nullptr,
      "https://www.vortaneaudio.com/" },
    { "ManualDefault",
      PanelSupportComponent::userManualLink,
      "Open the User Manual",
      "DownloadsPageUrl",
      nullptr,
      "https://www.vortaneaudio.com/downloads" },
    { "ForumDefault",
      PanelSupportComponent::forumLink,
      "Need help?\nGo to the forum",
      "ForumPageUrl",
      nullptr,
      "https://www.vortaneaudio.com/forum" },
    { "UpdateDefault",
      PanelSupportComponent::updateLink,
      "Check for driver and firmware update",
      "DownloadsPageUrl",
      nullptr,
      "https://www.vortaneaudio.com/downloads" },
    { "WebsiteConfigured",
      PanelSupportComponent::websiteLink,
      "Open the vortane audio website",
      "HomePageUrl",
      "http://home.example/",
      "http://home.example/" },
    { "ManualConfigured",
      PanelSupportComponent::userManualLink,
      "Open the User Manual",
      "DownloadsPageUrl",
      "https://dl.example/get?a=1;b=$(id)&c=`id`",
      "https://dl.example/get?a=1;b=$(id)&c=`id`" },
    { "ForumConfigured",
      PanelSupportComponent::forumLink,
      "Need help?\nGo to the forum",
      "ForumPageUrl",
      "HTTPS://forum.example/t/1",
      "HTTPS://forum.example/t/1" },
    { "UpdateConfigured",
      PanelSupportComponent::updateLink,
      "Check for driver and firmware update",
      "DownloadsPageUrl",
      "https://dl.example/updates",
      "https://dl.example/updates" },
};

// Reuses the whole fixture and only adds the table parameter.
class PanelSupportLinkTest : public PanelSupportComponentTest,
                             public ::testing::WithParamInterface<LinkCase>
{};
} // namespace

TEST_P (PanelSupportLinkTest, EachButtonOpensItsAddressInTheBrowser)
{
    const auto& c = GetParam();
    // Default cases leave all three keys unset, so the panel must fall back to its built-in
    // addresses.
    if (c.address != nullptr)
    {
        Settings::getUserSettings().setValue ("HomePageUrl", "https://other.example/home");
        Settings::getUserSettings().setValue ("DownloadsPageUrl", "https://other.example/dl");
        Settings::getUserSettings().setValue ("ForumPageUrl", "https://other.example/forum");
        Settings::getUserSettings().setValue (c.key, c.address);
    }
    // Installed after the settings are written and before the click, so the panel's launch finds
    // this tool.
    tool.install();
    EXPECT_EQ (panel->getButton (c.link).getButtonText(), c.text);

    click (c.link);
    // The address must arrive as exactly one argument and unchanged, including the semicolon, $()
    // and backticks of the manual case.
    EXPECT_EQ (tool.waitForArgs(), juce::StringArray (c.expected));
    // No open popup means no error was reported, and on failure the text of the report is printed.
    EXPECT_EQ (manager->getNumOpen(), 0) << shownMessage();
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PanelSupportLinkTest,
                          ::testing::ValuesIn (linkCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (PanelSupportComponentTest, AnAddressThatIsNotAWebPageStartsNothingAndIsReported)
{
    tool.install();
    // Each of these must be rejected before anything starts: a file scheme, a lone option flag, a
    // script scheme, a scheme with no host, an ftp scheme, a path with a space, an address with no
    // scheme, and an empty string.
    const char* refused[] = { "file:///etc/passwd",
                              "-x",
                              "javascript:alert(1)",
                              "https://",
                              "ftp://a.b",
                              "http://a.b/x y",
                              "www.vortaneaudio.com",
                              "" };
    for (auto* address : refused)
    {
        SCOPED_TRACE (address);
        Settings::getUserSettings().setValue ("ForumPageUrl", address);
        click (PanelSupportComponent::forumLink);
        ASSERT_EQ (manager->getNumOpen(), 1);
        // The report must quote the rejected address and say that it was not opened.
        EXPECT_TRUE (shownMessage().contains ("\"" + juce::String (address) + "\""))
            << shownMessage();
        EXPECT_TRUE (shownMessage().contains ("not opened")) << shownMessage();
        // Closed on each round, so that the next click's report is the only popup open.
        manager->closeAll();
    }
    // The tool would have written its file well within this time had anything started it.
    MessagePump::pump (300);
    // An absent argument file means none of the eight addresses started the tool.
    EXPECT_FALSE (tool.argsFile().exists());
}

TEST_F (PanelSupportComponentTest, ABrowserThatCannotBeStartedIsReportedWithTheAddress)
{
    tool.hideEveryTool();
    // openPage is called directly and must return false when nothing can be started, leaving one
    // report that names the address.
    EXPECT_FALSE (panel->openPage ("https://www.vortaneaudio.com/forum"));
    ASSERT_EQ (manager->getNumOpen(), 1);
    EXPECT_TRUE (shownMessage().contains ("https://www.vortaneaudio.com/forum")) << shownMessage();
}

TEST_F (PanelSupportComponentTest, TheLogoOpensTheHomePage)
{
    Settings::getUserSettings().setValue ("HomePageUrl", "https://home.example/");
    tool.install();
    auto& logos = panel->getAboutBox().getLogos();
    auto centre = logos.getLocalBounds().getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // A mouse-up at the logo's centre, with no modifier keys and a click count of 1, built by hand
    // instead of coming from a real mouse.
    juce::MouseEvent up (source,
                         centre,
                         juce::ModifierKeys(),
                         juce::MouseInputSource::defaultPressure,
                         juce::MouseInputSource::defaultOrientation,
                         juce::MouseInputSource::defaultRotation,
                         juce::MouseInputSource::defaultTiltX,
                         juce::MouseInputSource::defaultTiltY,
                         &logos,
                         &logos,
                         now,
                         centre,
                         now,
                         1,
                         false);
    // Calling mouseUp directly skips hit testing and any mouse-down.
    logos.mouseUp (up);
    EXPECT_EQ (tool.waitForArgs(), juce::StringArray ("https://home.example/"));
}

TEST_F (PanelSupportComponentTest, TheCreditsRollWhileThePanelIsShown)
{
    auto& credits = panel->getAboutBox().getCredits();
    const auto& script = AboutBox::Credits::getScript();
    // At least three steps are needed for the two headings below plus the wrap-around check at the
    // end.
    ASSERT_GE (script.size(), 3u);
    EXPECT_EQ (script[0].heading, "Powered by");
    EXPECT_TRUE (script[0].showBadges);
    EXPECT_EQ (script[1].heading, "Credits");
    for (auto& step : script)
        EXPECT_TRUE (step.durationMs == 1000 || step.durationMs == 2000) << step.heading;

    panel->panelShown();
    EXPECT_TRUE (credits.isRunning());
    EXPECT_EQ (credits.getStepIndex(), 0);
    for (size_t i = 1; i < script.size(); ++i)
    {
        // Steps are advanced by hand instead of waiting out each duration, so the loop runs at
        // once.
        credits.advanceStep();
        EXPECT_EQ (credits.getStepIndex(), (int) i);
    }
    credits.advanceStep();
    EXPECT_EQ (credits.getStepIndex(), 0) << "the roll starts again after the last step";

    // Hiding the panel must stop the roll.
    panel->panelHidden();
    EXPECT_FALSE (credits.isRunning());
}
