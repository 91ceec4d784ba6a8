/*
 * Checks the Settings accessors against the private settings file from SettingsFixture. The tests
 * cover defaults on a fresh file, which setters store and notify, what a reset keeps,
 * case-insensitive path tokens, the audio library override, audio device XML and values kept
 * across a reload. A listener collects notifications, which are delivered by running the message
 * loop for a set time. Separate tests cover setting aside an unreadable settings file and reading
 * defaults when no file is attached at all.
 */
#include "core/GlobalNotifier.h"
#include "core/SettingsFixture.h"

namespace
{
// Records each notification under a short name in arrival order, so a test can compare both the
// count and the kind.
struct CountingListener final : public GlobalNotifierListener
{
    juce::StringArray heard;
    void enabledDeviceListChanged() override { heard.add ("devices"); }
    void settingsPathChanged() override { heard.add ("path"); }
    void fixedHardDriveListChanged() override { heard.add ("fixed"); }
};

// Runs the message loop for ms milliseconds, which delivers notifications posted asynchronously.
// The lengths used below are chosen against each notification's deferral.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

class SettingsTest : public SettingsFixture
{};

TEST_F (SettingsTest, FreshFileHasDefaults)
{
    EXPECT_EQ (Settings::getSetVersion(), 0);
    EXPECT_TRUE (Settings::isLibraryUpgradeNeeded());
    auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    EXPECT_EQ (Settings::getProjectLibraryPath(),
               music.getChildFile ("Vortane/ProjectLib").getFullPathName());
    EXPECT_EQ (Settings::getAudioLibraryPath(),
               music.getChildFile ("Vortane/AudioLib").getFullPathName());
    EXPECT_FALSE (
        Settings::isProjectLibraryPathValid()); // the stored value, not the default, counts
    EXPECT_EQ (Settings::getImportFileSplitSize(), 1);
    EXPECT_FALSE (Settings::isDeviceEnabled (1));
    // Marking the settings current is what clears the upgrade need on a fresh file.
    Settings::markSettingsCurrent();
    EXPECT_FALSE (Settings::isLibraryUpgradeNeeded());
}

TEST_F (SettingsTest, PathSettersStoreOnlyChangesAndNotify)
{
    CountingListener listener;
    // An empty path is refused and repeating the stored path is not a change. Only the two real
    // changes, one per path setter, notify.
    EXPECT_FALSE (Settings::setProjectLibraryPath (""));
    EXPECT_TRUE (Settings::setProjectLibraryPath (folder.getFullPathName()));
    EXPECT_FALSE (Settings::setProjectLibraryPath (folder.getFullPathName()));
    EXPECT_TRUE (Settings::isProjectLibraryPathValid());
    EXPECT_TRUE (Settings::setAudioLibraryPath ("/a/b"));
    pump (300);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "path", "path" }));
}

TEST_F (SettingsTest, DeviceEnablementNotifiesOnChangeOnly)
{
    CountingListener listener;
    // Four calls but only two real changes: device 1 and device 3 each go from off to on.
    Settings::setDeviceEnabled (false, 1); // unchanged
    Settings::setDeviceEnabled (true, 1);
    Settings::setDeviceEnabled (true, 3);
    Settings::setDeviceEnabled (true, 3); // unchanged
    pump (50);
    EXPECT_TRUE (listener.heard.isEmpty()); // deferred: nothing before 100 ms of quiet
    pump (300);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "devices", "devices" }));
    // Device 2 was never touched and keeps its default of disabled.
    EXPECT_TRUE (Settings::isDeviceEnabled (3));
    EXPECT_FALSE (Settings::isDeviceEnabled (2));
}

TEST_F (SettingsTest, FixedDrivesAlwaysMarkTheListDefined)
{
    CountingListener listener;
    EXPECT_FALSE (Settings::isFixedDriveListDefined());
    // Storing false still defines the list, and the value is written as "0" under a key built from
    // the drive path.
    Settings::setFixedDrive ("/", false);
    EXPECT_TRUE (Settings::isFixedDriveListDefined());
    EXPECT_EQ (Settings::getUserSettings().getValue ("FixedDrive#/"), "0");
    Settings::setFixedDrive ("/media/disk", true);
    EXPECT_TRUE (Settings::isFixedDrive ("/media/disk"));
    // Both calls notify, including the first one that stored false. 50 ms is enough here, unlike
    // the device list's deferred notice.
    pump (50);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "fixed", "fixed" }));
}

