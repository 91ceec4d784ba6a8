#include "NumberText.h"
#include <cmath>
#include <limits>

namespace NumberText
{
juce::int64 toInt64 (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        auto digit = (juce::int64) (*p - '0');
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int toInt (const juce::String& text)
{
    auto v = toInt64 (text);
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               v);
}

float toFloat (const juce::String& text)
{
    auto v = text.trim().getDoubleValue();
    if (! std::isfinite (v) || std::abs (v) > std::numeric_limits<float>::max())
        return 0.0f;
    return (float) v;
}

double toSeconds (const juce::String& text)
{
    auto v = text.trim().getDoubleValue();
    return std::isfinite (v) && v > 0.0 ? v : 0.0;
}

juce::String fixed (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;
    auto scale = std::pow (10.0, decimals);
    auto scaled = std::round (std::abs (value) * scale); // std::round: half away from zero
    if (scaled > 9.0e18)
        return juce::String (value, decimals);

    auto units = (juce::int64) scaled;
    auto whole = juce::String (units / (juce::int64) scale);
    auto fraction = juce::String (units % (juce::int64) scale).paddedLeft ('0', decimals);
    auto text = decimals > 0 ? whole + "." + fraction : whole;
    return (units != 0 && value < 0.0) ? "-" + text : text;
}
} // namespace NumberText
