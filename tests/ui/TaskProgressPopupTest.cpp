/*
 * Drives the progress popup the way a running task does: a worker thread reports steps and read
 * and write throughput, Cancel is pressed during the run, and a report followed by Close ends it.
 * Cancel and Close are the same button under one id, so a Recorder listener counts the two
 * notifications apart. The eject fixture adds a temporary folder that a fake UDisks2 treats as
 * mounted. A table of UDisks answers then checks the line each answer leaves at the end of the
 * report, and whether Eject is still offered afterwards. SetUp always opens a run with
 * showRunning.
 */
#include "ui/TaskProgressPopup.h"
#include "FakeUDisks.h"
#include "MessagePump.h"
#include "PopupTestFixture.h"
#include "platform/MountTable.h"
#include <thread>
#include <unistd.h>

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
        // The listener is added before the run starts so that every notification of the test is
        // counted.
        popup->addTaskListener (&recorder);
        popup->setTotals ({ "To Copy: 100 MB" });
        popup->showRunning ("Export");
        pump();
    }

    void TearDown() override
    {
        // Unhooked while the popup still exists; resetting the pointer first would leave a
        // listener to remove from a destroyed popup.
        popup->removeTaskListener (&recorder);
        popup = nullptr;
        PopupTestFixture::TearDown();
    }

    juce::Button& button()
    {
        // The same id carries "Cancel" while the run goes on and "Close" once a report is shown.
        return *popup->getButtonBar().getButton (TaskProgressPopup::cancelId);
    }

    Recorder recorder;
    std::unique_ptr<TaskProgressPopup> popup;
};

TEST_F (TaskProgressPopupTest, StepsAndThroughputFromAWorkerShowUnderTheTotals)
{
    // All these calls come from another thread. The join and pump(50) let the message thread show
    // their effect before anything is checked.
    std::thread worker ([this] {
        popup->setStep ("Exporting Song (1/2)\n\n", "Processing audio content...");
        popup->addRead (1 << 20, 2.0e6f);
        // The bytes still count: two blocks of 1 << 20 give 2 << 20 read, while the peak below
        // stays 2.0e6.
        popup->addRead (1 << 20, -1.0f); // a block faster than the clock: no rate
        popup->addWrite (3 << 20, 1.0e6f);
    });
    worker.join();
    pump (50);

    // Totals, a blank line, the headline (which brings its own blank line), then the step.
    EXPECT_EQ (popup->getShownText(),
               "To Copy: 100 MB\n\nExporting Song (1/2)\n\nProcessing audio content...");
    EXPECT_EQ (popup->getTitleText(), "Export");
    EXPECT_TRUE (popup->isStatisticsShown());
    EXPECT_EQ (popup->getProgress().getTotalRead(), 2 << 20);
    EXPECT_EQ (popup->getProgress().getTotalWritten(), 3 << 20);
    auto reads = popup->getProgress().getReadHistory();
    ASSERT_FALSE (reads.isEmpty());
    EXPECT_FLOAT_EQ (reads.getLast().maxValue, 2.0e6f) << "a negative rate is no peak";
    // 3 << 20 bytes is 3 MiB, described as "3.0 MB".
    EXPECT_TRUE (popup->getProgress().getStatisticsText().contains ("Data written: 3.0 MB"));
}

