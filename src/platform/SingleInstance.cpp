/*
 * Keeps one instance per user with a Unix stream socket in a private folder. claim() checks the
 * folder, holds an flock on instance.lock and tries sendTo; only when nobody listens does listen()
 * bind the socket and start the thread. run() accepts connections from the same user, and
 * receiveFrom reads one message until the sender shuts its side, checks it, posts it to the
 * message thread through the shared Delivery and answers one byte. The destructor clears
 * Delivery::alive before stopListening, which removes the socket only when its inode is the one
 * bound.
 */
#include "SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace
{
// Bounds how long run() takes to notice threadShouldExit when no connection comes.
constexpr int acceptPollMs = 200;
// A sender that connects and then says nothing is given this long in all.
constexpr int receiveTimeoutMs = 2000;
// The sender's whole budget for writing, closing its side and getting the answer.
constexpr int answerTimeoutMs = 3000;
constexpr char acknowledgement = '1';

/** A socket file descriptor, closed when this goes. */
struct Descriptor
{
    explicit Descriptor (int fdToOwn) : fd (fdToOwn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    // Hands the fd out and leaves -1, so the destructor no longer closes it.
    int release() { return std::exchange (fd, -1); }
    int fd;
    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName().toStdString();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the memcpy below copies as the extra
    // byte, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/** Waits until the descriptor is ready for the events or the deadline passes. */
bool waitFor (int fd, short events, juce::uint32 deadline)
{
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        // The deadline is absolute; after EINTR poll waits only for what is left: deadline 5000 at
        // 4200 waits 800 ms.
        if (now >= deadline)
            return false;
        pollfd entry { fd, events, 0 };
        const auto ready = ::poll (&entry, 1, (int) (deadline - now));
        if (ready > 0)
            return true;
        // EINTR retries, and a timeout loops back so the deadline test ends it.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool writeAll (int fd, const char* data, size_t size, juce::uint32 deadline)
{
    while (size > 0)
    {
        if (! waitFor (fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL keeps a peer that closed from raising SIGPIPE; send may take fewer bytes,
        // so data and size move on by what was written.
        const auto written = ::send (fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

/** Holds an exclusive lock on the folder's lock file while it lives. */
struct FolderLock
{
    explicit FolderLock (const juce::File& file)
        : fd (::open (
            file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // LOCK_EX blocks until any other holder closes its descriptor; fd -1 tells the caller the
        // lock was not taken.
        if (fd >= 0 && ::flock (fd, LOCK_EX) != 0)
        {
            ::close (fd);
            fd = -1;
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }
    int fd;
    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};
} // namespace

/** The callback, shared with the messages on their way: the owner clears `alive` as it goes. */
struct SingleInstance::Delivery
{
    std::function<void (const juce::String&)> onMessage;
    // Posted lambdas check this before calling onMessage.
    bool alive = true; // message thread only
};

juce::File SingleInstance::getDefaultFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // An unset or relative value falls back to the cache folder.
    if (juce::File::isAbsolutePath (runtime))
        return juce::File (runtime).getChildFile ("plexa2");
    auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    auto cacheFolder = juce::File::isAbsolutePath (cache)
                           ? juce::File (cache)
                           : juce::File ("~").getChildFile (".cache");
    return cacheFolder.getChildFile ("plexa2");
}

SingleInstance::SingleInstance (const juce::File& socketFolder,
                                std::function<void (const juce::String&)> onMessage)
    : juce::Thread ("Instance listener"), folder (socketFolder),
      socketFile (socketFolder.getChildFile (socketName)), delivery (std::make_shared<Delivery>())
{
    delivery->onMessage = std::move (onMessage);
}

SingleInstance::~SingleInstance()
{
    // Cleared first so any message already posted with callAsync finds alive false and is dropped;
    // the shared_ptr held by those lambdas keeps Delivery itself alive.
    delivery->alive = false;
    stopListening();
}

bool SingleInstance::makeOrCheckPrivateFolder (const juce::File& folderToCheck,
                                               juce::String& whyNot)
{
    const auto path = folderToCheck.getFullPathName();
    // A dangling link fails exists() but is a link, so it is not taken for missing; lstat below
    // then refuses it.
    if (! folderToCheck.exists() && ! folderToCheck.isSymbolicLink())
    {
        // mkdir makes one level only, so the parent is made first; 0700 can only be narrowed by
        // the umask.
        folderToCheck.getParentDirectory().createDirectory();
        if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        {
            whyNot = "cannot make " + path + ": " + juce::String (std::strerror (errno));
            return false;
        }
    }
    struct stat info
    {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR; any group or other
    // permission bit fails the last test.
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        whyNot = path + " is not a folder";
    else if (info.st_uid != ::getuid())
        whyNot = path + " belongs to another user";
    else if ((info.st_mode & 077) != 0)
        whyNot = path + " is open to other users";
    return whyNot.isEmpty();
}

SingleInstance::Role SingleInstance::claim (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (listenFd < 0);
    problem.clear();
    if (! makeOrCheckPrivateFolder (folder, problem))
        return Role::alone;

    // Under the lock nobody else is between finding no listener and listening.
    FolderLock lock (folder.getChildFile ("instance.lock"));
    // Without the lock the claim gives up rather than race another program.
    if (lock.fd < 0)
    {
        problem = "cannot lock " + folder.getFullPathName();
        return Role::alone;
    }
    // A message the first would drop still brings its window to the front, sent empty.
    const auto fits = message.getNumBytesAsUTF8() <= (size_t) maxMessageBytes;
    switch (sendTo (fits ? message : juce::String()))
    {
        case Sent::delivered:
            return Role::handedOver;
        case Sent::notTaken:
            // Somebody listens but did not answer: that socket is not replaced.
            problem = "the running program did not take the message";
            return Role::alone;
        case Sent::nobodyListens:
            break;
    }
    // The lock is released only when claim returns, so bind and listen finish before another
    // claimant can try to connect.
    return listen (problem) ? Role::first : Role::alone;
}

SingleInstance::Sent SingleInstance::sendTo (const juce::String& message)
{
    sockaddr_un address;
    // A path too long to use reports nobodyListens so claim moves on to listen, which fails with
    // the reason.
    if (! makeAddress (socketFile, address))
        return Sent::nobodyListens; // listen() says why
    Descriptor socket (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0)
        return Sent::notTaken;
    // ECONNREFUSED means a socket file with no listener and ENOENT no file, both replaceable; any
    // other error counts as notTaken so the socket stays.
    if (::connect (socket.fd, (const sockaddr*) &address, sizeof (address)) != 0)
        return errno == ECONNREFUSED || errno == ENOENT ? Sent::nobodyListens : Sent::notTaken;

    const auto deadline = juce::Time::getMillisecondCounter() + answerTimeoutMs;
    const auto utf8 = message.toStdString();
    char answer = 0;
    // Shutting the write side gives the receiver end of file, which marks the message complete;
    // the one answer byte must arrive within the same deadline.
    const auto taken = writeAll (socket.fd, utf8.data(), utf8.size(), deadline)
                       && ::shutdown (socket.fd, SHUT_WR) == 0
                       && waitFor (socket.fd, POLLIN, deadline)
                       && ::recv (socket.fd, &answer, 1, 0) == 1 && answer == acknowledgement;
    return taken ? Sent::delivered : Sent::notTaken;
}

bool SingleInstance::listen (juce::String& whyNot)
{
    sockaddr_un address;
    if (! makeAddress (socketFile, address))
    {
        whyNot = "the socket path is too long: " + socketFile.getFullPathName();
        return false;
    }
    const auto path = socketFile.getFullPathName();
    struct stat info
    {};
    // lstat, so a link put where the socket goes is looked at itself and refused.
    if (::lstat (path.toRawUTF8(), &info) == 0)
    {
        // Nobody answered: a socket of ours is left from a program that ended without
        // removing it. Anything else in its place is not ours to remove.
        if (! S_ISSOCK (info.st_mode) || info.st_uid != ::getuid())
        {
            whyNot = path + " is not a socket of this user";
            return false;
        }
        ::unlink (path.toRawUTF8());
    }

    Descriptor socket (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // chmod 0600 after bind leaves connecting to the owner only.
    if (socket.fd < 0 || ::bind (socket.fd, (const sockaddr*) &address, sizeof (address)) != 0
        || ::chmod (path.toRawUTF8(), 0600) != 0 || ::listen (socket.fd, 8) != 0)
    {
        whyNot = "cannot listen on " + path + ": " + juce::String (std::strerror (errno));
        return false;
    }
    struct stat bound
    {};
    // The recorded inode lets stopListening tell this socket from one bound later by another
    // program.
    if (::lstat (path.toRawUTF8(), &bound) == 0)
        boundInode = (juce::uint64) bound.st_ino;
    // listenFd owns the socket before the thread starts reading it.
    listenFd = socket.release();
    startThread();
    return true;
}

void SingleInstance::stopListening()
{
    if (listenFd < 0)
        return;
    // 2 * 200 + 2000 = 2400 ms: long enough for the thread to finish one accept poll and a whole
    // receive.
    stopThread (2 * acceptPollMs + receiveTimeoutMs);
    // Only the socket this instance bound goes: a later program may have replaced it after a
    // hang, and its socket has another inode.
    struct stat onDisk
    {};
    const auto path = socketFile.getFullPathName();
    if (::lstat (path.toRawUTF8(), &onDisk) == 0 && S_ISSOCK (onDisk.st_mode)
        && (juce::uint64) onDisk.st_ino == boundInode)
        ::unlink (path.toRawUTF8());
    ::close (listenFd);
    listenFd = -1;
}

void SingleInstance::run()
{
    while (! threadShouldExit())
    {
        pollfd entry { listenFd, POLLIN, 0 };
        // A timeout or error loops back to check threadShouldExit.
        if (::poll (&entry, 1, acceptPollMs) <= 0)
            continue;
        Descriptor connection (::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.fd < 0)
            continue;
        ucred peer {};
        socklen_t size = sizeof (peer);
        // SO_PEERCRED gives the connecting process's uid; a connection from another user is closed
        // unread when Descriptor goes at continue.
        if (::getsockopt (connection.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
            || peer.uid != ::getuid())
            continue;
        // Connections are handled one at a time on this thread; each is closed when Descriptor
        // goes.
        receiveFrom (connection.fd);
    }
}

void SingleInstance::receiveFrom (int connection)
{
    // One deadline for the whole message, not for each read.
    const auto deadline = juce::Time::getMillisecondCounter() + receiveTimeoutMs;
    juce::MemoryBlock bytes;
    char buffer[512];
    for (;;)
    {
        if (threadShouldExit() || ! waitFor (connection, POLLIN, deadline))
            return;
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        // Zero bytes means the sender shut its write side: the message is complete.
        if (got == 0)
            break;
        bytes.append (buffer, (size_t) got);
        // Checked after each append, so 4097 bytes are dropped however they arrive; with no answer
        // the sender reports notTaken.
        if (bytes.getSize() > (size_t) maxMessageBytes)
            return; // too long: dropped unanswered
    }
    // An empty message (come to the front, no project) has no data to look at.
    const auto* data = static_cast<const char*> (bytes.getData());
    // An embedded NUL or invalid UTF-8 drops the message unanswered.
    if (! bytes.isEmpty()
        && (std::memchr (data, 0, bytes.getSize()) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize())))
        return;

    const auto message =
        bytes.isEmpty() ? juce::String() : juce::String::fromUTF8 (data, (int) bytes.getSize());
    // Captures the shared_ptr by value, so the lambda can still run safely after the destructor;
    // alive decides whether it calls.
    juce::MessageManager::callAsync ([target = delivery, message] {
        if (target->alive && target->onMessage)
            target->onMessage (message);
    });
    // The answer follows the posting, not the callback's run.
    const char answer = acknowledgement;
    ::send (connection, &answer, 1, MSG_NOSIGNAL);
}
