/*
 * Exercises GlobalProgressThread, a pool of up to four worker slots that runs Job objects grouped
 * by key. It calls each job's started() and finished() on the message thread and drives a busy
 * indication for listeners. HeldJob blocks in run() until its release event is signalled, so a
 * test can hold jobs running, see which waiting jobs may start beside them, and then let them go.
 * The fixture creates the pool in SetUp and destroys it in TearDown, releasing every job first so
 * destruction cannot hang on a held run(). Table-driven suites cover dispatch by group, cancelling
 * a waiting job and handing a job's ownership to the pool.
 */
#include "core/GlobalProgressThread.h"
#include "MessagePump.h"
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using MessagePump::pump;
using MessagePump::pumpUntil;

// Used by callbacks to record whether the pool invoked them on the message thread.
bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

/** A job that runs until it is released or asked to stop, and records what happened to it. */
struct HeldJob : public GlobalProgressThread::Job
{
    // deletedFlag, when given, is set by the destructor, so a test can tell whether the pool
    // deleted a job it was told to delete when done.
    explicit HeldJob (int jobKey, bool deleteWhenDone = false, bool* deletedFlag = nullptr)
        : Job (jobKey, deleteWhenDone), deleted (deletedFlag)
    {}

    ~HeldJob() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    void started() override
    {
        startedOnMessageThread = onMessageThread();
        ++startedCount;
    }

    void run() override
    {
        // Records the worker thread's name; "?" stands for a call made from a thread that is not a
        // juce::Thread.
        threadName = juce::Thread::getCurrentThread() != nullptr
                         ? juce::Thread::getCurrentThread()->getThreadName()
                         : juce::String ("?");
        ++runCount;
        // running stays signalled while run() blocks on release, and isRunning() polls exactly
        // that. It is reset once release lets go, so a job that has returned no longer reads as
        // running.
        running.signal();
        release.wait();
        running.reset();
    }

    void finished() override
    {
        finishedOnMessageThread = onMessageThread();
        ++finishedCount;
        // onFinished lets a test act inside finished(), for example by adding another job or
        // running a nested message loop while the pool is in its callback.
        if (onFinished)
            onFinished();
    }

    // The pool calls this to cancel a running job. With stopReleases false the job keeps blocking,
    // like a job that ignores the request.
    void signalStop() override
    {
        ++stopCount;
        if (stopReleases)
            release.signal();
    }

    // A zero timeout only tests the event's state and never blocks.
    bool isRunning() const { return running.wait (0); }

    // Atomic because runCount is changed on a worker and stop requests may come from any thread,
    // while the message thread reads the counts.
    std::atomic<int> startedCount { 0 }, runCount { 0 }, finishedCount { 0 }, stopCount { 0 };
    std::atomic<bool> startedOnMessageThread { false }, finishedOnMessageThread { false };
    bool stopReleases = true;
    juce::String threadName;
    // Both events are manual-reset, so one signal releases run() even if it comes before run()
    // starts waiting, and the state holds for repeated polls.
    juce::WaitableEvent running { true }, release { true };
    std::function<void()> onFinished;
    bool* deleted = nullptr;
};

struct BusyRecorder final : public GlobalProgressThread::Listener
{
    void busyStateChanged (bool isBusy) override
    {
        // Every transition is pushed, so a correct sequence alternates true, false, true, and so
        // on.
        states.push_back (isBusy);
        // The time of the latest stop is kept so tests can compare it with the moment they asked
        // for busy time.
        if (! isBusy)
            stoppedAt = juce::Time::getMillisecondCounter();
    }
    // Records whether each tick asked for the wait cursor; a test checks this stays false during a
    // finished() callback.
    void busyTick (bool showWaitCursor) override { ticks.push_back (showWaitCursor); }

    /** Every start was followed by a stop, and it ends stopped. */
    bool startsAndStopsInTurn() const
    {
        // Even positions must be starts and odd positions stops. For example,
        // {true,false,true,false} passes, while {true,true,false} fails at index 1.
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i] != (i % 2 == 0))
                return false;
        // An empty list fails, and so does one that ends on a start.
        return ! states.empty() && states.size() % 2 == 0;
    }

    std::vector<bool> states, ticks;
    juce::uint32 stoppedAt = 0;
};
} // namespace

