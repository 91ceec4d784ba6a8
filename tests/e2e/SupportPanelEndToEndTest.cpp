#include "AppEndToEndTest.h"
#include "StandInTools.h"
#include <gtest/gtest.h>
#include <optional>

/** The Support panel of the real program, with a stand-in `xdg-open` first on the program's
    PATH that writes the address it was given to a file. */
class SupportPanelEndToEnd : public AppEndToEndTest
{
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        if (! isSetUp())
            return;
        tools = std::make_unique<StandInTools> (harness->getHome().getChildFile ("fake-tools"));
        ASSERT_TRUE (tools->add ("xdg-open"));
    }

    /** Starts the program with the stand-in first on its PATH (the harness hands the program
        this process's environment). */
    bool startWithFakeBrowser()
    {
        tools->putFirstOnPath();
        const auto started = harness->start();
        tools->restorePath();
        return started;
    }

    juce::File argsFile() const { return tools->argsFile ("xdg-open"); }

    /** The arguments the stand-in browser was started with, once it has run (nothing after 5 s). */
    std::optional<juce::StringArray> waitForOpenedAddresses() const
    {
        const auto file = argsFile();
        for (int i = 0; i < 100 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (50);
        if (! file.existsAsFile())
            return std::nullopt;
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    /** A message popup opened from a button takes the focus: Return answers it and Escape
        closes it, each time giving the focus back to the button, which is not pressed again. */
    void checkMessagePopupKeys (bool takeScreenshot)
    {
        juce::StringPairArray values;
        values.set ("DownloadsPageUrl", "file:///etc/passwd");
        ASSERT_TRUE (addSettings (harness->getSettingsFile(), values));
        ASSERT_TRUE (startWithFakeBrowser()) << harness->describe();
        auto head = harness->waitForComponent ("headButton:Support");
        ASSERT_TRUE (head.has_value() && harness->click (*head)) << harness->describe();
        auto shown = harness->waitForTree (
            [] (const UiTree& tree) {
                return findByName (tree, "Open the User Manual") != nullptr;
            },
            10000);
        ASSERT_TRUE (shown.has_value()) << harness->describe();
        auto button = findNamed (*shown, "Open the User Manual");
        ASSERT_TRUE (button.has_value());

        auto countMessages = [] (const UiTree& tree) {
            int count = 0;
            for (auto& node : tree)
                count += node.className == "PopupDialog1Btn" ? 1 : 0;
            return count;
        };
        for (const char* key : { "Return", "Escape" })
        {
            SCOPED_TRACE (key);
            ASSERT_TRUE (harness->click (*button)) << harness->describe();
            auto opened = harness->waitForTree ([&] (const UiTree& tree) {
                auto* ok = findByName (tree, "OK");
                return countMessages (tree) == 1 && ok != nullptr && ok->hasState ("focused");
            });
            ASSERT_TRUE (opened.has_value())
                << "the message takes the focus" << harness->describe();
            if (takeScreenshot && std::string (key) == "Escape")
            {
                juce::Thread::sleep (400); // past the fade-in
                harness->screenshot ("popup-focus", harness->findMainWindow()->getWindow());
            }

            ASSERT_TRUE (harness->pressKey (key));
            auto closed = harness->waitForTree ([&] (const UiTree& tree) {
                auto* behind = findByName (tree, "Open the User Manual");
                return countMessages (tree) == 0 && behind != nullptr
                       && behind->hasState ("focused");
            });
            ASSERT_TRUE (closed.has_value())
                << "closed by the key, the focus back on the button" << harness->describe();
        }
        EXPECT_FALSE (argsFile().existsAsFile()) << "no address but a web page is handed over";
    }

    std::unique_ptr<StandInTools> tools;
};

TEST_F (SupportPanelEndToEnd, ShowsTheVersionAndOpensTheUserManualPage)
{
    ASSERT_TRUE (startWithFakeBrowser()) << harness->describe();
    auto head = harness->waitForComponent ("headButton:Support");
    ASSERT_TRUE (head.has_value()) << harness->describe();
    ASSERT_TRUE (harness->click (*head));

    auto shown = harness->waitForTree (
        [] (const UiTree& tree) {
            return findById (tree, "panel:Support") != nullptr
                   && findByName (tree, "Open the User Manual") != nullptr;
        },
        10000);
    ASSERT_TRUE (shown.has_value()) << harness->describe();
    EXPECT_NE (findByName (*shown, "Version 2.0.034"), nullptr) << harness->describe();

    auto manual = findNamed (*shown, "Open the User Manual");
    ASSERT_TRUE (manual.has_value());
    ASSERT_TRUE (harness->click (*manual)) << harness->describe();

    auto opened = waitForOpenedAddresses();
    ASSERT_TRUE (opened.has_value()) << harness->describe();
    EXPECT_EQ (*opened, juce::StringArray ("https://www.vortaneaudio.com/downloads"));

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
    {
        // Past "Powered by" (2 s) and "Credits" (1 s): the picture shows a contributor.
        juce::Thread::sleep (3500);
        harness->screenshot ("support-panel", harness->findMainWindow()->getWindow());
    }
}

// F1 opens the User Manual page from anywhere in the window.
TEST_F (SupportPanelEndToEnd, F1OpensTheUserManualPage)
{
    ASSERT_TRUE (startWithFakeBrowser()) << harness->describe();
    ASSERT_TRUE (harness->waitForComponent ("panel:Home").has_value()) << harness->describe();
    ASSERT_TRUE (harness->pressKey ("F1"));
    auto opened = waitForOpenedAddresses();
    ASSERT_TRUE (opened.has_value()) << harness->describe();
    EXPECT_EQ (*opened, juce::StringArray ("https://www.vortaneaudio.com/downloads"));
}

// A message popup opened by a button takes the keyboard focus: Return answers the popup and
// never presses the button behind it again (which stacked one message per press), Escape closes
// it, and the focus goes back to the button.
TEST_F (SupportPanelEndToEnd, AMessagePopupTakesTheKeysAwayFromTheButtonBehindIt)
{
    checkMessagePopupKeys (true);
}

// The same on a desktop: the window manager gives the keyboard to the window, and the popup
// takes it from there.
TEST_F (SupportPanelEndToEnd, AMessagePopupTakesTheKeysUnderAWindowManager)
{
    juce::String whyNot;
    if (! moveToWindowManagerDisplay (whyNot))
        GTEST_SKIP() << whyNot;
    tools = std::make_unique<StandInTools> (harness->getHome().getChildFile ("fake-tools"));
    ASSERT_TRUE (tools->add ("xdg-open"));
    checkMessagePopupKeys (false);
}
