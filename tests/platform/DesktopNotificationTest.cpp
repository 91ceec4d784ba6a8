/*
 * Tests DesktopNotification against a gdbus that the test puts first on the PATH, whose arguments
 * are read back with waitForArgs. FakeBus points the session bus address at a path nothing listens
 * on, and puts the environment back afterwards. The tests cover the exact Notify call, quoting and
 * escaping, the cases where nothing is sent, the minimum run time before runEnded sends, and a
 * table of report lines turned into one summary line.
 */
#include "platform/DesktopNotification.h"
#include "MessagePump.h"
#include "StandInTools.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
/** A stand-in gdbus first on the PATH and a session bus address (nothing listens there: only
    the stand-in is ever started); both given back afterwards. */
struct FakeBus : public StandInTools
{
    FakeBus()
    {
        // getenv tells an unset variable from an empty one, which getEnvironmentVariable with an
        // empty default cannot; the destructor uses hadBus to choose between restoring and
        // unsetting.
        hadBus = getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr;
        oldBus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
        setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        putFirstOnPath();
    }

    ~FakeBus()
    {
        hadBus ? setenv ("DBUS_SESSION_BUS_ADDRESS", oldBus.toRawUTF8(), 1)
               : unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    }

    bool hadBus = false;
    juce::String oldBus;
};

/** What gdbus must be called with, written out by hand, around the two quoted texts. */
juce::StringArray expectedCall (const juce::String& quotedTitle, const juce::String& quotedBody)
{
    // Only the title and body vary; the rest follows the Notify method's argument order:
    // application name, replaced id 0, icon, title, body, an empty action list, a desktop-entry
    // hint and an expiry of -1.
    return { "call",
             "--session",
             "--dest",
             "org.freedesktop.Notifications",
             "--object-path",
             "/org/freedesktop/Notifications",
             "--method",
             "org.freedesktop.Notifications.Notify",
             "\"Vortane Audio Plexa2\"",
             "uint32 0",
             "\"com.vortaneaudio.Plexa2\"",
             quotedTitle,
             quotedBody,
             "@as []",
             "@a{sv} {'desktop-entry': <\"com.vortaneaudio.Plexa2\">}",
             "int32 -1" };
}
} // namespace

class DesktopNotificationTest : public ::testing::Test
{
protected:
    FakeBus bus;
};

TEST_F (DesktopNotificationTest, CallsNotifyWithExactlyTheseArguments)
{
    ASSERT_TRUE (bus.add ("gdbus"));
    ASSERT_TRUE (DesktopNotification::send ("Export finished", "4 items exported, 1 error"));
    EXPECT_EQ (bus.waitForArgs ("gdbus"),
               expectedCall ("\"Export finished\"", "\"4 items exported, 1 error\""));
}

