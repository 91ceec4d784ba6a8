#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

/** A reader of a source wav file that an export or an import reads from start to end, and that
    tells when the file gives less than it promised. JUCE's wav reader fills whatever a read could
    not get with silence and still reports success, so a track file cut short by another program,
    or a disk pulled while it is read, would turn into a silent tail. This reader's read() then
    returns false, and hasFailed() stays true for callers (such as juce::AudioFormatReaderSource)
    that drop read()'s result.

    Its length is the one the file held when it was opened: a file that was already shorter than
    a song is read as it is, and the caller pads the rest.

    Threads: one thread at a time, like any reader. */
class StrictSourceReader final : public juce::AudioFormatReader
{
public:
    /** A reader for a file that passes AudioFile::CreateReader's checks, reading through a buffer
        of bufferBytes (0: none); nullptr when the file cannot be read. */
    static std::unique_ptr<StrictSourceReader> open (const juce::File& file, int bufferBytes);

    ~StrictSourceReader() override;

    bool readSamples (int* const* destSamples,
                      int numDestChannels,
                      int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile,
                      int numSamples) override;

    /** A read got fewer bytes from the file than its length promised, or an error. */
    bool hasFailed() const noexcept { return failed; }

private:
    class CountingStream;

    StrictSourceReader (std::unique_ptr<juce::AudioFormatReader> wavReader, CountingStream& stream);

    std::unique_ptr<juce::AudioFormatReader> reader;
    CountingStream& stream;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrictSourceReader)
};
