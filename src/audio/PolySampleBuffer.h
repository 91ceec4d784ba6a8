#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A block of multichannel 32-bit integer samples handed from a reader to a writer (export and
    import). Shared by reference count: the reading thread fills it, queues it, and the writer
    thread reads it; nobody writes to it after it has been queued.
    Threads: any, but one writer at a time. */
class PolySampleBuffer final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PolySampleBuffer>;

    /** Allocates numChannels × numFrames samples, cleared to silence. */
    PolySampleBuffer (int numChannels, int numFrames);

    int getNumChannels() const noexcept { return numChannels; }
    int getNumFrames() const noexcept { return numFrames; }

    int* getWritePointer (int channel) noexcept;
    const int* getReadPointer (int channel) const noexcept;
    /** One pointer per channel, for writers that take a channel table. */
    const int* const* getArrayOfReadPointers() const noexcept { return readPointers.data(); }

    void clear() noexcept;

    /** Converts floats to 32-bit samples into one channel, from frame 0: each value is clamped to
        [-1, 1] and scaled by 2147483392 (the largest float below 2^31), truncated. */
    void copyFromFloat (int channel, const float* source, int numSamples) noexcept;

    static int floatToSample (float value) noexcept;
    /** The float a 32-bit sample stands for: the sample / 2^31 (within [-1, 1]). */
    static float sampleToFloat (int sample) noexcept;

    /** A reader of a floating-point wav file fills its integer buffers with the bit patterns of
        its float samples: this turns numSamples of them, in place, into 32-bit samples as
        floatToSample does. */
    static void floatBitsToSamples (int* samples, int numSamples) noexcept;
    /** The reverse, for a floating-point writer, which takes float bit patterns in its integer
        buffers: numSamples 32-bit samples from source become float bits in dest. */
    static void samplesToFloatBits (const int* source, int* dest, int numSamples) noexcept;

private:
    int numChannels;
    int numFrames;
    juce::HeapBlock<int> samples;
    std::vector<const int*> readPointers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolySampleBuffer)
};
