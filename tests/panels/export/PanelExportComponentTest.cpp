/*
 * Drives the Export panel end to end, headless, on the fixture's real library and target folder.
 * Songs are ticked in the library explorer, and each change waits for the background plan before
 * the next step. Exports run through the Export button until the progress popup finishes. Results
 * are read back from the target explorer's verdicts, the report text, the files written and the
 * settings stored. Subclasses add a mounted stick to the detector's mount table with a fake UDisks
 * ejector, and unplug or replug it by rewriting that table.
 */
#include "panels/export/PanelExportComponent.h"
#include "ExportPanelFixture.h"
#include "panels/export/QueuedExportComponent.h"
#include "ui/BasePopupDialog.h"
#include "ui/FakeUDisks.h"

/** The Export panel on a real library and a real target folder, headless: the explorer's ticks
    are set as a click on a box sets them, buttons are pressed through their handlers. */
class PanelExportComponentTest : public ExportPanelFixture
{
protected:
    void TearDown() override
    {
        // The panel holds pointers to the fixture's collection, detector, popups and jobs, so it
        // must be destroyed before ExportPanelFixture::TearDown destroys them.
        panel = nullptr;
        ExportPanelFixture::TearDown();
    }

    void makePanel()
    {
        // The library is scanned first, so the panel's explorer starts with the songs already
        // added.
        collection->scanNow();
        panel = std::make_unique<PanelExportComponent> (makeContext());
        panel->setBounds (host.getLocalBounds());
        host.addAndMakeVisible (*panel);
        // panelShown is called by hand because the host is never put on screen; the test then
        // waits for the first plan of the stored target.
        panel->panelShown();
        waitForPlan();
    }

    void waitForPlan()
    {
        // The wait is over once the job pool is idle and the panel has no plan waiting.
        // waitForIdle pumps 300 ms first, so a plan that follows the target's delayed scan has
        // already started by then.
        waitForIdle ([this] { return ! panel->isPlanPending(); });
    }

    void tick (const juce::File& item)
    {
        // Every tick changes the selection and so starts a new plan; without the wait, the next
        // check would read the old plan.
        panel->getExplorer().setTicked (item, true);
        waitForPlan();
    }

    juce::File targetOf (const juce::File& songFile)
    {
        // The song is read from its library file, so ExportPaths names the file just as the export
        // writes it under root.
        SongProject song (songFile, DeviceModel::Orvex);
        return ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song);
    }

    juce::String verdictOf (const juce::File& target)
    {
        // The text of the verdict that the target explorer shows for that file, such as "New
        // Export" or "Quick Export".
        return ExportPlanning::getStatusLabel (
            panel->getTargetExplorer().getVerdict (target).status);
    }

    /** Exports through the panel and waits for the report. */
    void exportAndWait()
    {
        // On failure the status label's text is printed, since it says why the button is greyed.
        ASSERT_TRUE (panel->getExportButton().isEnabled()) << panel->getStatusLabel().getText();
        panel->getExportButton().triggerClick();
        // Waits up to 30 s for the popup to exist and report that it has finished.
        MessagePump::pumpUntil (
            [this] {
                return panel->getProgressPopup() != nullptr
                       && panel->getProgressPopup()->isFinished();
            },
            30000);
        // After an export the target is read again and a new plan follows, so the test waits for
        // that plan as well.
        waitForPlan();
    }

    std::unique_ptr<PanelExportComponent> panel;
};

TEST_F (PanelExportComponentTest, OneUnitSongsHideTheUnitComboAndPlanForUnitZero)
{
    // Two one-unit songs leave no unit to choose, so the combo and its warning stay hidden and
    // unit 0 is planned.
    auto one = addSong ("One", 0.5);
    auto other = addSong ("Other", 0.5);
    makePanel();
    tick (one);
    tick (other);
    EXPECT_FALSE (panel->getUnitCombo().isVisible());
    EXPECT_FALSE (panel->getUnitWarning().isVisible());
    EXPECT_EQ (panel->getSelectedUnit(), 0);
    EXPECT_TRUE (panel->getExportButton().isEnabled());
}

