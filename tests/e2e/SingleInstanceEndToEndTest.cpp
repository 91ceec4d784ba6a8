#include "AppEndToEndTest.h"
#include <gtest/gtest.h>

namespace
{
const juce::String productName (PLEXA2_PRODUCT_NAME);

/** The names of the components the project inspector shows (those listed below it). */
juce::StringArray inspectorTexts (const UiTree& tree)
{
    juce::StringArray texts;
    for (size_t i = 0; i < tree.size(); ++i)
    {
        if (tree[i].id != "ProjectInspector")
            continue;
        for (size_t j = i + 1; j < tree.size() && tree[j].depth > tree[i].depth; ++j)
            if (tree[j].name.isNotEmpty())
                texts.add (tree[j].name);
    }
    return texts;
}
} // namespace

/** A second launch of the real program while the first runs, as from the file manager. */
class SingleInstanceEndToEnd : public AppEndToEndTest
{};

TEST_F (SingleInstanceEndToEnd, ASecondLaunchHandsItsProjectToTheFirstWindowAndEnds)
{
    juce::StringPairArray devices;
    devices.set ("TargetDeviceEnablement3", "1"); // Orvex
    ASSERT_TRUE (addSettings (harness->getSettingsFile(), devices));
    ASSERT_TRUE (harness->start()) << harness->describe();
    auto listed = harness->waitForTree (
        [] (const UiTree& tree) { return findNamed (tree, "Ballad").has_value(); }, 15000);
    ASSERT_TRUE (listed.has_value()) << harness->describe();
    // Nothing is selected yet: the inspector shows no song.
    EXPECT_FALSE (inspectorTexts (*listed).contains ("Target Disk Location"))
        << inspectorTexts (*listed).joinIntoString (" | ");
    const auto firstWindow = harness->findMainWindow();
    ASSERT_TRUE (firstWindow.has_value());

    // Without a project: the first window comes to the front and the launch ends at once.
    EXPECT_EQ (harness->launchAgain ({}), std::optional<int> (0)) << harness->describe();

    // With a project of the demo library, by its full path as a file manager gives it.
    auto found =
        harness->getDemoFolder().findChildFiles (juce::File::findFiles, true, "Ballad.songprj");
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (harness->launchAgain ({ found[0].getFullPathName() }), std::optional<int> (0))
        << harness->describe();

    auto selected = harness->waitForTree (
        [] (const UiTree& tree) {
            auto texts = inspectorTexts (tree);
            return texts.contains ("Target Disk Location") && texts.contains ("Track count: ");
        },
        15000);
    ASSERT_TRUE (selected.has_value()) << harness->describe();
    // The inspector shows Ballad: the demo made it with a piano and a strings track, and no
    // other song of the demo has those.
    const auto texts = inspectorTexts (*selected);
    EXPECT_TRUE (texts.contains ("Piano") && texts.contains ("Strings"))
        << texts.joinIntoString (" | ");
    EXPECT_FALSE (texts.contains ("Kick")) << texts.joinIntoString (" | ");

    // One program, one window: the same window as before, and no other with its title.
    EXPECT_TRUE (harness->isRunning());
    auto window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->getWindow(), firstWindow->getWindow());
    EXPECT_EQ (harness->countShownWindowsTitled (productName), 1);
}

TEST_F (SingleInstanceEndToEnd, AProjectFileThatDoesNotExistIsIgnoredAndTheLaunchStillEnds)
{
    ASSERT_TRUE (harness->start()) << harness->describe();
    auto missing = harness->getDemoFolder().getChildFile ("ProjectLib/Orvex/Nowhere.songprj");
    EXPECT_EQ (harness->launchAgain ({ missing.getFullPathName() }), std::optional<int> (0))
        << harness->describe();
    EXPECT_TRUE (harness->isRunning());
    EXPECT_EQ (harness->countShownWindowsTitled (productName), 1);
}
