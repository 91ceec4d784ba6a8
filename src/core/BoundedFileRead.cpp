#include "BoundedFileRead.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int fdToOwn) : fd (fdToOwn) {}
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

BoundedFileRead::Outcome refuse (BoundedFileRead::Status status, const juce::String& problem)
{
    BoundedFileRead::Outcome outcome;
    outcome.status = status;
    outcome.problem = problem;
    return outcome;
}

juce::String systemError (int error) { return juce::String (std::strerror (error)); }

// Reads until end of file or until more than `maxBytes` arrived; false on a read error.
bool readAll (int fd, juce::int64 maxBytes, juce::int64 expected, juce::MemoryBlock& data)
{
    data.setSize ((size_t) juce::jmin (expected, maxBytes) + 1, false);
    size_t filled = 0;
    for (;;)
    {
        if (filled == data.getSize())
        {
            if ((juce::int64) filled > maxBytes)
                break;
            data.setSize (juce::jmin ((size_t) maxBytes + 1, filled * 2 + 4096), false);
        }
        auto got =
            ::read (fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    data.setSize (filled, false);
    return true;
}
} // namespace

namespace BoundedFileRead
{
Outcome read (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refuse (Status::missing, "no file given");

    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer (and a
    // serial line for its carrier); O_NOCTTY: a terminal named here never becomes ours.
    ScopedDescriptor descriptor (
        ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (descriptor.fd < 0)
    {
        const auto error = errno;
        return refuse (error == ENOENT || error == ENOTDIR ? Status::missing : Status::readError,
                       path + " cannot be opened: " + systemError (error));
    }

    struct stat info;
    if (::fstat (descriptor.fd, &info) != 0)
        return refuse (Status::readError, path + " cannot be read: " + systemError (errno));
    if (! S_ISREG (info.st_mode))
        return refuse (Status::notRegular, path + " is not a regular file");
    if ((juce::int64) info.st_size > maxBytes)
        return refuse (Status::tooLarge,
                       path + " is larger than " + juce::String (maxBytes) + " bytes");

    // A regular file never blocks; clear the flag anyway so a slow disk is waited for.
    const auto flags = ::fcntl (descriptor.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl (descriptor.fd, F_SETFL, flags & ~O_NONBLOCK);

    Outcome outcome;
    if (! readAll (descriptor.fd, maxBytes, (juce::int64) info.st_size, outcome.data))
        return refuse (Status::readError, path + " cannot be read: " + systemError (errno));
    // The file may have grown since fstat.
    if ((juce::int64) outcome.data.getSize() > maxBytes)
        return refuse (Status::tooLarge,
                       path + " is larger than " + juce::String (maxBytes) + " bytes");
    outcome.status = Status::ok;
    return outcome;
}
} // namespace BoundedFileRead
