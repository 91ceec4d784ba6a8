#include "ExportVerifier.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t chunkBytes = 1 << 22;

/** A file opened for reading, closed on every way out. */
struct ReadHandle
{
    explicit ReadHandle (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC))
    {}
    ~ReadHandle()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

/** Reads up to `wanted` bytes (fewer only at the end of the file); -1 on a read error. */
ssize_t readFully (int fd, char* buffer, size_t wanted)
{
    size_t got = 0;
    while (got < wanted)
    {
        const auto n = ::read (fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += (size_t) n;
    }
    return (ssize_t) got;
}

/** Hashes the file from its current position into `checksum` (data) after the first
    `headerBytes` bytes went into the header; false on a read error or a stop. */
bool hashFile (int fd,
               juce::int64 headerBytes,
               ExportChecksum& checksum,
               juce::int64& total,
               const std::function<bool()>& shouldStop)
{
    juce::HeapBlock<char> buffer (chunkBytes);
    total = 0;
    if (headerBytes > 0)
    {
        juce::HeapBlock<char> header ((size_t) headerBytes);
        const auto n = readFully (fd, header.get(), (size_t) headerBytes);
        if (n < 0)
            return false;
        checksum.setHeader (header.get(), (size_t) n);
        total = n;
        if (n < headerBytes)
            return true;
    }
    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;
        const auto n = readFully (fd, buffer.get(), chunkBytes);
        if (n < 0)
            return false;
        checksum.addData (total, buffer.get(), (size_t) n);
        total += n;
        if ((size_t) n < chunkBytes)
            return true;
    }
}
} // namespace

bool ExportVerifier::digestFile (const juce::File& file, FileDigest& digest)
{
    ReadHandle handle (file);
    if (handle.fd < 0)
        return false;
    ExportChecksum checksum;
    juce::int64 total = 0;
    if (! hashFile (handle.fd, 0, checksum, total, {}))
        return false;
    digest = checksum.getDigest (file);
    return true;
}

juce::Result ExportVerifier::verify (const FileDigest& digest,
                                     const std::function<bool()>& shouldStop)
{
    const auto path = digest.file.getFullPathName();
    if (! digest.intact)
        return juce::Result::fail ("The writing of " + path + " could not be checked");
    ReadHandle handle (digest.file);
    if (handle.fd < 0)
        return juce::Result::fail ("Cannot open " + path + " to read it back");
#if JUCE_LINUX
    // What is still dirty goes to the disk first (the cache cannot drop it otherwise); then the
    // cached pages go, so the reads below come from the disk. Some file systems (FUSE, tmpfs)
    // keep the data elsewhere or nowhere else: there the read is the best there is.
    if (::fdatasync (handle.fd) != 0 && errno != EINVAL)
        return juce::Result::fail ("Cannot flush " + path + " to the disk");
    ::posix_fadvise (handle.fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise (handle.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    ExportChecksum checksum (digest.headerBytes);
    juce::int64 total = 0;
    const bool read = hashFile (handle.fd, digest.headerBytes, checksum, total, shouldStop);
#if JUCE_LINUX
    // What was read back is not needed again: it leaves the cache to the program's own work.
    ::posix_fadvise (handle.fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
    if (! read)
        return juce::Result::fail ("Cannot read " + path + " back");
    const auto back = checksum.getDigest (digest.file);
    if (total != digest.headerBytes + digest.dataBytes)
        return juce::Result::fail (path + " holds " + juce::String (total) + " bytes instead of "
                                   + juce::String (digest.headerBytes + digest.dataBytes));
    if (back.headerHash != digest.headerHash || back.dataHash != digest.dataHash)
        return juce::Result::fail (path + " does not hold what was written");
    return juce::Result::ok();
}
