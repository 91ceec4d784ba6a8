#include "ui/TaskFollower.h"
#include "MessagePump.h"
#include "PopupTestFixture.h"
#include <thread>

/** A task's progress written on a worker thread, followed on the message thread into the popup,
    as an export or an import is followed. */
class TaskFollowerTest : public PopupTestFixture
{
protected:
    void SetUp() override
    {
        PopupTestFixture::SetUp();
        popup = std::make_unique<TaskProgressPopup>();
        popup->setTotals ({ "To Copy: 4 MB" });
        popup->showRunning ("Export");
        pump();
    }

    void TearDown() override
    {
        follower.stop();
        popup = nullptr;
        PopupTestFixture::TearDown();
    }

    std::shared_ptr<TaskProgress> progress = std::make_shared<TaskProgress>();
    TaskFollower follower;
    std::unique_ptr<TaskProgressPopup> popup;
};

TEST_F (TaskFollowerTest, WhatTheWorkerReportsReachesThePopupAndTheLastLookMissesNothing)
{
    progress->setBytesToWrite (4 << 20);
    juce::Array<float> fractions;
    follower.follow (progress, popup.get(), [&] (const TaskProgress::Snapshot& now) {
        fractions.add (now.fraction);
    });

    std::thread worker ([this] {
        progress->setHeadline ("Exporting Song (1/1)\n\n");
        for (int block = 0; block < 64; ++block)
        {
            progress->setStep ("Processing audio content...");
            progress->addRead (1 << 16, 3.0e6f);
            progress->addWrite (1 << 16, (float) (1.0e6 + block));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        progress->setStep ("Cleanup...");
    });
    worker.join();
    follower.stop(); // the task has finished: one last look
    pump (50);

    // The sums come from the worker's blocks, not from the follower's arithmetic.
    EXPECT_EQ (popup->getProgress().getTotalRead(), (juce::int64) 64 << 16);
    EXPECT_EQ (popup->getProgress().getTotalWritten(), (juce::int64) 4 << 20);
    EXPECT_FLOAT_EQ (popup->getProgress().getProgress(), 1.0f);
    EXPECT_EQ (popup->getShownText(), "To Copy: 4 MB\n\nExporting Song (1/1)\n\nCleanup...");
    ASSERT_FALSE (fractions.isEmpty());
    EXPECT_FLOAT_EQ (fractions.getLast(), 1.0f);
    float peak = 0.0f;
    for (auto& bucket : popup->getProgress().getWriteHistory())
        peak = juce::jmax (peak, bucket.maxValue);
    EXPECT_FLOAT_EQ (peak, (float) (1.0e6 + 63)) << "the fastest block is the peak";
}

TEST_F (TaskFollowerTest, AFollowerPollsOnItsTimerWhileTheTaskRuns)
{
    follower.follow (progress, popup.get());
    progress->setHeadline ("Importing Song (1/1)\n\n");
    progress->setStep ("Checking previous content");
    progress->addWrite (1000, -1.0f); // an import counts bytes without rates
    ASSERT_TRUE (MessagePump::pumpUntil (
        [this] { return popup->getProgress().getTotalWritten() == 1000; }, 5000));
    EXPECT_TRUE (popup->getShownText().endsWith ("Checking previous content"));
    EXPECT_TRUE (follower.isFollowing());
}
