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

//==============================================================================
struct EndCase
{
    const char* name;
    juce::int64 bytesToWrite; // 0: the task tells no share of its own
    int blocks;               // of 64 KiB, written before the task ends
    float shareAtEnd;         // worked out from the blocks against the total
};

void PrintTo (const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase endCases[] = {
    { "AllWritten", 4 << 20, 64, 1.0f },
    { "CancelledHalfWay", 4 << 20, 32, 0.5f },
    { "NoShareTold", 0, 16, 1.0f },
};

/** A task on a worker thread that ends, its popup then showing the report as the panels do. */
class TaskFollowerEndTest : public TaskFollowerTest, public ::testing::WithParamInterface<EndCase>
{};

// Regression: after the end the time and the averages went on changing, a cancelled run's bar
// jumped to full and the busy animation kept turning beside "finished".
TEST_P (TaskFollowerEndTest, TheFiguresStandStillAgreeAndTheAnimationStops)
{
    const auto& c = GetParam();
    progress->setBytesToWrite (c.bytesToWrite);
    follower.follow (progress, popup.get());
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        progress->setHeadline ("Exporting Song (1/1)\n\n");
        for (int block = 0; block < c.blocks; ++block)
        {
            progress->addRead (1 << 16, 3.0e6f);
            progress->addWrite (1 << 16, 2.0e6f);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        done = true;
    });
    // The window keeps running while the task works, so the follower ticks in between.
    MessagePump::pumpUntil ([&] { return done.load(); }, 10000);
    worker.join();
    follower.stop();
    popup->showReport ("Export operation finished.", { "- Song: Ok" });
    pump (50);

    auto* flower = dynamic_cast<AnimatedFlower*> (popup->findChildWithID ("progressAnimation"));
    auto* statistics = dynamic_cast<MyProgress*> (popup->findChildWithID ("progressStatistics"));
    ASSERT_NE (flower, nullptr);
    ASSERT_NE (statistics, nullptr);
    const auto written = (juce::int64) c.blocks << 16;
    const auto atEnd = statistics->getFigures();
    for (int look = 0; look < 4; ++look)
    {
        pump (300); // three of the follower's ticks, six of the animation's frames
        const auto now = statistics->getFigures();
        EXPECT_EQ (MyProgress::describe (now), MyProgress::describe (atEnd)) << "look " << look;
        EXPECT_EQ (now.elapsedMs, atEnd.elapsedMs);
        EXPECT_FLOAT_EQ (now.fraction, atEnd.fraction);
        EXPECT_FALSE (flower->isRunning()) << "look " << look;
        EXPECT_FALSE (flower->isVisible());
    }
    EXPECT_TRUE (MyProgress::describe (atEnd).contains (
        "Data written: " + juce::File::descriptionOfSizeInBytes (written)))
        << MyProgress::describe (atEnd);
    EXPECT_FLOAT_EQ (atEnd.fraction, c.shareAtEnd);
    EXPECT_TRUE (MyProgress::getGraphCaption ("Write ", atEnd.writeHistory, atEnd.finished)
                     .startsWith ("Write 0 bytes/sec"))
        << "nothing is written after the end";
}

INSTANTIATE_TEST_SUITE_P (Table,
                          TaskFollowerEndTest,
                          ::testing::ValuesIn (endCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
