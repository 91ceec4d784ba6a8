#pragma once

#include <juce_core/juce_core.h>

/** The composed error messages of one export or import job, in the order they happened.
    Threads: any; the list has its own lock (job and writer threads both record errors). */
class JobErrors final
{
public:
    /** Records the composed message of an error code with its context id and file. */
    void add (int code, int contextId, const juce::File& file);
    /** Records a message as it is, for a failure no error code describes. */
    void addMessage (const juce::String& message);
    bool isEmpty() const;
    juce::StringArray get() const;

    /** The report of one export or import job: its line, "{#F1}{#CD}- " + description + ": "
        followed by "{#CR}Error{#CD}" when there are errors, else the result text when there is
        one, else "{#CG}Ok{#CD}, {#F2}" + the elapsed time in whole seconds (mm:ss or h:mm:ss);
        then one line "    {#CR}{#F2}" + message per error. */
    static juce::StringArray formatReportLines (const juce::String& description,
                                                const juce::StringArray& errors,
                                                const juce::String& resultText,
                                                juce::RelativeTime elapsed);

private:
    mutable juce::CriticalSection lock;
    juce::StringArray errors;
};
