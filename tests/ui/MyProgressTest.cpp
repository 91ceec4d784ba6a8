/*
 * Checks MyProgress, which sums read and write reports into 512 ms buckets counted from the start
 * time, keeps running totals, clamps a progress share, and turns these figures into statistics
 * text and graph captions. Most tests use the ...At variants with explicit millisecond times, so
 * the results do not depend on the clock. The fixture starts every run at 10000. startAt clears
 * all state, and finishAt freezes the figures so that later reports and later times change
 * nothing. One test reports from several threads while painting snapshots, to check that no report
 * is lost.
 */
#include "ui/MyProgress.h"
#include <gtest/gtest.h>
#include <thread>

class MyProgressTest : public ::testing::Test
{
protected:
    // Every ...At time below is 10000 plus an offset, so the offset is the time within the run.
    void SetUp() override { progress.startAt (10000); }

    MyProgress progress;
};

TEST_F (MyProgressTest, ReportsInOneBucketAreMerged)
{
    progress.addReadAt (10000 + 100, 1000, 0.2f);
    progress.addReadAt (10000 + 511, 500, 0.7f);
    // Offsets 100, 511 and 300 all lie below 512, so they share bucket 0 even when they arrive out
    // of order: bytes are 1000 + 500 + 10 = 1510, and maxValue keeps the largest value, 0.7.
    progress.addReadAt (10000 + 300, 10, 0.1f);
    auto history = progress.getReadHistory();
    ASSERT_EQ (history.size(), 1);
    EXPECT_EQ (history[0].time, 0);
    EXPECT_EQ (history[0].bytes, 1510);
    EXPECT_FLOAT_EQ (history[0].maxValue, 0.7f);
    EXPECT_TRUE (progress.getWriteHistory().isEmpty());
}

TEST_F (MyProgressTest, ANewBucketStartsEvery512Milliseconds)
{
    progress.addWriteAt (10000 + 511, 1, 0.0f);
    progress.addWriteAt (10000 + 512, 2, 0.0f);
    progress.addWriteAt (10000 + 1023, 3, 0.0f);
    // A bucket's time is the offset rounded down to a multiple of 512: 511 goes to 0, 512 and 1023
    // go to 512 (2 + 3 = 5), and 5000 goes to 9 × 512 = 4608. Empty buckets in between are not
    // stored, so three buckets remain.
    progress.addWriteAt (10000 + 5000, 4, 0.0f);
    auto history = progress.getWriteHistory();
    ASSERT_EQ (history.size(), 3);
    EXPECT_EQ (history[0].time, 0);
    EXPECT_EQ (history[1].time, 512);
    EXPECT_EQ (history[1].bytes, 5);
    EXPECT_EQ (history[2].time, 4608);
    EXPECT_EQ (progress.getTotalWritten(), 10);
}

TEST_F (MyProgressTest, StatisticsTextGivesTotalsAndAverageRates)
{
    progress.addReadAt (10500, 2 * 1024 * 1024, 0.0f);
    progress.addWriteAt (11000, 1024 * 1024, 0.0f);
    // 2000 ms elapsed reads 00:02. 2 MiB over 2 s is 1.0 MB/sec and 1 MiB over 2 s is 512.0
    // KB/sec, so the units step by 1024.
    EXPECT_EQ (progress.getStatisticsTextAt (12000),
               "Total time: 00:02\n"
               "Data read: 2.0 MB\n"
               "Average read rate: 1.0 MB/sec\n"
               "Data written: 1.0 MB\n"
               "Average write rate: 512.0 KB/sec");
}

TEST_F (MyProgressTest, NothingElapsedGivesZeroRates)
{
    progress.addReadAt (10000, 4096, 0.0f);
    auto text = progress.getStatisticsTextAt (10000);
    // With no elapsed time the rate comes out as 0 bytes/sec rather than coming from a division by
    // zero.
    EXPECT_TRUE (text.contains ("Average read rate: 0 bytes/sec")) << text;
    EXPECT_TRUE (text.contains ("Total time: 00:00"));
}

TEST_F (MyProgressTest, StartResetsEverything)
{
    progress.addReadAt (10100, 100, 1.0f);
    progress.setProgress (0.5f);
    progress.startAt (20000);
    EXPECT_EQ (progress.getTotalRead(), 0);
    EXPECT_TRUE (progress.getReadHistory().isEmpty());
    EXPECT_FLOAT_EQ (progress.getProgress(), 0.0f);
    progress.setProgress (3.0f);
    // setProgress clamps to 1.0, so 3.0 reads back as 1.0.
    EXPECT_FLOAT_EQ (progress.getProgress(), 1.0f);
}

