/*
 * Checks TaskProgress counters and snapshots: byte totals and peak rates reported from several
 * threads, the share done once the bytes to write are known, and a step serial that changes on
 * every step.
 */
#include "core/TaskProgress.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST (TaskProgressTest, BlocksReportedFromSeveralThreadsAddUpAndThePeakIsTheFastestSinceTheLastLook)
{
    TaskProgress progress;
    // 4 threads × 5000 blocks give 20,000 reads of 3 bytes and 20,000 writes of 7 bytes, for
    // totals of 60,000 and 140,000.
    constexpr int threads = 4, blocksEach = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&progress, t] {
            for (int b = 0; b < blocksEach; ++b)
            {
                // Every block reports a different read rate from 0 to 19,999, so the peak must be
                // 19,999. Writes report -1, which is no rate.
                progress.addRead (3, (float) (t * blocksEach + b));
                progress.addWrite (7, -1.0f);
            }
        });
    for (auto& w : writers)
        w.join();

    auto first = progress.takeSnapshot();
    EXPECT_EQ (first.bytesRead, (juce::int64) 3 * threads * blocksEach);
    EXPECT_EQ (first.bytesWritten, (juce::int64) 7 * threads * blocksEach);
    EXPECT_FLOAT_EQ (first.peakReadRate, (float) (threads * blocksEach - 1));
    EXPECT_LT (first.peakWriteRate, 0.0f) << "no block told its write rate";

    progress.addRead (1, 10.0f);
    auto second = progress.takeSnapshot();
    EXPECT_FLOAT_EQ (second.peakReadRate, 10.0f) << "the peak starts again at each look";
    EXPECT_EQ (second.bytesRead, first.bytesRead + 1);
}

TEST (TaskProgressTest, TheShareDoneFollowsTheBytesToWriteWhenTheyAreKnown)
{
    TaskProgress progress;
    EXPECT_LT (progress.takeSnapshot().fraction, 0.0f) << "nothing tells the share yet";
    progress.setFraction (0.25f);
    EXPECT_FLOAT_EQ (progress.takeSnapshot().fraction, 0.25f);

    progress.setBytesToWrite (400);
    progress.addWrite (100, -1.0f);
    // 100 of 400 bytes is also 0.25, so the next write shows that the bytes now decide: 300 of 400
    // gives 0.75.
    EXPECT_FLOAT_EQ (progress.takeSnapshot().fraction, 0.25f);
    progress.addWrite (200, -1.0f);
    EXPECT_FLOAT_EQ (progress.takeSnapshot().fraction, 0.75f);
    progress.addWrite (500, -1.0f); // a plan that wrote more than it said stops at the end
    EXPECT_FLOAT_EQ (progress.takeSnapshot().fraction, 1.0f);
}

TEST (TaskProgressTest, EveryStepChangesTheSerialSoAFollowerSeesARepeatedText)
{
    TaskProgress progress;
    progress.setHeadline ("Exporting A (1/2)\n\n");
    progress.setStep ("Processing audio content...");
    auto a = progress.takeSnapshot();
    EXPECT_EQ (a.headline, "Exporting A (1/2)\n\n");
    EXPECT_EQ (a.line, "Processing audio content...");

    progress.setHeadline ("Exporting B (2/2)\n\n");
    // The step text is the same as before, so only the serial shows that this is a new step.
    progress.setStep ("Processing audio content...");
    auto b = progress.takeSnapshot();
    EXPECT_NE (a.stepSerial, b.stepSerial);
    EXPECT_EQ (b.headline, "Exporting B (2/2)\n\n");
    EXPECT_EQ (progress.takeSnapshot().stepSerial, b.stepSerial) << "no step, no change";
}
