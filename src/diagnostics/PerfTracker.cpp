#include "PerfTracker.h"
#include "core/Settings.h"

JUCE_IMPLEMENT_SINGLETON (PerfTracker)

PerfTracker::PerfTracker() = default;

PerfTracker::~PerfTracker()
{
    stopTimer();
    clearSingletonInstance();
}

PerfTracker::Counter& PerfTracker::findOrCreate (const juce::String& label)
{
    auto& counter = counters[label];
    if (counter == nullptr)
    {
        counter = std::make_unique<Counter>();
        labels.add (label);
    }
    return *counter;
}

void PerfTracker::start (const juce::String& label, const void* key)
{
    const auto now = juce::Time::getMillisecondCounter();
    const juce::ScopedLock sl (lock);
    auto& counter = findOrCreate (label);
    ++counter.count;
    counter.running[key] = now;
}

void PerfTracker::stop (const juce::String& label, const void* key)
{
    const auto now = juce::Time::getMillisecondCounter();
    {
        const juce::ScopedLock sl (lock);
        auto& counter = findOrCreate (label);
        const auto it = counter.running.find (key);
        if (it != counter.running.end())
        {
            counter.totalMs += (juce::int64) (juce::uint32) (now - it->second); // wraps safely
            counter.running.erase (it);
        }
    }
    lastStopMs = now;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (quietMs);
}

juce::String PerfTracker::createReport() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray lines;
    for (const auto& label : labels)
    {
        const auto& counter = *counters.at (label);
        const auto average = counter.count > 0 ? counter.totalMs / counter.count : (juce::int64) 0;
        lines.add (label + ": #" + juce::String (counter.count)
                   + ", T:" + juce::String (counter.totalMs) + ", Avg:" + juce::String (average));
    }
    return lines.joinIntoString ("\r\n");
}

bool PerfTracker::writeReport()
{
    const auto path = Settings::getPerfReportFile();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    // The report is written through a temporary file beside it, which needs its folder.
    const juce::File file (path);
    if (! file.getParentDirectory().isDirectory())
        return false;
    return file.replaceWithText (createReport(), false, false, nullptr);
}

void PerfTracker::timerCallback()
{
    // The framework's timer may fire early after a restart (its thread counts the time it
    // lagged against the new period): the quiet time is measured here.
    const auto quietFor = (juce::int64) (juce::uint32) (juce::Time::getMillisecondCounter()
                                                        - lastStopMs.load()); // wraps safely
    if (quietFor < quietMs)
    {
        startTimer ((int) (quietMs - quietFor));
        return;
    }
    stopTimer();
    writeReport(); // a report that cannot be written is not worth a message
}

void perfStart (const juce::String& label, const void* key)
{
    PerfTracker::getInstance()->start (label, key);
}

void perfStop (const juce::String& label, const void* key)
{
    PerfTracker::getInstance()->stop (label, key);
}
