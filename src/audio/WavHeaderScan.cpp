#include "WavHeaderScan.h"

namespace
{
constexpr int chunkName (const char (&name)[5])
{
    return (int) ((juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
                  | ((juce::uint32) (juce::uint8) name[2] << 16)
                  | ((juce::uint32) (juce::uint8) name[3] << 24));
}

// The chunks the reader copies into memory or walks inside, trusting their sizes.
bool isParsedInPlace (int type)
{
    return type == chunkName ("cue ") || type == chunkName ("bext") || type == chunkName ("smpl")
           || type == chunkName ("inst") || type == chunkName ("INST")
           || type == chunkName ("LIST");
}

// The reader divides the byte rate by the sample rate for resolutions above 64 bits, which
// traps for some values; such a header is not a usable wav file in any case.
bool isSafeFormatChunk (juce::InputStream& in)
{
    in.readShort(); // format tag
    in.readShort(); // channels
    const auto sampleRate = in.readInt();
    in.readInt(); // bytes per second
    in.skipNextBytes (2);
    const auto bits = (int) (unsigned short) in.readShort();
    return bits <= 64 || sampleRate > 0;
}

// The reader computes a label's text length as (int) size - 4 and a region's as size - 20: a
// sub-chunk size beyond its list overflows those, and is no sound label list anyway.
bool isSafeLabelList (juce::InputStream& in, juce::int64 listEnd)
{
    if (in.readInt() != chunkName ("adtl"))
        return true;
    for (auto pos = in.getPosition(); pos + 8 <= listEnd;)
    {
        in.setPosition (pos);
        in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        if (length > listEnd - (pos + 8))
            return false;
        pos += 8 + length + (length & 1);
    }
    return true;
}
} // namespace

WavHeaderScan::Result WavHeaderScan::scan (juce::InputStream& in)
{
    Result result;
    const auto fileSize = in.getTotalLength();
    if (fileSize < 0 || ! in.setPosition (0))
        return result;

    // The same reads as the reader, so that a short read gives the same zeros it sees.
    bool isRF64 = false;
    juce::uint64 end = 0;
    juce::int64 rf64DataLength = 0;
    const auto first = in.readInt();
    if (first == chunkName ("RF64"))
    {
        in.skipNextBytes (4);
        isRF64 = true;
    }
    else if (first == chunkName ("RIFF"))
    {
        const auto len = (juce::uint64) (juce::uint32) in.readInt();
        end = len + (juce::uint64) in.getPosition();
    }
    else
    {
        return result;
    }

    const auto startOfRiff = in.getPosition();
    if (in.readInt() != chunkName ("WAVE"))
        return result;

    if (isRF64 && in.readInt() == chunkName ("ds64"))
    {
        const auto length = (juce::uint32) in.readInt();
        if (length < 28)
            return result;
        const auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);
        end = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiff;
        rf64DataLength = in.readInt64();
        if (! in.setPosition (chunkEnd))
            return result;
    }

    for (int chunks = 0; (juce::uint64) in.getPosition() < end && in.getPosition() < fileSize;
         ++chunks)
    {
        if (chunks >= maxChunks)
        {
            result.safeForReader = false;
            return result;
        }
        const auto headerStart = in.getPosition();
        if (fileSize - headerStart < 8)
            break; // the reader finds nothing more there
        const auto type = in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto bodyStart = headerStart + 8;
        auto chunkEnd = bodyStart + length + (length & 1);

        if (type == chunkName ("data"))
        {
            result.dataStart = bodyStart;
            if (isRF64 && rf64DataLength > 0)
            {
                if (rf64DataLength > fileSize)
                    break; // runs past the end: the reader stops here too
                chunkEnd = bodyStart + rf64DataLength + (rf64DataLength & 1);
            }
        }
        else if (isParsedInPlace (type)
                 && (bodyStart + length > fileSize
                     || (type == chunkName ("LIST") && chunkEnd > fileSize)))
        {
            // A "LIST" walk that ends exactly at the end of the file but short of its padding
            // byte would stall there, so its padded end must lie inside the file too.
            result.safeForReader = false;
            return result;
        }
        else if ((type == chunkName ("fmt ") && ! isSafeFormatChunk (in))
                 || (type == chunkName ("LIST") && ! isSafeLabelList (in, bodyStart + length)))
        {
            result.safeForReader = false;
            return result;
        }

        if (chunkEnd >= fileSize)
            break;
        in.setPosition (chunkEnd);
    }
    return result;
}
