#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/** What a file written by the export should hold when it is read back: its length, split into a
    leading header and the rest, and an XXH3 hash of each part. A wav header is written last, at
    the start of the file, so the two parts are hashed apart.
    A digest that is not `intact` was not made from a straight run of writes (a write landed
    elsewhere than right behind the one before): it cannot vouch for the file. */
struct FileDigest
{
    juce::File file;
    juce::int64 headerBytes = 0;
    juce::uint64 headerHash = 0;
    juce::int64 dataBytes = 0;
    juce::uint64 dataHash = 0;
    bool intact = true;
};

/** Hashes a file's bytes while they are written: the data from `dataStart` on as one run of
    consecutive writes, and a header of the file's first bytes given on its own.
    Threads: one thread at a time. */
class ExportChecksum final
{
public:
    explicit ExportChecksum (juce::int64 dataStart = 0);
    ~ExportChecksum();

    /** Starts over: the data begins at `dataStart`, no header. */
    void reset (juce::int64 dataStart);
    /** Bytes written to the file at `position`: they must follow the data hashed so far. */
    void addData (juce::int64 position, const void* data, size_t numBytes);
    /** The file's first bytes, up to where the data begins. */
    void setHeader (const void* data, size_t numBytes);

    FileDigest getDigest (const juce::File& file) const;

    /** One whole block of bytes. */
    static juce::uint64 hash (const void* data, size_t numBytes);

private:
    struct State;
    std::unique_ptr<State> state;
    juce::int64 dataStart = 0, next = 0;
    juce::int64 headerBytes = 0;
    juce::uint64 headerHash = 0;
    bool intact = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportChecksum)
};
