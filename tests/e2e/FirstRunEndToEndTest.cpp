/*
 * End-to-end tests of the program's first start, driven through a harness that launches it, reads
 * its component tree and sends clicks and keys. SetUp removes the settings file the harness wrote,
 * so every start begins with no settings. One test fills in the setup wizard and stops the
 * program, then checks the saved settings. It then restarts to confirm the wizard stays away. The
 * other test seeds a library and settings file in the former layout, then expects an upgrade
 * notice, then the wizard, then moved files. It then checks that a further start repeats neither.
 */
#include "AppEndToEndTest.h"
#include <gtest/gtest.h>

namespace
{
// Scans every node for an explorer row carrying this name; an empty tree gives false.
bool hasRow (const UiTree& tree, const juce::String& name)
{
    for (auto& node : tree)
        if (node.id == "explorerRow" && node.name == name)
            return true;
    return false;
}
} // namespace

/** The real program started with an empty HOME: no settings file at all. */
class FirstRunEndToEnd : public AppEndToEndTest
{
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        // Returns before touching the settings file when the base set-up did not finish.
        if (! isSetUp())
            return;
        // The harness writes a settings file of a set-up program; a first run has none.
        ASSERT_TRUE (harness->getSettingsFile().deleteFile());
    }

    /** Clicks the component, trying again while a popup fades in under the pointer. */
    bool clickId (const juce::String& id)
    {
        // Up to ten attempts, each waiting up to 10000 ms, so a missing component can take about
        // 100 s to fail. A found node whose click fails also uses up an attempt.
        for (int attempt = 0; attempt < 10; ++attempt)
            if (auto node = harness->waitForComponent (id, 10000); node && harness->click (*node))
                return true;
        return false;
    }

    /** Types a folder into a path field the way a user would: click, select all, type, Return. */
    bool typeFolder (const juce::String& id, const juce::File& folder)
    {
        // Each step runs only if the one before succeeded. Ctrl+A selects any text already in the
        // field, so the typed path replaces it instead of being appended.
        return clickId (id) && harness->pressKey ("ctrl+a")
               && harness->typeText (folder.getFullPathName()) && harness->pressKey ("Return");
    }

    static bool screenshotsWanted()
    {
        // Any non-empty value turns screenshots on; unset or empty means off.
        return juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {})
            .isNotEmpty();
    }
};

TEST_F (FirstRunEndToEnd, TheWizardSetsUpTheLibrariesAndIsNotShownAgain)
{
    ASSERT_TRUE (harness->start()) << harness->describe();
    // The Orvex device button is the sign that the wizard, not the Home panel, came up.
    ASSERT_TRUE (harness->waitForComponent ("wizard:device:Orvex", 10000).has_value())
        << harness->describe();

    const auto demo = harness->getDemoFolder();
    ASSERT_TRUE (clickId ("wizard:device:Orvex")) << harness->describe();
    ASSERT_TRUE (typeFolder ("wizard:projectLibrary:path", demo.getChildFile ("ProjectLib")));
    ASSERT_TRUE (typeFolder ("wizard:audioLibrary:path", demo.getChildFile ("AudioLib")));
    if (screenshotsWanted())
        harness->screenshot ("welcome-wizard", harness->findMainWindow()->getWindow());
    ASSERT_TRUE (clickId ("wizard:Next")) << harness->describe();
    ASSERT_TRUE (clickId ("wizard:Finish")) << harness->describe();

    // The Home panel shows the demo's Orvex songs.
    auto home = harness->waitForTree (
        [] (const UiTree& tree) {
            // Needs both the Orvex row and the Finish button gone, so a row seen while the wizard
            // is still open does not count.
            return hasRow (tree, "Opener") && findById (tree, "wizard:Finish") == nullptr;
        },
        15000);
    ASSERT_TRUE (home.has_value()) << harness->describe();
    EXPECT_TRUE (hasRow (*home, "Ballad"));

    // The settings are read only after the program has stopped. TargetDeviceEnablement3 is Orvex's
    // flag, and both paths must equal the folders typed into the wizard.
    harness->stop();
    EXPECT_EQ (harness->readSetting ("SetVersion"), "5");
    EXPECT_EQ (harness->readSetting ("ProjectLibraryPath2"),
               demo.getChildFile ("ProjectLib").getFullPathName());
    EXPECT_EQ (harness->readSetting ("AudioFileLibraryPath"),
               demo.getChildFile ("AudioLib").getFullPathName());
    EXPECT_EQ (harness->readSetting ("TargetDeviceEnablement3"), "1");

    // The second start goes straight to the Home panel.
    ASSERT_TRUE (harness->start()) << harness->describe();
    ASSERT_TRUE (
        harness->waitForTree ([] (const UiTree& tree) { return hasRow (tree, "Opener"); }, 15000)
            .has_value())
        << harness->describe();
    // Past the start-up checks (half a second after the window), no wizard comes.
    EXPECT_FALSE (harness
                      ->waitForTree (
                          [] (const UiTree& tree) {
                              // A wizard appearing within these 2000 ms fails the test; timing out
                              // is the pass.
                              return findById (tree, "wizard:device:Orvex") != nullptr;
                          },
                          2000)
                      .has_value());

    // The Settings button is clicked only when screenshots are wanted, because of the
    // short-circuit.
    if (screenshotsWanted() && clickId ("headButton:Settings"))
    {
        harness->waitForComponent ("settings:device:Orvex");
        juce::Thread::sleep (500);
        harness->screenshot ("settings-panel", harness->findMainWindow()->getWindow());
    }
}

