#include "panels/import/PanelImportComponent.h"
#include "MessagePump.h"
#include "import/ImportFixture.h"
#include "panels/StandInDrives.h"
#include "panels/library/HomePanel.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupDialog2Btn.h"
#include "ui/PopupManager.h"

/** The Import panel without a window or job pool, as a headless owner drives it: the test scans
    the source and runs the import task on its own thread, as the pool would. The panel lies in a
    host that stands in for the main content, with the popup manager. The disk, the Project
    Library and the Audio File Library are in a temporary folder (ImportFixture). */
class PanelImportComponentTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        host.setBounds (0, 0, 1100, 800);
        manager = std::make_unique<PopupManager> (host);
        manager->setFadesEnabled (false);
        drives = makeStandInDrives (folder.getChildFile ("drives"));
        context.drives = drives.get();
        context.popups = manager.get();
        panel = std::make_unique<PanelImportComponent> (context);
        host.addAndMakeVisible (*panel);
        panel->setBounds (host.getLocalBounds());
    }

    void TearDown() override
    {
        manager->closeAll();
        panel = nullptr;
        manager = nullptr;
        ImportFixture::TearDown();
    }

    /** Shows the panel on the disk and scans it here. */
    void showOnDisk()
    {
        Settings::setImportPanelSelectedSource (root.getFullPathName());
        panel->panelShown();
        panel->getSourceCollection().scanNow();
        MessagePump::settle();
    }

    /** Ticks the explorer's rows of these files, as a Ctrl-click on each would. */
    void tick (juce::Array<juce::File> files)
    {
        panel->getExplorer().clearSelectedItems();
        for (auto& file : files)
        {
            auto* item = panel->getExplorer().findItem (file);
            ASSERT_NE (item, nullptr) << file.getFullPathName();
            for (auto* parent = item->getParentItem(); parent != nullptr;
                 parent = parent->getParentItem())
                parent->setOpen (true);
            item->setSelected (true, false);
        }
        MessagePump::settle();
    }

    /** Runs the task "Import" made, as the job pool would; cancelled through the popup's
        "Cancel" once it shows, when asked. */
    void runImport (bool cancel = false)
    {
        auto* task = panel->getTask();
        ASSERT_NE (task, nullptr);
        task->started();
        auto* popup = panel->getProgressPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->isVisible());
        if (cancel)
            popup->popupButtonClicked (PopupDialogProgress::cancelId);
        task->run();
        task->finished();
        MessagePump::settle();
        // The end of a run scans the source again; the pool that would run the scan is us.
        panel->getSourceCollection().scanNow();
        MessagePump::settle();
    }

    juce::File sessionsFile() const { return projectLib.getChildFile ("sessions.xml"); }

    struct Host final : public juce::Component
    {};

    Host host;
    std::unique_ptr<PopupManager> manager;
    std::unique_ptr<PnPDetector> drives;
    AppContext context;
    std::unique_ptr<PanelImportComponent> panel;
};

TEST_F (PanelImportComponentTest, FoldersOfZeroSizeLeaveImportDisabled)
{
    // Folders are listed for their content only; theirs is gone from the disk since the scan
    // (a disk pulled, files deleted elsewhere), so they hold nothing to import.
    auto one = writeWav (root.getChildFile ("Music/One/a.wav"), 2);
    auto two = writeWav (root.getChildFile ("Music/Two/b.wav"), 2);
    showOnDisk();
    tick ({ one });
    EXPECT_TRUE (panel->getImportButton().isEnabled());

    one.deleteFile();
    two.deleteFile();
    tick ({ one.getParentDirectory(), two.getParentDirectory() });
    EXPECT_EQ (panel->getExplorer().getSelectedNodes().size(), 2);
    EXPECT_FALSE (panel->getImportButton().isEnabled());
    EXPECT_FALSE (panel->getReviewButton().isEnabled());
    EXPECT_EQ (panel->getHead().getSelectedLabel().getText(), "-");
}

