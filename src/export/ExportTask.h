#pragma once

#include "ExportJob.h"
#include "audio/PolySampleBuffer.h"
#include "core/GlobalProgressThread.h"
#include "core/TaskProgress.h"
#include <atomic>
#include <memory>

class ExportWriteThreadPoolJob;

/** An export: its jobs run one after the other on the background job thread, while one writer
    thread encodes and writes the sample blocks they queue (at most `maxQueuedBlocks` waiting).

    Threads: started() and finished() run on the message thread (or the thread that drives the
    task in a test or the command line), and so do the listener's exportStarted and
    exportFinished. run() runs on the job thread. The task keeps its progress (step, share done,
    bytes and rates) in its TaskProgress, written from the job and writer threads; the window
    follows it with a timer and is told nothing from those threads. The listener's progress and
    throughput hooks are for headless drivers (the command line, tests): they are called on the
    job and writer threads, under `listenerLock`, so detachListener() may let a listener go at
    any time. cancel() may be called from any thread. */
class ExportTask final : public GlobalProgressThread::Job
{
public:
    /** What the creator knows of the export before it runs, handed back to the listener when
        the task starts (the Export panel's progress popup opens with it). Sizes are whole MiB:
        a plan can pass 2^31 bytes. */
    struct Totals
    {
        int toCopyMiB = 0;             // the bytes the plan will write ("To Copy:")
        int secondToCopyMiB = 0;       // the plan's second byte total, summed like the first
        bool lacksInformation = false; // some item has no place or no content on the device
        bool hasWarning = false;       // some item does not match what the target holds
        juce::int64 bytesToCopy = 0;   // the plan's bytes to write: the share done follows it
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** Message thread (or the driving thread), as the task starts. */
        virtual void exportStarted (const Totals&) {}
        /** Hooks on the task's own threads, for headless drivers; a component never overrides
            them: it follows getProgress() with a task follower. */
        virtual void exportProgress (const juce::String& /*headline*/, const juce::String& /*line*/)
        {}
        /** bytesPerSecond is -1 when the block took less than 1 ms. */
        virtual void exportWriteThroughput (juce::int64 /*bytes*/, float /*bytesPerSecond*/) {}
        virtual void exportReadThroughput (juce::int64 /*bytes*/, float /*bytesPerSecond*/) {}
        /** Message thread (or the driving thread), when the run has ended. */
        virtual void exportFinished (ExportTask&,
                                     const juce::String& /*title*/,
                                     const juce::StringArray& /*reportLines*/)
        {}
    };

    static constexpr int maxQueuedBlocks = 32;
    static constexpr int blockFrames = 4096;

    ExportTask (Listener* listener, const Totals& totals);
    /** A task whose listener needs no totals (the command line, tests). */
    explicit ExportTask (Listener* listener);
    ~ExportTask() override;

    /** Takes ownership; jobs run in the order they were added. */
    void addJob (ExportJob* job);
    int getNumJobs() const { return jobs.size(); }
    ExportJob* getJob (int index) const { return jobs[index]; }

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { cancel(); }

    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled; }

    /** The task tells its listener nothing more. Any thread; a listener that goes before the
        task calls it first. */
    void detachListener();
    /** The run's progress as it goes; shared so that a follower may look once more after the
        task has gone. */
    std::shared_ptr<TaskProgress> getProgress() const { return progress; }

    /** The target the jobs write to. While the task runs it holds the target's lock file, so
        two exports to one target never interleave: the second fails before writing anything. */
    void setTargetRoot (const juce::File& root) { targetRoot = root; }
    static constexpr const char* targetLockName = "_export_.lock";

    /** Trace lines go to this file, only when it already exists. */
    void setTraceFile (const juce::File& file) { traceFile = file; }
    void trace (const juce::String& line);

    void setProgress (const juce::String& line);
    void reportRead (juce::int64 bytes, double milliseconds);
    void reportWrite (juce::int64 bytes, double milliseconds);

    /** Hands a block to the writer thread (which owns it from now on). */
    void queueWriteJob (ExportWriteThreadPoolJob* job);
    /** Waits while more than maxQueuedBlocks blocks wait for the writer; false when cancelled
        (the waiting blocks are then dropped). */
    bool waitForWriteQueue();
    int getNumQueuedWrites() const { return writerPool.getNumJobs(); }
    /** Called by the writer thread when a block is done. */
    void writeJobEnded() { queueChanged.signal(); }

    /** A cleared block buffer, reused from finished blocks when one of that shape is free:
        allocating a block of up to a few megabytes per 4096 frames costs the job thread more
        than reading it. Any thread. */
    PolySampleBuffer::Ptr takeBuffer (int numChannels, int numFrames);
    /** Gives a written (or dropped) block's buffer back. Any thread. */
    void returnBuffer (PolySampleBuffer::Ptr buffer);

    /** The report of a finished task (also handed to the listener). */
    const juce::String& getTitle() const { return title; }
    const juce::StringArray& getReport() const { return report; }
    bool hasFailed() const { return failed; }
    /** Why the whole task wrote nothing (another export holds the target); empty otherwise. */
    const juce::String& getTargetBusyMessage() const { return targetBusy; }

    juce::int64 getBytesRead() const { return progress->getBytesRead(); }
    juce::int64 getBytesWritten() const { return progress->getBytesWritten(); }

private:
    void dropQueuedWrites();
    bool lockTarget();

    juce::OwnedArray<ExportJob> jobs;
    juce::CriticalSection listenerLock;
    Listener* listener; // guarded by listenerLock off the message thread
    const Totals totals;
    const std::shared_ptr<TaskProgress> progress = std::make_shared<TaskProgress>();
    juce::ThreadPool writerPool { 1 };
    juce::WaitableEvent queueChanged;
    juce::CriticalSection bufferLock;
    juce::ReferenceCountedArray<PolySampleBuffer> freeBuffers;
    juce::String headline; // job thread
    juce::File traceFile;
    juce::File targetRoot;
    HeldFileLock targetLock;
    juce::String targetBusy; // why the target could not be locked; read by finished()
    std::atomic<bool> cancelled { false };

    juce::String title;
    juce::StringArray report;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportTask)
};
