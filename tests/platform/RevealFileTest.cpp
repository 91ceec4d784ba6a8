#include "platform/RevealFile.h"
#include "MessagePump.h"
#include "StandInTools.h"
#include <gtest/gtest.h>

namespace
{
/** The desktop's tools stood in for, first on the PATH, and no session bus unless a test sets
    one. */
struct FakeTools : public StandInTools
{
    FakeTools()
    {
        oldBus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
        // Keeps track of whether the variable was set at all, because an unset variable and an
        // empty one are different.
        hadBus = getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr;
        putFirstOnPath();
    }

    ~FakeTools()
    {
        // Restores the environment exactly: the old value if the variable existed, otherwise no
        // variable.
        if (hadBus)
            setenv ("DBUS_SESSION_BUS_ADDRESS", oldBus.toRawUTF8(), 1);
        else
            unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    }

    juce::String oldBus;
    bool hadBus = false;
};
} // namespace

/** A file whose name a shell would take apart: spaces, a semicolon, a comma, "$( )" and quotes. */
class RevealFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If any shell ever ran this name, it would create a "pwned" file. One of the tests checks
        // that none appears.
        songFolder = tools.folder.getChildFile ("My Songs; rm -rf ~ $(touch pwned)");
        songFolder.createDirectory();
        song = songFolder.getChildFile ("Take 1, 'final' \"mix\".wav");
        song.replaceWithText ("x");
    }

    FakeTools tools;
    juce::File songFolder, song;
};

TEST_F (RevealFileTest, WithoutASessionBusOpensTheFolderWithXdgOpenAsOneArgument)
{
    unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    tools.add ("xdg-open", 0);
    tools.add ("dbus-send", 0);

    ASSERT_TRUE (RevealFile::revealFileOnDisk (song));

    // Equality with a one-element array proves the folder path came as a single argument.
    EXPECT_EQ (tools.waitForArgs ("xdg-open"), juce::StringArray (songFolder.getFullPathName()));
    // dbus-send is never started without a bus, even though it is available.
    EXPECT_FALSE (tools.argsFile ("dbus-send").exists());
    EXPECT_FALSE (tools.folder.getChildFile ("pwned").exists());
}

TEST_F (RevealFileTest, WithASessionBusAsksTheFileManagerToShowTheFileItself)
{
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    tools.add ("dbus-send", 0);
    tools.add ("xdg-open", 0);

    ASSERT_TRUE (RevealFile::revealFileOnDisk (song));

    auto args = tools.waitForArgs ("dbus-send");
    // Exactly eight arguments; element 6 is the URI array.
    ASSERT_EQ (args.size(), 8) << args.joinIntoString ("\n");
    EXPECT_TRUE (args.contains ("org.freedesktop.FileManager1.ShowItems"));
    // One array element: the comma of the name is encoded, so it cannot split the array.
    const auto uri = args[6];
    EXPECT_TRUE (uri.startsWith ("array:string:file:///")) << uri;
    EXPECT_FALSE (uri.fromFirstOccurrenceOf ("array:string:", false, false).containsChar (','))
        << uri;
    // Undoing the URI escapes gives back the exact path of the file.
    EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)),
               song.getFullPathName());
    // Gives a fallback time to start, so the missing argument file means none was started.
    MessagePump::pump (300);
    EXPECT_FALSE (tools.argsFile ("xdg-open").exists());
}

TEST_F (RevealFileTest, WhenTheFileManagerCallFailsTheFolderIsOpenedInstead)
{
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    tools.add ("dbus-send", 1);
    tools.add ("xdg-open", 0);

    ASSERT_TRUE (RevealFile::revealFileOnDisk (song));

    EXPECT_FALSE (tools.waitForArgs ("dbus-send").isEmpty());
    EXPECT_EQ (tools.waitForArgs ("xdg-open"), juce::StringArray (songFolder.getFullPathName()));
}

TEST_F (RevealFileTest, AMissingFileOrNoToolAtAllReportsFailure)
{
    unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    tools.add ("xdg-open", 0);
    // A missing file fails before any tool runs.
    EXPECT_FALSE (RevealFile::revealFileOnDisk (songFolder.getChildFile ("gone.wav")));
    MessagePump::pump (100);
    EXPECT_FALSE (tools.argsFile ("xdg-open").exists());

    // No xdg-open anywhere on the PATH.
    setenv ("PATH", tools.folder.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (RevealFile::revealFileOnDisk (song));
}