TEST_F (PanelExportComponentTest, ATwoUnitSongOffersMasterAndSlave1Only)
{
    // One track on each of two synchronised units.
    auto pair = addSong ("Pair", 0.5, 1, 2);
    makePanel();
    tick (pair);
    auto& combo = panel->getUnitCombo();
    ASSERT_TRUE (combo.isVisible());
    EXPECT_TRUE (panel->getUnitWarning().isVisible());
    // With several units, the selected unit is the combo id itself (Master 1, Slave1 2). Ids 3 and
    // 4 are greyed because the song has only two units.
    EXPECT_EQ (combo.getSelectedId(), 1) << "Master";
    EXPECT_TRUE (combo.isItemEnabled (1));
    EXPECT_TRUE (combo.isItemEnabled (2));
    EXPECT_FALSE (combo.isItemEnabled (3));
    EXPECT_FALSE (combo.isItemEnabled (4));
    EXPECT_EQ (panel->getSelectedUnit(), 1);

    // Slave1 plans the second unit's disk.
    combo.setSelectedId (2, juce::sendNotificationSync);
    waitForPlan();
    EXPECT_EQ (panel->getSelectedUnit(), 2);
    EXPECT_EQ (verdictOf (targetOf (pair)), "New Export");
}

TEST_F (PanelExportComponentTest, UnitRulesRefuseAUnitBeyondTheCount)
{
    // A combo of its own with ids 1 to 4 lets applyUnitRules be checked apart from the panel.
    juce::ComboBox combo;
    for (int id = 1; id <= 4; ++id)
        combo.addItem ("Unit " + juce::String (id), id);
    combo.setSelectedId (4, juce::dontSendNotification);
    // With id 4 chosen and only 3 units, the rules return false; the combo stays shown and the ids
    // above the count are disabled.
    EXPECT_FALSE (PanelExportComponent::applyUnitRules (combo, 3));
    EXPECT_TRUE (combo.isVisible());
    EXPECT_TRUE (combo.isItemEnabled (3));
    EXPECT_FALSE (combo.isItemEnabled (4));
    // A count of 1 makes the rules return true, hide the combo and move the selection back to id
    // 1.
    EXPECT_TRUE (PanelExportComponent::applyUnitRules (combo, 1));
    EXPECT_FALSE (combo.isVisible());
    EXPECT_EQ (combo.getSelectedId(), 1) << "hidden, it falls back to Master";
}

TEST_F (PanelExportComponentTest, AMixedSelectionShowsEachVerdictOnTheTarget)
{
    auto same = addSong ("Same", 0.5);
    auto changed = addSong ("Changed", 0.5);
    auto fresh = addSong ("Fresh", 0.5);
    makePanel();
    tick (same);
    tick (changed);
    // Same and Changed are exported first, so they are on the target while Fresh is not.
    exportAndWait();
    ASSERT_TRUE (targetOf (same).existsAsFile()) << panel->getProgressPopup()->getShownText();

    // "Changed" is made 44.1 kHz in the library; "Fresh" is new.
    {
        SongProject song (changed, DeviceModel::Orvex);
        // Only Changed's sampling rate now differs from its exported copy, and in the default mode
        // the planner reports that as Error.
        song.samplingRate = SampleRateCode::SR44100;
        ASSERT_EQ (song.save(), 0);
    }
    // The library is scanned again so the panel sees the saved change, and the ticks are cleared
    // so the three ticks below form a new selection.
    collection->scanNow();
    MessagePump::pump (100);
    panel->getExplorer().clearTicks();
    tick (same);
    tick (changed);
    tick (fresh);
    EXPECT_EQ (verdictOf (targetOf (same)), "Quick Export");
    EXPECT_EQ (verdictOf (targetOf (changed)), "Error");
    EXPECT_EQ (verdictOf (targetOf (fresh)), "New Export");
    EXPECT_TRUE (panel->getReviewButton().isEnabled()) << "a warning to review";

    // Review selects the item that needs a look, Changed, in the explorer and puts its name first
    // in the status label.
    panel->getReviewButton().triggerClick();
    MessagePump::pump (50);
    EXPECT_TRUE (panel->getStatusLabel().getText().startsWith ("Changed: "));
    auto selected = panel->getExplorer().getSelectedExplorerItems();
    ASSERT_EQ (selected.size(), 1);
    EXPECT_EQ (selected[0]->file, changed);

    // Mode 2 overwrites what is on the target, so both exported songs become Overwrite and nothing
    // is left to review.
    panel->getHead().getModeCombo().setSelectedId (2, juce::sendNotificationSync);
    waitForPlan();
    EXPECT_EQ (verdictOf (targetOf (same)), "Overwrite");
    EXPECT_EQ (verdictOf (targetOf (changed)), "Overwrite");
    EXPECT_FALSE (panel->getReviewButton().isEnabled());
}

