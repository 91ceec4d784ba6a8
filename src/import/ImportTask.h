#pragma once

#include "ImportJob.h"
#include "core/GlobalProgressThread.h"
#include "core/TaskProgress.h"
#include <juce_core/juce_core.h>

class ImportWriteThreadPoolJob;

/** An import run: its jobs (one per item, run in order on a worker of the background job
    pool), the single writer thread that writes converted audio in blocks, the progress texts
    and the final report.

    Threads: the constructor, started() and finished() run on the message thread (or on the
    thread of a headless owner that calls them itself), and so do importStarted and
    importFinished. run() runs on the job thread and keeps the run's progress in its
    TaskProgress, which the window polls; the importProgress hook, for headless drivers, is called
    there too, under `listenerLock`. Write jobs run on the writer thread. Shared between them: the
    cancel flag (atomic), the queue (the pool's own lock), the progress (its own lock and atomics)
    and each job's errors (the job's lock). */
class ImportTask final : public GlobalProgressThread::Job
{
public:
    /** The Import head's two sizes as the run begins, handed back to the listener when the task
        starts so that the progress popup can show them. Whole MiB: a selection can pass 2^31
        bytes. */
    struct Totals
    {
        int selectedMiB = 0;          // the chosen items with their related items ("Selected:")
        int freeAtDestinationMiB = 0; // free space on the audio destination's volume
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** Message thread, as the task starts, with the totals given to the task. */
        virtual void importStarted (ImportTask&, const Totals&) {}
        /** Job thread: the headline of the current item and the current step. A hook for
            headless drivers; a component follows getProgress() instead. */
        virtual void
        importProgress (ImportTask&, const juce::String& /*headline*/, const juce::String& /*line*/)
        {}
        /** Message thread, when the run has ended. */
        virtual void importFinished (ImportTask&,
                                     const juce::String& /*title*/,
                                     const juce::StringArray& /*lines*/)
        {}
    };

    /** Blocks in the writer's queue at most; a block is one write job per channel. */
    static constexpr int maxQueuedBlocks = 32;
    static constexpr int blockFrames = 4096;

    ImportTask (Listener* listener, const Totals& totals, bool deleteWhenDone = false);
    /** A task whose listener needs no totals (the command line, tests). */
    explicit ImportTask (Listener* listener);
    ~ImportTask() override;

    /** Takes ownership; before the task is queued. */
    void addJob (ImportJob* job) { jobs.add (job); }
    const juce::OwnedArray<ImportJob>& getJobs() const { return jobs; }

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { cancel(); }

    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled.load(); }

    /** The task tells its listener nothing more. Any thread; a listener that goes before the
        task calls it first. */
    void detachListener();
    /** The run's progress as it goes; shared so that a follower may look once more after the
        task has gone. */
    std::shared_ptr<TaskProgress> getProgress() const { return progress; }

    /** Job thread: reports a step under the current headline. */
    void setProgress (const juce::String& line);
    /** Job thread: the share of the current item done, 0..1. */
    void setProgressFraction (double fraction)
    {
        progressFraction = fraction;
        progress->setFraction ((float) fraction);
    }
    double getProgressFraction() const { return progressFraction.load(); }

    /** Job thread: hands a write job to the writer thread. */
    void queueWrite (ImportWriteThreadPoolJob* writeJob);
    /** Job thread: waits while more than maxQueuedBlocks blocks of `jobsPerBlock` write jobs
        are queued. On cancel empties the queue and returns false. */
    bool waitForWriteQueue (int jobsPerBlock);
    /** Job thread: waits until the writer has run (or dropped) every write job of the job. */
    void waitForJobWrites (ImportJob& job);
    /** Writer thread: a write job has ended. */
    void writeJobEnded() { writeEnded.signal(); }

    /** Job thread: whether a job of this run has written the file (an import never replaces
        what it wrote itself). */
    bool wasWrittenInThisRun (const juce::File& file) const;

    /** Bytes read from the source and written into the libraries so far, for the rate graphs
        of a progress display. Any thread. */
    void addBytesRead (juce::int64 bytes) { progress->addRead (bytes, -1.0f); }
    void addBytesWritten (juce::int64 bytes) { progress->addWrite (bytes, -1.0f); }
    juce::int64 getBytesRead() const { return progress->getBytesRead(); }
    juce::int64 getBytesWritten() const { return progress->getBytesWritten(); }

    int getHighestQueueLength() const { return highestQueueLength.load(); }
    const juce::String& getTitle() const { return title; }
    const juce::StringArray& getReportLines() const { return reportLines; }
    /** After the run: no job failed and the run was not cancelled. */
    bool succeeded() const;

private:
    void drainWriter();

    juce::OwnedArray<ImportJob> jobs;
    juce::CriticalSection listenerLock;
    Listener* listener; // guarded by listenerLock off the message thread
    const Totals totals;
    const std::shared_ptr<TaskProgress> progress = std::make_shared<TaskProgress>();
    juce::WaitableEvent writeEnded; // before the pool: dropped write jobs still signal it
    juce::ThreadPool writer { 1 };
    std::atomic<int> highestQueueLength { 0 };
    std::atomic<double> progressFraction { 0.0 };
    juce::String headline; // job thread
    std::atomic<bool> cancelled { false };
    juce::String title;
    juce::StringArray reportLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportTask)
};
