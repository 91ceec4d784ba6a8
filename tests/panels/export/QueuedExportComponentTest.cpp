/*
 * Tests the export batch popup built over the fixture's drive detector. SetUp adds one song, scans
 * the collection and opens the popup with a request holding that song's library node, so each test
 * starts from that one selection. The tests then drive slots through setters, button clicks and
 * message pumping. Before checking a slot's status, the report popup or the files written, they
 * wait with waitForIdle until the slot's plan or export is no longer pending. They cover a target
 * chosen in two slots, two exports side by side, a cancelled export and the layout at the smallest
 * window.
 */
#include "panels/export/QueuedExportComponent.h"
#include "ExportPanelFixture.h"
#include "app/MainWindow.h"

/** The export batch popup on its own, over the fixture's library: its four slots, the sign of a
    target chosen twice, the slots' exports and the collected report. */
class QueuedExportComponentTest : public ExportPanelFixture
{
protected:
    void SetUp() override
    {
        ExportPanelFixture::SetUp();
        alpha = addSong ("Alpha", 0.5);
        // The scan fills the song library that findSongNode walks, so it must come before the
        // request is built.
        collection->scanNow();
        // The popup is built over the fixture's detector, which is why TearDown destroys it before
        // the fixture.
        batch = std::make_unique<QueuedExportComponent> (*detector);
        ExportPlanner::Request selection;
        selection.model = DeviceModel::Orvex;
        selection.items.add ({ findSongNode (alpha), nullptr, false });
        // Opening with the one-item request loads the selection the slots plan and export from.
        batch->open (selection, 1000);
    }

    void TearDown() override
    {
        // Reset before the fixture's own teardown so the popup is gone before the detector it was
        // built over.
        batch = nullptr;
        ExportPanelFixture::TearDown();
    }

    SongProjectLibraryNode::Ptr findSongNode (const juce::File& file)
    {
        // A std::function rather than a plain lambda, so the lambda can call itself through the
        // captured name.
        std::function<SongProjectLibraryNode::Ptr (SongProjectLibraryNode&)> find =
            [&] (SongProjectLibraryNode& node) -> SongProjectLibraryNode::Ptr {
            // Only a node with a loaded project matches, so a folder node with the same path is
            // passed over. The search is depth-first and returns the first match in child order.
            if (node.file == file && node.project != nullptr)
                return &node;
            for (auto* child : node.children)
                if (auto found = find (*child))
                    return found;
            return nullptr;
        };
        // Null comes back when no node in the song library matches.
        return find (*collection->getSongLibrary().getRoot());
    }

    /** A click on the component as the mouse gives it. */
    static void clickOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        // Position and mouse-down position are both (2, 2) inside c. Pressure, orientation,
        // rotation and tilts are zero, with one click and the last flag saying the mouse was not
        // dragged.
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(),
                            { 2.0f, 2.0f },
                            {},
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            &c,
                            &c,
                            now,
                            { 2.0f, 2.0f },
                            now,
                            1,
                            false);
        // mouseUp is called directly, so only c's own handler sees the click, with no desktop
        // dispatch in between.
        c.mouseUp (e);
    }

    juce::File alpha;
    std::unique_ptr<QueuedExportComponent> batch;
};

TEST_F (QueuedExportComponentTest, ATargetChosenInTwoSlotsShowsTheSignUntilOneIsCleared)
{
    // Four slots are expected, so indexes 0 to 3 are used below.
    ASSERT_EQ (batch->getNumSlots(), 4);
    auto& first = batch->getSlot (0);
    auto& second = batch->getSlot (1);
    first.setTargetLocation (root.getFullPathName());
    // A target held by one slot alone is never marked as a duplicate.
    EXPECT_FALSE (first.isDuplicateWarningShown());
    second.setTargetLocation (root.getFullPathName());
    EXPECT_TRUE (first.isDuplicateWarningShown());
    EXPECT_TRUE (second.isDuplicateWarningShown());
    EXPECT_EQ (second.getWarning().getTooltip(),
               "The Target location is already selected in another slot.\nClick here to clear "
               "the selection.");

    // The click goes to the second slot's warning, so only that slot's target is cleared and the
    // first keeps the root.
    clickOn (second.getWarning());
    EXPECT_EQ (second.getTargetLocation(), "");
    EXPECT_FALSE (first.isDuplicateWarningShown());
    EXPECT_FALSE (second.isDuplicateWarningShown());
    EXPECT_EQ (first.getTargetLocation(), root.getFullPathName());
}