TEST_F (TaskProgressPopupTest, CancelAsksOnceAndTheReportThenClosesWithClose)
{
    EXPECT_EQ (button().getButtonText(), "Cancel");
    EXPECT_TRUE (button().isEnabled());
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    pump();
    EXPECT_EQ (recorder.cancels, 1);
    // Disabled after one press, so a second click cannot send a second cancel.
    EXPECT_FALSE (button().isEnabled()) << "a run is cancelled once";
    EXPECT_TRUE (popup->isVisible()) << "the popup waits for the run's report";

    popup->setStep ("Exporting Song (1/1)\n\n", "Cleanup...");
    // The report replaces the headline and step set just before: only the totals and the report
    // lines remain.
    popup->showReport ("Export Failed", { "Export operation canceled." });
    pump();
    EXPECT_TRUE (popup->isFinished());
    EXPECT_EQ (popup->getTitleText(), "Export Failed");
    EXPECT_EQ (popup->getShownText(), "To Copy: 100 MB\n\nExport operation canceled.");
    EXPECT_EQ (button().getButtonText(), "Close");
    EXPECT_TRUE (button().isEnabled());

    // A line added after the report goes on its own line under the existing report text.
    popup->appendReportLine ("The target disk is no longer available.");
    pump();
    EXPECT_TRUE (
        popup->getShownText().endsWith ("canceled.\nThe target disk is no longer available."));

    // Now the button reads Close, so the same id closes the popup and adds no cancel.
    popup->popupButtonClicked (TaskProgressPopup::cancelId);
    pump();
    EXPECT_EQ (recorder.cancels, 1) << "Close is no second cancel";
    EXPECT_EQ (recorder.closes, 1);
    EXPECT_FALSE (popup->isVisible());
    // manager comes from PopupTestFixture; closing leaves no popup open there.
    EXPECT_EQ (manager->getNumOpen(), 0);
}

TEST_F (TaskProgressPopupTest, ASecondRunStartsWithFreshStatisticsAndCancel)
{
    // A first run writes 1 MiB and ends. The checks below show none of it carries into the next
    // showRunning.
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
    // Only the totals and their blank line: both the report and the last headline are gone.
    EXPECT_EQ (popup->getShownText(), "To Copy: 100 MB\n\n") << "no report of the last run";
}

//==============================================================================
/** The same popup at the end of a run on a drive: a folder of the test, mounted (for the fake
    UDisks2) from the block device it knows. */
class TaskProgressPopupEjectTest : public TaskProgressPopupTest
{
protected:
    void SetUp() override
    {
        TaskProgressPopupTest::SetUp();
        // A folder name not yet used in the temp directory, so each test gets an empty folder of
        // its own.
        drive = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("plexa2-eject-", {}, false);
        ASSERT_TRUE (drive.createDirectory());
        // The ejector comes from the fake, which treats this folder as a mount point.
        popup->setEjector (udisks.ejector (FakeUDisks::mountedAt (drive)));
    }

    void TearDown() override
    {
        // The popup goes first, then the folder it may still refer to.
        TaskProgressPopupTest::TearDown();
        drive.deleteRecursively();
    }

    juce::Button& ejectButton()
    {
        return *popup->getButtonBar().getButton (TaskProgressPopup::ejectId);
    }

    void endRun()
    {
        popup->showReport ("Export operation successfully finished.", { "- Song: Ok" });
        pump();
    }

    bool unmountCalled() const
    {
        // The fake records each call as text, and an unmount request shows up among them.
        return udisks.calls.joinIntoString ("\n").contains ("Filesystem.Unmount");
    }

    juce::File drive;
    FakeUDisks udisks;
};

TEST_F (TaskProgressPopupEjectTest, EjectIsOfferedBesideCloseOnlyAtTheEndOfARunOnADrive)
{
    popup->setEjectTarget (drive);
    pump();
    // A target is set, but Eject stays hidden until the report ends the run.
    EXPECT_FALSE (ejectButton().isVisible()) << "nothing is ejected while the run goes on";

    endRun();
    ASSERT_TRUE (popup->isEjectOffered());
    EXPECT_TRUE (ejectButton().isVisible());
    EXPECT_TRUE (ejectButton().isEnabled());
    EXPECT_EQ (ejectButton().getButtonText(), "Eject");
    EXPECT_EQ (ejectButton().getY(), button().getY()) << "in the bar beside Close";
    // The two buttons share a row without overlapping.
    EXPECT_FALSE (ejectButton().getBounds().intersects (button().getBounds()));

    popup->showRunning ("Export");
    pump();
    EXPECT_FALSE (ejectButton().isVisible()) << "the next run starts without it";
}

TEST_F (TaskProgressPopupEjectTest, ARunOnAFolderOffersNoEject)
{
    // An empty File means the run went to a plain folder, not a drive.
    popup->setEjectTarget ({});
    endRun();
    EXPECT_FALSE (popup->isEjectOffered());
    EXPECT_FALSE (ejectButton().isVisible());
    // The hidden button is pressed by id, bypassing the mouse, to show that the id alone does
    // nothing.
    popup->popupButtonClicked (TaskProgressPopup::ejectId);
    pump();
    EXPECT_TRUE (udisks.calls.isEmpty()) << "a hidden button ejects nothing";
}

