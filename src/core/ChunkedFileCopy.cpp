/*
 * Copies the source into a destination that must not exist yet, chunk by chunk. Each pass asks
 * shouldStop, reads up to 1 MiB, writes it, then hands the bytes to chunkWritten and the read and
 * write times to chunkCopied. Every failure goes through fail, which fills both out-parameters and
 * returns false.
 */
#include "ChunkedFileCopy.h"
#include "Vocabulary.h"

bool ChunkedFileCopy::copy (const juce::File& source,
                            const juce::File& destination,
                            int& errorCode,
                            juce::File& errorFile) const
{
    auto fail = [&] (int code, const juce::File& file) {
        errorCode = code;
        errorFile = file;
        return false;
    };

    // Set first, so that a stop from shouldStop, which returns false without calling fail, leaves
    // NoError.
    errorCode = ErrorCode::NoError;
    if (destination.exists())
        return fail (ErrorCode::FileAlreadyExists, destination);

    juce::FileInputStream in (source);
    if (in.failedToOpen())
        return fail (ErrorCode::FileReadingError, source);
    juce::FileOutputStream out (destination, outputBufferSize);
    if (out.failedToOpen())
        return fail (ErrorCode::FileWritingError, destination);
    if (destinationCreated)
        destinationCreated (destination);

    constexpr int chunkSize = 1 << 20;
    juce::HeapBlock<char> buffer (chunkSize);
    // The loop uses the length known when the file was opened. A 2.5 MiB file is copied as chunks
    // of 1 MiB, 1 MiB and 0.5 MiB. An empty file writes nothing but still ends with the flush
    // check.
    for (auto remaining = in.getTotalLength(); remaining > 0;)
    {
        if (shouldStop && shouldStop())
            return false;
        auto wanted = (int) juce::jmin ((juce::int64) chunkSize, remaining);
        auto t0 = juce::Time::getMillisecondCounterHiRes();
        if (in.read (buffer, wanted) != wanted)
            return fail (ErrorCode::FileReadingError, source);
        auto t1 = juce::Time::getMillisecondCounterHiRes();
        if (! out.write (buffer, (size_t) wanted) || out.getStatus().failed())
            return fail (ErrorCode::FileWritingError, destination);
        if (chunkWritten)
            chunkWritten (buffer, wanted);
        if (chunkCopied)
            chunkCopied (wanted, t1 - t0, juce::Time::getMillisecondCounterHiRes() - t1);
        remaining -= wanted;
    }
    out.flush();
    if (out.getStatus().failed())
        return fail (ErrorCode::FileWritingError, destination);
    return true;
}
