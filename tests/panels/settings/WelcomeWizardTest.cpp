/*
 * Runs the first-run wizard inside the popup fixture's manager, with a temporary settings file
 * attached to the global settings and five drives handed to the second page. Without a stored
 * list, the fixed-drive toggles must be proposed from each drive's file system; with a stored
 * list, they must show the stored values and Finish must leave that list unchanged. The Prev, Next
 * and Finish buttons must follow the current page. Device choices are written only by Finish,
 * while library choices are written as soon as they are made.
 */
#include "panels/settings/WelcomeWizard.h"
#include "core/Settings.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "ui/PopupTestFixture.h"

namespace
{
std::unique_ptr<PnPDetector::DriveEntry>
drive (const juce::String& root, const juce::String& fs, bool present = true)
{
    auto d = std::make_unique<PnPDetector::DriveEntry>();
    d->root = juce::File (root);
    // Unlike the panel test's helper, the display name is the bare root.
    d->displayName = root;
    d->fileSystem = fs;
    d->present = present;
    return d;
}

/** An internal NTFS drive, the system drive, a FAT32 device disk, a drive whose file system was
    not read yet, and an unplugged drive. */
void addFixtureDrives (juce::OwnedArray<PnPDetector::DriveEntry>& drives)
{
    drives.add (drive ("/", "ext4").release());
    drives.add (drive ("/mnt/internal", "NTFS").release());
    drives.add (drive ("/media/ORVEX", "FAT32").release());
    drives.add (drive ("/media/new", "").release());
    drives.add (drive ("/media/unplugged", "NTFS", false).release());
}
} // namespace

/** The wizard in a stand-in main content, on a settings file of its own. */
class WelcomeWizardTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        // createTempFile only yields an unused name, and the next line makes the folder.
        settingsFolder = juce::File::createTempFile ("plexa2-wizard");
        settingsFolder.createDirectory();
        properties.setStorageParameters (SettingsFixture::optionsFor (settingsFolder));
        // From here on the static Settings read and write this temporary file.
        Settings::attachPropertiesHolder (&properties);
        addFixtureDrives (drives);
    }

    void TearDown() override
    {
        wizard = nullptr;
        PopupTestFixture::TearDown();
        // The wizard and the popups are gone by now, so settings are detached before the file is
        // closed and its folder deleted.
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        settingsFolder.deleteRecursively();
    }

    WelcomeWizard& open()
    {
        // A new wizard is built on each call, and its second argument counts structure checks
        // instead of running them.
        wizard = std::make_unique<WelcomeWizard> (
            nullptr, [this] { ++structureChecks; }, false);
        // Drives are set before showing, so the second page's toggles exist when the test reads
        // them.
        wizard->getPage2().setDrives (drives);
        manager->show ("Initial Setup", *wizard, 0.6f);
        return *wizard;
    }

    bool isEnabled (int id) { return wizard->getButtonBar().getButton (id)->isEnabled(); }

    juce::File settingsFolder;
    juce::ApplicationProperties properties;
    juce::OwnedArray<PnPDetector::DriveEntry> drives;
    std::unique_ptr<WelcomeWizard> wizard;
    int structureChecks = 0;
};

TEST_F (WelcomeWizardTest, FirstRunProposesOnlyDrivesThatAreNotFat32AsFixed)
{
    auto& page = open().getPage2();
    // Five drives minus the unplugged one leaves four toggles.
    ASSERT_EQ (page.getNumDriveToggles(), 4);
    EXPECT_EQ (page.getDriveToggle ("/media/unplugged"), nullptr);
    // With no stored list, ext4 and NTFS drives must be proposed as fixed, while the FAT32 drive
    // and the drive with an empty file system must not.
    const std::pair<const char*, bool> proposed[] = {
        { "/", true },
        { "/mnt/internal", true },
        { "/media/ORVEX", false },
        { "/media/new", false },
    };
    for (auto& [root, fixed] : proposed)
        EXPECT_EQ (page.getDriveToggle (root)->getToggleState(), fixed) << root;

    // The wizard moves to page index 1 first, because Finish is refused on the first page, as the
    // button test shows.
    wizard->showPage (1);
    wizard->popupButtonClicked (WelcomeWizard::finishId);
    EXPECT_TRUE (Settings::isFixedDriveListDefined());
    for (auto& [root, fixed] : proposed)
        EXPECT_EQ (Settings::isFixedDrive (root), fixed) << root;
}

TEST_F (WelcomeWizardTest, StoredFixedDrivesAreShownAndNotRewritten)
{
    // Storing one mark makes a stored list exist, so the toggles must show stored values rather
    // than proposals, and /mnt/internal is then unticked.
    Settings::setFixedDrive ("/media/ORVEX", true); // a choice made in the Settings panel
    auto& page = open().getPage2();
    EXPECT_TRUE (page.getDriveToggle ("/media/ORVEX")->getToggleState());
    EXPECT_FALSE (page.getDriveToggle ("/mnt/internal")->getToggleState());

    // Ticking /mnt/internal and then finishing must not change a list that was stored before the
    // wizard opened.
    page.getDriveToggle ("/mnt/internal")->setToggleState (true, juce::sendNotificationSync);
    wizard->showPage (1);
    wizard->popupButtonClicked (WelcomeWizard::finishId);
    EXPECT_TRUE (Settings::isFixedDrive ("/media/ORVEX"));
    EXPECT_FALSE (Settings::isFixedDrive ("/mnt/internal"));
}

