#include "JobErrors.h"
#include "Vocabulary.h"

void JobErrors::add (int code, int contextId, const juce::File& file)
{
    auto message = composeErrorMessage (code, contextId, file.getFullPathName());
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
    return errors;
}
