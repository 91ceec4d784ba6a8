#pragma once

#include "PerfTracker.h"

/** Measures the enclosing scope under a label of the performance tracker. */
struct PerfScope final
{
    PerfScope (const char* labelToUse, const void* keyToUse) : label (labelToUse), key (keyToUse)
    {
        perfStart (label, key);
    }
    ~PerfScope() { perfStop (label, key); }

    const char* label;
    const void* key;

    JUCE_DECLARE_NON_COPYABLE (PerfScope)
};
