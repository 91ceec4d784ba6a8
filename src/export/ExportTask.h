#pragma once

#include "ExportJob.h"
#include "audio/PolySampleBuffer.h"
#include "core/GlobalProgressThread.h"
#include <atomic>

class ExportWriteThreadPoolJob;

/** An export: its jobs run one after the other on the background job thread, while one writer
    thread encodes and writes the sample blocks they queue (at most `maxQueuedBlocks` waiting).

    Threads: started() and finished() run on the message thread (or the thread that drives the
    task in a test or the command line); run() on the job thread. The listener's progress and
    throughput callbacks come from the job thread and the writer thread, so a listener that
    draws must hand them over to its own thread; started and finished come from the thread that
    calls started() and finished(). cancel() may be called from any thread. */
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
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void exportStarted (const Totals&) {}
        virtual void exportProgress (const juce::String& /*headline*/, const juce::String& /*line*/)
        {}
        /** bytesPerSecond is -1 when the block took less than 1 ms. */
        virtual void exportWriteThroughput (juce::int64 /*bytes*/, float /*bytesPerSecond*/) {}
        virtual void exportReadThroughput (juce::int64 /*bytes*/, float /*bytesPerSecond*/) {}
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

    juce::int64 getBytesRead() const { return bytesRead; }
    juce::int64 getBytesWritten() const { return bytesWritten; }

private:
    void dropQueuedWrites();
    bool lockTarget();

    juce::OwnedArray<ExportJob> jobs;
    Listener* listener;
    const Totals totals;
    juce::ThreadPool writerPool { 1 };
    juce::WaitableEvent queueChanged;
    juce::CriticalSection progressLock;
    juce::CriticalSection bufferLock;
    juce::ReferenceCountedArray<PolySampleBuffer> freeBuffers;
    juce::String headline;
    juce::File traceFile;
    juce::File targetRoot;
    HeldFileLock targetLock;
    juce::String targetBusy; // why the target could not be locked; read by finished()
    std::atomic<bool> cancelled { false };
    std::atomic<juce::int64> bytesRead { 0 }, bytesWritten { 0 };

    juce::String title;
    juce::StringArray report;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportTask)
};
