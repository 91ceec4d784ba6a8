#include "ExportVerifier.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
/** Reads go in steps this large, aligned as direct reads want them. */
constexpr size_t chunkBytes = 1 << 23;
constexpr size_t alignment = 4096;

/** A file opened for reading, closed on every way out. */
struct ReadHandle
{
    ReadHandle (const juce::File& file, int flags)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | flags))
    {}
    ~ReadHandle()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

/** A buffer aligned for direct reads. */
struct AlignedBuffer
{
    AlignedBuffer() : data (static_cast<char*> (std::aligned_alloc (alignment, chunkBytes))) {}
    ~AlignedBuffer() { std::free (data); }
    char* data;
};

/** Reads up to `wanted` bytes (fewer only at the end of the file); -1 on a read error, with
    errno kept. */
ssize_t readFully (int fd, char* buffer, size_t wanted, bool direct)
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
        // A direct read ends short of its alignment only at the end of the file.
        if (direct && got % alignment != 0)
            break;
    }
    return (ssize_t) got;
}

/** Reads a file chunk by chunk on a thread of its own, one chunk ahead of the caller, so that
    the disk works while the caller hashes. Threads: the caller takes chunks in order; the reader
    thread fills the other buffer meanwhile. */
class ChunkReader final
{
public:
    ChunkReader (int fileDescriptor, bool directReads)
        : fd (fileDescriptor), direct (directReads), thread ([this] { readAll(); })
    {}

    ~ChunkReader()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            stopped = true;
        }
        changed.notify_all();
        thread.join();
    }

    /** The next chunk's bytes and size (short at the end of the file; -1 on a read error,
        with errno set as the read left it). */
    std::pair<const char*, ssize_t> next()
    {
        std::unique_lock<std::mutex> l (mutex);
        if (taken > 0)
            ++released; // the caller is done with the chunk it took before
        changed.notify_all();
        changed.wait (l, [this] { return filled > taken; });
        auto& chunk = chunks[taken++ % 2];
        errno = chunk.error;
        return { chunk.buffer.data, chunk.size };
    }

private:
    struct Chunk
    {
        AlignedBuffer buffer;
        ssize_t size = 0;
        int error = 0;
    };

    void readAll()
    {
        for (int i = 0;; ++i)
        {
            auto& chunk = chunks[i % 2];
            {
                std::unique_lock<std::mutex> l (mutex);
                changed.wait (l, [this, i] { return stopped || i - released < 2; });
                if (stopped)
                    return;
            }
            chunk.size = chunk.buffer.data != nullptr
                             ? readFully (fd, chunk.buffer.data, chunkBytes, direct)
                             : -1;
            chunk.error = chunk.buffer.data != nullptr ? errno : ENOMEM;
            {
                const std::lock_guard<std::mutex> l (mutex);
                filled = i + 1;
            }
            changed.notify_all();
            if (chunk.size < (ssize_t) chunkBytes)
                return; // the end of the file, or an error
        }
    }

    const int fd;
    const bool direct;
    Chunk chunks[2];
    std::mutex mutex;
    std::condition_variable changed;
    int filled = 0, taken = 0, released = 0;
    bool stopped = false;
    std::thread thread; // last: it starts once everything above is there
};

/** Hashes the whole file: its first `headerBytes` bytes as the header, the rest as the data.
    -1 on a read error (errno kept) or a stop, else the number of bytes read. */
juce::int64 hashFile (int fd,
                      bool direct,
                      juce::int64 headerBytes,
                      ExportChecksum& checksum,
                      const std::function<bool()>& shouldStop)
{
    ChunkReader reader (fd, direct);
    juce::MemoryBlock header;
    juce::int64 total = 0;
    for (;;)
    {
        if (shouldStop && shouldStop())
            return -1;
        const auto [data, n] = reader.next();
        if (n < 0)
            return -1;
        auto* bytes = data;
        auto left = (size_t) n;
        if ((juce::int64) header.getSize() < headerBytes)
        {
            const auto take =
                juce::jmin (left, (size_t) (headerBytes - (juce::int64) header.getSize()));
            header.append (bytes, take);
            bytes += take;
            left -= take;
        }
        checksum.addData (total + (n - (ssize_t) left), bytes, left);
        total += n;
        if ((size_t) n < chunkBytes)
            break;
    }
    if (headerBytes > 0)
        checksum.setHeader (header.getData(), header.getSize());
    return total;
}
} // namespace

bool ExportVerifier::digestFile (const juce::File& file, FileDigest& digest)
{
    ReadHandle handle (file, 0);
    if (handle.fd < 0)
        return false;
    ExportChecksum checksum;
    if (hashFile (handle.fd, false, 0, checksum, {}) < 0)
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
    {
        // What is still dirty goes to the disk first (the cache cannot drop it otherwise), then
        // the cached pages go. Some file systems (FUSE, tmpfs) keep the data elsewhere or nowhere
        // else: there the read below is the best there is.
        ReadHandle handle (digest.file, 0);
        if (handle.fd < 0)
            return juce::Result::fail ("Cannot open " + path + " to read it back");
        if (::fdatasync (handle.fd) != 0 && errno != EINVAL)
            return juce::Result::fail ("Cannot flush " + path + " to the disk");
        ::posix_fadvise (handle.fd, 0, 0, POSIX_FADV_DONTNEED);
    }

    // A direct read comes from the disk whatever the cache holds, and at the disk's own speed
    // (a read through the emptied cache is a third as fast on a virtual disk). File systems
    // without direct reads (tmpfs, some FUSE drivers) refuse them: the cache read it is then.
    juce::int64 total = -1;
    ExportChecksum checksum (digest.headerBytes);
    for (int flags : { O_DIRECT, 0 })
    {
        ReadHandle handle (digest.file, flags);
        if (handle.fd < 0)
        {
            if (flags != 0 && errno == EINVAL)
                continue;
            return juce::Result::fail ("Cannot open " + path + " to read it back");
        }
        if (flags == 0)
            ::posix_fadvise (handle.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        checksum.reset (digest.headerBytes);
        total = hashFile (handle.fd, flags != 0, digest.headerBytes, checksum, shouldStop);
        if (total >= 0 || flags == 0 || errno != EINVAL || (shouldStop && shouldStop()))
            break;
    }
    if (total < 0)
        return juce::Result::fail ("Cannot read " + path + " back");
    const auto back = checksum.getDigest (digest.file);
    if (total != digest.headerBytes + digest.dataBytes)
        return juce::Result::fail (path + " holds " + juce::String (total) + " bytes instead of "
                                   + juce::String (digest.headerBytes + digest.dataBytes));
    if (back.headerHash != digest.headerHash || back.dataHash != digest.dataHash)
        return juce::Result::fail (path + " does not hold what was written");
    return juce::Result::ok();
}
