#include "AppEndToEndTest.h"
#include "StandInTools.h"
#include <gtest/gtest.h>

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

    const auto file = argsFile();
    for (int i = 0; i < 100 && ! file.existsAsFile(); ++i)
        juce::Thread::sleep (50);
    ASSERT_TRUE (file.existsAsFile()) << harness->describe();
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    EXPECT_EQ (lines, juce::StringArray ("https://www.vortaneaudio.com/downloads"));

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
    {
        // Past "Powered by" (2 s) and "Credits" (1 s): the picture shows a contributor.
        juce::Thread::sleep (3500);
        harness->screenshot ("support-panel", harness->findMainWindow()->getWindow());
    }
}