TEST_F (PanelImportComponentTest, SyncContentNeedsAUnitModeAndANewSessionAsksFirst)
{
    auto master = writeOrvexSong ("Live", "Song", 2, { 4800 }, 24, {}, "Master");
    writeText (sessionsFile(),
               "<ns0:sessiontree xmlns:ns0=\"x\"><ns0:items><ns0:item date=\""
                   + juce::Time::getCurrentTime().toISO8601 (true)
                   + "\" name=\"Earlier\"/></ns0:items></ns0:sessiontree>");
    panel->getHead().getSessionSelector().loadSessions();
    showOnDisk();
    tick ({ master });

    EXPECT_EQ (panel->getStatusLabel().getText(), "Please select a Synched Unit Mode");
    EXPECT_FALSE (panel->getImportButton().isEnabled());
    panel->getHead().getStackedButton().triggerClick();
    MessagePump::settle();
    EXPECT_EQ (panel->getStatusLabel().getText(), "");
    ASSERT_TRUE (panel->getImportButton().isEnabled());

    // The offered default session is a new one: the panel asks, and "Back" abandons the start.
    ASSERT_TRUE (panel->getHead().isNewSession());
    panel->getImportButton().triggerClick();
    MessagePump::settle();
    auto* question = dynamic_cast<PopupDialog2Btn*> (manager->getTopmost());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitleText(), "Warning");
    EXPECT_EQ (question->getMessage().getText(), getMessageText (2));
    question->popupButtonClicked (1); // "Back"
    MessagePump::settle();
    EXPECT_EQ (panel->getTask(), nullptr);
    EXPECT_EQ (manager->getNumOpen(), 0);

    // An earlier session picked from the list: no question, the run is set up at once.
    panel->getHead().getSessionSelector().setSessionName ("Earlier");
    MessagePump::settle();
    panel->getImportButton().triggerClick();
    MessagePump::settle();
    EXPECT_EQ (dynamic_cast<PopupDialog2Btn*> (manager->getTopmost()), nullptr);
    ASSERT_NE (panel->getTask(), nullptr);
    ASSERT_EQ (panel->getTask()->getJobs().size(), 1);
    runImport();
    // Stacked units: each unit's tracks carry the unit's index (Master is 1).
    EXPECT_TRUE (audioLib.getChildFile ("Earlier/Live/Song/Tr1_1.wav").existsAsFile());
    // Two channels of 4800 frames at 24 bits read, and written as two mono files.
    auto& progress = panel->getProgressPopup()->getProgress();
    EXPECT_EQ (progress.getTotalRead(), 2 * 4800 * 3);
    EXPECT_EQ (progress.getTotalWritten(), 2 * 4800 * 3);
}

TEST_F (PanelImportComponentTest, CancelledRunLeavesSessionsUnchangedAndOffersAFreshName)
{
    auto song = writeOrvexSong ("Live", "Song", 2, { 4800 });
    const juce::String before = "<ns0:sessiontree xmlns:ns0=\"x\"><ns0:items><ns0:item date=\""
                                + juce::Time::getCurrentTime().toISO8601 (true)
                                + "\" name=\"Typed\"/></ns0:items></ns0:sessiontree>";
    writeText (sessionsFile(), before);
    panel->getHead().getSessionSelector().loadSessions();
    showOnDisk();
    tick ({ song });
    panel->getHead().getSessionSelector().setSessionName ("Typed");
    MessagePump::settle();
    ASSERT_TRUE (panel->getImportButton().isEnabled());

    panel->startImportClicked();
    runImport (true);

    EXPECT_EQ (sessionsFile().loadFileAsString(), before);
    EXPECT_EQ (panel->getProgressPopup()->getTitleText(), "Import Failed");
    EXPECT_TRUE (panel->getProgressPopup()->getShownText().contains ("Import operation canceled."));
    EXPECT_TRUE (panel->getHead().isNewSession());
    EXPECT_EQ (panel->getHead().getSessionName(),
               juce::Time::getCurrentTime().formatted ("%Y%m%d"));
    EXPECT_FALSE (audioLib.getChildFile ("Typed").exists()) << "a cancelled run leaves nothing";
}