TEST_F (PanelExportComponentTest, ExportWritesTheSongsAndTheTargetShowsThemAfterwards)
{
    auto a = addSong ("Alpha", 0.5);
    auto b = addSong ("Beta", 0.25);
    auto list = addPlaylist ("Set", { a, b });
    makePanel();
    tick (a);
    tick (list);
    // The head's To Copy shows the plan's byte total in the same size format.
    EXPECT_EQ (panel->getHead().getToCopyValue().getText(),
               juce::File::descriptionOfSizeInBytes (panel->getPlan()->getBytesToCopy()));
    exportAndWait();

    auto* popup = panel->getProgressPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getTitleText(), "Export operation successfully finished.");
    EXPECT_TRUE (popup->getShownText().contains ("Multitrack Song {#FI}Alpha{#FD}: {#CG}Ok"));
    EXPECT_TRUE (targetOf (a).existsAsFile());
    // Ticking the playlist writes exactly one .play file, searched recursively under the
    // #PLAYLISTS folder.
    EXPECT_TRUE (root.getChildFile ("#PLAYLISTS")
                     .findChildFiles (juce::File::findFiles, true, "*.play")
                     .size()
                 == 1);

    // The target was read again: the song is there now, no longer a plan of its own.
    auto node = panel->getTargetCollection().findNodeForFile (targetOf (a));
    ASSERT_NE (node, nullptr);
    EXPECT_FALSE (node->planned);
    EXPECT_EQ (verdictOf (targetOf (a)), "Quick Export");

    // Selecting the song in the library selects it on the target.
    auto* row = panel->getExplorer().findItem (a);
    ASSERT_NE (row, nullptr);
    // Selecting a library row also selects the matching node on the target side.
    row->setSelected (true, true);
    auto selected = panel->getTargetExplorer().getSelectedNodes();
    ASSERT_EQ (selected.size(), 1);
    EXPECT_EQ (selected[0]->file, targetOf (a));

    // On a finished popup the cancel button closes it, and after that the panel holds no popup.
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    MessagePump::pump (50);
    EXPECT_EQ (panel->getProgressPopup(), nullptr) << "Close lets the popup go";
}

// Regression: the report's "To Copy" was cut to whole MiB (0 bytes for a short song) while
// "Data written" and the bar counted bytes; after the end the time and the averages went on
// changing and the busy animation went on turning.
TEST_F (PanelExportComponentTest, TheFinishedExportsFiguresAgreeAndStandStill)
{
    auto a = addSong ("Alpha", 0.5);
    makePanel();
    tick (a);
    // The plan's total must be above zero, or the fraction checked below would divide by zero.
    const auto planned = panel->getPlan()->getBytesToCopy();
    ASSERT_GT (planned, 0);
    exportAndWait();
    auto* popup = panel->getProgressPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (popup->getTitleText(), "Export operation successfully finished.");
    // The statistics and the animation are found by their component IDs; a null result means the
    // child is missing or of another type.
    auto* statistics = dynamic_cast<MyProgress*> (popup->findChildWithID ("progressStatistics"));
    auto* flower = dynamic_cast<AnimatedFlower*> (popup->findChildWithID ("progressAnimation"));
    ASSERT_NE (statistics, nullptr);
    ASSERT_NE (flower, nullptr);

    // "To Copy" is the plan's total, as the head showed it; the writers count the audio they
    // wrote (two tracks of half a second at 48 kHz, 24 bits), and the bar is the one against
    // the other.
    const auto audioBytes = (juce::int64) 2 * 24000 * 3;
    EXPECT_TRUE (popup->getShownText().startsWith (
        "To Copy: " + juce::File::descriptionOfSizeInBytes (planned) + "\n"))
        << popup->getShownText();
    const auto atEnd = statistics->getFigures();
    const auto text = MyProgress::describe (atEnd);
    EXPECT_TRUE (
        text.contains ("Data written: " + juce::File::descriptionOfSizeInBytes (audioBytes)))
        << text;
    EXPECT_EQ (atEnd.written, audioBytes);
    // The bar's fraction is the written audio divided by the planned total, compared as a float.
    EXPECT_FLOAT_EQ (atEnd.fraction, (float) ((double) audioBytes / (double) planned));
    // Three looks, 400 ms apart: the figures must not change after the end, and the animation must
    // stay stopped and hidden.
    for (int look = 0; look < 3; ++look)
    {
        MessagePump::pump (400); // four of the follower's ticks, eight of the animation's frames
        EXPECT_EQ (MyProgress::describe (statistics->getFigures()), text) << "look " << look;
        EXPECT_FALSE (flower->isRunning()) << "look " << look;
        EXPECT_FALSE (flower->isVisible());
    }
}

