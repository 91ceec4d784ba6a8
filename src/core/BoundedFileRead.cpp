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

/** How far a reading came: where it failed (with errno then) or how many bytes it read. */
struct Attempt
{
    BoundedFileRead::Status status = BoundedFileRead::Status::ok;
    bool opened = false;
    int error = 0;
    size_t size = 0;
};

Attempt
attempt (const juce::File& file, int folderFd, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    using BoundedFileRead::Status;
    Attempt result;
    auto fail = [&result] (Status status) {
        result.status = status;
        result.error = errno;
        return result;
    };

    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer (and a
    // serial line for its carrier); O_NOCTTY: a terminal named here never becomes ours.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    ScopedDescriptor descriptor (folderFd >= 0
                                     ? ::openat (folderFd, file.getFileName().toRawUTF8(), flags)
                                     : ::open (file.getFullPathName().toRawUTF8(), flags));
    if (descriptor.fd < 0)
        return fail (errno == ENOENT || errno == ENOTDIR ? Status::missing : Status::readError);
    result.opened = true;

    struct stat info;
    if (::fstat (descriptor.fd, &info) != 0)
        return fail (Status::readError);
    if (! S_ISREG (info.st_mode))
        return fail (Status::notRegular);
    if ((juce::int64) info.st_size > maxBytes)
        return fail (Status::tooLarge);

    // One byte more than the file's size: a file that grew since the fstat is read on, up to
    // the limit.
    const auto limit = (size_t) maxBytes;
    size_t filled = 0, wanted = (size_t) info.st_size + 1;
    for (;;)
    {
        if (data.getSize() < wanted)
            data.ensureSize (juce::jmax (wanted, data.getSize() * 2), false);
        const auto got =
            ::read (descriptor.fd, static_cast<char*> (data.getData()) + filled, wanted - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
        {
            // A regular file ignores the flag on local disks; one that does not is waited for.
            ::fcntl (descriptor.fd, F_SETFL, ::fcntl (descriptor.fd, F_GETFL) & ~O_NONBLOCK);
            continue;
        }
        if (got < 0)
            return fail (Status::readError);
        if (got == 0)
            break;
        filled += (size_t) got;
        if (filled > limit)
            return fail (Status::tooLarge);
        // A read of a regular file that stops short of what was asked ends at the end of the
        // file; only a file system that reads in pieces is asked again before its size.
        if (filled < wanted && filled >= (size_t) info.st_size)
            break;
        if (filled == wanted)
            wanted = juce::jmin (wanted * 2, limit + 1);
    }
    result.size = filled;
    return result;
}
} // namespace

namespace BoundedFileRead
{
Outcome read (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refuse (Status::missing, "no file given");

    Outcome outcome;
    const auto done = attempt (file, -1, maxBytes, outcome.data);
    switch (done.status)
    {
        case Status::ok:
            outcome.data.setSize (done.size);
            outcome.status = Status::ok;
            return outcome;
        case Status::missing:
        case Status::readError:
            return refuse (done.status,
                           path + (done.opened ? " cannot be read: " : " cannot be opened: ")
                               + systemError (done.error));
        case Status::notRegular:
            return refuse (done.status, path + " is not a regular file");
        case Status::tooLarge:
            break;
    }
    return refuse (Status::tooLarge,
                   path + " is larger than " + juce::String (maxBytes) + " bytes");
}

Status readInto (const juce::File& file,
                 int folderFd,
                 juce::int64 maxBytes,
                 juce::MemoryBlock& buffer,
                 size_t& size)
{
    size = 0;
    if (folderFd < 0 && file.getFullPathName().isEmpty())
        return Status::missing;
    const auto done = attempt (file, folderFd, maxBytes, buffer);
    size = done.size;
    return done.status;
}
} // namespace BoundedFileRead
