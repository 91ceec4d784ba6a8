#pragma once

#include <juce_core/juce_core.h>

/** Copies a file in 1 MiB chunks for the export and import jobs, which show progress and
    throughput and may be cancelled between chunks. It never overwrites and never changes
    permissions (FAT refuses that). Threads: the calling job's thread. */
struct ChunkedFileCopy
{
    /** Asked before each chunk; true stops the copy (reported with ErrorCode::NoError). */
    std::function<bool()> shouldStop;
    /** Told once the destination exists, so a caller can count it as written. */
    std::function<void (const juce::File&)> destinationCreated;
    /** Told after each chunk: its size and the milliseconds its read and its write took. */
    std::function<void (int bytes, double readMs, double writeMs)> chunkCopied;
    /** Told of each chunk's bytes as they are written (to hash them, for example). */
    std::function<void (const void* data, int bytes)> chunkWritten;
    /** Buffer size of the output stream. */
    size_t outputBufferSize = 0;

    /** False on failure with the error code (ErrorCode::FileAlreadyExists for the destination,
        FileReadingError, FileWritingError) and the file concerned; false with
        ErrorCode::NoError when stopped. */
    bool copy (const juce::File& source,
               const juce::File& destination,
               int& errorCode,
               juce::File& errorFile) const;
};