TEST_F (DesktopNotificationTest, ATitleAShellWouldTakeApartArrivesAsOneQuotedArgument)
{
    ASSERT_TRUE (bus.add ("gdbus"));
    // Quotes, a semicolon, command substitution, backticks, a literal backslash-n and an
    // ampersand: none of it may be run or split apart.
    const juce::String title ("Song \"Live\"; 'x' $(touch pwned) `id` \\n & end");
    ASSERT_TRUE (DesktopNotification::send (title, "it's done"));
    // Backslash and double quote escaped, everything else as it was, in one argument each.
    EXPECT_EQ (bus.waitForArgs ("gdbus"),
               expectedCall ("\"Song \\\"Live\\\"; 'x' $(touch pwned) `id` \\\\n & end\"",
                             "\"it's done\""));
    // Had the title reached a shell, the $(touch ...) part would have made this file in the test
    // folder or in the working directory.
    EXPECT_FALSE (bus.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (DesktopNotificationTest, ControlCharactersAreEscapedSoTheTextStaysOneLine)
{
    // The stand-in writes one argument a line: an escaped line break keeps the count.
    ASSERT_TRUE (bus.add ("gdbus"));
    ASSERT_TRUE (DesktopNotification::send ("Import finished", "two\nlines\tand tab"));
    EXPECT_EQ (bus.waitForArgs ("gdbus"),
               expectedCall ("\"Import finished\"", "\"two\\u000alines\\u0009and tab\""));
}

TEST_F (DesktopNotificationTest, WithoutASessionBusOrWithoutGdbusNothingHappens)
{
    ASSERT_TRUE (bus.add ("gdbus"));
    // With no bus address, and an XDG_RUNTIME_DIR holding nothing named bus, send finds no session
    // bus and returns false; the pump gives any started process time to leave an args file.
    unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const bool hadRuntime = getenv ("XDG_RUNTIME_DIR") != nullptr;
    setenv ("XDG_RUNTIME_DIR", bus.folder.getFullPathName().toRawUTF8(), 1); // holds no "bus"
    EXPECT_FALSE (DesktopNotification::send ("Export finished", "1 item exported"));
    MessagePump::pump (300);
    EXPECT_FALSE (bus.argsFile ("gdbus").exists());
    hadRuntime ? setenv ("XDG_RUNTIME_DIR", oldRuntime.toRawUTF8(), 1)
               : unsetenv ("XDG_RUNTIME_DIR");

    // The second case: a bus address is set again, but gdbus is deleted and every other tool
    // hidden, so send has nothing to run.
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    bus.folder.getChildFile ("gdbus").deleteFile();
    bus.hideEveryOtherTool();
    EXPECT_FALSE (DesktopNotification::send ("Export finished", "1 item exported"));
}

TEST_F (DesktopNotificationTest, OnlyARunLongerThanTheMinimumSendsOne)
{
    ASSERT_TRUE (bus.add ("gdbus"));
    const juce::StringArray report { "{#F1}{#CD}- Opener: {#CG}Ok{#CD}, {#F2}0:07" };

    // quick needs a 60-second run, so ending at once sends nothing; slow needs 50 ms and sleeps 80
    // ms first, so it sends the summary of its one Ok line.
    DesktopNotification quick ("Export", "exported", juce::RelativeTime::seconds (60));
    quick.runStarted();
    EXPECT_FALSE (quick.runEnded (report));

    DesktopNotification slow ("Export", "exported", juce::RelativeTime::milliseconds (50));
    slow.runStarted();
    juce::Thread::sleep (80);
    ASSERT_TRUE (slow.runEnded (report));
    // The title is the constructor's first text with finished added, and the body is the
    // summarised count.
    EXPECT_EQ (bus.waitForArgs ("gdbus"),
               expectedCall ("\"Export finished\"", "\"1 item exported\""));

    // An end without a start (a run the panel did not start) sends nothing.
    EXPECT_FALSE (slow.runEnded (report));
}

struct NotificationSummaryCase
{
    const char* name;
    std::vector<const char*>
        lines; // a StringArray in a static table would outlive JUCE's leak check
    const char* expected;
};
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo (const NotificationSummaryCase& c, std::ostream* os) { *os << c.name; }

class DesktopNotificationSummaryTest : public ::testing::TestWithParam<NotificationSummaryCase>
{};

// Report lines as JobErrors::formatReportLines writes them.
const NotificationSummaryCase summaryCases[] = {
    { "OneOk", { "{#F1}{#CD}- Opener: {#CG}Ok{#CD}, {#F2}0:07" }, "1 item exported" },
    { "FourOkOneError",
      { "{#F1}{#CD}- A: {#CG}Ok{#CD}, {#F2}0:07",
        "{#F1}{#CD}- B: {#CG}Ok{#CD}, {#F2}0:03",
        "{#F1}{#CD}- C: {#CR}Error{#CD}",
        "    {#CR}{#F2}Disk full",
        "    {#CR}{#F2}Second reason",
        "{#F1}{#CD}- D: {#CG}Ok{#CD}, {#F2}0:01",
        "{#F1}{#CD}- E: Already on the target" },
      "4 items exported, 1 error" },
    { "AllFailed",
      { "{#F1}{#CD}- A: {#CR}Error{#CD}", "{#F1}{#CD}- B: {#CR}Error{#CD}" },
      "0 items exported, 2 errors" },
    // A song named like an error line is still counted by its own outcome.
    { "NameLooksLikeAnError",
      { "{#F1}{#CD}- X: {#CR}Error{#CD}: {#CG}Ok{#CD}, {#F2}0:01" },
      "1 item exported" },
    { "Cancelled", { "Export operation canceled." }, "Export operation canceled." },
    { "MarkupOnlyLine", { "{#CR}The target is busy{#CD}" }, "The target is busy" },
    { "Empty", {}, "Nothing was exported" },
};

TEST_P (DesktopNotificationSummaryTest, CountsTheReportsItemsAndErrors)
{
    juce::StringArray lines;
    for (auto* line : GetParam().lines)
        lines.add (line);
    // Ok lines count as items and Error lines as errors, judged by the outcome after the name;
    // detail lines and Already on the target count as neither. A lone line with no outcome comes
    // back with its markup removed, and no lines at all give Nothing was exported.
    EXPECT_EQ (DesktopNotification::summarise (lines, "exported"),
               juce::String (GetParam().expected));
}

// Each instance is named after its case's name field, so failures show names such as
// FourOkOneError.
INSTANTIATE_TEST_SUITE_P (Table,
                          DesktopNotificationSummaryTest,
                          ::testing::ValuesIn (summaryCases),
                          [] (const auto& p) { return std::string (p.param.name); });
