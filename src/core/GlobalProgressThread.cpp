#include "GlobalProgressThread.h"

namespace
{
// The one instance. Static callers hold the read lock while they use it, so the destructor
// (the only writer, on the message thread) cannot pull the pool away under them.
GlobalProgressThread* instance = nullptr;
juce::ReadWriteLock instanceLock;

constexpr int numSlots = 4;
constexpr int busyTickMs = 50;
constexpr int minimumBusyMsPerJob = 200;
constexpr int shutdownWaitMs = 500;

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The millisecond counter wraps after 49 days; compare by difference.
bool isLater (juce::uint32 a, juce::uint32 b) { return static_cast<juce::int32> (a - b) > 0; }
} // namespace

//==============================================================================
/** A worker slot's thread: runs one job, hands it back to the pool and ends. */
class GlobalProgressThread::MyThread final : public juce::Thread
{
public:
    MyThread (MyThreadPool& owner, int slotIndex)
        : juce::Thread ("GlobalProgressThread::MyThread"), pool (owner), index (slotIndex)
    {}

    void run() override;

    MyThreadPool& pool;
    const int index;
    Job* job = nullptr; // set under the pool lock before the thread starts

    JUCE_DECLARE_NON_COPYABLE (MyThread)
};

//==============================================================================
/** The four worker slots, the waiting queue and the dispatch rule.
    Threads: see GlobalProgressThread. The lock guards the slots, the queue, the finished list and
    the stopping flag; `idle` and `finishedCallbackDepth` are atomics so the busy timer and the
    shutdown wait can read them without it. */
class GlobalProgressThread::MyThreadPool final : private juce::AsyncUpdater
{
public:
    MyThreadPool()
    {
        for (int i = 0; i < numSlots; ++i)
        {
            slots[i].index = i;
            slots[i].thread = std::make_unique<MyThread> (*this, i);
        }
    }

    ~MyThreadPool() override
    {
        stopAllJobs();
        for (auto& slot : slots)
            slot.thread->waitForThreadToExit (-1);
        cancelPendingUpdate();
    }

    void addJob (Job* job)
    {
        const juce::ScopedLock sl (lock);
        if (job == nullptr || isRunning (job) || queue.contains (job))
            return;
        idle = false;
        if (stopping)
            finishedJobs.add (job); // shutting down: it will be finished without running
        else
            queue.add (job);
        triggerAsyncUpdate();
    }

    void removeJob (Job* job)
    {
        const juce::ScopedLock sl (lock);
        cancel (job);
        triggerAsyncUpdate();
    }

    void withdraw (Job* job)
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);
                if (queue.removeAllInstancesOf (job) > 0)
                    job->signalStop();
                finishedJobs.removeAllInstancesOf (job);
                if (! isRunning (job))
                    return;
                job->signalStop();
            }
            // Woken when a run returns; the job's own run ends it soon, as it was asked to stop.
            jobReturned.wait (20);
        }
    }

    void removeJobsWithKey (int key)
    {
        const juce::ScopedLock sl (lock);
        juce::Array<Job*> matching;
        for (auto& slot : slots)
            if (slot.job != nullptr && slot.job->getKey() == key)
                matching.add (slot.job);
        for (auto* job : queue)
            if (job->getKey() == key)
                matching.add (job);
        for (auto* job : matching)
            cancel (job);
        triggerAsyncUpdate();
    }

    void stopAllJobs()
    {
        {
            const juce::ScopedLock sl (lock);
            stopping = true;
            for (auto& slot : slots)
                if (slot.job != nullptr)
                    slot.job->signalStop();
            while (! queue.isEmpty())
                finishNow (queue.removeAndReturn (0));
        }

        // The dispatch runs on the message thread; waiting there without running it ourselves
        // would never see the running jobs come back.
        const bool onMessageThread = isMessageThread();
        for (;;)
        {
            if (onMessageThread)
            {
                cancelPendingUpdate();
                handleAsyncUpdate();
            }
            {
                const juce::ScopedLock sl (lock);
                if (! isAnySlotBusy() && queue.isEmpty() && finishedJobs.isEmpty())
                {
                    idle = true;
                    break;
                }
                if (onMessageThread && ! finishedJobs.isEmpty())
                    continue; // a finished callback added a job: finish it too
            }
            jobReturned.wait (shutdownWaitMs);
        }

        const juce::ScopedLock sl (lock);
        stopping = false;
    }

    bool isIdle() const { return idle; }
    bool isInFinishedCallback() const { return finishedCallbackDepth > 0; }

    /** Worker side: the job's run has returned. */
    void jobHasReturned (MyThread& thread)
    {
        const juce::ScopedLock sl (lock);
        finishedJobs.add (thread.job);
        thread.job = nullptr;
        slots[thread.index].job = nullptr;
        triggerAsyncUpdate();
        jobReturned.signal();
    }

    juce::CriticalSection lock;