TEST_F (PanelExportComponentTest, CancelInTheAutoPlaylistWarningStartsNothing)
{
    auto a = addSong ("Alpha", 0.5);
    auto list = addPlaylist ("Set", { a });
    makePanel();
    auto* row = panel->getExplorer().findItem (list);
    ASSERT_NE (row, nullptr);
    panel->getExplorer().doAction (*row, 0x2000); // Auto-Playlist
    ASSERT_EQ (panel->getExplorer().getAutoPlaylist(), list);
    // With the auto-playlist set, pressing Export must first ask the question.
    tick (a);

    panel->getExportButton().triggerClick();
    MessagePump::pump (30);
    auto* question = panel->getAutoPlaylistQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitleText(), "Warning About Auto-Playlist");
    // Button 0 cancels. After 300 ms no export has started, no song folder exists, and the warning
    // is still switched on.
    question->popupButtonClicked (0); // "Cancel"
    MessagePump::pump (300);
    EXPECT_FALSE (panel->isExporting());
    EXPECT_EQ (panel->getProgressPopup(), nullptr);
    EXPECT_FALSE (targetOf (a).getParentDirectory().exists());
    EXPECT_FALSE (Settings::getHideAutoPlaylistWarningMessage());

    // "Continue" with the box ticked exports and silences the question.
    panel->getExportButton().triggerClick();
    MessagePump::pump (30);
    question = panel->getAutoPlaylistQuestion();
    ASSERT_NE (question, nullptr);
    // The do-not-show-again toggle is set with a notification, so the dialog knows of it before
    // button 1 continues.
    question->getButtonBar()
        .getButton (PopupDialog2Btn_DoNotShowAgain::toggleId)
        ->setToggleState (true, juce::sendNotificationSync);
    question->popupButtonClicked (1);
    MessagePump::pumpUntil (
        [this] {
            return panel->getProgressPopup() != nullptr && panel->getProgressPopup()->isFinished();
        },
        30000);
    EXPECT_TRUE (targetOf (a).existsAsFile());
    EXPECT_TRUE (Settings::getHideAutoPlaylistWarningMessage());
}

// Regression guard for the promise of the progress popup: Cancel on a 24-track song stops the
// export and leaves no partial song folder behind.
TEST_F (PanelExportComponentTest, CancelDuringA24TrackExportLeavesNoPartialSong)
{
    // Twenty-four tracks of 20 s take long enough to write that Cancel arrives during the export.
    auto big = addSong ("Big", 20.0, 24);
    makePanel();
    tick (big);
    panel->getExportButton().triggerClick();
    // Cancel is pressed only after some audio has been written, so it interrupts a copy that is
    // running.
    ASSERT_TRUE (MessagePump::pumpUntil (
        [this] {
            return panel->getProgressPopup() != nullptr
                   && panel->getProgressPopup()->getProgress().getTotalWritten() > 0;
        },
        30000));
    panel->getProgressPopup()->popupButtonClicked (TaskProgressPopup::cancelId);
    ASSERT_TRUE (
        MessagePump::pumpUntil ([this] { return panel->getProgressPopup()->isFinished(); }, 30000));
    EXPECT_EQ (panel->getProgressPopup()->getTitleText(), "Export Failed");
    EXPECT_TRUE (panel->getProgressPopup()->getShownText().contains ("Export operation canceled."));
    // Nothing of the song is kept: even its folder on the target is gone.
    EXPECT_FALSE (targetOf (big).getParentDirectory().exists());
    waitForPlan();
    EXPECT_TRUE (panel->getExportButton().isEnabled()) << "the panel works on";
}

