#include "AppHarness.h"
#include <gtest/gtest.h>

namespace
{
/** Adds values to the settings file the harness wrote, before the program starts. */
bool addSettings (const juce::File& settingsFile, const juce::StringPairArray& values)
{
    auto xml = juce::XmlDocument::parse (settingsFile);
    if (xml == nullptr)
        return false;
    for (auto& key : values.getAllKeys())
    {
        auto* value = xml->createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", values[key]);
    }
    return xml->writeTo (settingsFile);
}

juce::StringArray explorerRowNames (const UiTree& tree)
{
    juce::StringArray names;
    for (auto& node : tree)
        if (node.id == "explorerRow")
            names.add (node.name);
    return names;
}
} // namespace

/** The Home panel of the real program on the demo library of the command-line companion. */
class HomePanelEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! AppHarness::hasDisplay())
            GTEST_SKIP() << "DISPLAY is not set: the end-to-end tests need an X display "
                            "(xvfb-run -s \"-noreset\")";
        harness = std::make_unique<AppHarness>();
        ASSERT_TRUE (harness->isPrepared()) << harness->describe();
    }

    void TearDown() override
    {
        if (harness == nullptr)
            return;
        harness->stop();
        auto output = harness->getAppOutput();
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
        EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
        harness = nullptr;
    }

    std::unique_ptr<AppHarness> harness;
};

TEST_F (HomePanelEndToEnd, ListsTheDemoSongsAndPlaylistsOfTheEnabledDevices)
{
    // Quen-B (1), Orvex (3) and Zentrix (4) enabled; Quen-A (2) never has a group.
    juce::StringPairArray devices;
    devices.set ("TargetDeviceEnablement1", "1");
    devices.set ("TargetDeviceEnablement3", "1");
    devices.set ("TargetDeviceEnablement4", "1");
    ASSERT_TRUE (addSettings (harness->getSettingsFile(), devices));
    ASSERT_TRUE (harness->start()) << harness->describe();

    const juce::StringArray expected { "Zen-trix",  "Orvex",        "Quen-B", "Multitrack Songs",
                                       "Playlists", "Stereo Songs", "Wide",   "Big Room",
                                       "Live",      "Opener",       "Ballad", "Friday",
                                       "Rehearsal", "Intro",        "Outro" };
    auto listed = harness->waitForTree (
        [&] (const UiTree& tree) {
            auto names = explorerRowNames (tree);
            for (auto& name : expected)
                if (! names.contains (name))
                    return false;
            return true;
        },
        15000);
    ASSERT_TRUE (listed.has_value()) << harness->describe();

    auto names = explorerRowNames (*listed);
    EXPECT_FALSE (names.contains ("Sketch")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Multitrack Playlists")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Stereo Playlists")) << names.joinIntoString (", ");
    // The groups in the tree's device order: Zentrix, Orvex, Quen-B.
    EXPECT_LT (names.indexOf ("Zen-trix"), names.indexOf ("Orvex"));
    EXPECT_LT (names.indexOf ("Orvex"), names.indexOf ("Quen-B"));
    EXPECT_LT (names.indexOf ("Quen-B"), names.indexOf ("Stereo Songs"));

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
        harness->screenshot ("home-panel", harness->findMainWindow()->getWindow());
}
