#include "AppEndToEndTest.h"
#include <gtest/gtest.h>

namespace
{
/** The tree's own component of a row (listed just before the row's named component): it takes
    the row's mouse events, so the pointer is seen over it. */
std::optional<UiNode> rowItemComponent (const UiTree& tree, const juce::String& name)
{
    for (size_t i = 1; i < tree.size(); ++i)
        if (tree[i].id == "explorerRow" && tree[i].name == name
            && tree[i - 1].className.contains ("ItemComponent"))
            return tree[i - 1];
    return std::nullopt;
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
class HomePanelEndToEnd : public AppEndToEndTest
{
protected:
    /** Enables Orvex and starts the program; false when it did not show the demo's rows. */
    bool startWithOrvex()
    {
        juce::StringPairArray devices;
        devices.set ("TargetDeviceEnablement3", "1");
        if (! addSettings (harness->getSettingsFile(), devices) || ! harness->start())
            return false;
        return harness
            ->waitForTree (
                [] (const UiTree& tree) { return findNamed (tree, "Opener").has_value(); }, 15000)
            .has_value();
    }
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
        harness->screenshot ("home-panel-tree", harness->findMainWindow()->getWindow());
}

TEST_F (HomePanelEndToEnd, F2RenamesASongAndRewritesThePlaylistThatUsesIt)
{
    ASSERT_TRUE (startWithOrvex()) << harness->describe();
    const auto library = harness->getDemoFolder().getChildFile ("ProjectLib/Orvex");
    const auto oldFile = library.getChildFile ("Multitrack Songs/Live/Opener.songprj");
    const auto newFile = library.getChildFile ("Multitrack Songs/Live/Encore.songprj");
    const auto playlist = library.getChildFile ("Playlists/Friday.playlistprj");
    ASSERT_TRUE (playlist.loadFileAsString().contains ("Live/Opener.songprj"));

    auto row = rowItemComponent (harness->readTree(), "Opener");
    ASSERT_TRUE (row.has_value());
    ASSERT_TRUE (harness->click (*row));
    ASSERT_TRUE (harness->pressKey ("F2"));
    ASSERT_TRUE (harness->waitForComponent ("nameEditor").has_value()
                 || harness
                        ->waitForTree ([] (const UiTree& tree) {
                            return findNamed (tree, "nameEditor").has_value();
                        })
                        .has_value())
        << harness->describe();
    ASSERT_TRUE (harness->typeText ("Encore"));
    ASSERT_TRUE (harness->pressKey ("Return"));

    // Friday uses the song: the program asks before renaming and rewriting it.
    const juce::String yes ("Yes, rename and update the Playlist");
    auto asked = harness->waitForTree (
        [&] (const UiTree& tree) { return findNamed (tree, yes).has_value(); }, 10000);
    ASSERT_TRUE (asked.has_value()) << harness->describe();
    // The popup fades in: the pointer is seen over the button only once it has settled.
    bool clicked = false;
    for (int attempt = 0; attempt < 10 && ! clicked; ++attempt)
        if (auto button = findNamed (harness->readTree(), yes))
            clicked = harness->click (*button);
    ASSERT_TRUE (clicked) << harness->describe();

    auto renamed = harness->waitForTree (
        [] (const UiTree& tree) { return findNamed (tree, "Encore").has_value(); }, 10000);
    ASSERT_TRUE (renamed.has_value()) << harness->describe();
    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_FALSE (oldFile.exists());
    const auto text = playlist.loadFileAsString();
    EXPECT_TRUE (text.contains ("Live/Encore.songprj")) << text;
    EXPECT_FALSE (text.contains ("Live/Opener.songprj")) << text;
}

TEST_F (HomePanelEndToEnd, ClosedFoldersStayClosedWhenTheWindowIsClosedAndOpenedAgain)
{
    ASSERT_TRUE (startWithOrvex()) << harness->describe();

    // "Live" closed with the keyboard: its songs leave the tree.
    auto live = rowItemComponent (harness->readTree(), "Live");
    ASSERT_TRUE (live.has_value());
    ASSERT_TRUE (harness->click (*live));
    ASSERT_TRUE (harness->pressKey ("Left"));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         return ! findNamed (tree, "Opener").has_value()
                                && findNamed (tree, "Live").has_value();
                     })
                     .has_value())
        << harness->describe();

    auto window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    ASSERT_TRUE (harness->closeWindow (window->getWindow()));
    ASSERT_EQ (harness->waitForExit (10000), std::optional<int> (0)) << harness->describe();
    // The settings file holds the openness as an element of its own (an XML value).
    const auto settings = harness->getSettingsFile().loadFileAsString();
    EXPECT_TRUE (settings.contains ("HomePanelExplorerOpenness")) << settings;
    EXPECT_TRUE (settings.contains ("CLOSED")) << settings;

    // Started again: the library's rows come back with "Live" closed and the rest open.
    ASSERT_TRUE (harness->start()) << harness->describe();
    auto shown = harness->waitForTree (
        [] (const UiTree& tree) {
            return findNamed (tree, "Big Room").has_value()
                   && findNamed (tree, "Friday").has_value()
                   && findNamed (tree, "Live").has_value();
        },
        15000);
    ASSERT_TRUE (shown.has_value()) << harness->describe();
    // The rows are all there once the section shows its first ones; give a late one a moment.
    EXPECT_FALSE (
        harness
            ->waitForTree (
                [] (const UiTree& tree) { return findNamed (tree, "Opener").has_value(); }, 1000)
            .has_value())
        << harness->describe();

    // Opened again, it stays open at the next start. The pointer rests where it was and the
    // tooltip of the row beneath it may cover "Live": the pointer goes away first, then to the
    // row, looked up again for each try.
    if (auto away = harness->waitForComponent ("homeSplitter"))
        harness->hover (*away);
    bool clicked = false;
    for (int attempt = 0; attempt < 10 && ! clicked; ++attempt)
        if (auto again = rowItemComponent (harness->readTree(), "Live"))
            clicked = harness->click (*again);
    ASSERT_TRUE (clicked) << harness->describe();
    ASSERT_TRUE (harness->pressKey ("Right"));
    ASSERT_TRUE (harness
                     ->waitForTree (
                         [] (const UiTree& tree) { return findNamed (tree, "Opener").has_value(); })
                     .has_value())
        << harness->describe();
    window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    ASSERT_TRUE (harness->closeWindow (window->getWindow()));
    ASSERT_EQ (harness->waitForExit (10000), std::optional<int> (0)) << harness->describe();
    ASSERT_TRUE (harness->start()) << harness->describe();
    EXPECT_TRUE (
        harness
            ->waitForTree (
                [] (const UiTree& tree) { return findNamed (tree, "Opener").has_value(); }, 15000)
            .has_value())
        << harness->describe();
}

