#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A mono wav file being written by the import, shared by the write jobs of its blocks: the file
    is finished (header written, closed) when the last job holding it lets it go.

    Threads: created on the import's job thread; written only on the task's single writer
    thread, one block after another. */
class ImportWavWriter final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ImportWavWriter>;

    /** Null when the file exists already or cannot be created (the folder must exist). */
    static Ptr create (const juce::File& file, double sampleRate, int bitsPerSample);
    ~ImportWavWriter() override;

    /** Writes frames of full-scale 32-bit samples (left-justified, as readers give them). A
        32-bit file is written as floats, tagged so. */
    bool write (const int* samples, int numFrames);

    const juce::File& getFile() const noexcept { return file; }
    int getBytesPerSample() const noexcept
    {
        return writer != nullptr ? writer->getBitsPerSample() / 8 : 0;
    }

private:
    ImportWavWriter (const juce::File& file, std::unique_ptr<juce::AudioFormatWriter> writer);

    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::HeapBlock<int> floatBits; // a 32-bit file's block as float bit patterns
    int floatBitsSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportWavWriter)
};
