/*
 * Carries a task's progress from its worker to a reader that polls takeSnapshot. The headline and
 * step texts change under the lock and bump stepSerial so the reader can spot a new step; the byte
 * counts, peak rates and fraction are atomics.
 */
#include "TaskProgress.h"

void TaskProgress::setHeadline (const juce::String& newHeadline)
{
    const juce::ScopedLock sl (lock);
    headline = newHeadline;
    ++stepSerial;
}

void TaskProgress::setStep (const juce::String& newLine)
{
    const juce::ScopedLock sl (lock);
    line = newLine;
    ++stepSerial;
}

void TaskProgress::setFraction (float newFraction)
{
    fraction = juce::jlimit (0.0f, 1.0f, newFraction);
}

void TaskProgress::raise (std::atomic<float>& peak, float value)
{
    auto current = peak.load();
    // compare_exchange_weak reloads current on failure, and the loop ends once value is stored or
    // is no longer above current.
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {}
}

void TaskProgress::addRead (juce::int64 bytes, float bytesPerSecond)
{
    bytesRead += bytes;
    raise (peakReadRate, bytesPerSecond);
}

void TaskProgress::addWrite (juce::int64 bytes, float bytesPerSecond)
{
    bytesWritten += bytes;
    raise (peakWriteRate, bytesPerSecond);
}

TaskProgress::Snapshot TaskProgress::takeSnapshot()
{
    Snapshot s;
    {
        const juce::ScopedLock sl (lock);
        s.headline = headline;
        s.line = line;
        s.stepSerial = stepSerial;
    }
    s.bytesRead = bytesRead.load();
    s.bytesWritten = bytesWritten.load();
    // Each snapshot resets the peaks, so they cover only the time since the last one; -1 means no
    // rate was reported.
    s.peakReadRate = peakReadRate.exchange (-1.0f);
    s.peakWriteRate = peakWriteRate.exchange (-1.0f);
    const auto total = bytesToWrite.load();
    // With 50 of 200 bytes written the fraction is 0.25; without a total, the setFraction value is
    // used.
    s.fraction = total > 0
                     ? (float) juce::jlimit (0.0, 1.0, (double) s.bytesWritten / (double) total)
                     : fraction.load();
    return s;
}
