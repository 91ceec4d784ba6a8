#pragma once

#include <atomic>
#include <functional>
#include <juce_events/juce_events.h>

/** Runs the program's long operations (scans, imports, exports, copies, the library upgrade) as
    jobs on a private pool of four worker threads, and tells its listeners while it is busy so the
    window can show an animation and the wait cursor.

    Jobs carry a key; its bits 12-15 are the job's group. Jobs of one non-zero group run side by
    side on up to four threads and hold back every other group until they have all finished.

    One instance is owned by the main content (or by a headless owner: the command-line companion,
    a test); the static job functions reach it and do nothing while it does not exist.

    Threads: addJob, removeJob, removeJobsWithKey and showBusyFor may be called from any thread.
    Dispatch, every Job::started and Job::finished callback, the busy timer and every Listener
    callback run on the message thread. Job::run runs on a worker "GlobalProgressThread::MyThread"
    without the pool lock; Job::signalStop is called under the pool lock from the cancelling
    thread. stopAllJobs and the destructor: message thread. */
class GlobalProgressThread final : private juce::Timer
{
public:
    /** Base of every background job. */
    class Job
    {
    public:
        Job (int jobKey, bool deleteWhenDone) : key (jobKey), deleteWhenFinished (deleteWhenDone) {}
        virtual ~Job() = default;

        /** Message thread, just before a worker runs the job. */
        virtual void started() {}
        /** The work, on the worker thread. */
        virtual void run() = 0;
        /** Message thread, after run returned, or instead of run when the job was cancelled while
            it waited. */
        virtual void finished() {}
        /** Asks a running job to stop; called under the pool lock from the cancelling thread. */
        virtual void signalStop() {}

        int getKey() const { return key; }
        int getGroup() const { return key & 0xF000; }
        /** True when the pool deletes the job once its finished() has returned: it was made so,
            or the pool was handed it (addJob (std::unique_ptr<Job>)). */
        bool shouldDeleteWhenFinished() const { return deleteWhenFinished; }

        static constexpr int targetScanKey = 0x1000;
        static constexpr int songLibraryScanKey = 0x1001;
        static constexpr int playlistLibraryScanKey = 0x1002;
        static constexpr int importKey = 0x2000;
        static constexpr int exportKey = 0x3000;
        static constexpr int audioCopyKey = 0x4000;
        static constexpr int libraryUpgradeKey = 0x5000;

    private:
        friend class GlobalProgressThread;

        const int key;
        bool deleteWhenFinished; // set before the job is queued; read under the pool lock

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    /** Told when the busy indication starts and stops, and on each of its 50 ms ticks. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** The animation should run (true) or stop (false). */
        virtual void busyStateChanged (bool /*isBusy*/) {}
        /** Every 50 ms while busy; showWaitCursor is false while a finished callback runs. */
        virtual void busyTick (bool /*showWaitCursor*/) {}
    };

    GlobalProgressThread();
    ~GlobalProgressThread() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The one instance, or nullptr. */
    static GlobalProgressThread* getInstance();

    /** Queues a job that outlives its runs (a library, a target collection: they queue
        themselves again) and keeps the busy indication for at least 200 ms. Adding a job that
        waits or runs already does nothing. The pool does not own it unless it was made to
        delete itself when finished. */
    static void addJob (Job* job);
    /** Queues a job for one run and takes it over: the pool deletes it once its finished() has
        returned (or, when it is cancelled while it waits, once finished() has been called
        instead of run()), so the owner keeps at most a plain pointer until its finished()
        tells it the run is over. Without a pool the job is deleted without running. Returns
        the job, for cancelling it while it runs. */
    static Job* addJob (std::unique_ptr<Job> job);
    /** Cancels the job: a running one is asked to stop, a waiting one is finished without
        running. */
    static void removeJob (Job* job);
    /** For the owner of a job the pool does not own, before the job goes: a waiting job is
        taken out, a running one is asked to stop and waited for, and a finished() that has not
        been called yet is not called. On return the pool holds nothing of the job. Any thread
        but the job's own. */
    static void withdrawJob (Job* job);
    /** Cancels every running or waiting job whose key equals the given key. */
    static void removeJobsWithKey (int key);
    /** Keeps the busy indication for at least this long from now. */
    static void showBusyFor (int milliseconds);
    /** Shutdown: asks running jobs to stop, finishes waiting ones and waits until every running
        job has returned. Message thread. */
    static void stopAllJobs();

    /** True when no job runs or waits. */
    bool isIdle() const;
    /** True while the busy indication runs. */
    bool isBusy() const { return isTimerRunning(); }

    class MyThread;
    class MyThreadPool;

private:
    void timerCallback() override;
    void startBusyIndication();
    void callListeners (const std::function<void (Listener&)>& callback);

    juce::ListenerList<Listener> listeners; // message thread only
    std::unique_ptr<MyThreadPool> pool;
    std::atomic<juce::uint32> busyUntil { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalProgressThread)
};