TEST_F (HomePanelEndToEnd, TheDetailsShowASongsTracksAndAWavRemovedBehindTheProgramsBack)
{
    ASSERT_TRUE (startWithOrvex()) << harness->describe();
    const auto audio = harness->getDemoFolder().getChildFile ("AudioLib");

    auto opener = rowItemComponent (harness->readTree(), "Opener");
    ASSERT_TRUE (opener.has_value());
    ASSERT_TRUE (harness->click (*opener));
    auto tracks = harness->waitForTree (
        [] (const UiTree& tree) {
            for (auto* name : { "Tracks:", "Kick", "Snare", "Bass", "Keys" })
                if (! findNamed (tree, name).has_value())
                    return false;
            return true;
        },
        10000);
    ASSERT_TRUE (tracks.has_value()) << harness->describe();
    EXPECT_FALSE (findNamed (*tracks, "Missing Wav file").has_value());
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
    {
        // The wave images are computed in the background: give them a moment to be drawn.
        harness->waitForTree ([] (const UiTree&) { return false; }, 2000);
        harness->screenshot ("home-panel", harness->findMainWindow()->getWindow());
    }

    // A track file deleted in a file manager, then the refresh button.
    auto keys = audio.getChildFile ("Orvex/Opener/Keys.wav");
    ASSERT_TRUE (keys.existsAsFile()) << keys.getFullPathName();
    ASSERT_TRUE (keys.deleteFile());
    auto refresh = harness->waitForComponent ("refreshLibrary");
    ASSERT_TRUE (refresh.has_value());
    ASSERT_TRUE (harness->click (*refresh));
    EXPECT_TRUE (harness
                     ->waitForTree (
                         [] (const UiTree& tree) {
                             return findNamed (tree, "Missing Wav file").has_value();
                         },
                         10000)
                     .has_value())
        << harness->describe();

    // A stereo song whose wav file went the same way.
    ASSERT_TRUE (audio.getChildFile ("Stereo/Intro.wav").deleteFile());
    auto intro = rowItemComponent (harness->readTree(), "Intro");
    ASSERT_TRUE (intro.has_value());
    // Past the double-click time (400 ms), so that this click is one of its own.
    harness->waitForTree ([] (const UiTree&) { return false; }, 600);
    ASSERT_TRUE (harness->click (*intro));
    refresh = harness->waitForComponent ("refreshLibrary");
    ASSERT_TRUE (refresh.has_value());
    ASSERT_TRUE (harness->click (*refresh));
    EXPECT_TRUE (
        harness
            ->waitForTree (
                [] (const UiTree& tree) { return findNamed (tree, "Missing file").has_value(); },
                10000)
            .has_value())
        << harness->describe();

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
        harness->screenshot ("home-panel-missing", harness->findMainWindow()->getWindow());
}
