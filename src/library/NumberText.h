#pragma once

#include <juce_core/juce_core.h>

/** Numbers as the project files write and read them. Reading is lenient (text that does not
    start with a number gives 0) and saturating (a huge number never wraps around). */
namespace NumberText
{
juce::int64 toInt64 (const juce::String& text);
int toInt (const juce::String& text);
/** A finite float; anything else gives 0. */
float toFloat (const juce::String& text);
/** A finite, non-negative number of seconds; anything else gives 0. */
double toSeconds (const juce::String& text);

// The same, read from NUL-terminated UTF-8 text.
juce::int64 toInt64 (const char* utf8);
int toInt (const char* utf8);
float toFloat (const char* utf8);
double toSeconds (const char* utf8);

/** Fixed point with exactly `decimals` decimals, rounded half away from zero, at least one
    digit before the point and no minus sign on zero: fixed (-3.25, 1) is "-3.3". */
juce::String fixed (double value, int decimals);
} // namespace NumberText
