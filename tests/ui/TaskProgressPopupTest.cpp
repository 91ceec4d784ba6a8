#include "ui/TaskProgressPopup.h"
#include "PopupTestFixture.h"
#include <thread>

namespace
{
struct Recorder final : public TaskProgressPopup::Listener
{
    void taskCancelRequested (TaskProgressPopup&) override { ++cancels; }
    void taskPopupClosed (TaskProgressPopup&) override { ++closes; }
    int cancels = 0, closes = 0;
};
} // namespace

/** The popup shown as a run starts, driven as a task drives it: steps and throughput from a
    worker thread, Cancel while it runs, the report and Close at the end. */
class TaskProgressPopupTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        popup = std::make_unique<TaskProgressPopup>();
        popup->addTaskListener (&recorder);
        popup->setTotals ({ "To Copy: 100 MB" });
        popup->showRunning ("Export");
        pump();
    }

    void TearDown() override
    {
        popup->removeTaskListener (&recorder);
        popup = nullptr;
        PopupTestFixture::TearDown();
    }

    juce::Button& button()
    {
        return *popup->getButtonBar().getButton (TaskProgressPopup::cancelId);
    }

    Recorder recorder;
    std::unique_ptr<TaskProgressPopup> popup;
};

TEST_F (TaskProgressPopupTest, StepsAndThroughputFromAWorkerShowUnderTheTotals)
{
    std::thread worker ([this] {
        popup->setStep ("Exporting Song (1/2)\n\n", "Processing audio content...");
        popup->addRead (1 << 20, 2.0e6f);
        popup->addRead (1 << 20, -1.0f); // a block faster than the clock: no rate
        popup->addWrite (3 << 20, 1.0e6f);
    });
    worker.join();
    pump (50);

    EXPECT_EQ (popup->getShownText(),
               "To Copy: 100 MB\n\nExporting Song (1/2)\n\nProcessing audio content...");
    EXPECT_EQ (popup->getTitleText(), "Export");
    EXPECT_TRUE (popup->isStatisticsShown());
    EXPECT_EQ (popup->getProgress().getTotalRead(), 2 << 20);
    EXPECT_EQ (popup->getProgress().getTotalWritten(), 3 << 20);
    auto reads = popup->getProgress().getReadHistory();
    ASSERT_FALSE (reads.isEmpty());
    EXPECT_FLOAT_EQ (reads.getLast().maxValue, 2.0e6f) << "a negative rate is no peak";
    EXPECT_TRUE (popup->getProgress().getStatisticsText().contains ("Data written: 3.0 MB"));
}

TEST_F (TaskProgressPopupTest, CancelAsksOnceAndTheReportThenClosesWithClose)
{
    EXPECT_EQ (button().getButtonText(), "Cancel");
    EXPECT_TRUE (button().isEnabled());
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    pump();
    EXPECT_EQ (recorder.cancels, 1);
    EXPECT_FALSE (button().isEnabled()) << "a run is cancelled once";
    EXPECT_TRUE (popup->isVisible()) << "the popup waits for the run's report";

    popup->setStep ("Exporting Song (1/1)\n\n", "Cleanup...");
    popup->showReport ("Export Failed", { "Export operation canceled." });
    pump();
    EXPECT_TRUE (popup->isFinished());
    EXPECT_EQ (popup->getTitleText(), "Export Failed");
    EXPECT_EQ (popup->getShownText(), "To Copy: 100 MB\n\nExport operation canceled.");
    EXPECT_EQ (button().getButtonText(), "Close");
    EXPECT_TRUE (button().isEnabled());

    popup->appendReportLine ("The target disk is no longer available.");
    pump();
    EXPECT_TRUE (
        popup->getShownText().endsWith ("canceled.\nThe target disk is no longer available."));

    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    pump();
    EXPECT_EQ (recorder.cancels, 1) << "Close is no second cancel";
    EXPECT_EQ (recorder.closes, 1);
    EXPECT_FALSE (popup->isVisible());
    EXPECT_EQ (manager->getNumOpen(), 0);
}

TEST_F (TaskProgressPopupTest, ASecondRunStartsWithFreshStatisticsAndCancel)
{
    popup->addWrite (1 << 20, 1.0e6f);
    popup->showReport ("Export operation successfully finished.", { "- Song: Ok" });
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    pump();

    popup->showRunning ("Export");
    pump();
    EXPECT_FALSE (popup->isFinished());
    EXPECT_EQ (popup->getProgress().getTotalWritten(), 0);
    EXPECT_EQ (button().getButtonText(), "Cancel");
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getShownText(), "To Copy: 100 MB\n\n") << "no report of the last run";
}
