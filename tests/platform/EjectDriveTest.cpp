/*
 * Tests the eject sequence of EjectDrive against a fake UDisks2 bus and a hand-built mount table.
 * SetUp gives each test a stick folder mounted from /dev/sdb1, listed after a root mount from
 * /dev/sda2. Each test then calls EjectDrive::eject with the fake bus, which logs every call as
 * one string and answers either from its override list or from defaults. The tests check the
 * outcome's status and message, and they use the call log to see which bus calls went out and in
 * what order. Table suites cover targets that must be refused before any device name reaches the
 * bus, and EjectGdbus::parseFailure splitting gdbus error output into an error name and text.
 */
#include "platform/EjectDrive.h"
#include "core/SettingsFixture.h"
#include "platform/EjectGdbus.h"
#include <unistd.h>

namespace
{
// Default answers of the fake bus: ResolveDevice returns blockPath and the Block Drive property
// returns drivePath, so the expected log unmounts the first and powers off the second.
constexpr const char* blockPath = "/org/freedesktop/UDisks2/block_devices/sdb1";
constexpr const char* drivePath = "/org/freedesktop/UDisks2/drives/Stick_123";

/** UDisks2 as the tests want it: records every call and answers from a table by method. */
struct FakeBus final : public EjectDrive::Bus
{
    // Logs path, method and arguments joined by spaces, then returns the first override whose name
    // the method ends with. An override for Properties.Get matches only when the second argument
    // equals property. With no match, a Version read gets a version string and any other property
    // read gets drivePath. ResolveDevice gets a one-element list holding blockPath, and any other
    // method gets an empty tuple with ok true.
    Reply call (const juce::String& objectPath,
                const juce::String& method,
                const juce::StringArray& args) override
    {
        calls.add (objectPath + " " + method + " " + args.joinIntoString (" "));
        for (auto& [name, reply] : replies)
            if (method.endsWith (name) && (name != "Properties.Get" || args[1] == property))
                return reply;
        if (method.endsWith ("Properties.Get"))
        {
            if (args[1] == "Version")
                return { true, "(<'2.9.4'>,)", {}, {} };
            return { true, juce::String ("(<objectpath '") + drivePath + "'>,)", {}, {} };
        }
        if (method.endsWith ("ResolveDevice"))
            return { true, juce::String ("([objectpath '") + blockPath + "'],)", {}, {} };
        return { true, "()", {}, {} };
    }

    // Overrides are searched in insertion order and the first match wins, so for any one name only
    // the first pushed entry is ever returned.
    std::vector<std::pair<juce::String, Reply>> replies;
    // The property a Properties.Get override must be asked for. The no-UDisks test sets it to
    // Version so that only the version probe fails.
    juce::String property = "Drive";
    juce::StringArray calls;
};

// Entry for a whole-device vfat mount. A root of "/" means the device itself is mounted rather
// than a folder inside it, and the refused table varies this.
MountTable::Entry mountOf (const juce::String& source, const juce::String& mountPoint)
{
    MountTable::Entry e;
    e.root = "/";
    e.mountPoint = mountPoint;
    e.source = source;
    e.fsType = "vfat";
    return e;
}

// The failure the bus gives when no UDisks2 service is registered: ok is false, and the reply
// carries an error name and text but no output.
const EjectDrive::Bus::Reply noService { false,
                                         {},
                                         "org.freedesktop.DBus.Error.ServiceUnknown",
                                         "The name org.freedesktop.UDisks2 was not provided" };
} // namespace

/** A drive mounted at a folder of the test, ejected through a fake UDisks2. */
class EjectDriveTest : public SettingsFixture
{
protected:
    // The root mount goes first and the stick second. The parameterised suites rewrite index 1, so
    // this order must hold. Music exists so that a subfolder can be the target.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        stick = folder.getChildFile ("stick");
        stick.getChildFile ("Music").createDirectory();
        mounts.add (mountOf ("/dev/sda2", "/"));
        mounts.add (mountOf ("/dev/sdb1", stick.getFullPathName()));
    }

    EjectDrive::Outcome eject (const juce::File& target)
    {
        return EjectDrive::eject (target, bus, mounts);
    }

    juce::File stick;
    juce::Array<MountTable::Entry> mounts;
    FakeBus bus;
};