TEST_F (SettingsTest, ResetKeepsOtherKeys)
{
    // These values all change before the reset; the checks below sort them into those the reset
    // restores to defaults and those it keeps.
    Settings::setDeviceEnabled (true, 1);
    Settings::setAudioLibraryPath ("/somewhere/else");
    Settings::setImportFileSplitSize (3);
    Settings::setExportPanelSelectedTargetLocation ("/media/x");
    Settings::markSettingsCurrent();
    Settings::setFixedDrive ("/", true);
    Settings::resetSettings();
    EXPECT_TRUE (Settings::isDeviceEnabled (1));
    EXPECT_EQ (Settings::getAudioLibraryPath(),
               Settings::getDefaultAudioLibraryPath().getFullPathName());
    EXPECT_EQ (Settings::getImportFileSplitSize(), 1);
    EXPECT_EQ (Settings::getSetVersion(), 0);
    EXPECT_FALSE (Settings::isFixedDriveListDefined());
    // The list goes back to undefined, yet the drive's own entry stays, so "/" still counts as
    // fixed.
    EXPECT_TRUE (Settings::isFixedDrive ("/"));
    EXPECT_EQ (Settings::getExportPanelSelectedTargetLocation(), "/media/x");
}

TEST_F (SettingsTest, TokensIgnoreCase)
{
    Settings::setProjectLibraryPath ("/Music/Lib");
    Settings::setAudioLibraryPath ("/Music/Audio");
    // The stored library path is matched case-insensitively as a prefix and replaced by its token,
    // while the rest of the path keeps its case.
    EXPECT_EQ (Settings::encodeProjectPath ("/music/lib/QuenA/Song.songprj"),
               "{$ProjectLib}/QuenA/Song.songprj");
    // Decoding matches the token regardless of case and expands it to the stored path as written.
    EXPECT_EQ (Settings::decodeProjectPath ("{$projectlib}/QuenA/Song.songprj").getFullPathName(),
               "/Music/Lib/QuenA/Song.songprj");
    EXPECT_EQ (Settings::encodeAudioPath ("/MUSIC/AUDIO/a.wav"), "{$AudioLib}/a.wav");
    EXPECT_EQ (Settings::decodeAudioPath ("{$AudioLib}/a.wav").getFullPathName(),
               "/Music/Audio/a.wav");
    // A path outside both libraries passes through unchanged.
    EXPECT_EQ (Settings::encodeAudioPath ("/elsewhere/a.wav"), "/elsewhere/a.wav");

    // While tokens are suspended, project paths are neither encoded nor decoded.
    Settings::setProjectPathTokensSuspended (true);
    EXPECT_EQ (Settings::encodeProjectPath ("/Music/Lib/x"), "/Music/Lib/x");
    EXPECT_EQ (Settings::decodeProjectPath ("/Music/Lib/x").getFullPathName(), "/Music/Lib/x");
    // Set back so later tests are not left with tokens suspended.
    Settings::setProjectPathTokensSuspended (false);
}

TEST_F (SettingsTest, AudioLibraryOverride)
{
    Settings::setAudioLibraryPath ("/configured");
    // The override takes precedence in the effective path without replacing the configured one;
    // clearing it falls back to the configured path.
    Settings::setAudioLibraryOverride ("/override");
    EXPECT_EQ (Settings::getEffectiveAudioLibraryPath(), "/override");
    EXPECT_EQ (Settings::getAudioLibraryPath(), "/configured");
    Settings::setAudioLibraryOverride ({});
    EXPECT_EQ (Settings::getEffectiveAudioLibraryPath(), "/configured");
}

TEST_F (SettingsTest, AudioSettingsRoundTrip)
{
    // A fresh file stores no audio settings, which reads as null rather than as an empty element.
    EXPECT_EQ (Settings::getAudioSettingsXml(), nullptr);
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    Settings::setAudioSettingsXml (&state);
    auto back = Settings::getAudioSettingsXml();
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("deviceType"), "JACK");
}

