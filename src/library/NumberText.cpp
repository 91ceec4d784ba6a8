/*
 * Reads numbers written in project files and writes fixed-point text for them. The String
 * overloads pass their UTF-8 bytes on to the char* versions, which do the work. Integers are
 * parsed by hand so that they saturate instead of overflowing. Floating-point text goes through
 * JUCE's double reader and is then range-checked.
 */
#include "NumberText.h"
#include <cmath>
#include <limits>

namespace NumberText
{
juce::int64 toInt64 (const juce::String& text) { return toInt64 (text.toRawUTF8()); }
int toInt (const juce::String& text) { return toInt (text.toRawUTF8()); }
float toFloat (const juce::String& text) { return toFloat (text.toRawUTF8()); }
double toSeconds (const juce::String& text) { return toSeconds (text.toRawUTF8()); }

juce::int64 toInt64 (const char* utf8)
{
    // Skips leading white space, then reads one optional sign and then digits up to the first
    // non-digit. Text with no digits gives 0.
    juce::CharPointer_UTF8 p (utf8);
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        auto digit = (juce::int64) (*p - '0');
        // Checks before multiplying that value * 10 + digit still fits. For "-9223372036854775808"
        // the last step has value ...580 against a bound of ...579, so the result saturates to the
        // minimum, which is the exact value anyway.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int toInt (const char* utf8)
{
    auto v = toInt64 (utf8);
    // Clamps the 64-bit result, so "3000000000" gives 2147483647.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               v);
}

// Leading white space is skipped by the reading itself, and what follows the number ends it.
float toFloat (const char* utf8)
{
    auto v = juce::CharacterFunctions::getDoubleValue (juce::CharPointer_UTF8 (utf8));
    // NaN, infinity, and anything beyond the float range, such as "1e40", give 0 instead of an
    // infinite float.
    if (! std::isfinite (v) || std::abs (v) > std::numeric_limits<float>::max())
        return 0.0f;
    return (float) v;
}

double toSeconds (const char* utf8)
{
    auto v = juce::CharacterFunctions::getDoubleValue (juce::CharPointer_UTF8 (utf8));
    // Zero, negative or non-finite text gives 0 seconds.
    return std::isfinite (v) && v > 0.0 ? v : 0.0;
}

juce::String fixed (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;
    auto scale = std::pow (10.0, decimals);
    auto scaled = std::round (std::abs (value) * scale); // std::round: half away from zero
    // Beyond about 9e18 the scaled value no longer fits an int64, so JUCE's own formatting is used
    // instead.
    if (scaled > 9.0e18)
        return juce::String (value, decimals);

    // Whole part and fraction come from integer units, so there is no float noise. For 1.05 with 2
    // decimals the units are 105, giving "1" and "05", so "1.05". When a negative value rounds to
    // zero units, no minus sign is added.
    auto units = (juce::int64) scaled;
    auto whole = juce::String (units / (juce::int64) scale);
    auto fraction = juce::String (units % (juce::int64) scale).paddedLeft ('0', decimals);
    auto text = decimals > 0 ? whole + "." + fraction : whole;
    return (units != 0 && value < 0.0) ? "-" + text : text;
}
} // namespace NumberText