TEST_F (QueuedExportComponentTest, TwoSlotsExportToTheirDisksAndTheReportsAreJoined)
{
    // A second directory under the fixture's folder gives the second slot a target other than the
    // root.
    auto otherDisk = folder.getChildFile ("Disk2");
    otherDisk.createDirectory();
    auto& first = batch->getSlot (0);
    auto& second = batch->getSlot (1);
    first.setTargetLocation (root.getFullPathName());
    second.setTargetLocation (otherDisk.getFullPathName());
    // Setting a target starts planning in the background, so the export button and the to-copy
    // value are read only after both plans settle.
    waitForIdle ([&] { return ! first.isPlanPending() && ! second.isPlanPending(); });
    ASSERT_TRUE (first.getControl().exportButton.isEnabled());
    // A dash is the placeholder when nothing has been planned.
    EXPECT_NE (first.getToCopyValue().getText(), "-");

    first.getControl().exportButton.triggerClick();
    second.getControl().exportButton.triggerClick();
    // A short pump lets the clicks' work begin before the test waits for both slots to leave the
    // busy state.
    MessagePump::pump (50);
    waitForIdle ([&] { return ! first.isBusy() && ! second.isBusy(); });
    EXPECT_EQ (first.getStatus(), "{#CG}Succeeded");
    EXPECT_EQ (second.getStatus(), "{#CG}Succeeded");

    auto* reportPopup = batch->getReportPopup();
    ASSERT_NE (reportPopup, nullptr);
    EXPECT_EQ (reportPopup->getTitleText(), QueuedExportComponent::reportTitle);
    const auto text = batch->getBatchReport();
    // Two reports, one separator line between them.
    const juce::String separator ("\r\n------------------------------------------\r\n");
    // The separator must sit after index 0, and no second one may follow it, so exactly two
    // reports are joined. Each half must carry its own Ok mark.
    const auto at = text.indexOf (separator);
    ASSERT_GT (at, 0) << text;
    EXPECT_EQ (text.indexOf (at + 1, separator), -1) << text;
    EXPECT_TRUE (text.substring (0, at).contains ("{#CG}Ok")) << text;
    EXPECT_TRUE (text.substring (at).contains ("{#CG}Ok")) << text;
    // The target file path is derived from the song opened as an Orvex project, and each disk must
    // hold it.
    SongProject song (alpha, DeviceModel::Orvex);
    EXPECT_TRUE (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song).existsAsFile());
    EXPECT_TRUE (
        ExportPaths::getSongTargetFile (otherDisk, DeviceModel::Orvex, song).existsAsFile());
}

TEST_F (QueuedExportComponentTest, ACancelledSlotEndsFailed)
{
    // A second song, Big, is added and the popup is reopened with it as the only item. The export
    // then takes long enough to be cancelled after a short pump.
    auto big = addSong ("Big", 20.0, 24);
    collection->scanNow();
    ExportPlanner::Request selection;
    selection.model = DeviceModel::Orvex;
    selection.items.add ({ findSongNode (big), nullptr, false });
    batch->open (selection, 1000);
    auto& slot = batch->getSlot (2);
    slot.setTargetLocation (root.getFullPathName());
    waitForIdle ([&] { return ! slot.isPlanPending(); });
    slot.getControl().exportButton.triggerClick();
    MessagePump::pump (20);
    // Cancel must be enabled here, which shows the export has begun before it is cancelled.
    EXPECT_TRUE (slot.getControl().cancelButton.isEnabled());
    slot.getControl().cancelButton.triggerClick();
    MessagePump::pump (20);
    waitForIdle ([&] { return ! slot.isBusy(); });
    // A cancelled export ends with the Failed status, not Succeeded.
    EXPECT_EQ (slot.getStatus(), "{#CR}Failed");
    SongProject song (big, DeviceModel::Orvex);
    // Not even the folder that would hold the song's target file may remain on the root.
    EXPECT_FALSE (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song)
                      .getParentDirectory()
                      .exists());
}

