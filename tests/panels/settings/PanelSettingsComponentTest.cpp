/*
 * Drives the Settings panel against a settings file from the shared fixture. Project and audio
 * library folders are created side by side under "Libs" and stored before the panel is built.
 * Device toggles must be stored only when the panel is hidden, and listeners must be told once,
 * after a quiet time. Library choices are refused when the folder is missing, is a file, cannot be
 * written or lies in the other library, and a newly stored project library runs the context's
 * structure check. Fixed-drive toggles follow the present drives and write at once, and the layout
 * is four stacked groups of 500 pixels.
 */
#include "panels/settings/PanelSettingsComponent.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include <unistd.h>

namespace
{
struct NotificationCounter final : public GlobalNotifierListener
{
    void enabledDeviceListChanged() override { ++devices; }
    int devices = 0;
};

// Runs the message loop for ms milliseconds so posted notifications and timers get delivered.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Pumps until the condition holds, at most two seconds. */
bool pumpUntil (const std::function<bool()>& condition)
{
    // The condition is asked once more after the loop, so a condition that turns true during the
    // hundredth pump still passes.
    for (int i = 0; i < 100 && ! condition(); ++i)
        pump (20);
    return condition();
}

std::unique_ptr<PnPDetector::DriveEntry>
drive (const juce::String& root, const juce::String& fs, bool present = true)
{
    // With present set to false the entry is an unplugged drive, which the pane is expected to
    // leave without a toggle.
    auto d = std::make_unique<PnPDetector::DriveEntry>();
    d->root = juce::File (root);
    d->displayName = root + " DISK";
    d->fileSystem = fs;
    d->present = present;
    return d;
}
} // namespace

/** The Settings panel on a settings file of its own, with two library folders side by side. */
class PanelSettingsComponentTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        projectLib = folder.getChildFile ("Libs/ProjectLib");
        audioLib = folder.getChildFile ("Libs/AudioLib");
        projectLib.createDirectory();
        audioLib.createDirectory();
        Settings::setProjectLibraryPath (projectLib.getFullPathName());
        Settings::setAudioLibraryPath (audioLib.getFullPathName());
        // Storing both library paths posts notifications, and pumping 200 ms lets them arrive
        // before any test creates its counter, so they are never counted.
        pump (200); // the notifications of the set-up are delivered before the tests count

        // Counts calls instead of running a real check, so tests can tell which choices triggered
        // it. It is set before the panel is constructed from the context.
        context.checkLibraryStructure = [this] { ++structureChecks; };
        panel = std::make_unique<PanelSettingsComponent> (context);
        panel->setBounds (0, 0, 1000, 700);
    }

    void TearDown() override
    {
        // The panel is destroyed before the fixture tears down the settings file it reads and
        // writes.
        panel = nullptr;
        SettingsFixture::TearDown();
    }

    PanelSettingsComponent::ViewPane& pane() { return panel->getViewPane(); }

    juce::File projectLib, audioLib;
    int structureChecks = 0;
    AppContext context;
    std::unique_ptr<PanelSettingsComponent> panel;
};

