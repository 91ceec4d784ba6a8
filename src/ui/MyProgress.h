#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Transfer statistics of a long operation: totals of bytes read and written, a progress fraction
    and, for the graphs, histories of the rates in buckets of 512 ms.

    Everything shown at once comes from one copy of the figures (getFigures), so the time, the
    totals, the averages, the share done and the graphs of one paint belong together. When the
    operation has ended (finish) the figures stand still: the time stops, later reports are
    ignored, the current rates are 0 and the bar keeps the share the operation told last (full
    when it never told one).

    Threads: start, finish, addRead, addWrite, setProgress and every getter may be called from
    any thread (the export and import jobs report from theirs); each change triggers an
    asynchronous repaint. The figures are guarded by `lock`, which paint takes (once) too.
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

    /** What one look at the statistics shows. */
    struct Figures
    {
        juce::int64 elapsedMs = 0; // since start, up to the end once finished
        juce::int64 read = 0, written = 0;
        float fraction = 0.0f;
        bool readSeen = false, writeSeen = false, finished = false;
        juce::Array<Bucket> readHistory, writeHistory;
    };

    static constexpr juce::int64 bucketMs = 512;

    MyProgress();
    ~MyProgress() override;

    void start();
    void addRead (juce::int64 bytes, float value);
    void addWrite (juce::int64 bytes, float value);
    void setProgress (float fraction);
    /** The operation has ended: the figures stand still from now on. */
    void finish();
    bool isFinished() const;
    float getProgress() const;
    juce::String getStatisticsText() const;

    /** The same with the clock given (milliseconds), so the bucketing can be checked exactly. */
    void startAt (juce::int64 nowMs);
    void addReadAt (juce::int64 nowMs, juce::int64 bytes, float value);
    void addWriteAt (juce::int64 nowMs, juce::int64 bytes, float value);
    void finishAt (juce::int64 nowMs);
    juce::String getStatisticsTextAt (juce::int64 nowMs) const;

    /** All the figures as they are now, taken at once. */
    Figures getFigures() const { return getFiguresAt (now()); }
    Figures getFiguresAt (juce::int64 nowMs) const;
    /** The statistics lines of these figures ("Total time: 00:02", ...). */
    static juce::String describe (const Figures& figures);

    juce::Array<Bucket> getReadHistory() const;
    juce::Array<Bucket> getWriteHistory() const;
    juce::int64 getTotalRead() const;
    juce::int64 getTotalWritten() const;

    /** "Read 1.2 MB/sec (Max: 3 MB/sec)": the caption of a rate graph; after the end nothing
        moves, so the current rate is 0. */
    static juce::String getGraphCaption (const juce::String& prefix,
                                         const juce::Array<Bucket>& history,
                                         bool runEnded = false);

    void paint (juce::Graphics& g) override;

private:
    static juce::int64 now();
    static void
    record (juce::Array<Bucket>& history, juce::int64 time, juce::int64 bytes, float value);
    /** Adds a block to one side's history and total, unless the operation has ended. */
    void add (bool isRead, juce::int64 nowMs, juce::int64 bytes, float value);
    static double bucketRate (const Bucket& bucket);
    void handleAsyncUpdate() override { repaint(); }
    void drawGraph (juce::Graphics& g,
                    juce::Rectangle<float> area,
                    const juce::String& prefix,
                    const juce::Array<Bucket>& history,
                    bool runEnded,
                    juce::Colour colour) const;

    juce::CriticalSection lock;
    juce::int64 startTime = 0, endTime = 0; // guarded by lock, as are the fields below
    juce::int64 totalRead = 0, totalWritten = 0;
    bool readSeen = false, writeSeen = false, finished = false, progressTold = false;
    float progress = 0.0f;
    juce::Array<Bucket> readHistory, writeHistory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyProgress)
};
