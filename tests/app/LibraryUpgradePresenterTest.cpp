/*
 * Drives LibraryUpgradePresenter with a real FolderStructureUpgrader_To_2_0 and checks the popups
 * it leaves on the popup manager. SetUp builds a temporary folder holding a settings holder, a
 * small former library and a former.settings file that points at that library. It then runs the
 * upgrader to completion and requires the upgraded outcome. The tests feed the presenter progress
 * and end events, then check the topmost popup's title and buttons. They also check when the done
 * callback fires, that it is skipped after the presenter is gone, and that Cancel on the progress
 * popup stops a second upgrade.
 */
#include "app/LibraryUpgradePresenter.h"
#include "core/SettingsFixture.h"
#include "ui/PopupDialogProgress.h"
#include "ui/PopupTestFixture.h"

/** The presenter over a stand-in main content, fed by a real upgrade of a small former library. */
class LibraryUpgradePresenterTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        // createTempFile only picks a fresh path; the files created below make the folder and its
        // parents.
        folder = juce::File::createTempFile ("plexa2-presenter");
        properties.setStorageParameters (SettingsFixture::optionsFor (folder));
        // Settings reads through this holder from now on; TearDown detaches it before the files
        // are closed and the folder is deleted.
        Settings::attachPropertiesHolder (&properties);

        auto library = folder.getChildFile ("Plexa");
        library.getChildFile ("SongLib/Orvex/A.songprj").create();
        library.getChildFile ("PlaylistLib/Orvex").createDirectory();
        // The former settings file names the library through a ProjectLibraryPath value; the
        // upgrader reads it from its first location.
        juce::XmlElement former ("PROPERTIES");
        auto* value = former.createNewChildElement ("VALUE");
        value->setAttribute ("name", "ProjectLibraryPath");
        value->setAttribute ("val", library.getFullPathName());
        former.writeTo (folder.getChildFile ("former.settings"));

        upgrader = std::make_unique<FolderStructureUpgrader_To_2_0> (
            nullptr,
            FolderStructureUpgrader_To_2_0::Locations {
                folder.getChildFile ("former.settings"), folder.getChildFile ("AppData"), folder },
            false);
        upgrader->pausesEnabled = false;
        upgrader->run();
        ASSERT_EQ (upgrader->getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::upgraded);
    }

    void TearDown() override
    {
        // The upgrader goes first, then the popups, then Settings, and only then are the
        // properties files closed and the folder removed.
        upgrader = nullptr;
        PopupTestFixture::TearDown();
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::ApplicationProperties properties;
    std::unique_ptr<FolderStructureUpgrader_To_2_0> upgrader;
};

TEST_F (LibraryUpgradePresenterTest, ShowsTheProgressThenTheOutcomeAndGoesOnWhenItIsRead)
{
    auto presenter = std::make_unique<LibraryUpgradePresenter>();
    // A progress report of 0.5 opens the progress popup titled "Upgrading Libraries".
    presenter->upgradeProgressed (upgrader->getLog(), 0.5f);
    ASSERT_NE (manager->getTopmost(), nullptr);
    EXPECT_EQ (manager->getTopmost()->getTitleText(), "Upgrading Libraries");

    int doneCalls = 0;
    // The end replaces the progress popup with the outcome message, so only one popup stays open;
    // done is held back until the message's button is clicked.
    presenter->upgradeEnded (*upgrader, [&doneCalls] { ++doneCalls; });
    auto* message = manager->getTopmost();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (manager->getNumOpen(), 1) << "the progress popup is closed";
    EXPECT_EQ (message->getTitleText(), "Project library upgraded");
    EXPECT_EQ (message->getButtonBar().getButton (0)->getButtonText(), "I understand");
    // Pumping for 100 ms shows that done is not fired merely by queued messages or time passing.
    pump (100);
    EXPECT_EQ (doneCalls, 0) << "the start-up goes on before the message was read";

    message->popupButtonClicked (0);
    pump (100);
    EXPECT_EQ (doneCalls, 1);
}

TEST_F (LibraryUpgradePresenterTest, AMessageClosedAfterThePresenterWentAwayCallsNobody)
{
    int doneCalls = 0;
    auto presenter = std::make_unique<LibraryUpgradePresenter>();
    presenter->upgradeEnded (*upgrader, [&doneCalls] { ++doneCalls; });
    // The message outlives the presenter, so closing it afterwards must not reach the callback.
    presenter = nullptr; // the main content is being deleted
    manager->closeAll();
    pump (100);
    EXPECT_EQ (doneCalls, 0);
}

// Regression: the progress popup had no working Cancel, so an upgrade busy with a huge file could
// neither be stopped nor left. Cancel now stops the upgrade, and its end is told like any stop.
TEST_F (LibraryUpgradePresenterTest, CancelStopsTheUpgradeAndItsEndIsTold)
{
    auto library = folder.getChildFile ("Second");
    library.getChildFile ("SongLib/Orvex/B.songprj").create();
    library.getChildFile ("PlaylistLib/Orvex").createDirectory();
    juce::XmlElement former ("PROPERTIES");
    auto* value = former.createNewChildElement ("VALUE");
    value->setAttribute ("name", "ProjectLibraryPath");
    value->setAttribute ("val", library.getFullPathName());
    former.writeTo (folder.getChildFile ("second.settings"));
    // A second upgrader over its own library and settings file; it is not run here, and started()
    // is called by hand as its worker would call it.
    FolderStructureUpgrader_To_2_0 second (
        nullptr,
        FolderStructureUpgrader_To_2_0::Locations {
            folder.getChildFile ("second.settings"), folder.getChildFile ("AppData"), folder },
        false);
    second.pausesEnabled = false;

    auto presenter = std::make_unique<LibraryUpgradePresenter>();
    second.started();
    presenter->upgradeProgressed ({ "0:00:000> Upgrading" }, 0.1f);
    auto* progress = dynamic_cast<PopupDialogProgress*> (manager->getTopmost());
    ASSERT_NE (progress, nullptr);
    pump (100);
    auto* cancel = progress->getButtonBar().getButton (PopupDialogProgress::cancelId);
    ASSERT_NE (cancel, nullptr);
    EXPECT_TRUE (cancel->isEnabled());

    // Cancel is clicked before run(), so the run sees the stop, ends as failed and leaves
    // B.songprj where it was.
    progress->popupButtonClicked (PopupDialogProgress::cancelId);
    second.run(); // as the worker would, after the click
    EXPECT_EQ (second.getOutcome(), FolderStructureUpgrader_To_2_0::Outcome::failed);
    EXPECT_TRUE (library.getChildFile ("SongLib/Orvex/B.songprj").existsAsFile());

    // finished() passes the stopped end to the presenter; after the pump, a "stopped" message
    // replaces the progress popup.
    second.finished();
    pump (100);
    auto* message = manager->getTopmost();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitleText(), "Project library upgrade stopped");
    EXPECT_EQ (manager->getNumOpen(), 1) << "the progress popup is closed";
}
