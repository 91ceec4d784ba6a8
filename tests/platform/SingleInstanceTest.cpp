/*
 * Tests single-instance handling over a Unix socket in a private folder. The first program to
 * claim binds the socket and hears messages from later ones. A later claim hands its message over
 * and returns handedOver. An unsafe folder or socket path makes the claim return alone with a
 * problem text. Helpers stat files with lstat so links are not followed, and they connect as a raw
 * client: the client sends a message, shuts its write side and reads back one byte. Each test gets
 * a fresh folder under a temporary one, and every message heard is appended to heard.
 */
#include "platform/SingleInstance.h"
#include "MessagePump.h"
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
int modeOf (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type. The
    // result is -1 when the path does not exist.
    return (int) (info.st_mode & 07777);
}

bool isSocket (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
}

/** A Unix socket address for the file, written out here rather than taken from the class. */
sockaddr_un addressOf (const juce::File& file)
{
    // Zero-initialised, so the copied path ends with a NUL as long as it is shorter than sun_path.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto path = file.getFullPathName().toStdString();
    std::copy (path.begin(), path.end(), address.sun_path);
    return address;
}

/** Connects as another program would and sends the bytes; the byte answered, or -1. */
int sendRaw (const juce::File& socketFile, const std::string& bytes)
{
    auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    auto address = addressOf (socketFile);
    int answer = -1;
    if (::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
    {
        // Once the receiver gives up on a long message it closes: the rest may not be taken.
        (void) ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown (fd, SHUT_WR);
        // A five-second receive timeout, so a receiver that never answers gives -1 instead of
        // hanging the test.
        timeval wait { 5, 0 };
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof (wait));
        char byte = 0;
        // Tests expect '1' for a message that was taken and -1 for one that was dropped.
        if (::recv (fd, &byte, 1, 0) == 1)
            answer = byte;
    }
    ::close (fd);
    return answer;
}
} // namespace

/** A private folder of sockets in a temporary folder, and what the first instance heard. */
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = juce::File::createTempFile ("plexa2-instance");
        ASSERT_TRUE (top.createDirectory().wasOk());
        folder = top.getChildFile ("run/plexa2");
        socketFile = folder.getChildFile ("instance.sock");
    }

    void TearDown() override { top.deleteRecursively(); }

    std::unique_ptr<SingleInstance> makeInstance()
    {
        // Every instance reports into the same heard list.
        return std::make_unique<SingleInstance> (folder,
                                                 [this] (const juce::String& m) { heard.add (m); });
    }

    bool waitForMessages (int count)
    {
        // Messages are delivered through the message loop, so the loop is pumped while waiting.
        return MessagePump::pumpUntil ([&] { return heard.size() >= count; });
    }

    juce::File top, folder, socketFile;
    juce::StringArray heard;
};

struct InstanceHandOverCase
{
    const char* name;
    const char* utf8;
};
void PrintTo (const InstanceHandOverCase& c, std::ostream* os) { *os << c.name; }

class SingleInstanceHandOverTest : public SingleInstanceTest,
                                   public ::testing::WithParamInterface<InstanceHandOverCase>
{};

// An empty message, a plain path, shell characters, non-ASCII bytes and a newline, each of which
// must arrive unchanged.
const InstanceHandOverCase handOverCases[] = {
    { "NoProject", "" },
    { "SongProject", "/home/user/Music/Vortane/ProjectLib/Orvex/Opener.songprj" },
    { "ShellAndQuotes", "/tmp/a 'b' \"c\"; $(touch x) `y`/Song.songprj" },
    { "NonAscii", "/tmp/Chanson d\xc3\xa9j\xc3\xa0 vue \xe2\x99\xab/Live.playlistprj" },
    { "NewlineInName", "/tmp/two\nlines.songprj" },
};

