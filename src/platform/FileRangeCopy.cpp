/*
 * Copies a byte range between two open descriptors with copy_file_range. The constructor leaves -1
 * for a file it cannot open, so isOpen() is false, and the destructor closes only what opened.
 * copy() moves the range in steps until it is done, stopped or cut short.
 */
#include "FileRangeCopy.h"

#include <fcntl.h>
#include <unistd.h>

FileRangeCopy::FileRangeCopy (const juce::File& source, const juce::File& destination)
{
    sourceFd = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    destinationFd = ::open (destination.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
}

FileRangeCopy::~FileRangeCopy()
{
    if (sourceFd >= 0)
        ::close (sourceFd);
    if (destinationFd >= 0)
        ::close (destinationFd);
}

juce::int64 FileRangeCopy::copy (juce::int64 sourceOffset,
                                 juce::int64 destinationOffset,
                                 juce::int64 length,
                                 juce::int64 stepBytes,
                                 const ShouldStop& shouldStop,
                                 const StepDone& stepDone)
{
    juce::int64 done = 0;
    if (! isOpen() || stepBytes <= 0)
        return 0;
    // The kernel advances these offsets after each step and leaves the files' own positions alone.
    auto inOffset = (off_t) sourceOffset;
    auto outOffset = (off_t) destinationOffset;
    while (done < length && ! (shouldStop && shouldStop()))
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Each step asks for at most stepBytes: a length of 10 MiB with 4 MiB steps asks for 4, 4,
        // then 2 MiB.
        const auto copied = ::copy_file_range (sourceFd,
                                               &inOffset,
                                               destinationFd,
                                               &outOffset,
                                               (size_t) juce::jmin (stepBytes, length - done),
                                               0);
        // 0 means the end of the source and -1 an error; either ends the copy with what was done
        // so far.
        if (copied <= 0)
            break;
        done += copied;
        if (stepDone)
            stepDone (copied, juce::Time::getMillisecondCounterHiRes() - start);
    }
    return done;
}