class GlobalProgressThreadTest : public ::testing::Test
{
protected:
    // Each test gets a fresh pool, and the static functions reach it through getInstance();
    // TearDown expects that to be null once the pool is gone.
    void SetUp() override { pool = std::make_unique<GlobalProgressThread>(); }

    void TearDown() override
    {
        // Releasing first lets every held run() return, so destroying the pool cannot wait forever
        // on a blocked job.
        for (auto& job : jobs)
            job->release.signal();
        pool = nullptr;
        EXPECT_EQ (GlobalProgressThread::getInstance(), nullptr);
    }

    // The fixture owns each job and the pool gets only a pointer. TearDown destroys the pool
    // before the jobs vector, so the pool never outlives a job it may still touch.
    HeldJob& makeJob (int key)
    {
        jobs.push_back (std::make_unique<HeldJob> (key));
        return *jobs.back();
    }

    HeldJob& startJob (int key)
    {
        auto& job = makeJob (key);
        GlobalProgressThread::addJob (&job);
        // Waits until run() is really blocking, so callers know a slot is taken before they add
        // more jobs.
        EXPECT_TRUE (pumpUntil ([&] { return job.isRunning(); }))
            << "job 0x" << std::hex << key << " never ran";
        return job;
    }

    void releaseAll()
    {
        for (auto& job : jobs)
            job->release.signal();
        // Waits until the pool is idle and every job's finished() has been called, not just until
        // run() has returned.
        ASSERT_TRUE (pumpUntil ([this] { return pool->isIdle() && allFinished(); }));
    }

    bool allFinished() const
    {
        for (auto& job : jobs)
            if (job->finishedCount == 0)
                return false;
        return true;
    }

    std::unique_ptr<GlobalProgressThread> pool;
    std::vector<std::unique_ptr<HeldJob>> jobs;
};

//==============================================================================
struct DispatchCase
{
    const char* name;
    // Keys started one after another, each waited on until it runs, before addedKey is added.
    std::vector<int> runningKeys;
    int addedKey;
    // Whether addedKey joins the running jobs at once, or waits until they are released.
    bool startsAtOnce;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const DispatchCase& c, std::ostream* os) { *os << c.name; }

// The job keys of the table; a key of group 0 (0x0001, 0x0002) has no name.
constexpr int targetScanKey = GlobalProgressThread::Job::targetScanKey;
constexpr int songScanKey = GlobalProgressThread::Job::songLibraryScanKey;
constexpr int playlistScanKey = GlobalProgressThread::Job::playlistLibraryScanKey;
constexpr int importKey = GlobalProgressThread::Job::importKey;
constexpr int exportKey = GlobalProgressThread::Job::exportKey;
constexpr int audioCopyKey = GlobalProgressThread::Job::audioCopyKey;
constexpr int upgradeKey = GlobalProgressThread::Job::libraryUpgradeKey;

// Each row lists the jobs already running, the key added next, and whether that key starts at
// once. As the rows show, a job joins only when it is of the running group and one of the four
// slots is free.
const DispatchCase dispatchCases[] = {
    { "ExportRunning_SongScanWaits", { exportKey }, songScanKey, false },
    { "ExportRunning_SecondExportStarts", { exportKey }, exportKey, true },
    { "SongScanRunning_TargetScanStarts", { songScanKey }, targetScanKey, true },
    { "SongScanRunning_ExportWaits", { songScanKey }, exportKey, false },
    { "BothScansRunning_ExportWaits", { songScanKey, targetScanKey }, exportKey, false },
    { "ImportRunning_ExportWaits", { importKey }, exportKey, false },
    { "ImportRunning_AudioCopyWaits", { importKey }, audioCopyKey, false },
    { "UpgradeRunning_PlaylistScanWaits", { upgradeKey }, playlistScanKey, false },
    { "GroupZeroRunning_ExportStarts", { 0x0001 }, exportKey, true },
    { "GroupZeroThenExport_SecondExportStarts", { 0x0001, exportKey }, exportKey, true },
    { "GroupZeroThenExport_ScanWaits", { 0x0001, exportKey }, targetScanKey, false },
    // Only jobs of the running group are taken while it runs, so even a group-0 job waits.
    { "ExportRunning_GroupZeroWaits", { exportKey }, 0x0002, false },
    { "ThreeExportsRunning_FourthStarts", { exportKey, exportKey, exportKey }, exportKey, true },
    { "FourExportsRunning_FifthWaits",
      { exportKey, exportKey, exportKey, exportKey },
      exportKey,
      false },
    { "FourScansRunning_FifthScanWaits",
      { targetScanKey, songScanKey, playlistScanKey, targetScanKey },
      songScanKey,
      false },
};