TEST_F (PanelExportComponentTest, AVanishedTargetIsNamedAndBlocksTheExport)
{
    auto a = addSong ("Alpha", 0.5);
    makePanel();
    tick (a);
    ASSERT_TRUE (panel->getExportButton().isEnabled());
    // The chosen target folder is deleted without the panel knowing; refreshPlan makes the panel
    // look at it again.
    root.deleteRecursively();
    panel->refreshPlan();
    waitForPlan();
    EXPECT_FALSE (panel->getExportButton().isEnabled());
    EXPECT_TRUE (panel->getStatusLabel().getText().startsWith ("The target is not available"));
    // With no target, the free value is a dash, like the NoTarget row of the head test.
    EXPECT_EQ (panel->getHead().getFreeValue().getText(), "-");
}

TEST_F (PanelExportComponentTest, TargetProblemsInWordsAUserUnderstands)
{
    ExportPlanner::TargetFacts facts;
    // With an empty location and default facts, the text asks for a target.
    EXPECT_TRUE (PanelExportComponent::describeTargetProblem ({}, facts, 0, {})
                     .startsWith ("Choose the target"));
    // Each step removes the problem just reported, so the next check in the order is reached:
    // existing, writable, room for the bytes to copy, then the file system.
    facts.exists = true;
    EXPECT_TRUE (PanelExportComponent::describeTargetProblem ("/media/d", facts, 0, {})
                     .startsWith ("The target is read-only"));
    facts.writable = true;
    facts.freeBytes = 1000;
    EXPECT_TRUE (PanelExportComponent::describeTargetProblem ("/media/d", facts, 5000, {})
                     .startsWith ("The target is too full"));
    // With only 10 bytes to copy the space suffices, so the NTFS file system is the problem named.
    EXPECT_TRUE (PanelExportComponent::describeTargetProblem ("/media/d", facts, 10, "NTFS")
                     .startsWith ("The disk is formatted as NTFS, not FAT32"));
    // A writable FAT32 target with room gives no problem text.
    EXPECT_EQ (PanelExportComponent::describeTargetProblem ("/media/d", facts, 10, "FAT32"), "");
}

TEST_F (PanelExportComponentTest, TheBatchOpensWithTheSelectionAndPlansItsSlotsInForceOverwrite)
{
    auto a = addSong ("Alpha", 0.5);
    makePanel();
    tick (a);
    exportAndWait(); // Alpha is on the disk now
    // The finished popup is closed before the batch button is used.
    panel->getProgressPopup()->popupButtonClicked (TaskProgressPopup::cancelId);
    ASSERT_TRUE (panel->getBatchButton().isEnabled());
    panel->getBatchButton().triggerClick();
    MessagePump::pump (50);
    auto* batch = panel->getBatch();
    ASSERT_NE (batch, nullptr);
    EXPECT_TRUE (batch->isVisible());
    // The batch takes the panel's ticked selection, so its selected value is not a dash.
    EXPECT_NE (batch->getSelectedValue().getText(), "-");

    auto& slot = batch->getSlot (0);
    // The slot is given its own target, the root where Alpha already is, and its plan is waited
    // for in the same way as the panel's.
    slot.setTargetLocation (root.getFullPathName());
    waitForIdle ([&] { return ! slot.isPlanPending(); });
    ASSERT_NE (slot.getPlan(), nullptr);
    ASSERT_EQ (slot.getPlan()->getItems().size(), 1);
    // Although Alpha is already on the disk, the slot plans it as overwrite rather than Quick
    // Export.
    EXPECT_EQ (slot.getPlan()->getItems()[0]->status, ExportPlanning::overwrite)
        << "a batch never quick-exports";
    EXPECT_FALSE (slot.getUnitCombo().isVisible()) << "one-unit selection";
}

namespace
{
/** The report line of the named song. */
juce::String reportLineOf (TaskProgressPopup& popup, const juce::String& song)
{
    // Returns the first report line that holds the tagged song name, or an empty string; the empty
    // string then fails the endsWith and contains checks.
    for (auto& line : juce::StringArray::fromLines (popup.getShownText()))
        if (line.contains ("{#FI}" + song + "{#FD}"))
            return line;
    return {};
}
} // namespace

