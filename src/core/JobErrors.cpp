/*
 * Keeps a job's composed error messages in a list that any thread may add to under one lock, and
 * turns a finished job's description, errors, result text and elapsed time into the lines of its
 * report.
 */
#include "JobErrors.h"
#include "Vocabulary.h"

void JobErrors::add (int code, int contextId, const juce::File& file)
{
    // The message is composed before the lock is taken, so other threads recording errors do not
    // wait while it is built.
    auto message = composeErrorMessage (code, contextId, file.getFullPathName());
    const juce::ScopedLock sl (lock);
    errors.add (message);
}

void JobErrors::addMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    errors.add (message);
}

bool JobErrors::isEmpty() const
{
    const juce::ScopedLock sl (lock);
    return errors.isEmpty();
}

juce::StringArray JobErrors::get() const
{
    const juce::ScopedLock sl (lock);
    // The copy is taken under the lock, so the caller can walk it while other threads keep adding.
    return errors;
}

juce::StringArray JobErrors::formatReportLines (const juce::String& description,
                                                const juce::StringArray& errors,
                                                const juce::String& resultText,
                                                juce::RelativeTime elapsed)
{
    // A clock set back while the job ran gives no time rather than a negative one.
    const auto seconds = juce::jmax ((juce::int64) 0, elapsed.inMilliseconds() / 1000);
    // Errors win over a result text, which wins over the duration; for example, 125400 ms elapsed
    // gives 125 seconds.
    auto line = "{#F1}{#CD}- " + description + ": ";
    if (! errors.isEmpty())
        line << "{#CR}Error{#CD}";
    else if (resultText.isNotEmpty())
        line << resultText;
    else
        line << "{#CG}Ok{#CD}, {#F2}" << formatDuration (seconds);

    juce::StringArray lines (line);
    for (auto& e : errors)
        lines.add ("    {#CR}{#F2}" + e);
    return lines;
}
