#include "RegularFileInputStream.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileInputStream::RegularFileInputStream (const juce::File& f) : file (f)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        status = juce::Result::fail ("No file given");
        return;
    }
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer (and a serial
    // line for its carrier); O_NOCTTY: a terminal named here never becomes ours.
    fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        status = juce::Result::fail (
            path + " cannot be opened: " + juce::String (std::strerror (errno)));
        return;
    }
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        fd = -1;
        status = juce::Result::fail (path + " is not a regular file");
    }
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    // Asked of the open file each time, as juce::FileInputStream asks of the path: a file that
    // grows while it is read is seen at its current length.
    struct stat info;
    if (fd < 0 || ::fstat (fd, &info) != 0)
        return 0;
    return (juce::int64) info.st_size;
}

bool RegularFileInputStream::isExhausted() { return position >= getTotalLength(); }

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    jassert (destBuffer != nullptr && maxBytesToRead >= 0);
    if (fd < 0 || maxBytesToRead <= 0)
        return 0;
    int total = 0;
    auto* dest = static_cast<char*> (destBuffer);
    while (total < maxBytesToRead)
    {
        const auto got = ::read (fd, dest + total, (size_t) (maxBytesToRead - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
        {
            // A regular file ignores the flag on local disks; one that does not is waited for.
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
            continue;
        }
        if (got <= 0)
            break;
        total += (int) got;
    }
    position += total;
    return total;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || newPosition < 0)
        return false;
    if (newPosition == position)
        return true;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return false;
    position = newPosition;
    return true;
}

juce::Result RegularFileInputStream::checkReadable (const juce::File& file)
{
    return RegularFileInputStream (file).getStatus();
}
