#include "ResolutionReducer.h"

ResolutionReducer::ResolutionReducer (int targetBits, bool shouldDither, juce::uint64 seed)
    : step ((juce::int64) 1 << (32 - juce::jlimit (1, 32, targetBits))), dither (shouldDither),
      state (seed != 0 ? seed : 0x9e3779b97f4a7c15ull)
{}

juce::uint64 ResolutionReducer::nextRandom() noexcept
{
    // xorshift64*: fast, and good enough for noise below the last bit.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545f4914f6cdd1dull;
}

void ResolutionReducer::process (int* samples, int numSamples) noexcept
{
    if (step <= 1)
        return;
    const auto mask = (juce::uint64) (step - 1);
    const auto half = step / 2;
    const auto lowest = (juce::int64) std::numeric_limits<int>::min();
    const auto highest = (juce::int64) std::numeric_limits<int>::max() - (step - 1);
    for (int i = 0; i < numSamples; ++i)
    {
        auto value = (juce::int64) samples[i] + half;
        if (dither)
        {
            // Two uniform values in [-step/2, step/2): their sum is triangular over two steps.
            const auto r = nextRandom();
            value += (juce::int64) (r & mask) - half;
            value += (juce::int64) ((r >> 32) & mask) - half;
        }
        // Down to a whole step (toward minus infinity, which the added half step makes a
        // rounding), inside the range of the format.
        value -= (juce::int64) ((juce::uint64) value & mask);
        samples[i] = (int) juce::jlimit (lowest, highest, value);
    }
}