class GlobalProgressThreadDispatchTest : public GlobalProgressThreadTest,
                                         public ::testing::WithParamInterface<DispatchCase>
{};

TEST_P (GlobalProgressThreadDispatchTest, StartsOrWaitsByGroup)
{
    const auto& c = GetParam();
    std::vector<HeldJob*> running;
    for (auto key : c.runningKeys)
        running.push_back (&startJob (key));

    auto& added = makeJob (c.addedKey);
    GlobalProgressThread::addJob (&added);

    if (c.startsAtOnce)
    {
        EXPECT_TRUE (pumpUntil ([&] { return added.isRunning(); }));
    }
    else
    {
        // 150 ms gives the pool plenty of time to start the job if it wrongly would. After that
        // the job must still be unstarted and the pool still not idle.
        pump (150);
        EXPECT_EQ (added.startedCount, 0);
        EXPECT_EQ (added.runCount, 0);
        EXPECT_FALSE (pool->isIdle());

        // It starts once enough of the blocking jobs have returned.
        for (auto* job : running)
            job->release.signal();
        EXPECT_TRUE (pumpUntil ([&] { return added.isRunning(); }));
    }
    EXPECT_EQ (added.startedCount, 1);
    releaseAll();
    EXPECT_EQ (added.runCount, 1);
    EXPECT_EQ (added.finishedCount, 1);
}

