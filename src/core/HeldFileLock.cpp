#include "HeldFileLock.h"
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A lock file is a few lines; anything longer is not ours to parse. */
constexpr int maxTextBytes = 4096;

juce::String getHostName()
{
    char name[256] = {};
    if (::gethostname (name, sizeof (name) - 1) != 0)
        return {};
    return juce::String (juce::CharPointer_UTF8 (name));
}

juce::String readText (int fd)
{
    char buffer[maxTextBytes];
    const auto n = ::pread (fd, buffer, sizeof (buffer), 0);
    if (n <= 0)
        return {};
    return juce::String::fromUTF8 (buffer, (int) n);
}

juce::String readText (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    auto text = readText (fd);
    ::close (fd);
    return text;
}

/** The value of a "key: value" line of a lock file's text. */
juce::String valueOf (const juce::String& text, const juce::String& key)
{
    for (auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (key + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false).trim();
    return {};
}

bool writeAll (int fd, const juce::String& text)
{
    if (::ftruncate (fd, 0) != 0)
        return false;
    const char* data = text.toRawUTF8();
    auto remaining = (size_t) text.getNumBytesAsUTF8();
    off_t offset = 0;
    while (remaining > 0)
    {
        const auto n = ::pwrite (fd, data + offset, remaining, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        offset += (off_t) n;
        remaining -= (size_t) n;
    }
    return true;
}

bool sameFile (int fd, const juce::File& file)
{
    struct stat opened, named;
    if (::fstat (fd, &opened) != 0 || opened.st_nlink == 0 || ! S_ISREG (opened.st_mode))
        return false;
    if (::lstat (file.getFullPathName().toRawUTF8(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

/** A few rounds are plenty: each retry means another process deleted the file between our open
    and our lock, which it does once per run. */
constexpr int maxAttempts = 8;
/** How often a writer tries again, 10 ms apart, when the file it wants is held. */
constexpr int maxProbeWaits = 10;
} // namespace

HeldFileLock::~HeldFileLock() { release(); }

HeldFileLock::Result HeldFileLock::acquire (const juce::File& lockFile,
                                            const juce::String& firstLine)
{
    release();
    int probesWaited = 0;
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const int opened = ::open (lockFile.getFullPathName().toRawUTF8(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                                   0644);
        if (opened < 0)
            return Result::failed;
        const auto result = lockOpened (opened, lockFile);
        if (result == Result::missing)
            continue;
        // A scan finds out whether a file is held by taking its lock for a moment: a writer
        // that meets such a probe tries again, while a real holder keeps it far longer.
        if (result == Result::heldByOther && ++probesWaited <= maxProbeWaits)
        {
            --attempt;
            juce::Thread::sleep (10);
            continue;
        }
        if (result != Result::acquired)
            return result;

        const auto text = firstLine + "\npid: " + juce::String ((int) ::getpid())
                          + "\nhost: " + getHostName()
                          + "\nstarted: " + juce::Time::getCurrentTime().toISO8601 (true) + "\n";
        if (! writeAll (fd, text))
        {
            release();
            return Result::failed;
        }
        return Result::acquired;
    }
    return Result::failed;
}

HeldFileLock::Result HeldFileLock::acquireExisting (const juce::File& lockFile)
{
    release();
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const int opened =
            ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0)
            return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::failed;
        const auto result = lockOpened (opened, lockFile);
        if (result != Result::missing)
            return result;
    }
    return Result::missing;
}

HeldFileLock::Result HeldFileLock::lockOpened (int opened, const juce::File& lockFile)
{
    if (::flock (opened, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        if (error == EWOULDBLOCK || error == EINTR || holderIsAliveHere (readText (opened)))
        {
            ::close (opened);
            return Result::heldByOther;
        }
        // This file system keeps no locks, and the process the file names is gone: the file
        // is taken as it stands, without a kernel lock behind it.
    }
    // The file may have been deleted (and perhaps made anew) between our open and our lock:
    // then what we hold guards nothing.
    if (! sameFile (opened, lockFile))
    {
        ::close (opened);
        return Result::missing;
    }
    fd = opened;
    file = lockFile;
    return Result::acquired;
}

bool HeldFileLock::holderIsAliveHere (const juce::String& text)
{
    const int pid = valueOf (text, "pid").getIntValue();
    if (pid <= 0 || valueOf (text, "host") != getHostName())
        return false;
    return pid == (int) ::getpid() || ::kill ((pid_t) pid, 0) == 0 || errno == EPERM;
}

bool HeldFileLock::isStillInPlace() const { return fd >= 0 && sameFile (fd, file); }

bool HeldFileLock::removeFile()
{
    const bool removed = isStillInPlace() && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    release();
    return removed;
}

bool HeldFileLock::emptyFile() { return fd >= 0 && ::ftruncate (fd, 0) == 0; }

void HeldFileLock::release()
{
    if (fd >= 0)
        ::close (fd); // closing drops the lock
    fd = -1;
}

HeldFileLock::State HeldFileLock::probe (const juce::File& lockFile)
{
    HeldFileLock lock;
    switch (lock.acquireExisting (lockFile))
    {
        case Result::missing:
            return State::absent;
        case Result::acquired:
            return State::abandoned;
        case Result::heldByOther:
        case Result::failed:
            break;
    }
    // A file that cannot even be opened cannot be judged: it is left alone as if held.
    return State::live;
}

juce::String HeldFileLock::describeHolder (const juce::File& lockFile)
{
    const auto text = readText (lockFile);
    const auto pid = valueOf (text, "pid");
    if (pid.isEmpty())
        return {};
    auto holder = "process " + pid;
    if (auto host = valueOf (text, "host"); host.isNotEmpty())
        holder << " on " << host;
    if (auto started = valueOf (text, "started"); started.isNotEmpty())
        holder << " since " << started;
    return holder;
}