TEST_F (SettingsTest, ValuesSurviveSaveAndReload)
{
    Settings::setProjectLibraryPath ("/lib/projects");
    Settings::setImportSplitAtMarkers (true);
    ASSERT_TRUE (Settings::saveNow());
    // closeFiles drops the in-memory properties, so the reads below reload the file that saveNow
    // wrote.
    properties.closeFiles();
    EXPECT_EQ (Settings::getProjectLibraryPath(), "/lib/projects");
    EXPECT_TRUE (Settings::getImportSplitAtMarkers());
}

struct UnreadableCase
{
    const char* name;
    const char* content;
    // Whether the file is expected to be moved aside; only a readable properties document stays in
    // place.
    bool setAside;
};
void PrintTo (const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSettingsTest : public ::testing::TestWithParam<UnreadableCase>
{};

TEST_P (UnreadableSettingsTest, UnreadableFileIsKeptAside)
{
    // No fixture here: the test makes its own folder and places the file where the fixture's
    // options would put it.
    auto dir = juce::File::createTempFile ("plexa2-bad");
    dir.createDirectory();
    auto file = SettingsFixture::optionsFor (dir).getDefaultFile();
    // Written without a byte-order mark and with plain line feeds, so the kept copy can be
    // compared with the content as given.
    ASSERT_TRUE (file.replaceWithText (GetParam().content, false, false, "\n"));

    // Returns where the file was moved, or a default File when the file stayed in place.
    auto aside = Settings::setAsideUnreadableFile (file);
    EXPECT_EQ (aside != juce::File(), GetParam().setAside);
    if (GetParam().setAside)
    {
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (aside.loadFileAsString(), GetParam().content);
        EXPECT_EQ (aside.getParentDirectory(), file.getParentDirectory());

        // The program then starts with defaults and writes a new file beside the kept one.
        juce::ApplicationProperties props;
        props.setStorageParameters (SettingsFixture::optionsFor (dir));
        // A new holder on the same folder finds no settings file and therefore reads the defaults.
        Settings::attachPropertiesHolder (&props);
        EXPECT_EQ (Settings::getSetVersion(), 0);
        Settings::markSettingsCurrent();
        EXPECT_TRUE (Settings::saveNow());
        // Detached before props goes out of scope at the end of this block.
        Settings::attachPropertiesHolder (nullptr);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (aside.loadFileAsString(), GetParam().content);
    }
    dir.deleteRecursively();
}

// Every case except Valid must be set aside: empty, not XML, cut off mid-attribute, a different
// document element, a processing instruction, and mixed content inside a value.
const UnreadableCase unreadableCases[] = {
    { "Empty", "", true },
    { "NotXml", "this is not xml", true },
    { "Truncated",
      "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"SetVersion\" val=",
      true },
    { "OtherDocument", "<?xml version=\"1.0\"?><OTHER/>", true },
    { "ProcessingInstructionInside",
      "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\"><?x y?>text</VALUE></PROPERTIES>",
      true },
    // The properties file writes a value element on one line, and the framework crashes writing
    // text followed by an element that way.
    { "MixedContentValue",
      "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\"><X>t<Y><Z/></Y></X></VALUE></PROPERTIES>",
      true },
    { "Valid",
      "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"SetVersion\" val=\"5\"/></PROPERTIES>",
      false },
};
INSTANTIATE_TEST_SUITE_P (Table,
                          UnreadableSettingsTest,
                          ::testing::ValuesIn (unreadableCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Regression: an engine user that attached no settings file crashed on the first setting read.
TEST (SettingsWithoutFileTest, DefaultsComeFromMemory)
{
    // Guards the premise: no fixture attached a holder, so every read below must come from
    // in-memory defaults.
    ASSERT_EQ (Settings::getPropertiesHolder(), nullptr);
    EXPECT_EQ (Settings::getSetVersion(), 0);
    EXPECT_EQ (Settings::getAudioLibraryPath(),
               Settings::getDefaultAudioLibraryPath().getFullPathName());
    EXPECT_FALSE (Settings::isDeviceEnabled (3));
}