TEST_F (PanelSettingsComponentTest, DeviceChoicesAreStoredWhenThePanelIsLeftWithOneNotification)
{
    // Each case gives the toggle states set in order, whether the value should be stored on
    // hiding, and how many device-list notifications should follow.
    struct Case
    {
        const char* name;
        std::vector<bool> clicks; // the Orvex toggle's state after each click
        bool stored;
        int notifications;
    };
    const Case cases[] = {
        { "ticked", { true }, true, 1 },
        { "ticked and cleared again", { true, false }, false, 0 },
        { "nothing clicked", {}, false, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from a stored false with notifications drained, so a stored true can
        // only come from this case's clicks. For example, true then false ends unticked, which
        // matches what is stored, so zero notifications are expected.
        Settings::setDeviceEnabled (false, DeviceModel::Orvex);
        pump (200);
        NotificationCounter counter;
        panel->panelShown();
        auto* orvex = pane().getDeviceToggle (DeviceModel::Orvex);
        ASSERT_NE (orvex, nullptr);
        EXPECT_EQ (orvex->getButtonText(), "Orvex");
        for (auto state : c.clicks)
            orvex->setToggleState (state, juce::sendNotificationSync);
        // Ticking alone must not store anything while the panel is still shown.
        EXPECT_FALSE (Settings::isDeviceEnabled (DeviceModel::Orvex)) << "stored before leaving";

        // Hiding stores at once, but the notification must come only after a delay, so the count
        // is still zero right after this call.
        panel->panelHidden();
        EXPECT_EQ (Settings::isDeviceEnabled (DeviceModel::Orvex), c.stored);
        EXPECT_EQ (counter.devices, 0) << "told before the quiet time";
        if (c.notifications > 0)
        {
            EXPECT_TRUE (pumpUntil ([&] { return counter.devices > 0; }));
        }
        // The extra 300 ms would catch a second, duplicate notification, because the ticked case
        // must end at exactly one.
        pump (300);
        EXPECT_EQ (counter.devices, c.notifications);
    }
}

TEST_F (PanelSettingsComponentTest, ShowingThePanelLoadsTheStoredDevices)
{
    Settings::setDeviceEnabled (true, DeviceModel::Zentrix);
    Settings::setDeviceEnabled (true, DeviceModel::QuenA);
    panel->panelShown();
    EXPECT_TRUE (pane().getDeviceToggle (DeviceModel::Zentrix)->getToggleState());
    EXPECT_FALSE (pane().getDeviceToggle (DeviceModel::Orvex)->getToggleState());
    EXPECT_FALSE (pane().getDeviceToggle (DeviceModel::QuenB)->getToggleState());
    // Quen-A has no toggle, and leaving the panel keeps its value.
    EXPECT_EQ (pane().getDeviceToggle (DeviceModel::QuenA), nullptr);
    panel->panelHidden();
    EXPECT_TRUE (Settings::isDeviceEnabled (DeviceModel::QuenA));
}

TEST_F (PanelSettingsComponentTest, RefusedLibraryLocationsAreSaidAndKeepThePreviousValue)
{
    auto file = folder.getChildFile ("Libs/a-file.txt");
    file.replaceWithText ("x");
    struct Case
    {
        const char* name;
        juce::File chosen;
        const char* problem;
    };
    const Case cases[] = {
        { "missing", folder.getChildFile ("Libs/Nowhere"), "does not exist" },
        { "a file", file, "is a file, not a folder" },
        { "inside the other library",
          audioLib.getChildFile ("Sub"),
          "lies inside the Audio File Library" },
        { "the other library", audioLib, "lies inside the Audio File Library" },
    };
    // Created after the table but before the loop, so the nested case names an existing folder and
    // is refused for nesting, not for being missing.
    audioLib.getChildFile ("Sub").createDirectory();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& selector = pane().getProjectSelector();
        EXPECT_FALSE (selector.choose (c.chosen));
        EXPECT_TRUE (selector.getProblem().contains (c.problem)) << selector.getProblem();
        // A refusal must leave both the shown path and the stored setting at the fixture's project
        // library.
        EXPECT_EQ (selector.getPath(), projectLib.getFullPathName());
        EXPECT_EQ (Settings::getProjectLibraryPath(), projectLib.getFullPathName());
    }
    // No refused choice may run the structure check.
    EXPECT_EQ (structureChecks, 0);

    // The same rules hold for the Audio File Library, against the Project Library.
    EXPECT_FALSE (pane().getAudioSelector().choose (projectLib));
    EXPECT_EQ (Settings::getAudioLibraryPath(), audioLib.getFullPathName());
}

TEST_F (PanelSettingsComponentTest, AFolderThatCannotBeWrittenIsRefused)
{
    // Root ignores read-only permissions, so the refusal cannot be observed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    auto locked = folder.getChildFile ("Libs/Locked");
    locked.createDirectory();
    locked.setReadOnly (true);
    EXPECT_FALSE (pane().getProjectSelector().choose (locked));
    EXPECT_TRUE (pane().getProjectSelector().getProblem().contains ("cannot be written"));
    // Write permission is restored so that TearDown can delete the folder.
    locked.setReadOnly (false);
}

TEST_F (PanelSettingsComponentTest, ANewProjectLibraryIsStoredAndCheckedTheSameOneIsNot)
{
    auto& selector = pane().getProjectSelector();
    // Choosing the folder already stored is accepted, but it is no change, so the structure check
    // does not run.
    EXPECT_TRUE (selector.choose (projectLib));
    EXPECT_EQ (structureChecks, 0);

    auto other = folder.getChildFile ("Libs/Other");
    other.createDirectory();
    EXPECT_TRUE (selector.choose (other));
    EXPECT_EQ (Settings::getProjectLibraryPath(), other.getFullPathName());
    EXPECT_EQ (structureChecks, 1);
    EXPECT_TRUE (selector.getProblem().isEmpty());

    // A typed folder is taken like a browsed one; a typed folder that does not exist is not.
    selector.getPathLabel().setText (projectLib.getFullPathName(), juce::sendNotificationSync);
    EXPECT_EQ (Settings::getProjectLibraryPath(), projectLib.getFullPathName());
    EXPECT_EQ (structureChecks, 2);
    // A typed path that does not exist is refused. The label reverts to the stored path, and the
    // check count stays at 2.
    selector.getPathLabel().setText ("/no/such/folder", juce::sendNotificationSync);
    EXPECT_EQ (selector.getPathLabel().getText(), projectLib.getFullPathName());
    EXPECT_EQ (Settings::getProjectLibraryPath(), projectLib.getFullPathName());
}