// Each test name is taken from the row's name field.
INSTANTIATE_TEST_SUITE_P (Table,
                          GlobalProgressThreadDispatchTest,
                          ::testing::ValuesIn (dispatchCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
TEST_F (GlobalProgressThreadTest, RunsOnWorkerAndCallsBackOnMessageThread)
{
    auto& job = startJob (0x1001);
    // Worker threads carry this name, which shows that run() ran on a pool slot.
    EXPECT_EQ (job.threadName, "GlobalProgressThread::MyThread");
    EXPECT_TRUE (job.startedOnMessageThread);
    EXPECT_EQ (job.finishedCount, 0);
    releaseAll();
    EXPECT_TRUE (job.finishedOnMessageThread);
    EXPECT_EQ (job.stopCount, 0);
}

TEST_F (GlobalProgressThreadTest, JobsQueuedTogetherTakeTheFirstJobsGroup)
{
    // Nothing runs: the first waiting job starts, then only its group may join it.
    auto& scan = makeJob (0x1001);
    // This export is added between the two scans, yet it is passed over for the later scan of the
    // running group.
    auto& exportJob = makeJob (0x3000);
    auto& targetScan = makeJob (0x1000);
    GlobalProgressThread::addJob (&scan);
    GlobalProgressThread::addJob (&exportJob);
    GlobalProgressThread::addJob (&targetScan);

    EXPECT_TRUE (pumpUntil ([&] { return scan.isRunning() && targetScan.isRunning(); }));
    pump (100);
    EXPECT_EQ (exportJob.runCount, 0);

    scan.release.signal();
    pump (100);
    EXPECT_EQ (exportJob.runCount, 0) << "the export must wait for every scan";
    targetScan.release.signal();
    EXPECT_TRUE (pumpUntil ([&] { return exportJob.isRunning(); }));
    releaseAll();
}

TEST_F (GlobalProgressThreadTest, AddingTwiceWhileWaitingOrRunningDoesNothing)
{
    auto& running = makeJob (0x3000);
    GlobalProgressThread::addJob (&running);
    GlobalProgressThread::addJob (&running); // still waiting for the dispatch
    ASSERT_TRUE (pumpUntil ([&] { return running.isRunning(); }));
    GlobalProgressThread::addJob (&running); // running
    auto& waiting = makeJob (0x1000);
    GlobalProgressThread::addJob (&waiting);
    GlobalProgressThread::addJob (&waiting);
    pump (50);

    releaseAll();
    // The duplicate adds were dropped, so each callback ran exactly once.
    EXPECT_EQ (running.startedCount, 1);
    EXPECT_EQ (running.runCount, 1);
    EXPECT_EQ (running.finishedCount, 1);
    EXPECT_EQ (waiting.runCount, 1);
    EXPECT_EQ (waiting.finishedCount, 1);
}

TEST_F (GlobalProgressThreadTest, ReAddingAFinishedJobRunsItAgain)
{
    auto& job = makeJob (0x4000);
    // The job is released before it is added, so run() returns at once and the job finishes
    // without being held.
    job.release.signal();
    GlobalProgressThread::addJob (&job);
    ASSERT_TRUE (pumpUntil ([&] { return job.finishedCount == 1 && pool->isIdle(); }));
    // Added again after finished(), the job must go through started, run and finished a second
    // time.
    GlobalProgressThread::addJob (&job);
    ASSERT_TRUE (pumpUntil ([&] { return job.finishedCount == 2 && pool->isIdle(); }));
    EXPECT_EQ (job.startedCount, 2);
    EXPECT_EQ (job.runCount, 2);
}

TEST_F (GlobalProgressThreadTest, ManyShortJobsReuseTheFourSlots)
{
    // Slot threads end and start again; a restart racing the previous thread's exit must not
    // lose a job.
    for (int i = 0; i < 40; ++i)
    {
        auto& job = makeJob (0x3000);
        job.release.signal();
        GlobalProgressThread::addJob (&job);
    }
    // The 20000 ms limit covers forty jobs passing through four slots, and each run must be
    // counted exactly once.
    ASSERT_TRUE (pumpUntil ([this] { return pool->isIdle() && allFinished(); }, 20000));
    for (auto& job : jobs)
        EXPECT_EQ (job->runCount, 1);
}

//==============================================================================
enum class CancelWay
{
    removeJob,
    removeJobsWithKey,
    // removeJob is called from a thread other than the message thread; finished() must still
    // arrive on the message thread.
    removeJobFromWorkerThread
};

struct CancelCase
{
    const char* name;
    CancelWay way;
    // When true, the pool owns the job and deletes it after finished(), so the test must not
    // delete it.
    bool deleteWhenFinished;
};

void PrintTo (const CancelCase& c, std::ostream* os) { *os << c.name; }

const CancelCase cancelCases[] = {
    { "RemoveJob", CancelWay::removeJob, false },
    { "RemoveJobDeletesFlaggedJob", CancelWay::removeJob, true },
    { "RemoveJobsWithKey", CancelWay::removeJobsWithKey, false },
    { "RemoveJobFromAnotherThread", CancelWay::removeJobFromWorkerThread, true },
};

class GlobalProgressThreadCancelTest : public GlobalProgressThreadTest,
                                       public ::testing::WithParamInterface<CancelCase>
{};

TEST_P (GlobalProgressThreadCancelTest, WaitingJobIsFinishedButNeverRun)
{
    const auto& c = GetParam();
    // A job of another group keeps the scan added below waiting.
    auto& blocker = startJob (0x3000);

    bool deleted = false;
    std::atomic<int> runs { 0 }, finishes { 0 };
    std::atomic<bool> finishedOnMessageThread { false };
    auto* waiting = new HeldJob (0x1001, c.deleteWhenFinished, &deleted);
    // The test owns the job only when the pool will not delete it; otherwise it keeps just a raw
    // pointer.
    std::unique_ptr<HeldJob> owned (c.deleteWhenFinished ? nullptr : waiting);
    // Copies the counts inside finished(), because a job the pool deletes cannot be read
    // afterwards.
    waiting->onFinished = [&] {
        finishes = (int) waiting->finishedCount;
        runs = (int) waiting->runCount;
        finishedOnMessageThread = onMessageThread();
    };
    GlobalProgressThread::addJob (waiting);
    // Gives the pool time to pass over the waiting job before it is cancelled.
    pump (50);

    // The thread variant joins before the checks, so the removal has completed, although
    // finished() still comes through the message loop.
    if (c.way == CancelWay::removeJob)
        GlobalProgressThread::removeJob (waiting);
    else if (c.way == CancelWay::removeJobsWithKey)
        GlobalProgressThread::removeJobsWithKey (0x1001);
    else
        std::thread ([waiting] { GlobalProgressThread::removeJob (waiting); }).join();

    ASSERT_TRUE (pumpUntil ([&] { return finishes == 1; }));
    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (finishedOnMessageThread);
    EXPECT_EQ (deleted, c.deleteWhenFinished);
    EXPECT_TRUE (blocker.isRunning()) << "cancelling a waiting job must leave the others alone";

    blocker.release.signal();
    // The extra pumping after idle shows that a cancelled job is not started later when the
    // blocker's slot frees up.
    ASSERT_TRUE (pumpUntil ([&] { return pool->isIdle(); }));
    pump (50);
    EXPECT_EQ (runs, 0);
    if (owned != nullptr)
    {
        EXPECT_EQ (owned->runCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          GlobalProgressThreadCancelTest,
                          ::testing::ValuesIn (cancelCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (GlobalProgressThreadTest, RemovingARunningJobAsksItToStopAndFinishesNormally)
{
    auto& job = startJob (0x2000);
    // A running job is not dropped: the pool asks it to stop through signalStop and still calls
    // finished() once run() returns.
    GlobalProgressThread::removeJob (&job);
    ASSERT_TRUE (pumpUntil ([&] { return job.finishedCount == 1; }));
    EXPECT_EQ (job.stopCount, 1);
    EXPECT_EQ (job.runCount, 1);
}

// Regression (found by AddressSanitizer): a library scan that had returned on its worker but
// whose finished() was still waiting for the message thread stayed in the pool after the library
// was deleted, and the next dispatch called finished() on freed memory. Withdrawing a job leaves
// nothing of it in the pool, whatever state it is in.
TEST_F (GlobalProgressThreadTest, AWithdrawnJobIsNeverTouchedAgain)
{
    // All three states share the fixture's pool, and each pass withdraws and frees its own job
    // before the next pass begins.
    for (const char* state : { "running", "returned, finished() pending", "waiting" })
    {
        SCOPED_TRACE (state);
        const bool waiting = std::string (state) == "waiting";
        if (waiting)
            startJob (0x3000); // a job of another group keeps the next one waiting
        // In the two running states the pool is idle, so this job starts at once. In the waiting
        // state its key is of a different group from the blocker, so it has to wait.
        auto owned = std::make_unique<HeldJob> (waiting ? 0x1002 : 0x3001);
        auto& job = *owned;
        GlobalProgressThread::addJob (&job);
        if (waiting)
            pump (50);
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return job.isRunning(); }));
            if (std::string (state) != "running")
            {
                // The loop polls every 5 ms, for up to 2000 ms, until run() returns. The sleep
                // after it does not pump, so the pool's finished() cannot be delivered yet.
                job.release.signal();
                // The run returns on its worker; the message thread has not seen it yet.
                for (int waited = 0; waited < 2000 && job.isRunning(); waited += 5)
                    juce::Thread::sleep (5);
                juce::Thread::sleep (50);
            }
        }
        GlobalProgressThread::withdrawJob (&job);
        // Recorded so the checks below can show that nothing ran after the withdrawal.
        const int runsAtWithdrawal = job.runCount;
        // The owner would go now: the pool must not call the job again, nor run it.
        releaseAll();
        MessagePump::pump (100);
        // stopAllJobs finishes every job it still holds, so a withdrawn job left in the pool would
        // show up in finishedCount.
        GlobalProgressThread::stopAllJobs();
        EXPECT_EQ (job.finishedCount, 0);
        EXPECT_EQ (job.runCount, runsAtWithdrawal);
        EXPECT_EQ (job.runCount, waiting ? 0 : 1);
        owned = nullptr;
    }
}

TEST_F (GlobalProgressThreadTest, RemoveJobsWithKeyMatchesTheWholeKeyOnly)
{
    // Four scans fill the slots, so two more scans wait.
    auto& songScanA = startJob (0x1001);
    auto& targetScan = startJob (0x1000);
    auto& playlistScan = startJob (0x1002);
    auto& songScanB = startJob (0x1001);
    auto& waitingSongScan = makeJob (0x1001);
    auto& waitingTargetScan = makeJob (0x1000);
    GlobalProgressThread::addJob (&waitingSongScan);
    GlobalProgressThread::addJob (&waitingTargetScan);
    pump (30);
    // Proves that the extra song scan is queued and not running before the key is removed.
    ASSERT_EQ (waitingSongScan.startedCount, 0);

    // Every job whose key is exactly 0x1001 is affected, running or waiting. Running ones get
    // signalStop and the waiting one is finished without running. The other scan keys are left
    // alone.
    GlobalProgressThread::removeJobsWithKey (0x1001);
    ASSERT_TRUE (pumpUntil ([&] {
        return songScanA.finishedCount == 1 && songScanB.finishedCount == 1
               && waitingSongScan.finishedCount == 1;
    }));
    EXPECT_EQ (songScanA.stopCount, 1);
    EXPECT_EQ (songScanB.stopCount, 1);
    EXPECT_EQ (waitingSongScan.runCount, 0);
    for (auto* other : { &targetScan, &playlistScan, &waitingTargetScan })
        EXPECT_EQ (other->stopCount, 0);
    EXPECT_TRUE (targetScan.isRunning());
    EXPECT_TRUE (pumpUntil ([&] { return waitingTargetScan.isRunning(); }))
        << "a freed slot takes the next scan";
    releaseAll();
    EXPECT_EQ (waitingSongScan.runCount, 0);
}

//==============================================================================
TEST_F (GlobalProgressThreadTest, StopAllJobsWaitsForRunningJobsAndFinishesWaitingOnes)
{
    auto& first = startJob (0x3000);
    auto& second = startJob (0x3000);
    // This one ignores the stop request and only ends when another thread lets it go.
    auto& stubborn = startJob (0x3000);
    // Set after the job has started and before stopAllJobs calls signalStop, so its run() returns
    // only when the releaser thread signals.
    stubborn.stopReleases = false;
    auto& waiting = makeJob (0x1000);
    GlobalProgressThread::addJob (&waiting);
    pump (30);

    std::thread releaser ([&stubborn] {
        juce::Thread::sleep (300);
        stubborn.release.signal();
    });
    // Blocks the message thread until every running job's run() has returned, at least 300 ms here
    // because of the stubborn job. It delivers each finished() before it returns.
    GlobalProgressThread::stopAllJobs();
    releaser.join();

    EXPECT_TRUE (pool->isIdle());
    for (auto* job : { &first, &second, &stubborn })
    {
        EXPECT_EQ (job->stopCount, 1);
        EXPECT_EQ (job->runCount, 1);
        EXPECT_EQ (job->finishedCount, 1) << "a running job's finished still arrives";
    }
    EXPECT_EQ (waiting.runCount, 0);
    EXPECT_EQ (waiting.finishedCount, 1);
}

TEST_F (GlobalProgressThreadTest, JobAddedWhileStoppingIsFinishedWithoutRunning)
{
    auto& running = startJob (0x3000);
    auto& late = makeJob (0x3000);
    // Adds a job from inside finished() while stopAllJobs is still running; the pool must finish
    // that job without running it.
    running.onFinished = [&late] { GlobalProgressThread::addJob (&late); };

    GlobalProgressThread::stopAllJobs();
    // There is no pumping here, so stopAllJobs itself delivered both finished() calls.
    EXPECT_EQ (running.finishedCount, 1);
    EXPECT_EQ (late.finishedCount, 1);
    EXPECT_EQ (late.runCount, 0);
    EXPECT_TRUE (pool->isIdle());

    // The pool is usable again afterwards.
    auto& after = makeJob (0x1000);
    after.release.signal();
    GlobalProgressThread::addJob (&after);
    EXPECT_TRUE (pumpUntil ([&] { return after.finishedCount == 1; }));
}

TEST_F (GlobalProgressThreadTest, DestroyingThePoolWithJobsRunningDoesNotDeadlock)
{
    bool deleted = false;
    // The pool owns this job, so its deletion during pool destruction shows that the running job
    // was finished and released.
    auto* selfDeleting = new HeldJob (0x2000, true, &deleted);
    GlobalProgressThread::addJob (selfDeleting);
    ASSERT_TRUE (pumpUntil ([&] { return selfDeleting->isRunning(); }));
    auto& waiting = makeJob (0x3000);
    GlobalProgressThread::addJob (&waiting);

    // Destroying the pool must return even with one job held in run() and one waiting; HeldJob's
    // signalStop frees the running one.
    pool = nullptr;
    EXPECT_TRUE (deleted);
    EXPECT_EQ (waiting.runCount, 0);
    EXPECT_EQ (waiting.finishedCount, 1);
}

TEST_F (GlobalProgressThreadTest, StaticFunctionsDoNothingWithoutAnInstance)
{
    // Without an instance every static call does nothing; otherwise the released job would run at
    // once.
    pool = nullptr;
    HeldJob job (0x1000);
    job.release.signal();
    GlobalProgressThread::addJob (&job);
    GlobalProgressThread::showBusyFor (100);
    GlobalProgressThread::removeJob (&job);
    GlobalProgressThread::removeJobsWithKey (0x1000);
    GlobalProgressThread::stopAllJobs();
    pump (50);
    EXPECT_EQ (job.startedCount, 0);
    EXPECT_EQ (job.finishedCount, 0);
    EXPECT_EQ (job.stopCount, 0);
}

//==============================================================================
TEST_F (GlobalProgressThreadTest, BusyIndicationOutlastsTheJobsByAtLeastTheAskedTime)
{
    BusyRecorder recorder;
    pool->addListener (&recorder);

    auto& job = makeJob (0x1001);
    job.release.signal();
    GlobalProgressThread::addJob (&job);
    // The pool is busy from the moment a job is added, before any pumping.
    EXPECT_TRUE (pool->isBusy());
    ASSERT_TRUE (pumpUntil ([&] { return job.finishedCount == 1; }));

    auto askedAt = juce::Time::getMillisecondCounter();
    GlobalProgressThread::showBusyFor (300);
    ASSERT_TRUE (pumpUntil ([&] { return ! pool->isBusy(); }));
    // Unsigned millisecond difference: asked at 1000 and stopped at 1320 gives 320, which passes.
    EXPECT_GE (recorder.stoppedAt - askedAt, 300u);
    EXPECT_TRUE (recorder.startsAndStopsInTurn());
    EXPECT_FALSE (recorder.ticks.empty());

    // A shorter request does not cut the running time short.
    askedAt = juce::Time::getMillisecondCounter();
    GlobalProgressThread::showBusyFor (400);
    // The later, shorter request keeps the 400 ms end in place; a request only ever moves the busy
    // end later.
    GlobalProgressThread::showBusyFor (10);
    ASSERT_TRUE (pumpUntil ([&] { return ! pool->isBusy(); }));
    EXPECT_GE (recorder.stoppedAt - askedAt, 400u);
    EXPECT_TRUE (recorder.startsAndStopsInTurn());
    pool->removeListener (&recorder);
}

TEST_F (GlobalProgressThreadTest, BusyFromAnotherThreadStartsOnMessageThread)
{
    BusyRecorder recorder;
    pool->addListener (&recorder);
    // The thread is joined before pumping, so busy can only begin once the message loop delivers
    // the request.
    std::thread ([] { GlobalProgressThread::showBusyFor (100); }).join();
    EXPECT_TRUE (pumpUntil ([&] { return pool->isBusy(); }));
    EXPECT_TRUE (pumpUntil ([&] { return ! pool->isBusy(); }));
    EXPECT_TRUE (recorder.startsAndStopsInTurn());
    pool->removeListener (&recorder);
}

TEST_F (GlobalProgressThreadTest, NoWaitCursorWhileAFinishedCallbackRuns)
{
    BusyRecorder recorder;
    pool->addListener (&recorder);
    auto& job = makeJob (0x3000);
    job.release.signal();
    size_t ticksBefore = 0, ticksAfter = 0;
    job.onFinished = [&] {
        // As a report popup would: a modal loop inside the finished callback.
        ticksBefore = recorder.ticks.size();
        pump (200);
        ticksAfter = recorder.ticks.size();
    };
    GlobalProgressThread::addJob (&job);
    ASSERT_TRUE (pumpUntil ([&] { return job.finishedCount == 1 && ! pool->isBusy(); }));

    // At least one tick must fall inside the 200 ms nested loop, or the check below would pass
    // with nothing to check.
    ASSERT_GT (ticksAfter, ticksBefore);
    for (auto i = ticksBefore; i < ticksAfter; ++i)
        EXPECT_FALSE (recorder.ticks[i]) << "tick " << i;
    pool->removeListener (&recorder);
}

TEST_F (GlobalProgressThreadTest, ListenerMayRemoveItselfAndAnotherWhileTold)
{
    // Whichever is told first takes both off the list: the other must not be told any more.
    struct Remover final : public GlobalProgressThread::Listener
    {
        explicit Remover (GlobalProgressThread& p) : owner (p) {}
        void busyStateChanged (bool) override
        {
            ++calls;
            // Runs while the pool is notifying busyStateChanged, so the pool's walk over its
            // listeners must cope with both removals.
            owner.removeListener (this);
            owner.removeListener (other);
        }
        GlobalProgressThread& owner;
        Remover* other = nullptr;
        int calls = 0;
    };
    Remover first (*pool), second (*pool);
    first.other = &second;
    second.other = &first;
    pool->addListener (&first);
    pool->addListener (&second);

    GlobalProgressThread::showBusyFor (20);
    ASSERT_TRUE (pumpUntil ([&] { return ! pool->isBusy(); }));
    // Only whichever listener comes first is told, and the later stop reaches neither.
    EXPECT_EQ (first.calls + second.calls, 1);
}

/** How a job handed over to the pool may end: it runs to its end, it is cancelled while it runs,
    or it is cancelled while it still waits behind a job of another group. */
enum class HandOverEnd
{
    runs,
    cancelledRunning,
    cancelledWaiting
};

struct HandOverCase
{
    const char* name;
    HandOverEnd end;
    // Expected run() calls: 1 when the job started, 0 when it was cancelled while waiting.
    int expectedRuns;
};

void PrintTo (const HandOverCase& c, std::ostream* os) { *os << c.name; }

const HandOverCase handOverCases[] = {
    { "RunsToItsEnd", HandOverEnd::runs, 1 },
    { "CancelledWhileRunning", HandOverEnd::cancelledRunning, 1 },
    { "CancelledWhileWaiting", HandOverEnd::cancelledWaiting, 0 },
};

class GlobalProgressThreadHandOverTest : public GlobalProgressThreadTest,
                                         public ::testing::WithParamInterface<HandOverCase>
{};

TEST_P (GlobalProgressThreadHandOverTest, ThePoolDeletesTheJobOnlyAfterItsFinishedReturned)
{
    const auto& c = GetParam();
    // Only the waiting case needs a running job of another group to hold the export back.
    HeldJob* blocker = c.end == HandOverEnd::cancelledWaiting ? &startJob (0x1000) : nullptr;

    bool deleted = false;
    bool aliveInFinished = false;
    auto created = std::make_unique<HeldJob> (0x3000, false, &deleted);
    auto* job = created.get();
    // deleted is still false inside finished() only if the pool deletes the job after the callback
    // has returned.
    job->onFinished = [&] { aliveInFinished = ! deleted; };
    std::atomic<int> runs { 0 };
    // Handing over a unique_ptr returns the raw pointer and marks the job to be deleted when
    // finished, even though it was built with deleteWhenDone false.
    EXPECT_EQ (GlobalProgressThread::addJob (std::move (created)), job);
    EXPECT_TRUE (job->shouldDeleteWhenFinished());

    if (c.end == HandOverEnd::cancelledWaiting)
    {
        pump (50);
        EXPECT_FALSE (job->isRunning()) << "an export waits for the scans to finish";
        GlobalProgressThread::removeJob (job);
    }
    else
    {
        ASSERT_TRUE (pumpUntil ([&] { return job->isRunning(); }));
        // Read now, while the job surely still exists.
        runs = (int) job->runCount;
        if (c.end == HandOverEnd::cancelledRunning)
            GlobalProgressThread::removeJob (job); // its signalStop releases it
        else
            job->release.signal();
    }
    // The job's destructor sets deleted, so this waits for the pool to delete it.
    ASSERT_TRUE (pumpUntil ([&] { return deleted; }));
    EXPECT_TRUE (aliveInFinished) << "finished() must run before the pool lets the job go";
    EXPECT_EQ (runs, c.expectedRuns);
    if (blocker != nullptr)
        blocker->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return pool->isIdle(); }));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          GlobalProgressThreadHandOverTest,
                          ::testing::ValuesIn (handOverCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (GlobalProgressThreadWithoutPool, AJobHandedOverWithoutAPoolIsDeletedUnrun)
{
    ASSERT_EQ (GlobalProgressThread::getInstance(), nullptr);
    bool deleted = false;
    auto job = std::make_unique<HeldJob> (0x3000, false, &deleted);
    // Without a pool, the job is destroyed without running and null is returned.
    EXPECT_EQ (GlobalProgressThread::addJob (std::move (job)), nullptr);
    EXPECT_TRUE (deleted);
}