struct EjectCase
{
    const char* name;
    bool udisksRunning, busy;
    const char* answerLine; // "DRIVE" stands for the drive's folder
    bool offeredAfterwards;
};

void PrintTo (const EjectCase& c, std::ostream* os) { *os << c.name; }

// Each case sets whether the fake service runs and whether unmount fails as busy. It then gives
// how the last report line must begin and whether Eject stays offered.
const EjectCase ejectCases[] = {
    // Once the drive has gone there is nothing left to eject.
    { "SafeToUnplug",
      true,
      false,
      "{#CG}It is now safe to unplug the drive of DRIVE.{#CD}",
      false },
    // The user may close the program that holds it and try again.
    { "BusyNamesTheProgram", true, true, "{#CR}The drive of DRIVE is busy: it is used by ", true },
    { "UDisksNotRunning",
      false,
      false,
      "{#CR}UDisks2 is not running, so the drive cannot be ejected from here.",
      true },
};

class TaskProgressPopupEjectAnswerTest : public TaskProgressPopupEjectTest,
                                         public ::testing::WithParamInterface<EjectCase>
{};

TEST_P (TaskProgressPopupEjectAnswerTest, EjectGoesThroughUDisksAndTheAnswerEndsTheReport)
{
    const auto& c = GetParam();
    udisks.running = c.udisksRunning;
    auto held = drive.getChildFile ("song.wav");
    ASSERT_TRUE (held.replaceWithText ("x"));
    // The stream stays open through the eject. In the busy case the answer has to name this
    // process.
    juce::FileInputStream holder (held); // this process holds a file on the drive
    // Only the busy case replaces the fake's unmount reply; the other cases keep its default.
    if (c.busy)
        udisks.unmountReply = { false,
                                {},
                                "org.freedesktop.UDisks2.Error.DeviceBusy",
                                "Error unmounting /dev/sdz1: target is busy" };
    popup->setEjectTarget (drive);
    endRun();

    ejectButton().triggerClick();
    // All three expected answer lines begin with "{#C", so its appearance marks the answer's
    // arrival.
    MessagePump::pumpUntil ([this] { return popup->getShownText().contains ("{#C"); }, 5000);
    pump();

    // The folder is passed to the ejector in every case, including when UDisks2 is not running.
    EXPECT_EQ (udisks.ejectedPaths, juce::StringArray (drive.getFullPathName()));
    EXPECT_EQ (unmountCalled(), c.udisksRunning);
    const auto lines = juce::StringArray::fromLines (popup->getShownText());
    const auto expected = juce::String (c.answerLine).replace ("DRIVE", drive.getFullPathName());
    // The report ends with two lines: the ejecting notice, then the answer.
    EXPECT_TRUE (lines[lines.size() - 2] == "Ejecting the drive..."
                 && lines[lines.size() - 1].startsWith (expected))
        << popup->getShownText();
    if (c.busy)
    {
        // The process name from /proc/self/comm and the pid, formatted as "name (pid)".
        const auto me = MountTable::readFileText (juce::File ("/proc/self/comm")).trim() + " ("
                        + juce::String ((int) ::getpid()) + ")";
        EXPECT_TRUE (lines[lines.size() - 1].contains (me)) << lines[lines.size() - 1];
    }
    EXPECT_EQ (popup->isEjectOffered(), c.offeredAfterwards);
    EXPECT_EQ (ejectButton().isVisible(), c.offeredAfterwards);
    if (c.offeredAfterwards)
    {
        EXPECT_TRUE (ejectButton().isEnabled()) << "enabled again for another try";
    }
    // Whatever the answer, Close stays usable.
    EXPECT_TRUE (button().isEnabled()) << "Close still closes";
}

INSTANTIATE_TEST_SUITE_P (Answers,
                          TaskProgressPopupEjectAnswerTest,
                          ::testing::ValuesIn (ejectCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