TEST_F (PanelSettingsComponentTest, TheWarningShowsWhileTheLibrariesHaveDifferentParents)
{
    EXPECT_FALSE (pane().getWarningLabel().isVisible());

    // Libs/ProjectLib and Elsewhere/Audio have the parents Libs and Elsewhere, which differ, so
    // the warning must appear.
    auto elsewhere = folder.getChildFile ("Elsewhere/Audio");
    elsewhere.createDirectory();
    ASSERT_TRUE (pane().getAudioSelector().choose (elsewhere));
    EXPECT_EQ (Settings::getAudioLibraryPath(), elsewhere.getFullPathName());
    EXPECT_TRUE (pane().getWarningLabel().isVisible());
    EXPECT_EQ (pane().getWarningLabel().getText(), getMessageText (1));

    // A change made elsewhere (the wizard, the upgrade) reaches the panel by its notification.
    Settings::setAudioLibraryPath (audioLib.getFullPathName());
    // The setter is called directly, not through the selector, so the panel can learn of the
    // change only from the posted notification that pumping delivers.
    EXPECT_TRUE (pumpUntil ([&] { return ! pane().getWarningLabel().isVisible(); }));
    EXPECT_EQ (pane().getAudioSelector().getPath(), audioLib.getFullPathName());
}

TEST_F (PanelSettingsComponentTest, SameParentFollowsTheLastSeparator)
{
    // The second case shows that a trailing separator is dropped before the parent is taken. The
    // last case shows that a folder and its own child do not share a parent, since the child's
    // parent is the folder itself.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "/m/Vortane/ProjectLib", "/m/Vortane/AudioLib", true },
        { "/m/Vortane/ProjectLib/", "/m/Vortane/AudioLib", true },
        { "/m/Vortane/ProjectLib", "/m/Other/AudioLib", false },
        { "/m/Vortane", "/m/Vortane/AudioLib", false },
    };
    for (auto& [a, b, same] : cases)
        EXPECT_EQ (PanelSettingsComponent::haveSameParent (a, b), same) << a << " " << b;
}

TEST_F (PanelSettingsComponentTest, FixedDriveTogglesFollowThePresentDrivesAndStoreAtOnce)
{
    // The mark is stored before the toggles exist, so the /mnt/data toggle must start ticked from
    // the stored value.
    Settings::setFixedDrive ("/mnt/data", true);
    juce::OwnedArray<PnPDetector::DriveEntry> drives;
    drives.add (drive ("/", "ext4").release());
    drives.add (drive ("/mnt/data", "NTFS").release());
    drives.add (drive ("/media/gone", "FAT32", false).release());
    pane().setDrives (drives);

    // Three drives are given, but the unplugged one gets no toggle, which leaves 2.
    ASSERT_EQ (pane().getNumDriveToggles(), 2);
    EXPECT_EQ (pane().getDriveToggle ("/media/gone"), nullptr);
    auto* root = pane().getDriveToggle ("/");
    ASSERT_NE (root, nullptr);
    EXPECT_FALSE (root->getToggleState());
    EXPECT_TRUE (pane().getDriveToggle ("/mnt/data")->getToggleState());
    EXPECT_EQ (root->getWidth(), 200);
    EXPECT_EQ (root->getHeight(), 20);

    // Drive toggles write the setting immediately, unlike device toggles, which wait until the
    // panel is hidden.
    root->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (Settings::isFixedDrive ("/"));
    pane().getDriveToggle ("/mnt/data")->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (Settings::isFixedDrive ("/mnt/data"));
}

TEST_F (PanelSettingsComponentTest, FourGroupsOf500PixelsOneBelowTheOther)
{
    juce::Array<juce::Component*> groups;
    // Groups are picked out by type in child order, which the checks below expect to run from top
    // to bottom.
    for (auto* child : pane().getChildren())
        if (dynamic_cast<AreaGroupComponent*> (child) != nullptr)
            groups.add (child);
    ASSERT_EQ (groups.size(), 4);
    const char* titles[] = { "Devices", "Default File Location", "Fixed Drives", "Audio Settings" };
    for (int i = 0; i < 4; ++i)
    {
        auto* group = static_cast<AreaGroupComponent*> (groups[i]);
        EXPECT_EQ (group->getTitle(), titles[i]);
        EXPECT_EQ (group->getWidth(), 500);
        if (i > 0)
        {
            // Each group must start at or below the bottom of the one before it, so none of them
            // overlap.
            EXPECT_GE (group->getY(), groups[i - 1]->getBottom());
        }
    }
    EXPECT_GE (pane().getHeight(), groups[3]->getBottom());
    // The panel paints with its groups (no assertion may fire here).
    EXPECT_TRUE (panel->createComponentSnapshot (panel->getLocalBounds()).isValid());
}