private:
    struct Slot
    {
        std::unique_ptr<MyThread> thread;
        int index = 0;
        Job* job = nullptr;
    };

    bool isRunning (Job* job) const
    {
        for (auto& slot : slots)
            if (slot.job == job)
                return true;
        return false;
    }

    bool isAnySlotBusy() const
    {
        for (auto& slot : slots)
            if (slot.job != nullptr)
                return true;
        return false;
    }

    // Under the lock. A running job is asked to stop and ends normally; a waiting one never runs.
    void cancel (Job* job)
    {
        if (job == nullptr)
            return;
        if (isRunning (job))
        {
            job->signalStop();
            return;
        }
        if (! queue.contains (job))
            return;
        job->signalStop();
        queue.removeFirstMatchingValue (job);
        // finished belongs on the message thread; from elsewhere the dispatch calls it.
        if (isMessageThread())
            finishNow (job);
        else
            finishedJobs.add (job);
    }

    // Under the lock, on the message thread.
    void finishNow (Job* job)
    {
        // A depth, not a flag: a finished callback may run a modal loop that finishes another job.
        ++finishedCallbackDepth;
        job->finished();
        if (job->shouldDeleteWhenFinished())
            delete job;
        --finishedCallbackDepth;
    }

    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl (lock);
        if (! stopping)
            dispatchWaitingJobs();
        idle = ! isAnySlotBusy() && queue.isEmpty();
        while (! finishedJobs.isEmpty())
            finishNow (finishedJobs.removeAndReturn (0));
    }

    void dispatchWaitingJobs()
    {
        for (;;)
        {
            int freeSlot = -1;
            int runningGroup = 0;
            for (auto& slot : slots)
            {
                if (slot.job == nullptr)
                    freeSlot = slot.index;
                else if (runningGroup == 0)
                    runningGroup = slot.job->getGroup();
            }
            if (freeSlot < 0 || queue.isEmpty())
                return;

            Job* next = nullptr;
            for (auto* job : queue)
            {
                if (runningGroup == 0 || job->getGroup() == runningGroup)
                {
                    next = job;
                    break;
                }
            }
            if (next == nullptr)
                return; // other groups wait until the running group has finished

            queue.removeFirstMatchingValue (next);
            startInSlot (slots[freeSlot], next);
        }
    }

    void startInSlot (Slot& slot, Job* job)
    {
        slot.job = job;
        slot.thread->job = job;
        job->started();
        // The slot's previous thread may still be on its way out after handing its job back;
        // a juce::Thread that has not ended yet refuses to start again.
        slot.thread->waitForThreadToExit (-1);
        slot.thread->startThread();
    }

    Slot slots[numSlots];
    juce::Array<Job*> queue;
    juce::Array<Job*> finishedJobs;
    std::atomic<bool> idle { true };
    std::atomic<int> finishedCallbackDepth { 0 };
    bool stopping = false;
    juce::WaitableEvent jobReturned;

    JUCE_DECLARE_NON_COPYABLE (MyThreadPool)
};