TEST_F (PanelExportComponentTest, TheVerifyTickTakesEffectOnTheNextExportWithoutARestart)
{
    auto a = addSong ("Alpha", 0.25);
    auto b = addSong ("Beta", 0.25);
    makePanel();
    ASSERT_TRUE (panel->getHead().getVerifyTick().getToggleState());
    tick (a);
    exportAndWait();
    auto* popup = panel->getProgressPopup();
    ASSERT_NE (popup, nullptr);
    // A verified song's report line ends with ", verified".
    EXPECT_TRUE (reportLineOf (*popup, "Alpha").endsWith (", verified")) << popup->getShownText();
    EXPECT_FALSE (popup->isEjectOffered()) << "a folder of the system disk is not ejected";
    EXPECT_FALSE (panel->getEjectButton().isEnabled());
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    MessagePump::pump (50);

    // Turns verifying off. The click's handler runs on the message thread, hence the pump before
    // the next export.
    panel->getHead().getVerifyTick().triggerClick();
    MessagePump::pump (30);
    // Only Beta is exported this time, so its line shows whether the new setting was used with the
    // same panel.
    panel->getExplorer().setTicked (a, false);
    tick (b);
    exportAndWait();
    popup = panel->getProgressPopup();
    ASSERT_NE (popup, nullptr);
    const auto line = reportLineOf (*popup, "Beta");
    EXPECT_TRUE (line.contains ("Ok")) << popup->getShownText();
    EXPECT_FALSE (line.contains ("verified")) << line;
}

/** The panel with an external drive chosen: a folder of the test, mounted from the block device
    the fake UDisks2 knows, in the drive detector's mount table. */
class PanelExportEjectTest : public PanelExportComponentTest
{
protected:
    void SetUp() override
    {
        PanelExportComponentTest::SetUp();
        stick = folder.getChildFile ("Stick");
        ASSERT_TRUE (stick.createDirectory());
        // A mountinfo-style table with a proc line and a vfat mount of /dev/sdz1 at the stick
        // folder.
        ASSERT_TRUE (mountTable.replaceWithText ("1 0 0:20 / /proc rw - proc proc rw\n2 1 8:1 / "
                                                 + stick.getFullPathName()
                                                 + " rw,relatime - vfat /dev/sdz1 rw\n"));
        // The detector reads the table again in the background; the wait ends when its scan is
        // done.
        detector->refresh (false);
        MessagePump::pumpUntil ([this] { return ! detector->isScanPending(); });
    }

    void chooseStick()
    {
        auto& selector = panel->getTargetSelector();
        // Drive 0 must be the stick, as the assertion below checks; choosing drive mode makes it
        // the target.
        selector.getDriveSelector().chooseDrive (0);
        selector.chooseDriveMode();
        waitForPlan();
        ASSERT_EQ (panel->getHead().getTargetLocation(), stick.getFullPathName());
        // The panel's ejector goes to the fake UDisks for the device mounted at the stick, so the
        // fake records the eject calls.
        panel->setEjector (udisks.ejector (FakeUDisks::mountedAt (stick)));
    }

    juce::File stick;
    FakeUDisks udisks;
};

TEST_F (PanelExportEjectTest, EjectIsEnabledForADriveOnlyAndShowsTheAnswerInAPopup)
{
    makePanel();
    EXPECT_FALSE (panel->getEjectButton().isEnabled()) << "a directory target";
    chooseStick();
    ASSERT_TRUE (panel->getEjectButton().isEnabled());

    panel->getEjectButton().triggerClick();
    // The eject answers asynchronously; the wait ends when a popup opens.
    ASSERT_TRUE (MessagePump::pumpUntil ([this] { return popups->getNumOpen() > 0; }));
    EXPECT_EQ (udisks.ejectedPaths, juce::StringArray (stick.getFullPathName()));
    // The fake's log of calls must include a power-off of the drive.
    EXPECT_TRUE (udisks.calls.joinIntoString ("\n").contains ("Drive.PowerOff"));
    auto* answer = dynamic_cast<BasePopupDialog*> (popups->getTopmost());
    ASSERT_NE (answer, nullptr);
    EXPECT_EQ (answer->getTitleText(), "Eject");
    EXPECT_EQ (answer->getMessage().getText(),
               "It is now safe to unplug the drive of " + stick.getFullPathName() + ".");
    // The button can be used again as soon as the answer is shown.
    EXPECT_TRUE (panel->getEjectButton().isEnabled()) << "ready again once answered";
    answer->popupButtonClicked (0);
    MessagePump::pump (50);
    EXPECT_EQ (popups->getNumOpen(), 0);

    // Back to a directory: nothing to eject.
    panel->getTargetSelector().chooseDirectoryMode();
    waitForPlan();
    EXPECT_FALSE (panel->getEjectButton().isEnabled());
}