TEST_P (SingleInstanceHandOverTest, TheSecondHandsItsMessageToTheFirstExactly)
{
    auto first = makeInstance();
    ASSERT_EQ (first->claim ({}), SingleInstance::Role::first) << first->getProblem();
    // The claim created the folder with mode 0700.
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_TRUE (isSocket (socketFile));

    const auto message = juce::String::fromUTF8 (GetParam().utf8);
    auto second = makeInstance();
    ASSERT_EQ (second->claim (message), SingleInstance::Role::handedOver);
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_EQ (heard, juce::StringArray (message));
    // Also compares the raw UTF-8 bytes, not just the strings.
    EXPECT_EQ (heard[0].toStdString(), std::string (GetParam().utf8));

    // The second never listened: when it goes, the first still does.
    second = nullptr;
    // A raw client is still answered '1' by the first instance.
    EXPECT_EQ (sendRaw (socketFile, "again"), '1');
    ASSERT_TRUE (waitForMessages (2));
    EXPECT_EQ (heard[1], "again");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SingleInstanceHandOverTest,
                          ::testing::ValuesIn (handOverCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (SingleInstanceTest, ASocketNobodyListensOnIsReplaced)
{
    // A program that crashed leaves its bound socket behind.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);
    auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    auto address = addressOf (socketFile);
    // bind creates the socket file. Closing the socket without unlinking leaves the file with
    // nobody listening.
    ASSERT_EQ (::bind (fd, (const sockaddr*) &address, sizeof (address)), 0);
    ::close (fd);
    ASSERT_TRUE (isSocket (socketFile));

    auto first = makeInstance();
    ASSERT_EQ (first->claim ("/x.songprj"), SingleInstance::Role::first) << first->getProblem();
    // The first instance's own message is not delivered to itself.
    EXPECT_TRUE (heard.isEmpty());
    EXPECT_EQ (sendRaw (socketFile, "/y.songprj"), '1');
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_EQ (heard[0], "/y.songprj");
}

TEST_F (SingleInstanceTest, TheSocketGoesWithTheFirstAndItsFolderStays)
{
    auto first = makeInstance();
    ASSERT_EQ (first->claim ({}), SingleInstance::Role::first);
    // A neighbouring file, to show that shutting down removes only the socket.
    folder.getChildFile ("neighbour.txt").replaceWithText ("keep");
    first = nullptr;
    EXPECT_FALSE (socketFile.exists());
    EXPECT_EQ (folder.getChildFile ("neighbour.txt").loadFileAsString(), "keep");

    // Nobody listens now: the next program is the first again.
    auto next = makeInstance();
    EXPECT_EQ (next->claim ({}), SingleInstance::Role::first);
}

TEST_F (SingleInstanceTest, AMessageOverTheLimitIsDroppedAndOneAtTheLimitIsTaken)
{
    auto first = makeInstance();
    ASSERT_EQ (first->claim ({}), SingleInstance::Role::first);

    // One byte over the limit gets no answer.
    const std::string tooLong ((size_t) SingleInstance::maxMessageBytes + 1, 'a');
    EXPECT_EQ (sendRaw (socketFile, tooLong), -1);
    const std::string atLimit ((size_t) SingleInstance::maxMessageBytes, 'b');
    EXPECT_EQ (sendRaw (socketFile, atLimit), '1');
    ASSERT_TRUE (waitForMessages (1));
    // Waits a little longer, so a late delivery of the dropped message would show up.
    MessagePump::settle();
    ASSERT_EQ (heard.size(), 1);
    EXPECT_EQ (heard[0].toStdString(), atLimit);
}

TEST_F (SingleInstanceTest, ASecondWithAnOverlongMessageStillHandsOverWithoutIt)
{
    auto first = makeInstance();
    ASSERT_EQ (first->claim ({}), SingleInstance::Role::first);
    auto second = makeInstance();
    // maxMessageBytes plus 9 bytes ("/" and ".songprj"), which is over the limit.
    const juce::String path (
        "/" + juce::String::repeatedString ("x", SingleInstance::maxMessageBytes) + ".songprj");
    EXPECT_EQ (second->claim (path), SingleInstance::Role::handedOver);
    ASSERT_TRUE (waitForMessages (1));
    // The hand-over still happens, but with an empty message.
    EXPECT_EQ (heard, juce::StringArray (juce::String()));
}

TEST_F (SingleInstanceTest, BytesThatAreNotTextAreDropped)
{
    auto first = makeInstance();
    ASSERT_EQ (first->claim ({}), SingleInstance::Role::first);
    // Twelve bytes with a NUL inside.
    EXPECT_EQ (sendRaw (socketFile, std::string ("/a\0b.songprj", 12)), -1);
    // Bytes that are not valid UTF-8.
    EXPECT_EQ (sendRaw (socketFile, "/bad \xff\xfe.songprj"), -1);
    EXPECT_EQ (sendRaw (socketFile, "/good.songprj"), '1');
    ASSERT_TRUE (waitForMessages (1));
    MessagePump::settle();
    EXPECT_EQ (heard, juce::StringArray ("/good.songprj"));
}

struct InstanceFolderCase
{
    const char* name;
    int mode;
    bool otherOwner;
};
void PrintTo (const InstanceFolderCase& c, std::ostream* os) { *os << c.name; }

class SingleInstanceUntrustedFolderTest : public SingleInstanceTest,
                                          public ::testing::WithParamInterface<InstanceFolderCase>
{};

// Open to the group, open to everyone, writable by others, and owned by another user.
const InstanceFolderCase untrustedFolderCases[] = {
    { "OpenToTheGroup", 0750, false },
    { "OpenToEverybody", 0777, false },
    { "WritableByOthers", 0703, false },
    { "AnotherUsersFolder", 0700, true },
};

TEST_P (SingleInstanceUntrustedFolderTest, IsRefusedAndLeftAsItWas)
{
    const auto& c = GetParam();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);
    if (c.otherOwner)
    {
        // Only the super-user can give a folder away.
        if (::getuid() != 0)
            GTEST_SKIP() << "needs root to make a folder of another user";
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }

    auto instance = makeInstance();
    EXPECT_EQ (instance->claim ("/x.songprj"), SingleInstance::Role::alone);
    EXPECT_TRUE (instance->getProblem().isNotEmpty());
    // The folder's mode is unchanged.
    EXPECT_EQ (modeOf (folder), c.mode);
    // Nothing was created inside the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                             | juce::File::ignoreHiddenFiles),
               0);
    EXPECT_FALSE (socketFile.exists());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SingleInstanceUntrustedFolderTest,
                          ::testing::ValuesIn (untrustedFolderCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (SingleInstanceTest, ALinkInPlaceOfTheFolderIsRefused)
{
    auto elsewhere = top.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
    // The folder path is a link to a folder that would otherwise pass, with mode 0700.
    ASSERT_EQ (
        ::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()),
        0);

    auto instance = makeInstance();
    EXPECT_EQ (instance->claim ({}), SingleInstance::Role::alone);
    // No socket is made where the link leads.
    EXPECT_FALSE (elsewhere.getChildFile ("instance.sock").exists());
}

TEST_F (SingleInstanceTest, AFileInPlaceOfTheSocketIsNeitherUsedNorRemoved)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);
    // A regular file where the socket should be.
    ASSERT_TRUE (socketFile.replaceWithText ("not a socket"));

    auto instance = makeInstance();
    EXPECT_EQ (instance->claim ({}), SingleInstance::Role::alone);
    instance = nullptr;
    // The file is still there and unchanged.
    EXPECT_EQ (socketFile.loadFileAsString(), "not a socket");
}

