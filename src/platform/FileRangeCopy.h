#pragma once

#include <functional>
#include <juce_core/juce_core.h>

/** Copies a byte range of one file into another inside the kernel (copy_file_range), as `cp`
    does: the data does not pass through this process, and a file system that can share or
    offload the copy does so. Whatever the kernel cannot do (the files on two file systems it
    will not copy between, a source shorter than the range, a full disk, a system without the
    call) stops the copy; the caller goes on from there its own way, so nothing here is an
    error of itself.
    Threads: one thread at a time; shouldStop and stepDone are called on that thread. */
class FileRangeCopy final
{
public:
    /** Asked before every step; true stops the copy there. */
    using ShouldStop = std::function<bool()>;
    /** Told after every step the bytes it moved and the milliseconds it took. */
    using StepDone = std::function<void (juce::int64 bytes, double milliseconds)>;

    /** Opens the source for reading and the destination for writing; the destination must
        exist, and is neither created nor truncated. */
    FileRangeCopy (const juce::File& source, const juce::File& destination);
    ~FileRangeCopy();

    /** Both files are open. */
    bool isOpen() const noexcept { return sourceFd >= 0 && destinationFd >= 0; }

    /** Copies `length` bytes from `sourceOffset` in the source to `destinationOffset` in the
        destination, in steps of at most `stepBytes`. Returns the bytes copied from the start of
        the range: all of them, or fewer when a step copied nothing (the end of the source) or
        failed, when shouldStop (may be empty) asked to stop, or 0 when the files are not open.
        What was copied is in place; nothing else in the destination is touched. */
    juce::int64 copy (juce::int64 sourceOffset,
                      juce::int64 destinationOffset,
                      juce::int64 length,
                      juce::int64 stepBytes,
                      const ShouldStop& shouldStop = {},
                      const StepDone& stepDone = {});

private:
    int sourceFd = -1;
    int destinationFd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileRangeCopy)
};