TEST_F (PanelImportComponentTest, FailedItemIsReportedTheRestImportsAndOnlyThatRecordsTheSession)
{
    auto good = writeOrvexSong ("Live", "Good", 2, { 4800 });
    auto bad = writeOrvexSong ("Live", "Bad", 2, { 4800 });
    // The disk's segment of Bad is cut short behind the scan's back, as a pulled disk leaves it.
    auto segment = bad.getSiblingFile ("Bad(0001).wav");
    showOnDisk();
    segment.replaceWithText ("RIFF");

    tick ({ bad });
    panel->getHead().getSessionSelector().setSessionName ("Night");
    MessagePump::settle();
    panel->startImportClicked();
    runImport();
    auto report = panel->getProgressPopup()->getShownText();
    EXPECT_TRUE (report.contains ("Bad")) << report;
    EXPECT_TRUE (report.contains ("Error")) << report;
    EXPECT_FALSE (sessionsFile().exists()) << "nothing was imported";
    EXPECT_FALSE (audioLib.getChildFile ("Night/Live/Bad").exists())
        << "the failing item's writes are removed";

    manager->closeAll();
    tick ({ bad, good });
    panel->getHead().getSessionSelector().setSessionName ("Night");
    MessagePump::settle();
    panel->startImportClicked();
    runImport();
    report = panel->getProgressPopup()->getShownText();
    EXPECT_EQ (panel->getProgressPopup()->getTitleText(), "Import operation finished.");
    EXPECT_FALSE (panel->getProgressPopup()->isEjectOffered()) << "a folder source is no drive";
    EXPECT_TRUE (holdsFrames (audioLib.getChildFile ("Night/Live/Good/Tr2.wav"), 1, 0, 4800));
    EXPECT_TRUE (
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Good.songprj").existsAsFile());
    EXPECT_FALSE (audioLib.getChildFile ("Night/Live/Bad").exists());
    EXPECT_TRUE (sessionsFile().loadFileAsString().contains ("name=\"Night\""));
}

TEST_F (PanelImportComponentTest, ASessionNameThatIsNoPlainFolderNameIsRefused)
{
    auto song = writeOrvexSong ("Live", "Song", 2, { 4800 });
    showOnDisk();
    tick ({ song });
    ASSERT_TRUE (panel->getImportButton().isEnabled());
    panel->getHead().getSessionSelector().setSessionName ("../Elsewhere");
    MessagePump::settle();
    EXPECT_FALSE (panel->getImportButton().isEnabled());
    EXPECT_TRUE (panel->getStatusLabel().getText().contains ("plain folder name"));
    panel->startImportClicked();
    EXPECT_EQ (panel->getTask(), nullptr);
}

TEST_F (PanelImportComponentTest, ReviewVisitsBlockedItemsInTurnAndWrapsAround)
{
    auto a = writeOrvexSong ("Live", "A", 2, { 4800 });
    auto b = writeOrvexSong ("Live", "B", 2, { 4800 });
    auto c = writeOrvexSong ("Live", "C", 2, { 4800 });
    showOnDisk();
    const auto session = panel->getHead().getSessionName();
    // A and C are in the library already: their audio lies in the session's folders.
    for (auto name : { "A", "C" })
        writeWav (audioLib.getChildFile (session + "/Live/" + name + "/Tr1.wav"));
    tick ({ a, b, c });

    EXPECT_FALSE (panel->getImportButton().isEnabled());
    ASSERT_TRUE (panel->getReviewButton().isEnabled());
    juce::StringArray visited;
    for (int i = 0; i < 3; ++i)
    {
        panel->getReviewButton().triggerClick();
        MessagePump::settle();
        ASSERT_NE (panel->getLastReviewed(), nullptr);
        visited.add (panel->getLastReviewed()->displayName);
        EXPECT_EQ (panel->getDetails().getItem().get(), panel->getLastReviewed());
    }
    EXPECT_EQ (visited, juce::StringArray ({ "A", "C", "A" }));

    // Regression: the library comparison kept its first answer while the project file stayed the
    // same, so a session changed afterwards still found the old session's audio.
    // Another session: nothing of it is in the library, so B's neighbours are ready again.
    panel->getHead().getSessionSelector().setSessionName ("Fresh");
    MessagePump::settle();
    EXPECT_TRUE (panel->getImportButton().isEnabled());
    EXPECT_FALSE (panel->getReviewButton().isEnabled());
}

// Regression: a selected folder made no job, and the run said "Import operation successfully
// finished." having imported nothing. A folder brings in every item inside it.
TEST_F (PanelImportComponentTest, ASelectedFolderImportsTheItemsInsideIt)
{
    writeOrvexSong ("Live", "First", 2, { 4800 });
    writeOrvexSong ("Live/Encore", "Second", 1, { 2400 });
    writeOrvexSong ("Other", "Third", 1, { 2400 });
    showOnDisk();

    tick ({ root.getChildFile ("MultiTrack/Live") });
    ASSERT_TRUE (panel->getImportButton().isEnabled());
    panel->getHead().getSessionSelector().setSessionName ("Night");
    MessagePump::settle();
    panel->startImportClicked();
    ASSERT_NE (panel->getTask(), nullptr);
    ASSERT_EQ (panel->getTask()->getJobs().size(), 2);
    runImport();
    EXPECT_EQ (panel->getProgressPopup()->getTitleText(),
               "Import operation successfully finished.");
    EXPECT_TRUE (holdsFrames (audioLib.getChildFile ("Night/Live/First/Tr2.wav"), 1, 0, 4800));
    EXPECT_TRUE (
        holdsFrames (audioLib.getChildFile ("Night/Live/Encore/Second/Tr1.wav"), 0, 0, 2400));
    EXPECT_TRUE (
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/First.songprj").existsAsFile());
    EXPECT_FALSE (audioLib.getChildFile ("Night/Other").exists()) << "only the selected folder";
}

// Regression: the source's refresh button was a blank grey square; it shows the round arrow of
// the Home panel's refresh button.
TEST_F (PanelImportComponentTest, RefreshButtonShowsTheRoundArrow)
{
    showOnDisk();
    auto* button = panel->findChildWithID ("refreshSource");
    ASSERT_NE (button, nullptr);
    ASSERT_FALSE (button->getBounds().isEmpty());
    auto shot = button->createComponentSnapshot (button->getLocalBounds(), true, 4.0f);

    // The Home panel's button, as it draws itself at the same size.
    PushButton home { "", "Refresh the Project Library" };
    home.setImage (HomePanel::createRefreshIcon (32, juce::Colours::white));
    home.setBounds (button->getLocalBounds());
    auto homeShot = home.createComponentSnapshot (home.getLocalBounds(), true, 4.0f);

    int white = 0, differing = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            white += shot.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
            differing += shot.getPixelAt (x, y) != homeShot.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_GT (white, shot.getWidth() * shot.getHeight() / 50) << "the arrow is drawn in white";
    EXPECT_EQ (differing, 0);
}

TEST_F (PanelImportComponentTest, GreyedButtonsSayWhy)
{
    auto master = writeOrvexSong ("Live", "Song", 2, { 4800 }, 24, {}, "Master");
    showOnDisk();
    auto* import = dynamic_cast<juce::Button*> (panel->findChildWithID ("importButton"));
    auto* review = dynamic_cast<juce::Button*> (panel->findChildWithID ("reviewButton"));
    ASSERT_NE (import, nullptr);
    ASSERT_NE (review, nullptr);
    EXPECT_FALSE (import->isEnabled());
    EXPECT_EQ (import->getTooltip(), "Select what to import in the source first.");
    EXPECT_EQ (review->getTooltip(), "Nothing to review: no warning and no missing information.");
    auto& stacked = panel->getHead().getStackedButton();
    EXPECT_EQ (stacked.getTooltip(),
               "Available once a song of synched units is selected in the source.");

    tick ({ master });
    EXPECT_FALSE (import->isEnabled());
    EXPECT_EQ (import->getTooltip(), "Please select a Synched Unit Mode.");
    ASSERT_TRUE (stacked.isEnabled());
    EXPECT_NE (stacked.getTooltip(),
               "Available once a song of synched units is selected in the source.")
        << "its own tooltip again";
    stacked.triggerClick();
    MessagePump::settle();
    ASSERT_TRUE (import->isEnabled());
    EXPECT_EQ (import->getTooltip(), "");
}