// Regression: at the smallest window (and the default one, as wide) a slot's directory field was
// 0 px wide and its drive box 27 px, so no slot showed where it would write.
TEST_F (QueuedExportComponentTest, EverySlotShowsItsWholeTargetAtTheSmallestWindow)
{
    // Targets with paths as long as a desktop gives them, in a folder of this test's own, and
    // one deeper than any row is wide.
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("media", {}, false);
    // A nested folder with spaces and a hyphen in its name is the first slot's directory target.
    const auto backup = media.getChildFile ("operator/Backups/Friday set Quen-B");
    ASSERT_TRUE (backup.createDirectory());
    // Two USB disks as the detector lists them: their mount points with the file system.
    juce::String table ("1 0 0:20 / /proc rw - proc proc rw\n");
    juce::StringArray driveTexts;
    for (int i = 1; i <= 2; ++i)
    {
        auto disk = media.getChildFile ("operator/VORTANE_DISK_" + juce::String (i));
        ASSERT_TRUE (disk.createDirectory());
        // Each disk adds a line in the Linux mountinfo layout: mount id, parent id, major:minor,
        // root, mount point, options, the dash separator, the vfat file system, the source device
        // and the super options.
        table << "2 1 8:" << i << " / " << disk.getFullPathName() << " rw,relatime - vfat /dev/sdz"
              << i << " rw\n";
        // The drive box is expected to show each mount point followed by its file system in
        // brackets.
        driveTexts.add (disk.getFullPathName() + " (vfat)");
    }
    // The fixture's mount table is replaced, then the detector rescans. The test pumps until that
    // scan is no longer pending, so both disks are listed before any slot chooses one.
    ASSERT_TRUE (mountTable.replaceWithText (table));
    detector->refresh (false);
    MessagePump::pumpUntil ([this] { return ! detector->isScanPending(); });
    MessagePump::pump (20);

    // The host takes MainWindow's minimum size, and the popup must cover exactly the host's
    // bounds.
    host.setBounds (0, 0, MainWindow::minimumWidth, MainWindow::minimumHeight);
    ASSERT_EQ (batch->getBounds(), host.getLocalBounds()) << "the popup follows the window";
    batch->getSlot (0).getTargetSelector().setDirectory (backup);
    const auto deep = root.getChildFile (
        "Backups of every Friday set/for the Quen-B and Zentrix units/after the show/Disk");
    batch->getSlot (1).getTargetSelector().setDirectory (deep);
    for (int i = 2; i < 4; ++i)
    {
        auto& selector = batch->getSlot (i).getTargetSelector();
        // Slots 2 and 3 switch to drive mode, and the pump lets the drive list settle before slot
        // i picks drive i - 2, so the slots take drives 0 and 1.
        selector.chooseDriveMode();
        MessagePump::pump (50);
        selector.getDriveSelector().chooseDrive (i - 2);
    }
    const juce::String expected[] = {
        backup.getFullPathName(), deep.getFullPathName(), driveTexts[0], driveTexts[1]
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE ("slot " + std::to_string (i + 1));
        auto& slot = batch->getSlot (i);
        auto& selector = slot.getTargetSelector();
        // Each slot must lie inside the frame and each selector inside its slot, so no part of a
        // target is clipped by a parent.
        ASSERT_TRUE (batch->getFrameBounds().contains (slot.getBoundsInParent()));
        ASSERT_TRUE (slot.getLocalBounds().contains (selector.getBoundsInParent()));
        // The label that draws the target: the directory's, or the one inside the drive box.
        const juce::Label* field = &selector.getDirectoryLabel();
        auto shown = selector.getDirectoryLabel().getShownText();
        if (selector.isDriveChoice())
        {
            auto& drives = selector.getDriveSelector();
            ASSERT_TRUE (selector.getLocalBounds().contains (drives.getBoundsInParent()));
            field = nullptr;
            // In drive mode the text is drawn by a Label child of the combo box; the last Label
            // child found is used.
            for (auto* child : drives.getComboBox().getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    field = label;
            ASSERT_NE (field, nullptr);
            shown = field->getText();
        }
        else
            ASSERT_TRUE (selector.getLocalBounds().contains (field->getBoundsInParent()));
        // The label's width, less its border, must be at least the font's width of the shown text,
        // so the text fits without being cut.
        const auto inner = field->getBorderSize().subtractedFrom (field->getLocalBounds());
        EXPECT_GE ((float) inner.getWidth(), field->getFont().getStringWidthFloat (shown))
            << shown << " in " << inner.getWidth() << " px";
        if (i == 1)
        {
            // Too deep for any row: its start and its own folder, the whole in the tooltip.
            EXPECT_TRUE (shown.contains ("...")) << shown;
            EXPECT_TRUE (shown.endsWith ("/Disk")) << shown;
            // The tooltip must hold the full path even though the label shows a shortened one.
            EXPECT_EQ (selector.getDirectoryLabel().getTooltip(), expected[i]);
        }
        else
            EXPECT_EQ (shown, expected[i]);
    }
    // Painting the whole popup into a snapshot runs every paint routine at this size; the image
    // itself is thrown away.
    juce::ignoreUnused (batch->createComponentSnapshot (batch->getLocalBounds()));
    EXPECT_TRUE (media.deleteRecursively());
}
