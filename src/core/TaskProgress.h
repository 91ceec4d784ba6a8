#pragma once

#include <atomic>
#include <juce_core/juce_core.h>

/** What a running task shows of itself: the current step under its headline, the share done,
    and the bytes read and written with the highest rates reported since the last look.

    A task owns one (shared, so a follower that looks once more after the task has gone still
    holds it) and writes into it from whichever of its threads does the work; the window never
    hears from those threads: its task follower takes a snapshot on a message-thread timer.

    Threads: every function may be called from any thread. The texts are guarded by `lock`; the
    numbers are atomics. */
class TaskProgress final
{
public:
    struct Snapshot
    {
        juce::String headline, line;
        float fraction = -1.0f; // the share done, 0..1; below 0 when nothing tells it yet
        juce::int64 bytesRead = 0, bytesWritten = 0;
        /** The highest rate of one block since the previous snapshot, in bytes per second;
            below 0 when no block reported one. */
        float peakReadRate = -1.0f, peakWriteRate = -1.0f;
        /** Changes with every step, so a follower shows only new ones. */
        int stepSerial = 0;
    };

    TaskProgress() = default;

    /** The headline of the item under way; it ends in its own line feeds. */
    void setHeadline (const juce::String& headline);
    /** The current step under the current headline. */
    void setStep (const juce::String& line);
    /** The share done, 0..1. */
    void setFraction (float fraction);
    /** The bytes the whole run will write: from then on the share done is the bytes written
        against this total. 0 leaves the share to setFraction. */
    void setBytesToWrite (juce::int64 total) { bytesToWrite = juce::jmax ((juce::int64) 0, total); }
    /** One block read or written, and the rate it went at (below 0 when it was too quick to
        tell). */
    void addRead (juce::int64 bytes, float bytesPerSecond);
    void addWrite (juce::int64 bytes, float bytesPerSecond);

    juce::int64 getBytesRead() const { return bytesRead.load(); }
    juce::int64 getBytesWritten() const { return bytesWritten.load(); }

    /** The state now; the peak rates start again from here. */
    Snapshot takeSnapshot();

private:
    static void raise (std::atomic<float>& peak, float value);

    juce::CriticalSection lock;
    juce::String headline, line; // guarded by lock
    int stepSerial = 0;          // guarded by lock
    std::atomic<float> fraction { -1.0f };
    std::atomic<juce::int64> bytesToWrite { 0 }, bytesRead { 0 }, bytesWritten { 0 };
    std::atomic<float> peakReadRate { -1.0f }, peakWriteRate { -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskProgress)
};
