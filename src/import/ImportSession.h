#pragma once

#include <juce_core/juce_core.h>

/** One past import session: its name (compared exactly, case-sensitive) and when it was last
    used for a completed import. A plain value; any thread. */
struct ImportSession
{
    juce::Time date;
    juce::String name;
};
