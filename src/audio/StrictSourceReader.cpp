#include "StrictSourceReader.h"
#include "AudioFile.h"
#include "RegularFileInputStream.h"

/** Passes everything through to the stream below and remembers a read that got fewer bytes than
    it asked for. The wav reader asks only for bytes inside its length, so any such read means the
    file lost data (or the disk an error) after the reader was opened. */
class StrictSourceReader::CountingStream final : public juce::InputStream
{
public:
    explicit CountingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int got = source->read (destBuffer, maxBytesToRead);
        if (got < maxBytesToRead)
            shortRead = true;
        return juce::jmax (0, got);
    }

    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

std::unique_ptr<StrictSourceReader> StrictSourceReader::open (const juce::File& file,
                                                              int bufferBytes)
{
    // The checked reader vouches for the header and gives the length the file really holds.
    std::unique_ptr<juce::AudioFormatReader> checked (AudioFile::CreateReader (file));
    if (checked == nullptr)
        return nullptr;
    // Opened anew: only a regular file, and never so that a pipe put in its place blocks.
    auto opened = std::make_unique<RegularFileInputStream> (file);
    if (! opened->openedOk())
        return nullptr;
    std::unique_ptr<juce::InputStream> in = std::move (opened);
    if (bufferBytes > 0)
        in = std::make_unique<juce::BufferedInputStream> (in.release(), bufferBytes, true);
    auto* counting = new CountingStream (std::move (in));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (counting, true));
    if (reader == nullptr)
        return nullptr;
    if (reader->numChannels != checked->numChannels
        || reader->bitsPerSample != checked->bitsPerSample
        || reader->sampleRate != checked->sampleRate
        || reader->usesFloatingPointData != checked->usesFloatingPointData
        || reader->lengthInSamples < checked->lengthInSamples)
        return nullptr;
    reader->lengthInSamples = checked->lengthInSamples;
    counting->shortRead = false; // the header is read; only the audio counts from here
    return std::unique_ptr<StrictSourceReader> (
        new StrictSourceReader (std::move (reader), *counting));
}

StrictSourceReader::StrictSourceReader (std::unique_ptr<juce::AudioFormatReader> wavReader,
                                        CountingStream& s)
    : juce::AudioFormatReader (nullptr, wavReader->getFormatName()), reader (std::move (wavReader)),
      stream (s)
{
    sampleRate = reader->sampleRate;
    bitsPerSample = reader->bitsPerSample;
    lengthInSamples = reader->lengthInSamples;
    numChannels = reader->numChannels;
    usesFloatingPointData = reader->usesFloatingPointData;
    metadataValues = reader->metadataValues;
}

StrictSourceReader::~StrictSourceReader() = default;

bool StrictSourceReader::readSamples (int* const* destSamples,
                                      int numDestChannels,
                                      int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile,
                                      int numSamples)
{
    stream.shortRead = false;
    const bool ok = reader->readSamples (
        destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    if (! ok || stream.shortRead)
        failed = true;
    return ! failed;
}
