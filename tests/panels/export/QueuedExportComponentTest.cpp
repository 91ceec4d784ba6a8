#include "panels/export/QueuedExportComponent.h"
#include "ExportPanelFixture.h"

/** The export batch popup on its own, over the fixture's library: its four slots, the sign of a
    target chosen twice, the slots' exports and the collected report. */
class QueuedExportComponentTest : public ExportPanelFixture
{
protected:
    void SetUp() override
    {
        ExportPanelFixture::SetUp();
        alpha = addSong ("Alpha", 0.5);
        collection->scanNow();
        batch = std::make_unique<QueuedExportComponent> (*detector);
        ExportPlanner::Request selection;
        selection.model = DeviceModel::Orvex;
        selection.items.add ({ findSongNode (alpha), nullptr, false });
        batch->open (selection, 1000);
    }

    void TearDown() override
    {
        batch = nullptr;
        ExportPanelFixture::TearDown();
    }

    SongProjectLibraryNode::Ptr findSongNode (const juce::File& file)
    {
        std::function<SongProjectLibraryNode::Ptr (SongProjectLibraryNode&)> find =
            [&] (SongProjectLibraryNode& node) -> SongProjectLibraryNode::Ptr {
            if (node.file == file && node.project != nullptr)
                return &node;
            for (auto* child : node.children)
                if (auto found = find (*child))
                    return found;
            return nullptr;
        };
        return find (*collection->getSongLibrary().getRoot());
    }

    /** A click on the component as the mouse gives it. */
    static void clickOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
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
        c.mouseUp (e);
    }

    juce::File alpha;
    std::unique_ptr<QueuedExportComponent> batch;
};

TEST_F (QueuedExportComponentTest, ATargetChosenInTwoSlotsShowsTheSignUntilOneIsCleared)
{
    ASSERT_EQ (batch->getNumSlots(), 4);
    auto& first = batch->getSlot (0);
    auto& second = batch->getSlot (1);
    first.setTargetLocation (root.getFullPathName());
    EXPECT_FALSE (first.isDuplicateWarningShown());
    second.setTargetLocation (root.getFullPathName());
    EXPECT_TRUE (first.isDuplicateWarningShown());
    EXPECT_TRUE (second.isDuplicateWarningShown());
    EXPECT_EQ (second.getWarning().getTooltip(),
               "The Target location is already selected in another slot.\nClick here to clear "
               "the selection.");

    clickOn (second.getWarning());
    EXPECT_EQ (second.getTargetLocation(), "");
    EXPECT_FALSE (first.isDuplicateWarningShown());
    EXPECT_FALSE (second.isDuplicateWarningShown());
    EXPECT_EQ (first.getTargetLocation(), root.getFullPathName());
}

TEST_F (QueuedExportComponentTest, TwoSlotsExportToTheirDisksAndTheReportsAreJoined)
{
    auto otherDisk = folder.getChildFile ("Disk2");
    otherDisk.createDirectory();
    auto& first = batch->getSlot (0);
    auto& second = batch->getSlot (1);
    first.setTargetLocation (root.getFullPathName());
    second.setTargetLocation (otherDisk.getFullPathName());
    waitForIdle ([&] { return ! first.isPlanPending() && ! second.isPlanPending(); });
    ASSERT_TRUE (first.getControl().exportButton.isEnabled());
    EXPECT_NE (first.getToCopyValue().getText(), "-");

    first.getControl().exportButton.triggerClick();
    second.getControl().exportButton.triggerClick();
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
    const auto at = text.indexOf (separator);
    ASSERT_GT (at, 0) << text;
    EXPECT_EQ (text.indexOf (at + 1, separator), -1) << text;
    EXPECT_TRUE (text.substring (0, at).contains ("{#CG}Ok")) << text;
    EXPECT_TRUE (text.substring (at).contains ("{#CG}Ok")) << text;
    SongProject song (alpha, DeviceModel::Orvex);
    EXPECT_TRUE (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song).existsAsFile());
    EXPECT_TRUE (
        ExportPaths::getSongTargetFile (otherDisk, DeviceModel::Orvex, song).existsAsFile());
}

TEST_F (QueuedExportComponentTest, ACancelledSlotEndsFailed)
{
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
    EXPECT_TRUE (slot.getControl().cancelButton.isEnabled());
    slot.getControl().cancelButton.triggerClick();
    MessagePump::pump (20);
    waitForIdle ([&] { return ! slot.isBusy(); });
    EXPECT_EQ (slot.getStatus(), "{#CR}Failed");
    SongProject song (big, DeviceModel::Orvex);
    EXPECT_FALSE (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, song)
                      .getParentDirectory()
                      .exists());
}
