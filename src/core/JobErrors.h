#pragma once

#include <juce_core/juce_core.h>

/** The composed error messages of one export or import job, in the order they happened.
    Threads: any; the list has its own lock (job and writer threads both record errors). */
class JobErrors final
{
public:
    /** Records the composed message of an error code with its context id and file. */
    void add (int code, int contextId, const juce::File& file);
    bool isEmpty() const;
    juce::StringArray get() const;

private:
    mutable juce::CriticalSection lock;
    juce::StringArray errors;
};