TEST_F (FirstRunEndToEnd, AFormerLibraryIsUpgradedOnceBeforeTheWizard)
{
    // The demo's Orvex songs and playlists in the former layout, and the former program's
    // settings pointing at them.
    const auto demo = harness->getDemoFolder();
    // Each former library lives under the fake home, kept apart from the demo folder the wizard
    // test uses.
    const auto former = harness->getHome().getChildFile ("Music/Vortane/PlexaProjects");
    ASSERT_TRUE (demo.getChildFile ("ProjectLib/Orvex/Multitrack Songs")
                     .copyDirectoryTo (former.getChildFile ("SongLib/Orvex")));
    ASSERT_TRUE (demo.getChildFile ("ProjectLib/Orvex/Playlists")
                     .copyDirectoryTo (former.getChildFile ("PlaylistLib/Orvex")));
    // The former settings use the property-file XML form: one VALUE child per key, with name and
    // val attributes. ProjectLibraryPath, without the 2, points at the former folder.
    juce::XmlElement settings ("PROPERTIES");
    for (auto [key, value] :
         { std::pair { "ProjectLibraryPath", former.getFullPathName() },
           std::pair { "AudioFileLibraryPath", demo.getChildFile ("AudioLib").getFullPathName() } })
    {
        auto* e = settings.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    const auto formerSettings =
        harness->getHome().getChildFile (".vortane audio Plexa/vortane audio Plexa.settings");
    ASSERT_TRUE (formerSettings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.writeTo (formerSettings));

    ASSERT_TRUE (harness->start()) << harness->describe();
    auto told = harness->waitForTree (
        [] (const UiTree& tree) { return findNamed (tree, "I understand").has_value(); }, 20000);
    ASSERT_TRUE (told.has_value()) << harness->describe();
    if (screenshotsWanted())
        harness->screenshot ("library-upgraded", harness->findMainWindow()->getWindow());
    // The tree is read again on each try, with no pause between tries, while the notice's button
    // settles.
    bool clicked = false;
    for (int attempt = 0; attempt < 10 && ! clicked; ++attempt)
        if (auto button = findNamed (harness->readTree(), "I understand"))
            clicked = harness->click (*button);
    ASSERT_TRUE (clicked) << harness->describe();

    // Then the first run's wizard, on the upgraded library.
    ASSERT_TRUE (clickId ("wizard:device:Orvex")) << harness->describe();
    ASSERT_TRUE (clickId ("wizard:Next")) << harness->describe();
    ASSERT_TRUE (clickId ("wizard:Finish")) << harness->describe();
    ASSERT_TRUE (
        harness->waitForTree ([] (const UiTree& tree) { return hasRow (tree, "Opener"); }, 15000)
            .has_value())
        << harness->describe();

    // After the upgrade, former/SongLib/Orvex/Live/Opener.songprj should exist at
    // former/Orvex/Multitrack Songs/Live/Opener.songprj. The untouched copy should sit under
    // PlexaProjects-old/SongLib. Its log should record "> Done!".
    const auto old = former.getSiblingFile ("PlexaProjects-old");
    EXPECT_TRUE (former.getChildFile ("Orvex/Multitrack Songs/Live/Opener.songprj").existsAsFile());
    EXPECT_TRUE (former.getChildFile ("Orvex/Playlists/Friday.playlistprj").existsAsFile());
    EXPECT_TRUE (old.getChildFile ("SongLib/Orvex/Live/Opener.songprj").existsAsFile());
    EXPECT_FALSE (former.getChildFile ("SongLib").exists());
    EXPECT_TRUE (former.getChildFile ("migration.log").loadFileAsString().contains ("> Done!"));

    // Once: the next start neither upgrades nor asks.
    harness->stop();
    EXPECT_EQ (harness->readSetting ("ProjectLibraryPath2"), former.getFullPathName());
    ASSERT_TRUE (harness->start()) << harness->describe();
    ASSERT_TRUE (
        harness->waitForTree ([] (const UiTree& tree) { return hasRow (tree, "Opener"); }, 15000)
            .has_value());
    EXPECT_FALSE (harness
                      ->waitForTree (
                          [] (const UiTree& tree) {
                              return findNamed (tree, "I understand").has_value()
                                     || findById (tree, "wizard:Next") != nullptr;
                          },
                          2000)
                      .has_value());
    // No PlexaProjects-old-old folder means the third start did not move the library aside a
    // second time.
    EXPECT_FALSE (former.getSiblingFile ("PlexaProjects-old-old").exists());
}
