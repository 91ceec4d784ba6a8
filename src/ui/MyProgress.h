#pragma once

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

/** Transfer statistics of a long operation: totals of bytes read and written, a progress fraction
    and, for the graphs, histories of the rates in buckets of 512 ms.

    Threads: start, addRead, addWrite, setProgress and getStatisticsText may be called from any
    thread (the export and import jobs report from theirs); each triggers an asynchronous repaint.
    Totals and flags are atomics; the histories are guarded by `lock`, which paint takes too.
    Everything else runs on the message thread. */
class MyProgress final : public juce::Component, private juce::AsyncUpdater
{
public:
    struct Bucket
    {
        juce::int64 time = 0;  // ms since start, rounded down to a multiple of bucketMs
        juce::int64 bytes = 0; // bytes reported in this bucket
        float maxValue = 0.0f; // the largest value reported in this bucket
    };

    static constexpr juce::int64 bucketMs = 512;

    MyProgress();
    ~MyProgress() override;

    void start();
    void addRead (juce::int64 bytes, float value);
    void addWrite (juce::int64 bytes, float value);
    void setProgress (float fraction);
    float getProgress() const { return progress.load(); }
    juce::String getStatisticsText() const;

    /** The same with the clock given (milliseconds), so the bucketing can be checked exactly. */
    void startAt (juce::int64 nowMs);
    void addReadAt (juce::int64 nowMs, juce::int64 bytes, float value);
    void addWriteAt (juce::int64 nowMs, juce::int64 bytes, float value);
    juce::String getStatisticsTextAt (juce::int64 nowMs) const;

    juce::Array<Bucket> getReadHistory() const;
    juce::Array<Bucket> getWriteHistory() const;
    juce::int64 getTotalRead() const { return totalRead.load(); }
    juce::int64 getTotalWritten() const { return totalWritten.load(); }

    /** "Read 1.2 MB/sec (Max: 3 MB/sec)": the caption of a rate graph. */
    static juce::String getGraphCaption (const juce::String& prefix,
                                         const juce::Array<Bucket>& history);

    void paint (juce::Graphics& g) override;

private:
    static juce::int64 now();
    static void
    record (juce::Array<Bucket>& history, juce::int64 time, juce::int64 bytes, float value);
    static double bucketRate (const Bucket& bucket);
    void handleAsyncUpdate() override { repaint(); }
    void drawGraph (juce::Graphics& g,
                    juce::Rectangle<float> area,
                    const juce::String& prefix,
                    const juce::Array<Bucket>& history,
                    juce::Colour colour) const;

    std::atomic<juce::int64> startTime { 0 }, totalRead { 0 }, totalWritten { 0 };
    std::atomic<bool> readSeen { false }, writeSeen { false };
    std::atomic<float> progress { 0.0f };
    juce::CriticalSection lock;
    juce::Array<Bucket> readHistory, writeHistory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyProgress)
};