void GlobalProgressThread::MyThread::run()
{
    {
        // Wait until the dispatch that started us has let go of the pool.
        const juce::ScopedLock sl (pool.lock);
    }
    job->run();
    pool.jobHasReturned (*this);
}

//==============================================================================
GlobalProgressThread::GlobalProgressThread() : pool (std::make_unique<MyThreadPool>())
{
    const juce::ScopedWriteLock sl (instanceLock);
    jassert (instance == nullptr);
    instance = this;
}

GlobalProgressThread::~GlobalProgressThread()
{
    JUCE_ASSERT_MESSAGE_THREAD
    pool->stopAllJobs();
    {
        const juce::ScopedWriteLock sl (instanceLock);
        if (instance == this)
            instance = nullptr;
    }
    stopTimer();
    pool.reset(); // finishes anything a returning job added after the first stop
}

GlobalProgressThread* GlobalProgressThread::getInstance()
{
    const juce::ScopedReadLock sl (instanceLock);
    return instance;
}

void GlobalProgressThread::addJob (Job* job)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance == nullptr || job == nullptr)
        return;
    instance->pool->addJob (job);
    showBusyFor (minimumBusyMsPerJob);
}

GlobalProgressThread::Job* GlobalProgressThread::addJob (std::unique_ptr<Job> job)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance == nullptr || job == nullptr)
        return nullptr;
    auto* owned = job.release();
    owned->deleteWhenFinished = true;
    instance->pool->addJob (owned);
    showBusyFor (minimumBusyMsPerJob);
    return owned;
}

void GlobalProgressThread::removeJob (Job* job)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance != nullptr)
        instance->pool->removeJob (job);
}

void GlobalProgressThread::withdrawJob (Job* job)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance != nullptr && job != nullptr)
        instance->pool->withdraw (job);
}

void GlobalProgressThread::removeJobsWithKey (int key)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance != nullptr)
        instance->pool->removeJobsWithKey (key);
}

void GlobalProgressThread::stopAllJobs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* gpt = getInstance())
        gpt->pool->stopAllJobs();
}

void GlobalProgressThread::showBusyFor (int milliseconds)
{
    const juce::ScopedReadLock sl (instanceLock);
    if (instance == nullptr)
        return;

    const auto until =
        juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    auto current = instance->busyUntil.load();
    while (isLater (until, current) && ! instance->busyUntil.compare_exchange_weak (current, until))
    {}

    // Timers belong to the message thread; other threads ask it.
    if (isMessageThread())
    {
        instance->startBusyIndication();
    }
    else
    {
        juce::MessageManager::callAsync ([] {
            const juce::ScopedReadLock asyncLock (instanceLock);
            if (instance != nullptr)
                instance->startBusyIndication();
        });
    }
}

bool GlobalProgressThread::isIdle() const { return pool->isIdle(); }

void GlobalProgressThread::startBusyIndication()
{
    if (isTimerRunning())
        return;
    startTimer (busyTickMs);
    callListeners ([] (Listener& l) { l.busyStateChanged (true); });
}

void GlobalProgressThread::callListeners (const std::function<void (Listener&)>& callback)
{
    // A listener may remove itself (or another) from inside its callback. GCC 12 takes the
    // list's record of this loop's iterator (a local, unlinked again when the loop ends) for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call (callback);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void GlobalProgressThread::timerCallback()
{
    // A finished callback may be showing a modal popup; the wait cursor would hide its use.
    const bool showWaitCursor = ! pool->isInFinishedCallback();
    callListeners ([showWaitCursor] (Listener& l) { l.busyTick (showWaitCursor); });

    if (pool->isIdle() && ! isLater (busyUntil.load(), juce::Time::getMillisecondCounter()))
    {
        stopTimer();
        callListeners ([] (Listener& l) { l.busyStateChanged (false); });
    }
}
