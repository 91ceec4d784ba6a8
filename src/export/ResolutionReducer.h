#pragma once

#include <juce_core/juce_core.h>

/** Brings one track's 32-bit samples down to the song's resolution before the wav writer drops
    the low bits: rounded to the nearest step of the target resolution, and with TPDF dither
    when asked (the sum of two independent uniform values of one step each, added before the
    rounding), so that detail below the last bit survives as a signal in noise instead of
    vanishing or turning into distortion. Each track has its own reducer and with it its own
    noise source: the noise of two tracks never adds up as one.
    Threads: one thread at a time. */
class ResolutionReducer final
{
public:
    /** seed: where the noise starts; give each track its own. */
    ResolutionReducer (int targetBits, bool dither, juce::uint64 seed);

    /** True when a source of `sourceBits` (32 for floating point) loses resolution at
        `targetBits`. */
    static bool reduces (int sourceBits, int targetBits)
    {
        return targetBits > 0 && targetBits < 32 && sourceBits > targetBits;
    }

    /** Rewrites the samples in place, each a whole number of target steps. */
    void process (int* samples, int numSamples) noexcept;

private:
    juce::uint64 nextRandom() noexcept;

    const juce::int64 step;
    const bool dither;
    juce::uint64 state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResolutionReducer)
};