TEST_F (PanelExportEjectTest, AnExportToTheDriveOffersEjectInItsReport)
{
    auto a = addSong ("Alpha", 0.25);
    makePanel();
    chooseStick();
    tick (a);
    exportAndWait();
    auto* popup = panel->getProgressPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (reportLineOf (*popup, "Alpha").endsWith (", verified")) << popup->getShownText();
    ASSERT_TRUE (popup->isEjectOffered());
    EXPECT_EQ (popup->getEjectTarget(), stick);

    // The fake's next unmount reply is a failure with a busy error, so the eject started from the
    // report fails.
    udisks.unmountReply = { false,
                            {},
                            "org.freedesktop.UDisks2.Error.DeviceBusy",
                            "Error unmounting /dev/sdz1: target is busy" };
    // The eject button in the report's own button bar is pressed, not the panel's.
    popup->getButtonBar().getButton (TaskProgressPopup::ejectId)->triggerClick();
    ASSERT_TRUE (
        MessagePump::pumpUntil ([popup] { return popup->getShownText().contains ("is busy"); }));
    EXPECT_EQ (udisks.ejectedPaths, juce::StringArray (stick.getFullPathName()));
    EXPECT_TRUE (popup->isEjectOffered()) << "a busy drive may be ejected again";
}

/** The stick of the eject tests, unplugged and plugged in again: the detector's mount table
    loses its line and gets it back. */
class PanelExportDriveTest : public PanelExportEjectTest
{
protected:
    void plug (bool in)
    {
        // The proc line always stays; only the stick's line comes and goes, as when the disk is
        // unplugged or plugged in.
        ASSERT_TRUE (mountTable.replaceWithText (
            "1 0 0:20 / /proc rw - proc proc rw\n"
            + (in ? "2 1 8:1 / " + stick.getFullPathName() + " rw,relatime - vfat /dev/sdz1 rw\n"
                  : juce::String())));
        detector->refresh (false);
        MessagePump::pumpUntil ([this] { return ! detector->isScanPending(); });
        // settle lets the messages that follow the scan be handled. The plan is waited for only
        // when a panel exists, because one test unplugs while no panel exists.
        MessagePump::settle();
        if (panel != nullptr)
            waitForPlan();
    }
};

// Regression: a drive target came back after a restart, without its disk, as a directory
// target: the mount point's empty folder on the computer's own disk, where an export would
// have written.
TEST_F (PanelExportDriveTest, AStoredDriveStaysADriveTargetUntilItsDiskIsBack)
{
    auto a = addSong ("Alpha", 0.25);
    makePanel();
    chooseStick();
    panel = nullptr; // the program ends with the drive chosen
    // Unplugged while no panel exists, so the next panel starts without the disk.
    plug (false);

    makePanel(); // the next start, without the disk
    auto& selector = panel->getTargetSelector();
    // The stored choice stays a drive with an empty location, so no export can write into the
    // empty mount point folder.
    EXPECT_TRUE (selector.isDriveChoice());
    EXPECT_EQ (selector.getTargetLocation(), "");
    EXPECT_EQ (panel->getHead().getTargetLocation(), "");
    tick (a);
    EXPECT_FALSE (panel->getExportButton().isEnabled());
    EXPECT_TRUE (
        panel->getStatusLabel().getText().startsWith ("The drive " + stick.getFullPathName()))
        << panel->getStatusLabel().getText();
    EXPECT_EQ (Settings::getExportPanelSelectedTargetLocation(), stick.getFullPathName())
        << "still the stored target for the next start";

    // Plugging the disk back in must make it the target again without anything being chosen.
    plug (true);
    EXPECT_EQ (panel->getHead().getTargetLocation(), stick.getFullPathName());
    EXPECT_TRUE (selector.isDriveChoice());
    EXPECT_TRUE (panel->getExportButton().isEnabled()) << panel->getStatusLabel().getText();
    EXPECT_FALSE (panel->getStatusLabel().getText().startsWith ("The drive "))
        << panel->getStatusLabel().getText();
}

