#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** Test wav files: written by JUCE's writer, or put together byte by byte for broken headers. */
namespace WavFixtures
{
/** Writes a wav file whose channel c holds a sine of amplitude `amplitudes[c]` (missing
    entries: 0.5). */
inline bool writeWav (const juce::File& file,
                      int channels,
                      double rate,
                      int bits,
                      int frames,
                      const juce::StringPairArray& metadata = {},
                      std::function<float (int channel, int frame)> sample = nullptr)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, frames));
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, sample ? sample (c, i) : 0.5f * std::sin ((float) i * 0.05f));
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** A byte-by-byte header builder: little-endian words, chunks, the usual fmt chunk. */
struct Bytes
{
    juce::MemoryBlock data;

    Bytes& tag (const char* fourChars)
    {
        data.append (fourChars, 4);
        return *this;
    }
    Bytes& u16 (int v)
    {
        const juce::uint16 le = juce::ByteOrder::swapIfBigEndian ((juce::uint16) v);
        data.append (&le, 2);
        return *this;
    }
    Bytes& u32 (juce::int64 v)
    {
        const juce::uint32 le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) v);
        data.append (&le, 4);
        return *this;
    }
    Bytes& u64 (juce::int64 v)
    {
        const juce::uint64 le = juce::ByteOrder::swapIfBigEndian ((juce::uint64) v);
        data.append (&le, 8);
        return *this;
    }
    Bytes& zeros (size_t n)
    {
        juce::MemoryBlock z (n, true);
        data.append (z.getData(), n);
        return *this;
    }
    Bytes& fill (size_t n, juce::uint8 value)
    {
        juce::MemoryBlock block (n);
        block.fillWith (value);
        data.append (block.getData(), n);
        return *this;
    }
    /** "RIFF", size, "WAVE". */
    Bytes& riff (juce::int64 size) { return tag ("RIFF").u32 (size).tag ("WAVE"); }
    /** A 16-byte PCM fmt chunk (or `extra` more bytes, e.g. 2 for an 18-byte chunk). */
    Bytes& fmt (int channels, juce::int64 rate, int bits, int extra = 0, int format = 1)
    {
        tag ("fmt ").u32 (16 + extra).u16 (format).u16 (channels).u32 (rate);
        u32 (rate * channels * bits / 8).u16 (channels * bits / 8).u16 (bits);
        return zeros ((size_t) extra);
    }
    Bytes& cue (juce::uint32 claimedPoints, const std::vector<juce::uint32>& offsets)
    {
        tag ("cue ").u32 (4 + 24 * (juce::int64) offsets.size()).u32 (claimedPoints);
        juce::uint32 id = 1;
        for (auto offset : offsets)
            u32 (id++).u32 (0).tag ("data").u32 (0).u32 (0).u32 (offset);
        return *this;
    }

    size_t size() const { return data.getSize(); }
    bool writeTo (const juce::File& file) const
    {
        return file.replaceWithData (data.getData(), data.getSize());
    }
};

/** A temporary folder for one test. */
struct TempFolder
{
    TempFolder()
    {
        folder = juce::File::createTempFile ("plexa2-audio");
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

/** Patches a little-endian 32-bit word in a file. */
inline void patchWord (const juce::File& file, juce::int64 offset, juce::uint32 value)
{
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    ASSERT_LE (offset + 4, (juce::int64) content.getSize());
    const auto le = juce::ByteOrder::swapIfBigEndian (value);
    content.copyFrom (&le, (size_t) offset, 4);
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
}

/** Offset of the first byte after the "data" chunk header (the chunk walk), -1 if none. */
inline juce::int64 findDataStart (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    auto* bytes = static_cast<const char*> (content.getData());
    for (size_t pos = 12; pos + 8 <= content.getSize();)
    {
        juce::uint32 length = 0;
        std::memcpy (&length, bytes + pos + 4, 4);
        length = juce::ByteOrder::swapIfBigEndian (length);
        if (std::memcmp (bytes + pos, "data", 4) == 0)
            return (juce::int64) pos + 8;
        pos += 8 + length + (length & 1);
    }
    return -1;
}
/** A wav file decoded from its fmt and data chunks by this test code alone, as a player that
    trusts the format tag reads it: the independent reading of what a writer put on the disk. */
struct DecodedWav
{
    int formatTag = 0; // 1 integer PCM, 3 IEEE float (for the extensible form, its sub-format)
    int channels = 0;
    int bits = 0;
    std::vector<double> samples; // interleaved, full scale 1.0
};

inline DecodedWav decodeByHand (const juce::File& file)
{
    DecodedWav wav;
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    auto* bytes = static_cast<const juce::uint8*> (content.getData());
    auto word = [bytes] (size_t at, int size) {
        juce::uint32 v = 0;
        for (int i = size; --i >= 0;)
            v = (v << 8) | bytes[at + (size_t) i];
        return v;
    };
    for (size_t pos = 12; pos + 8 <= content.getSize();)
    {
        const auto length = (size_t) word (pos + 4, 4);
        const auto body = pos + 8;
        if (body + length > content.getSize())
            break;
        if (std::memcmp (bytes + pos, "fmt ", 4) == 0 && length >= 16)
        {
            wav.formatTag = (int) word (body, 2);
            wav.channels = (int) word (body + 2, 2);
            wav.bits = (int) word (body + 14, 2);
            if (wav.formatTag == 0xfffe && length >= 40)
                wav.formatTag = (int) word (body + 24, 2);
        }
        else if (std::memcmp (bytes + pos, "data", 4) == 0 && wav.bits > 0)
        {
            const int size = wav.bits / 8;
            for (size_t at = body; at + (size_t) size <= body + length; at += (size_t) size)
            {
                const auto raw = word (at, size);
                if (wav.formatTag == 3 && size == 4)
                {
                    float f;
                    std::memcpy (&f, &raw, 4);
                    wav.samples.push_back (f);
                }
                else if (wav.formatTag == 1)
                {
                    // Sign-extended from its top bit, scaled so that full scale is 1.0.
                    const auto shifted = (juce::int32) (raw << (32 - wav.bits));
                    wav.samples.push_back (shifted / 2147483648.0);
                }
            }
        }
        pos = body + length + (length & 1);
    }
    return wav;
}
} // namespace WavFixtures