// Happy path: every call succeeds, so the full sequence must run and report safe to unplug.
TEST_F (EjectDriveTest, UnmountsThenPowersOffTheDriveOfTheTarget)
{
    // A subfolder resolves to the stick's mount, so the message names the mount point rather than
    // the folder passed in.
    auto outcome = eject (stick.getChildFile ("Music"));
    EXPECT_EQ (outcome.status, EjectDrive::Status::ejected);
    EXPECT_EQ (outcome.message,
               "It is now safe to unplug the drive of " + stick.getFullPathName() + ".");
    // Expected order: version probe, device path resolved to a block object, that object's Drive
    // property read, unmount of the block, then power-off of the drive. Unmount must come before
    // power-off.
    const juce::StringArray expected {
        "/org/freedesktop/UDisks2/Manager org.freedesktop.DBus.Properties.Get "
        "org.freedesktop.UDisks2.Manager Version",
        "/org/freedesktop/UDisks2/Manager org.freedesktop.UDisks2.Manager.ResolveDevice "
        "{'path': <'/dev/sdb1'>} {}",
        juce::String (blockPath)
            + " org.freedesktop.DBus.Properties.Get org.freedesktop.UDisks2.Block Drive",
        juce::String (blockPath) + " org.freedesktop.UDisks2.Filesystem.Unmount {}",
        juce::String (drivePath) + " org.freedesktop.UDisks2.Drive.PowerOff {}",
    };
    EXPECT_EQ (bus.calls, expected);
}

TEST_F (EjectDriveTest, WithoutUDisksNothingIsTriedAndTheMessageSaysSo)
{
    // Only the Version read fails, and it is the first call eject makes. A log of exactly one call
    // therefore shows that nothing was tried after the probe.
    bus.replies.push_back ({ "Properties.Get", noService });
    bus.property = "Version";
    auto outcome = eject (stick);
    EXPECT_EQ (outcome.status, EjectDrive::Status::unavailable);
    EXPECT_EQ (outcome.message, EjectDrive::udisksNotRunning);
    EXPECT_EQ (bus.calls.size(), 1);
}

TEST_F (EjectDriveTest, BusyDriveNamesTheProgramThatHoldsIt)
{
    // This process holds a file open on the "drive": UDisks2 only says busy, the holder is
    // found among this user's processes.
    auto song = stick.getChildFile ("Music/song.wav");
    // The file must exist and stay open while eject runs so that this process is found holding the
    // stick.
    song.replaceWithText ("x");
    juce::FileInputStream held (song);
    ASSERT_TRUE (held.openedOk());
    // Only the unmount fails, and as busy. The program named in the message must come from the
    // process scan, because the bus error names no holder.
    bus.replies.push_back ({ "Filesystem.Unmount",
                             { false,
                               {},
                               "org.freedesktop.UDisks2.Error.DeviceBusy",
                               "Error unmounting /dev/sdb1: target is busy" } });
    auto outcome = eject (stick);
    EXPECT_EQ (outcome.status, EjectDrive::Status::busy);
    // Expected holder in the form "name (pid)", with the name read from this process's own comm
    // entry.
    const auto me = MountTable::readFileText (juce::File ("/proc/self/comm")).trim() + " ("
                    + juce::String ((int) ::getpid()) + ")";
    EXPECT_TRUE (outcome.message.contains (me)) << outcome.message;
    EXPECT_TRUE (outcome.message.startsWith ("The drive of " + stick.getFullPathName()
                                             + " is busy: it is used by "))
        << outcome.message;
    // A busy unmount must end the sequence before any power-off.
    EXPECT_FALSE (bus.calls.joinIntoString ("\n").contains ("PowerOff"));
}

TEST_F (EjectDriveTest, PowerOffFailureIsNotReportedAsSafe)
{
    // The unmount succeeds by default, so only the last step fails. Its error text must reach the
    // message, and the outcome must not claim success.
    bus.replies.push_back (
        { "Drive.PowerOff",
          { false, {}, "org.freedesktop.UDisks2.Error.Failed", "Another partition is mounted" } });
    auto outcome = eject (stick);
    EXPECT_EQ (outcome.status, EjectDrive::Status::failed);
    EXPECT_TRUE (outcome.message.contains ("Another partition is mounted")) << outcome.message;
    EXPECT_FALSE (outcome.message.contains ("safe to unplug")) << outcome.message;
}

