#include "ImportWavWriter.h"
#include "audio/PolySampleBuffer.h"

ImportWavWriter::Ptr
ImportWavWriter::create (const juce::File& file, double sampleRate, int bitsPerSample)
{
    // A file stream appends to an existing file: never write over what is there.
    if (file.exists())
        return nullptr;
    auto stream = std::make_unique<juce::FileOutputStream> (file, 1 << 16);
    if (stream->failedToOpen())
        return nullptr;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 1, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return nullptr;
    stream.release(); // now owned by the writer
    return new ImportWavWriter (file, std::move (writer));
}

ImportWavWriter::ImportWavWriter (const juce::File& f, std::unique_ptr<juce::AudioFormatWriter> w)
    : file (f), writer (std::move (w))
{}

ImportWavWriter::~ImportWavWriter() = default;

bool ImportWavWriter::write (const int* samples, int numFrames)
{
    // The wav writer tags 32-bit files as floating point and takes float bit patterns for
    // them: the integer samples are converted, so that the data is what the tag says.
    if (writer->isFloatingPoint() && numFrames > 0)
    {
        if (floatBitsSize < numFrames)
        {
            floatBits.malloc ((size_t) numFrames);
            floatBitsSize = numFrames;
        }
        PolySampleBuffer::samplesToFloatBits (samples, floatBits.get(), numFrames);
        samples = floatBits.get();
    }
    const int* channels[] = { samples, nullptr };
    return writer->write (channels, numFrames);
}
