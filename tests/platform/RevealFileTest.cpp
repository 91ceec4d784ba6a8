#include "platform/RevealFile.h"
#include "MessagePump.h"
#include <gtest/gtest.h>

namespace
{
/** Stands in for the desktop's tools: scripts named like them, first on the PATH, that write the
    arguments they were given (one a line) to NAME.args and exit with a given status. */
struct FakeTools
{
    FakeTools()
    {
        folder = juce::File::createTempFile ("plexa2-reveal");
        folder.createDirectory();
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        oldBus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
        hadBus = getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr;
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeTools()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        if (hadBus)
            setenv ("DBUS_SESSION_BUS_ADDRESS", oldBus.toRawUTF8(), 1);
        else
            unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        folder.deleteRecursively();
    }

    void add (const juce::String& name, int exitStatus)
    {
        auto script = folder.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                    + argsFile (name).getFullPathName() + ".tmp\"\nmv \""
                                    + argsFile (name).getFullPathName() + ".tmp\" \""
                                    + argsFile (name).getFullPathName() + "\"\nexit "
                                    + juce::String (exitStatus) + "\n",
                                false,
                                false,
                                "\n");
        script.setExecutePermission (true);
    }

    juce::File argsFile (const juce::String& name) const
    {
        return folder.getChildFile (name + ".args");
    }

    /** The arguments the tool was run with, once it has run (empty when it did not within 5 s). */
    juce::StringArray waitForArgs (const juce::String& name) const
    {
        const auto file = argsFile (name);
        MessagePump::pumpUntil ([&file] { return file.existsAsFile(); }, 5000);
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder;
    juce::String oldPath, oldBus;
    bool hadBus = false;
};
} // namespace

/** A file whose name a shell would take apart: spaces, a semicolon, a comma, "$( )" and quotes. */
class RevealFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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

    EXPECT_EQ (tools.waitForArgs ("xdg-open"), juce::StringArray (songFolder.getFullPathName()));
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
    ASSERT_EQ (args.size(), 8) << args.joinIntoString ("\n");
    EXPECT_TRUE (args.contains ("org.freedesktop.FileManager1.ShowItems"));
    // One array element: the comma of the name is encoded, so it cannot split the array.
    const auto uri = args[6];
    EXPECT_TRUE (uri.startsWith ("array:string:file:///")) << uri;
    EXPECT_FALSE (uri.fromFirstOccurrenceOf ("array:string:", false, false).containsChar (','))
        << uri;
    EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)),
               song.getFullPathName());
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
    EXPECT_FALSE (RevealFile::revealFileOnDisk (songFolder.getChildFile ("gone.wav")));
    MessagePump::pump (100);
    EXPECT_FALSE (tools.argsFile ("xdg-open").exists());

    // No xdg-open anywhere on the PATH.
    setenv ("PATH", tools.folder.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (RevealFile::revealFileOnDisk (song));
}
