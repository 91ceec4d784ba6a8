#include "diagnostics/PerfTracker.h"
#include "core/SettingsFixture.h"
#include <thread>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct Line
{
    juce::String label;
    juce::int64 count = -1, total = -1, average = -1;
};

// "label: #count, T:total, Avg:average"
Line parse (const juce::String& text)
{
    Line line;
    line.label = text.upToLastOccurrenceOf (": #", false, false);
    auto numbers = text.fromLastOccurrenceOf (": #", false, false);
    line.count = numbers.upToFirstOccurrenceOf (",", false, false).getLargeIntValue();
    line.total = numbers.fromFirstOccurrenceOf ("T:", false, false)
                     .upToFirstOccurrenceOf (",", false, false)
                     .getLargeIntValue();
    line.average = numbers.fromFirstOccurrenceOf ("Avg:", false, false).getLargeIntValue();
    return line;
}

juce::StringArray reportLines (const PerfTracker& tracker)
{
    return juce::StringArray::fromLines (tracker.createReport());
}
} // namespace

/** A tracker of its own (the shared one may hold the labels of other tests) and a settings file
    that names the report file. */
class PerfTrackerTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        reportFile = folder.getChildFile ("Plexa2.perf");
        Settings::getUserSettings().setValue ("PerfReportFile", reportFile.getFullPathName());
    }

    juce::File reportFile;
    PerfTracker tracker;
    int a = 0, b = 0; // their addresses are the keys
};

TEST_F (PerfTrackerTest, OverlappingMeasurementsOfOneLabelBothCount)
{
    tracker.start ("Load", &a);
    juce::Thread::sleep (40);
    tracker.start ("Load", &b);
    juce::Thread::sleep (40);
    tracker.stop ("Load", &a); // a ran about 80 ms, b about 40 ms so far
    juce::Thread::sleep (40);
    tracker.stop ("Load", &b);

    const auto line = parse (tracker.createReport());
    EXPECT_EQ (line.label, "Load");
    EXPECT_EQ (line.count, 2);
    EXPECT_GE (line.total, 80 + 80 - 4); // both intervals, with a little timer granularity
    EXPECT_EQ (line.average, line.total / 2);
}

TEST_F (PerfTrackerTest, LinesFollowFirstUseWithTheirFormat)
{
    tracker.start ("Second::step", &a);
    tracker.start ("First", &a);
    tracker.stop ("First", &a);
    tracker.stop ("Second::step", &a);
    tracker.stop ("NeverStarted", &b); // counted nowhere, adds no time

    const auto report = tracker.createReport();
    const auto lines = reportLines (tracker);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (report.contains ("\r\n"));
    EXPECT_FALSE (report.endsWith ("\n"));
    EXPECT_EQ (parse (lines[0]).label, "Second::step");
    EXPECT_EQ (parse (lines[1]).label, "First");
    EXPECT_EQ (lines[2], "NeverStarted: #0, T:0, Avg:0");
    EXPECT_TRUE (lines[1].matchesWildcard ("First: #1, T:*, Avg:*", false));
}

TEST_F (PerfTrackerTest, ConcurrentMeasurementsAreAllCounted)
{
    constexpr int numThreads = 4, perThread = 2000;
    std::vector<std::thread> threads;
    std::vector<int> keys (numThreads * perThread);
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < perThread; ++i)
            {
                const void* key = &keys[(size_t) (t * perThread + i)];
                tracker.start ("ImportWriteThreadPoolJob::runJob", key);
                tracker.start ("Label" + juce::String (i % 7), key);
                tracker.stop ("Label" + juce::String (i % 7), key);
                tracker.stop ("ImportWriteThreadPoolJob::runJob", key);
            }
        });
    for (auto& th : threads)
        th.join();

    const auto lines = reportLines (tracker);
    ASSERT_EQ (lines.size(), 8);
    EXPECT_EQ (parse (lines[0]).count, numThreads * perThread);
    juce::int64 sum = 0;
    for (int i = 1; i < lines.size(); ++i)
        sum += parse (lines[i]).count;
    EXPECT_EQ (sum, numThreads * perThread);
}

TEST_F (PerfTrackerTest, ABurstGivesOneReportAfterTheLastStop)
{
    for (int i = 0; i < 5; ++i)
    {
        tracker.start ("Burst", &a);
        tracker.stop ("Burst", &a);
        const auto stoppedAt = juce::Time::getMillisecondCounterHiRes();
        pump (100);
        // A machine so busy that the short pump took most of the quiet second cannot show a
        // burst: the report is then rightly written between two of its stops. (The framework's
        // timer thread also counts the time it lagged before a restart against the new period,
        // so the gaps are kept short.)
        if (juce::Time::getMillisecondCounterHiRes() - stoppedAt > 600.0)
            GTEST_SKIP() << "the message loop was held up past the quiet period";
        EXPECT_FALSE (reportFile.exists()) << "written during the burst, after stop " << i;
    }
    for (int waited = 0; waited < 10000 && ! reportFile.exists(); waited += 100)
        pump (100);
    ASSERT_TRUE (reportFile.existsAsFile());
    EXPECT_EQ (parse (reportFile.loadFileAsString()).count, 5);

    ASSERT_TRUE (reportFile.deleteFile());
    pump (1500);
    EXPECT_FALSE (reportFile.exists()); // one report per burst
}

TEST_F (PerfTrackerTest, ReportReplacesTheFileAndIsOffWithoutTheSetting)
{
    ASSERT_TRUE (reportFile.replaceWithText ("old content that is longer than the report"));
    tracker.start ("X", &a);
    tracker.stop ("X", &a);
    ASSERT_TRUE (tracker.writeReport());
    EXPECT_TRUE (reportFile.loadFileAsString().startsWith ("X: #1, T:"));

    Settings::getUserSettings().removeValue ("PerfReportFile");
    ASSERT_TRUE (reportFile.deleteFile());
    EXPECT_FALSE (tracker.writeReport());
    EXPECT_FALSE (reportFile.exists());

    // A report into a folder that does not exist fails quietly.
    Settings::getUserSettings().setValue ("PerfReportFile",
                                          folder.getChildFile ("none/x.perf").getFullPathName());
    EXPECT_FALSE (tracker.writeReport());
}
