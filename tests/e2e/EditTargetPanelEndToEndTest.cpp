#include "AppEndToEndTest.h"
#include <gtest/gtest.h>

namespace
{
/** The tree's own component of a target row (listed just before the row's named component):
    it takes the row's mouse events, so the pointer is seen over it. */
std::optional<UiNode> targetRow (const UiTree& tree, const juce::String& name)
{
    for (size_t i = 1; i < tree.size(); ++i)
        if (tree[i].id == "targetRow" && tree[i].name == name
            && tree[i - 1].className.contains ("ItemComponent"))
            return tree[i - 1];
    return std::nullopt;
}

/** Clicks the named button once the popup holding it has settled (it fades in: the pointer is
    seen over it only then). */
bool clickWhenSettled (AppHarness& harness, const juce::String& name)
{
    if (! harness
              .waitForTree ([&] (const UiTree& tree) { return findNamed (tree, name).has_value(); },
                            10000)
              .has_value())
        return false;
    for (int attempt = 0; attempt < 10; ++attempt)
        if (auto button = findNamed (harness.readTree(), name); button && harness.click (*button))
            return true;
    return false;
}

/** Clicks the row and presses Delete, again when the question does not come (the first click
    into the window may only give it the focus). */
bool deleteRow (AppHarness& harness, const juce::String& name, const juce::String& button)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto row = targetRow (harness.readTree(), name);
        if (! row || ! harness.click (*row))
            return false;
        juce::Thread::sleep (300);
        if (! harness.pressKey ("Delete"))
            return false;
        if (harness
                .waitForTree (
                    [&] (const UiTree& tree) { return findNamed (tree, button).has_value(); }, 3000)
                .has_value())
            return clickWhenSettled (harness, button);
    }
    return false;
}
} // namespace

/** The Edit Target panel of the real program on the disk of the command-line companion's demo,
    given as the stored directory location. */
class EditTargetPanelEndToEnd : public AppEndToEndTest
{
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        if (! isSetUp())
            return;
        disk = harness->getDemoFolder().getChildFile ("Disk");
    }

    /** Starts with Orvex enabled and the target stored, and opens the Edit Target panel. */
    void startOnTheEditTargetPanel (const juce::String& storedTarget)
    {
        juce::StringPairArray values;
        values.set ("TargetDeviceEnablement3", "1");
        values.set ("InSituPanelSelectedTargetLocation", storedTarget);
        ASSERT_TRUE (addSettings (harness->getSettingsFile(), values));
        ASSERT_TRUE (harness->start()) << harness->describe();
        auto head = harness->waitForComponent ("headButton:Edit Target");
        ASSERT_TRUE (head.has_value()) << harness->describe();
        ASSERT_TRUE (harness->click (*head));
    }

    juce::File disk;
};

TEST_F (EditTargetPanelEndToEnd, BrowsesTheDemoDiskAndDeletesASongAfterTheQuestion)
{
    startOnTheEditTargetPanel (disk.getFullPathName());
    const auto outro = disk.getChildFile ("Music/Outro.wav");
    ASSERT_TRUE (outro.existsAsFile());

    auto listed = harness->waitForTree (
        [] (const UiTree& tree) {
            return targetRow (tree, "Outro").has_value() && targetRow (tree, "Opener").has_value();
        },
        15000);
    ASSERT_TRUE (listed.has_value()) << harness->describe();
    EXPECT_TRUE (findNamed (*listed, "MultiTrack").has_value());
    EXPECT_TRUE (findNamed (*listed, "Music").has_value());

    // The details of the selected song.
    ASSERT_TRUE (harness->click (*targetRow (*listed, "Opener")));
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
    {
        juce::Thread::sleep (500);
        harness->screenshot ("edit-target-panel", harness->findMainWindow()->getWindow());
    }

    ASSERT_TRUE (deleteRow (*harness, "Outro", "Yes, delete the Song")) << harness->describe();

    auto gone = harness->waitForTree (
        [] (const UiTree& tree) {
            return ! targetRow (tree, "Outro").has_value()
                   && targetRow (tree, "Opener").has_value();
        },
        10000);
    ASSERT_TRUE (gone.has_value()) << harness->describe();
    EXPECT_FALSE (outro.exists());
    EXPECT_TRUE (disk.getChildFile ("MultiTrack/Live/Opener").isDirectory());
    EXPECT_EQ (harness->readSetting ("InSituPanelSelectedTargetLocation"), disk.getFullPathName());
}

TEST_F (EditTargetPanelEndToEnd, DiskGoneAndBackWhileTheProgramRuns)
{
    startOnTheEditTargetPanel (disk.getFullPathName());
    auto hasOpener = [] (const UiTree& tree) { return targetRow (tree, "Opener").has_value(); };
    ASSERT_TRUE (harness->waitForTree (hasOpener, 15000).has_value()) << harness->describe();

    // The disk goes away while the program runs: showing the panel again finds nothing, and the
    // program keeps answering.
    const auto away = disk.getSiblingFile ("DiskAway");
    ASSERT_TRUE (disk.moveFileTo (away));
    auto showPanel = [this] (const juce::String& name) {
        auto button = harness->waitForComponent ("headButton:" + name);
        return button.has_value() && harness->click (*button);
    };
    ASSERT_TRUE (showPanel ("Home"));
    ASSERT_TRUE (showPanel ("Edit Target"));
    ASSERT_TRUE (
        harness->waitForTree ([&] (const UiTree& tree) { return ! hasOpener (tree); }, 10000)
            .has_value())
        << harness->describe();
    EXPECT_TRUE (away.getChildFile ("MultiTrack/Live/Opener").isDirectory());

    // Back again: the same target shows its content once more.
    ASSERT_TRUE (away.moveFileTo (disk));
    ASSERT_TRUE (showPanel ("Home"));
    ASSERT_TRUE (showPanel ("Edit Target"));
    EXPECT_TRUE (harness->waitForTree (hasOpener, 10000).has_value()) << harness->describe();
    EXPECT_EQ (harness->readSetting ("InSituPanelSelectedTargetLocation"), disk.getFullPathName());
}