TEST_F (MyProgressTest, GraphCaptionShowsCurrentAndPeakRates)
{
    progress.addReadAt (10000, 1024 * 1024, 0.0f); // 2048000 bytes/sec over its 512 ms
    progress.addReadAt (10600, 512 * 1024, 0.0f);  // 1024000 bytes/sec
    // The current rate is the last bucket's: 524288 bytes at offset 600 fall in bucket 512, and
    // 524288 / 0.512 s = 1024000 bytes/sec = 1000.0 KB/sec. The peak, 1048576 / 0.512 = 2048000,
    // shows as 2.0 MB/sec.
    EXPECT_EQ (MyProgress::getGraphCaption ("Read ", progress.getReadHistory()),
               "Read 1000.0 KB/sec (Max: 2.0 MB/sec)");
    // An empty history gives zero for both the current and the peak figure.
    EXPECT_EQ (MyProgress::getGraphCaption ("Write ", {}), "Write 0 bytes/sec (Max: 0 bytes/sec)");
}

// Regression: the histories were plain arrays appended by job threads while paint read them.
TEST_F (MyProgressTest, ReportsFromSeveralThreadsAreAllCounted)
{
    progress.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([this] {
            for (int i = 0; i < 2000; ++i)
            {
                // Four threads each add 2000 reports of 10 read and 3 written bytes while the loop
                // below paints snapshots on this thread, so the totals must be 80000 and 24000.
                progress.addRead (10, 0.5f);
                progress.addWrite (3, 0.5f);
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        auto image = progress.createComponentSnapshot ({ 0, 0, 300, 100 });
        juce::ignoreUnused (image);
    }
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (progress.getTotalRead(), 80000);
    EXPECT_EQ (progress.getTotalWritten(), 24000);
    juce::int64 sum = 0;
    // The buckets must also add up to the total, so no report was kept by the counters but dropped
    // from the history.
    for (auto& bucket : progress.getReadHistory())
        sum += bucket.bytes;
    EXPECT_EQ (sum, 80000);
    // Runs the message loop for 20 ms so that messages posted during the test are handled before
    // the fixture is torn down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Regression: after the end the time went on counting, the averages sank with it and the graph
// captions kept the last block's rate as the current one.
TEST_F (MyProgressTest, TheFiguresStandStillFromTheEnd)
{
    progress.addReadAt (10500, 2 * 1024 * 1024, 0.0f);
    progress.addWriteAt (11000, 1024 * 1024, 0.0f);
    progress.setProgress (0.25f);
    progress.finishAt (12000);
    // Whatever a late report or a later look says, the run ended at 2 s.
    progress.addWriteAt (12500, 1024 * 1024, 0.0f);
    progress.setProgress (0.5f);
    // The expected text is the same as at 12000. If the late write or the later times counted, it
    // would show 2.0 MB written or a longer time.
    const auto expected = juce::String ("Total time: 00:02\n"
                                        "Data read: 2.0 MB\n"
                                        "Average read rate: 1.0 MB/sec\n"
                                        "Data written: 1.0 MB\n"
                                        "Average write rate: 512.0 KB/sec");
    for (juce::int64 later : { 12000, 13000, 75000 })
        EXPECT_EQ (progress.getStatisticsTextAt (later), expected) << later;
    EXPECT_FLOAT_EQ (progress.getProgress(), 0.25f) << "the share the run told last";
    const auto figures = progress.getFiguresAt (99000);
    EXPECT_TRUE (figures.finished);
    // Once finished, the caption's current rate is 0. The peak stays that of the write at offset
    // 1000 (bucket 512): 1048576 / 0.512 s = 2048000 bytes/sec, shown as 2.0 MB/sec.
    EXPECT_EQ (MyProgress::getGraphCaption ("Write ", figures.writeHistory, figures.finished),
               "Write 0 bytes/sec (Max: 2.0 MB/sec)");

    // A run that never told its share has done all it was going to do; a new start runs again.
    progress.startAt (20000);
    progress.finishAt (21000);
    // Finishing a run without any setProgress sets the share to 1.0.
    EXPECT_FLOAT_EQ (progress.getProgress(), 1.0f);
    progress.startAt (30000);
    EXPECT_FALSE (progress.isFinished());
    // startAt clears the finished state, so time counts again from 30000, and 3000 ms reads 00:03.
    EXPECT_TRUE (progress.getStatisticsTextAt (33000).startsWith ("Total time: 00:03"));
}
