/*
 * Hashes an exported file's data with streaming 64-bit XXH3 as it is written, and its header in
 * one shot, producing a FileDigest. Data must arrive in order from the header's end; a gap or
 * overlap, or a header whose size differs from the data start, marks the digest not intact.
 */
#include "ExportChecksum.h"

// Compiled into this file alone: nothing to link, and the hash is inlined where it runs.
#define XXH_INLINE_ALL
#include <xxhash.h>

struct ExportChecksum::State
{
    XXH3_state_t data;
};

ExportChecksum::ExportChecksum (juce::int64 start) : state (std::make_unique<State>())
{
    reset (start);
}

ExportChecksum::~ExportChecksum() = default;

void ExportChecksum::reset (juce::int64 start)
{
    XXH3_64bits_reset (&state->data);
    dataStart = next = start;
    headerBytes = 0;
    headerHash = 0;
    intact = true;
}

void ExportChecksum::addData (juce::int64 position, const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return;
    // A block that does not start exactly where the last one ended is skipped and clears intact;
    // later blocks that continue from the old position still hash.
    if (position != next)
    {
        intact = false;
        return;
    }
    XXH3_64bits_update (&state->data, data, numBytes);
    next += (juce::int64) numBytes;
}

void ExportChecksum::setHeader (const void* data, size_t numBytes)
{
    headerBytes = (juce::int64) numBytes;
    headerHash = hash (data, numBytes);
    if (headerBytes != dataStart)
        intact = false;
}

FileDigest ExportChecksum::getDigest (const juce::File& file) const
{
    FileDigest digest;
    digest.file = file;
    digest.headerBytes = headerBytes;
    digest.headerHash = headerHash;
    // Counts only blocks that hashed: with start 44 and blocks of 100 and 50 bytes at 44 and 144,
    // this is 150.
    digest.dataBytes = next - dataStart;
    digest.dataHash = XXH3_64bits_digest (&state->data);
    digest.intact = intact;
    return digest;
}

juce::uint64 ExportChecksum::hash (const void* data, size_t numBytes)
{
    return XXH3_64bits (data, numBytes);
}
