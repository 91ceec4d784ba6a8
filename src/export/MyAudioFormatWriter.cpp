#include "MyAudioFormatWriter.h"
#include "audio/PolySampleBuffer.h"
#include "diagnostics/PerfScope.h"

namespace
{
// Large writes keep the number of system calls small: a 24-channel block of 4096 frames at
// 24 bits is 288 KiB.
constexpr size_t streamBufferSize = 1 << 20;

/** What the wav writer writes into (it deletes its stream): everything goes on to the export
    stream, which outlives the writer so that the header is written, and checked, after it. */
class StreamLink final : public juce::OutputStream
{
public:
    explicit StreamLink (ExportFileStream& s) : target (s) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override
    {
        return target.write (data, numBytes);
    }

private:
    ExportFileStream& target;
};
} // namespace

MyAudioFormatWriter::~MyAudioFormatWriter() { close(); }

bool MyAudioFormatWriter::open (const juce::File& fileToWrite,
                                int numChannels,
                                int sampleRate,
                                int bitsPerSample)
{
    return open (std::make_unique<juce::FileOutputStream> (fileToWrite, 0),
                 numChannels,
                 sampleRate,
                 bitsPerSample);
}

bool MyAudioFormatWriter::open (std::unique_ptr<juce::FileOutputStream> fileStream,
                                int numChannels,
                                int sampleRate,
                                int bitsPerSample)
{
    PerfScope perf ("MyAudioFormatWriter::Create", this);
    close();
    failed = false;
    file = fileStream != nullptr ? fileStream->getFile() : juce::File();
    if (fileStream == nullptr || numChannels <= 0 || sampleRate <= 0)
        return false;

    auto output = std::make_unique<ExportFileStream> (std::move (fileStream), streamBufferSize);
    if (output->failedToOpen() || ! output->truncateToStart())
        return false;
    hasDigest = false;
    if (checksumEnabled)
        output->enableChecksum();

    // The writer writes its header at once; it lands in the stream's buffer and is kept there
    // as the header until close().
    juce::WavAudioFormat wav;
    auto link = std::make_unique<StreamLink> (*output);
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (
        link.get(), (double) sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (w == nullptr)
        return false;
    link.release(); // the writer owns the link now
    if (! output->deferHeader() || output->getStatus().failed())
        return false;
    stream = std::move (output);
    writer = std::move (w);
    return true;
}

bool MyAudioFormatWriter::write (const int* const* channels, int numFrames)
{
    if (writer == nullptr || failed)
        return false;
    if (numFrames <= 0)
        return true;
    // The wav writer tags 32-bit files as floating point and takes float bit patterns for
    // them: the integer samples are converted, so that the data is what the tag says.
    if (writer->isFloatingPoint())
    {
        const auto numChannels = (size_t) writer->getNumChannels();
        if (floatBitsFrames < numFrames)
        {
            floatBits.malloc (numChannels * (size_t) numFrames);
            floatBitsFrames = numFrames;
        }
        floatBitsTable.resize (numChannels + 1, nullptr);
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* dest = floatBits.get() + c * (size_t) floatBitsFrames;
            PolySampleBuffer::samplesToFloatBits (channels[c], dest, numFrames);
            floatBitsTable[c] = dest;
        }
        channels = floatBitsTable.data();
    }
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
    // The writer's destructor sets the header's sizes (in the stream's copy) and pads odd data;
    // the stream then writes the rest of the data and the header, once.
    writer.reset();
    if (! stream->finish())
        failed = true;
    hasDigest = stream->getDigest (lastDigest);
    stream.reset();
    return ! failed;
}

bool MyAudioFormatWriter::takeDigest (FileDigest& digest)
{
    if (! hasDigest)
        return false;
    digest = lastDigest;
    hasDigest = false;
    return true;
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
