#include "MyAudioFormatWriter.h"

namespace
{
// Large writes keep the number of system calls small: a 24-channel block of 4096 frames at
// 24 bits is 288 KiB.
constexpr size_t streamBufferSize = 1 << 20;
} // namespace

MyAudioFormatWriter::~MyAudioFormatWriter() { close(); }

bool MyAudioFormatWriter::open (const juce::File& fileToWrite,
                                int numChannels,
                                int sampleRate,
                                int bitsPerSample)
{
    close();
    failed = false;
    file = fileToWrite;
    if (numChannels <= 0 || sampleRate <= 0)
        return false;

    auto output = std::make_unique<juce::FileOutputStream> (file, streamBufferSize);
    if (output->failedToOpen() || ! output->setPosition (0) || ! output->truncate().wasOk())
        return false;

    juce::WavAudioFormat wav;
    auto* rawStream = output.get();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (
        output.get(), (double) sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (w == nullptr)
        return false;
    output.release(); // the writer owns the stream now
    writer = std::move (w);
    stream = rawStream;
    if (stream->getStatus().failed())
    {
        close();
        return false;
    }
    return true;
}

bool MyAudioFormatWriter::write (const int* const* channels, int numFrames)
{
    if (writer == nullptr || failed)
        return false;
    if (numFrames <= 0)
        return true;
    // The wav writer takes a non-const table but only reads it.
    if (! writer->write (const_cast<const int**> (channels), numFrames)
        || stream->getStatus().failed())
        failed = true;
    return ! failed;
}

bool MyAudioFormatWriter::close()
{
    if (writer == nullptr)
        return ! failed;
    if (! writer->flush() || stream->getStatus().failed())
        failed = true;
    writer.reset(); // rewrites the header once more and closes the file
    stream = nullptr;
    return ! failed;
}

juce::int64 MyAudioFormatWriter::getFilePosition() const
{
    return stream != nullptr ? stream->getPosition() : 0;
}