TEST_F (SingleInstanceTest, TheDefaultFolderIsInTheRuntimeFolderElseInTheCache)
{
    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto oldCache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    // Whether each variable existed is recorded separately, so the end of the test can restore the
    // environment exactly.
    const bool hadRuntime = getenv ("XDG_RUNTIME_DIR") != nullptr;
    const bool hadCache = getenv ("XDG_CACHE_HOME") != nullptr;

    setenv ("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ (SingleInstance::getDefaultFolder(), juce::File ("/run/user/1234/plexa2"));
    // An empty runtime variable counts as unset.
    setenv ("XDG_RUNTIME_DIR", "", 1);
    setenv ("XDG_CACHE_HOME", "/home/u/.cachex", 1);
    EXPECT_EQ (SingleInstance::getDefaultFolder(), juce::File ("/home/u/.cachex/plexa2"));
    // A relative path in a variable is ignored, as the XDG rules ask.
    setenv ("XDG_RUNTIME_DIR", "relative/run", 1);
    unsetenv ("XDG_CACHE_HOME");
    // Neither variable is usable, so the default falls back to ~/.cache.
    EXPECT_EQ (SingleInstance::getDefaultFolder(), juce::File ("~").getChildFile (".cache/plexa2"));

    hadRuntime ? setenv ("XDG_RUNTIME_DIR", oldRuntime.toRawUTF8(), 1)
               : unsetenv ("XDG_RUNTIME_DIR");
    hadCache ? setenv ("XDG_CACHE_HOME", oldCache.toRawUTF8(), 1) : unsetenv ("XDG_CACHE_HOME");
}
