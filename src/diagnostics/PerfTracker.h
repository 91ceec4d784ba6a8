#pragma once

#include <atomic>
#include <juce_events/juce_events.h>
#include <unordered_map>

/** Counts how often and how long named steps take, and writes a small text report one second
    after the last measured step: one line per label, in order of first use,
    "label: #count, T:total, Avg:average" (milliseconds), lines joined with CR LF.

    The report goes to the file named by the setting "PerfReportFile"; with no such setting
    nothing is written (measuring still works, it is cheap).

    Threads: perfStart/perfStop from any thread; one lock guards the labels, the counters and
    their running measurements. The report is written by the timer on the message thread. With
    no message manager (a tool without one) no report is scheduled. */
class PerfTracker final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    PerfTracker();
    ~PerfTracker() override;

    /** Starts a measurement of `label` on `key` (normally the object being measured, so that
        measurements of one label on different objects stay apart). */
    void start (const juce::String& label, const void* key);
    /** Ends the measurement of `label` on `key` and schedules the report. A stop without a
        matching start adds no time. */
    void stop (const juce::String& label, const void* key);

    /** The report text as it would be written now. */
    juce::String createReport() const;
    /** Writes the report now (when a report file is set); false when nothing was written. */
    bool writeReport();

    JUCE_DECLARE_SINGLETON (PerfTracker, false)

private:
    struct Counter
    {
        std::unordered_map<const void*, juce::uint32> running;
        juce::int64 count = 0;
        juce::int64 totalMs = 0;
    };

    Counter& findOrCreate (const juce::String& label);
    void timerCallback() override;

    std::unordered_map<juce::String, std::unique_ptr<Counter>> counters;
    juce::StringArray labels;
    juce::CriticalSection lock;
    /** The report is written once nothing stopped for this long. */
    static constexpr juce::int64 quietMs = 1000;
    std::atomic<juce::uint32> lastStopMs { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerfTracker)
};

/** Shorthands for the process-wide tracker. */
void perfStart (const juce::String& label, const void* key);
void perfStop (const juce::String& label, const void* key);
