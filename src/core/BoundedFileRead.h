#pragma once

#include <juce_core/juce_core.h>

/** Reads a file that comes from outside (a project, a device disk, the settings) into memory
    without trusting what the name points at: the file is opened so that a named pipe cannot
    block the open, and only a regular file (also through a symbolic link) of at most the given
    size is read. A device such as /dev/zero, a pipe, a socket or a folder is refused at once.
    Threads: any. */
namespace BoundedFileRead
{
enum class Status
{
    ok,
    missing,
    notRegular,
    tooLarge,
    readError
};

struct Outcome
{
    Status status = Status::missing;
    juce::MemoryBlock data;
    /** Why the file was not read, for messages; empty when it was. */
    juce::String problem;

    bool ok() const { return status == Status::ok; }
};

/** The whole file when it is a regular file of at most `maxBytes` bytes. */
Outcome read (const juce::File& file, juce::int64 maxBytes);

/** The same, for a caller that reads thousands of files (a library scan): the bytes go into
    `buffer`, which is kept from file to file and only grows (its first `size` bytes are the
    file); no message is made. When folderFd is not negative, the file is opened by its name in
    that open folder, without the system walking its whole path again. */
Status readInto (const juce::File& file,
                 int folderFd,
                 juce::int64 maxBytes,
                 juce::MemoryBlock& buffer,
                 size_t& size);
} // namespace BoundedFileRead
