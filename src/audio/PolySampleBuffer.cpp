/*
 * Keeps every channel in one contiguous zeroed block, channel c starting at c × numFrames, with a
 * cached table of read pointers into it. The static helpers convert between floats in [-1, 1] and
 * 32-bit integer samples, either directly or through float bit patterns held in int slots.
 */
#include "PolySampleBuffer.h"
#include <cstring>

PolySampleBuffer::PolySampleBuffer (int channels, int frames)
    : numChannels (juce::jmax (0, channels)), numFrames (juce::jmax (0, frames))
{
    // The extra element keeps the allocation non-empty when either count is zero.
    samples.calloc ((size_t) numChannels * (size_t) numFrames + 1);
    // The slot after the last channel stays nullptr and ends the table.
    readPointers.resize ((size_t) numChannels + 1, nullptr);
    for (int c = 0; c < numChannels; ++c)
        readPointers[(size_t) c] = samples.get() + (size_t) c * (size_t) numFrames;
}

int* PolySampleBuffer::getWritePointer (int channel) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, numChannels));
    return samples.get() + (size_t) channel * (size_t) numFrames;
}

const int* PolySampleBuffer::getReadPointer (int channel) const noexcept
{
    jassert (juce::isPositiveAndBelow (channel, numChannels));
    return readPointers[(size_t) channel];
}

void PolySampleBuffer::clear() noexcept
{
    std::fill_n (samples.get(), (size_t) numChannels * (size_t) numFrames, 0);
}

int PolySampleBuffer::floatToSample (float value) noexcept
{
    // NaN compares false both ways and would reach the cast unclamped: treat it as silence.
    if (! (value == value))
        return 0;
    const double clamped = juce::jlimit (-1.0, 1.0, (double) value);
    // The cast truncates toward zero: 0.5 gives 1073741696 and -1.0 gives -2147483392.
    return (int) (clamped * 2147483392.0);
}

float PolySampleBuffer::sampleToFloat (int sample) noexcept
{
    return (float) ((double) sample / 2147483648.0);
}

void PolySampleBuffer::floatBitsToSamples (int* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        float value;
        // memcpy reads the int's bits as a float without breaking aliasing rules.
        std::memcpy (&value, samples + i, sizeof (value));
        samples[i] = floatToSample (value);
    }
}

void PolySampleBuffer::samplesToFloatBits (const int* source, int* dest, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float value = sampleToFloat (source[i]);
        std::memcpy (dest + i, &value, sizeof (value));
    }
}

void PolySampleBuffer::copyFromFloat (int channel, const float* source, int numSamples) noexcept
{
    auto* dest = getWritePointer (channel);
    // Source samples past the buffer's length are ignored, and a zero or negative count copies
    // nothing.
    const int n = juce::jmin (numSamples, numFrames);
    for (int i = 0; i < n; ++i)
        dest[i] = floatToSample (source[i]);
}