TEST_F (WelcomeWizardTest, DrivesArrivingWhileShownKeepTheChoicesMade)
{
    auto& page = open().getPage2();
    page.getDriveToggle ("/media/ORVEX")->setToggleState (true, juce::sendNotificationSync);
    // exFAT is not FAT32, so the new drive must be proposed as fixed. The FAT32 drive must keep
    // the tick set by hand instead of being proposed again.
    drives.add (drive ("/media/stick", "exFAT").release());
    page.setDrives (drives);
    EXPECT_EQ (page.getNumDriveToggles(), 5);
    EXPECT_TRUE (page.getDriveToggle ("/media/ORVEX")->getToggleState());
    EXPECT_TRUE (page.getDriveToggle ("/media/stick")->getToggleState());
}

TEST_F (WelcomeWizardTest, ButtonsFollowThePageAndFinishMarksTheSettingsCurrent)
{
    open();
    struct Step
    {
        int click;
        int page;
        bool prev, next, finish;
    };
    // A click of -1 means no click and checks the starting state. Prev or Finish on page 0 and
    // Next on page 1 must change nothing.
    const Step steps[] = {
        { -1, 0, false, true, false },
        { WelcomeWizard::prevId, 0, false, true, false },
        { WelcomeWizard::finishId, 0, false, true, false }, // not on the first page
        { WelcomeWizard::nextId, 1, true, false, true },
        { WelcomeWizard::nextId, 1, true, false, true },
        { WelcomeWizard::prevId, 0, false, true, false },
        { WelcomeWizard::nextId, 1, true, false, true },
    };
    for (auto& s : steps)
    {
        if (s.click >= 0)
            wizard->popupButtonClicked (s.click);
        EXPECT_EQ (wizard->getCurrentPage(), s.page);
        EXPECT_TRUE (wizard->getPage1().isVisible() == (s.page == 0));
        EXPECT_EQ (isEnabled (WelcomeWizard::prevId), s.prev);
        EXPECT_EQ (isEnabled (WelcomeWizard::nextId), s.next);
        EXPECT_EQ (isEnabled (WelcomeWizard::finishId), s.finish);
    }
    // Until Finish, the settings still report an upgrade as needed and the wizard stays open.
    EXPECT_TRUE (Settings::isLibraryUpgradeNeeded());
    EXPECT_EQ (manager->getNumOpen(), 1);

    wizard->getPage1()
        .getDeviceToggle (DeviceModel::Orvex)
        ->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (Settings::isDeviceEnabled (DeviceModel::Orvex)) << "stored before Finish";
    // Finish must store the toggles, set the settings version and close the wizard, and any device
    // left unticked reads back as disabled.
    wizard->popupButtonClicked (WelcomeWizard::finishId);
    EXPECT_EQ (Settings::getSetVersion(), 5);
    EXPECT_TRUE (Settings::isDeviceEnabled (DeviceModel::Orvex));
    EXPECT_FALSE (Settings::isDeviceEnabled (DeviceModel::Zentrix));
    EXPECT_EQ (manager->getNumOpen(), 0);
}

TEST_F (WelcomeWizardTest, LibraryLocationsAreStoredWhenChosen)
{
    auto libs = settingsFolder.getChildFile ("Libs");
    auto project = libs.getChildFile ("ProjectLib");
    auto audio = libs.getChildFile ("AudioLib");
    project.createDirectory();
    audio.createDirectory();
    auto& page = open().getPage1();

    // Unlike device toggles, a library choice is stored at once.
    EXPECT_TRUE (page.getAudioSelector().choose (audio));
    EXPECT_EQ (Settings::getAudioLibraryPath(), audio.getFullPathName());
    // Typed, as the path field allows; a new Project Library gets the structure check.
    page.getProjectSelector().getPathLabel().setText (project.getFullPathName(),
                                                      juce::sendNotificationSync);
    EXPECT_EQ (Settings::getProjectLibraryPath(), project.getFullPathName());
    // Only the project library ran the structure check, because the audio choice before it left
    // the count at 0.
    EXPECT_EQ (structureChecks, 1);
    // Inside the other library: said, and the value kept.
    EXPECT_FALSE (page.getAudioSelector().choose (project));
    EXPECT_EQ (Settings::getAudioLibraryPath(), audio.getFullPathName());
    EXPECT_TRUE (page.getAudioSelector().getProblem().contains ("Project Library"));
    EXPECT_TRUE (wizard->createComponentSnapshot (wizard->getLocalBounds()).isValid());
}