// Regression: a drive unplugged while chosen was seen at once, but plugged in again it stayed
// unchosen, the panel still asking for it to be plugged in.
TEST_F (PanelExportDriveTest, ADiskPluggedInAgainIsTheTargetAgain)
{
    auto a = addSong ("Alpha", 0.25);
    makePanel();
    chooseStick();
    tick (a);
    ASSERT_TRUE (panel->getExportButton().isEnabled());

    // Unplugging clears the head's target and greys Export.
    plug (false);
    EXPECT_EQ (panel->getHead().getTargetLocation(), "");
    EXPECT_FALSE (panel->getExportButton().isEnabled());

    plug (true);
    EXPECT_EQ (panel->getHead().getTargetLocation(), stick.getFullPathName());
    EXPECT_TRUE (panel->getExportButton().isEnabled()) << panel->getStatusLabel().getText();
    EXPECT_FALSE (panel->getStatusLabel().getText().contains ("unplugged"))
        << panel->getStatusLabel().getText();
}

// Regression: the writer thread told the panel of every block, and the panel read its plan there
// while the message thread replaced that plan (the target's content changed, a device came and
// went): ThreadSanitizer (scripts/sanitize.sh thread) reported the race, and a freed plan could
// be read. The panel now hears of the export on the message thread only.
TEST_F (PanelExportComponentTest, PlansMadeWhileAnExportRunsLeaveItsProgressAndResultIntact)
{
    auto big = addSong ("Big", 8.0, 16);
    makePanel();
    tick (big);
    panel->getExportButton().triggerClick();
    // Counts the refreshes, to prove that plans really were made while the export ran.
    int refreshes = 0;
    ASSERT_TRUE (MessagePump::pumpUntil (
        [&] {
            auto* popup = panel->getProgressPopup();
            if (popup != nullptr && ! popup->isFinished())
            {
                // Each pump round replans while the popup is still running, replacing the plan
                // during a running export.
                panel->refreshPlan();
                ++refreshes;
            }
            return popup != nullptr && popup->isFinished();
        },
        60000));
    EXPECT_GT (refreshes, 0);
    auto* popup = panel->getProgressPopup();
    EXPECT_TRUE (popup->getTitleText().contains ("successfully")) << popup->getShownText();

    // What the popup counted as written is the audio on the disk, read back from the files.
    juce::WavAudioFormat wav;
    juce::int64 audioOnDisk = 0;
    // Every wav file under the song's folder on the target, searched recursively.
    for (const auto& entry : juce::RangedDirectoryIterator (
             targetOf (big).getParentDirectory(), true, "*.wav", juce::File::findFiles))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (entry.getFile()), true));
        ASSERT_NE (reader, nullptr) << entry.getFile().getFullPathName();
        // Bytes of sample data are samples times channels times bits per sample, divided by 8;
        // e.g. 384000 samples of one channel at 24 bits give 1152000 bytes.
        audioOnDisk += reader->lengthInSamples * (juce::int64) reader->numChannels
                       * (juce::int64) reader->bitsPerSample / 8;
    }
    EXPECT_GT (audioOnDisk, 0);
    // The popup's count must equal the audio on the disk, so no block was lost or counted twice.
    EXPECT_EQ (popup->getProgress().getTotalWritten(), audioOnDisk);
}

TEST_F (PanelExportComponentTest, GreyedButtonsSayWhy)
{
    auto one = addSong ("One", 0.5);
    makePanel();
    // Finds a button by component ID and returns its tooltip, prefixed with "(enabled) " when it
    // is enabled, or a marker text if no such button exists, so one string shows both the state
    // and the text.
    auto tooltipOf = [this] (const char* id) {
        auto* button = dynamic_cast<juce::Button*> (panel->findChildWithID (id));
        return button == nullptr ? juce::String ("(no button " + juce::String (id) + ")")
                                 : (button->isEnabled() ? "(enabled) " : "") + button->getTooltip();
    };
    // With nothing ticked, each of these buttons is greyed and its tooltip says what is missing.
    EXPECT_EQ (tooltipOf ("exportButton"), "Tick the songs to export first.");
    EXPECT_EQ (tooltipOf ("exportReviewButton"),
               "Nothing to review: no warning and no missing information.");
    EXPECT_EQ (tooltipOf ("exportEjectButton"), "Choose an external drive as the target first.");

    tick (one);
    EXPECT_EQ (tooltipOf ("exportButton"), "(enabled) ") << "no tooltip of its own";
}
