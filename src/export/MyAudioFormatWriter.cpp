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

    auto output = std::make_unique<ExportFileStream> (file, streamBufferSize);
    if (output->failedToOpen() || ! output->truncateToStart())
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
    // The header is complete after flush(); the stream then hands it to the system, so that a
    // failure still shows here rather than in a destructor.
    if (! writer->flush())
        failed = true;
    stream->flush();
    if (stream->getStatus().failed())
        failed = true;
    writer.reset(); // rewrites the header once more and closes the file
    stream = nullptr;
    return ! failed;
}

juce::int64 MyAudioFormatWriter::getFilePosition() const
{
    return stream != nullptr ? stream->getPosition() : 0;
}

juce::MemoryBlock MyAudioFormatWriter::createHeader (int numChannels,
                                                     int sampleRate,
                                                     int bitsPerSample,
                                                     juce::int64 numFrames)
{
    if (numChannels <= 0 || sampleRate <= 0 || bitsPerSample <= 0 || numFrames < 0)
        return {};
    const auto dataBytes = numFrames * numChannels * (bitsPerSample / 8);
    // Past 4 GiB the wav writer switches to an RF64 header, which this does not reproduce.
    if (dataBytes >= ((juce::int64) 1 << 32) - 2)
        return {};

    // The wav writer's own header for an empty file, then its two sizes set as the writer would
    // set them after writing the data: the header is the writer's, not a copy of its layout.
    juce::MemoryBlock header;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::MemoryOutputStream (header, false),
                                 (double) sampleRate,
                                 (unsigned int) numChannels,
                                 bitsPerSample,
                                 {},
                                 0));
        if (w == nullptr)
            return {};
    }
    const auto size = header.getSize();
    auto* bytes = static_cast<char*> (header.getData());
    if (size < 44 || std::memcmp (bytes, "RIFF", 4) != 0
        || std::memcmp (bytes + size - 8, "data", 4) != 0
        || juce::ByteOrder::littleEndianInt (bytes + size - 4) != 0)
        return {};
    const auto riff =
        (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4) + dataBytes + (dataBytes & 1);
    const auto riffField = juce::ByteOrder::swapIfBigEndian ((juce::uint32) riff);
    const auto dataField = juce::ByteOrder::swapIfBigEndian ((juce::uint32) dataBytes);
    std::memcpy (bytes + 4, &riffField, 4);
    std::memcpy (bytes + size - 4, &dataField, 4);
    return header;
}