// source and root replace the stick entry's fields. A root other than "/" turns the entry into a
// bind mount of a folder.
struct RefusedCase
{
    const char* name;
    const char* source;
    const char* root;
};
void PrintTo (const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Sources that are not device paths, a bind mount, and device paths containing a quote or space.
// Each must be refused before the device is resolved on the bus.
const RefusedCase refusedCases[] = {
    { "NotABlockDevice", "fusefat", "/" },           { "TmpfsMount", "plexa2test", "/" },
    { "BindMountOfAFolder", "/dev/sdb1", "/music" }, { "QuoteInDevicePath", "/dev/sd'b1", "/" },
    { "SpaceInDevicePath", "/dev/sd b1", "/" },
};

class EjectDriveRefused : public EjectDriveTest, public ::testing::WithParamInterface<RefusedCase>
{};

TEST_P (EjectDriveRefused, TargetNotOnAnEjectableDriveLeavesUDisksAlone)
{
    // Index 1 is the stick entry added in SetUp.
    mounts.getReference (1).source = GetParam().source;
    mounts.getReference (1).root = GetParam().root;
    auto outcome = eject (stick);
    EXPECT_EQ (outcome.status, EjectDrive::Status::notEjectable);
    // Only the question whether UDisks2 runs went out; no device name reached the bus.
    EXPECT_EQ (bus.calls.size(), 1) << bus.calls.joinIntoString ("\n");
}

// Each instance takes its name from the case's name field, which gtest requires to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table,
                          EjectDriveRefused,
                          ::testing::ValuesIn (refusedCases),
                          [] (const auto& p) { return std::string (p.param.name); });

struct FailureCase
{
    const char* name;
    const char* output;
    const char* errorName;
    const char* errorText;
};
void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

// output is gdbus error text as printed. For NoSystemBus the output carries no error name, yet
// NoServer is expected, so the parser must supply it. For Busy the trailing hint line and the
// final newline must not appear in the error text.
const FailureCase failureCases[] = {
    { "NoSystemBus",
      "Error connecting: Could not connect: No such file or directory\n",
      "org.freedesktop.DBus.Error.NoServer",
      "Error connecting: Could not connect: No such file or directory" },
    { "NoUDisks",
      "Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
      "org.freedesktop.UDisks2 was not provided by any .service files\n",
      "org.freedesktop.DBus.Error.ServiceUnknown",
      "The name org.freedesktop.UDisks2 was not provided by any .service files" },
    { "Busy",
      "Error: GDBus.Error:org.freedesktop.UDisks2.Error.DeviceBusy: Error unmounting /dev/sdb1: "
      "target is busy\n(According to introspection data, you need to pass 'a{sv}')\n",
      "org.freedesktop.UDisks2.Error.DeviceBusy",
      "Error unmounting /dev/sdb1: target is busy" },
};

class EjectGdbusFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P (EjectGdbusFailure, SplitsTheErrorIntoNameAndText)
{
    auto reply = EjectGdbus::parseFailure (GetParam().output);
    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.errorName, GetParam().errorName);
    EXPECT_EQ (reply.errorText, GetParam().errorText);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          EjectGdbusFailure,
                          ::testing::ValuesIn (failureCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Regression: a folder of the computer's own disk was unmounted and its drive powered off, as
// "safe to unplug". Only a removable drive that is offered as a target (not marked fixed in the
// settings, not the disk the system runs from) is ejected.
namespace
{
// Targets that look ejectable but must not be offered: a folder on the system disk, a home folder
// on its own partition, and a stick marked fixed in the settings.
struct NotOfferedCase
{
    const char* name;
    const char* target; // "system": a folder on "/"; "stick"; "home": the home folder
    bool homePartition; // the home folder is a partition of its own
    bool stickMarkedFixed;
};
void PrintTo (const NotOfferedCase& c, std::ostream* os) { *os << c.name; }

const NotOfferedCase notOfferedCases[] = {
    { "FolderOnTheSystemDisk", "system", false, false },
    { "HomePartition", "home", true, false },
    { "DriveMarkedFixed", "stick", false, true },
};
} // namespace

class EjectDriveNotOffered : public EjectDriveTest,
                             public ::testing::WithParamInterface<NotOfferedCase>
{};

TEST_P (EjectDriveNotOffered, IsRefusedBeforeAnyDriveIsTouched)
{
    const auto& c = GetParam();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Adds a separate mount at the home folder, so the home target resolves to a partition of its
    // own and not to the root mount.
    if (c.homePartition)
        mounts.add (mountOf ("/dev/sda3", home.getFullPathName()));
    if (c.stickMarkedFixed)
        Settings::setFixedDrive (stick.getFullPathName(), true);
    const juce::String which (c.target);
    // folder contains the stick but is not inside it, so it resolves to the root mount from
    // /dev/sda2.
    const auto target = which == "stick" ? stick : which == "home" ? home : folder;

    auto outcome = eject (target);
    EXPECT_EQ (outcome.status, EjectDrive::Status::notEjectable) << outcome.message;
    EXPECT_TRUE (outcome.message.contains ("removable drive")) << outcome.message;
    EXPECT_FALSE (outcome.message.contains ("safe to unplug")) << outcome.message;
    // Only the question whether UDisks2 runs went out: nothing was unmounted or powered off.
    EXPECT_EQ (bus.calls.size(), 1) << bus.calls.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          EjectDriveNotOffered,
                          ::testing::ValuesIn (notOfferedCases),
                          [] (const auto& p) { return std::string (p.param.name); });
