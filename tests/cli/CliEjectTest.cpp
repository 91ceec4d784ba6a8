#include "CliRunner.h"
#include "StandInTools.h"
#include "core/SettingsFixture.h"
#include "platform/EjectDrive.h"
#include "platform/EjectGdbus.h"

/** Runs the real plexa2-cli eject. The test machines have no UDisks2 (and no system bus): the
    command says so and changes nothing. */
class CliEjectTest : public SettingsFixture
{
protected:
    /** True when UDisks2 answers on this machine (a desktop): then the message test has nothing
        to check. */
    static bool udisksRuns()
    {
        EjectGdbus bus;
        return bus
            .call ("/org/freedesktop/UDisks2/Manager",
                   "org.freedesktop.DBus.Properties.Get",
                   { "org.freedesktop.UDisks2.Manager", "Version" })
            .ok;
    }
};

TEST_F (CliEjectTest, WithoutUDisksPrintsTheMessageAndFails)
{
    if (udisksRuns())
        GTEST_SKIP() << "UDisks2 runs here: an eject would act on a real drive";
    auto target = folder.getChildFile ("Disk");
    target.createDirectory();
    auto outcome = runPlexaCli (folder, { "--json", "eject", target.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_EQ (json["status"].toString(), "unavailable");
    EXPECT_EQ (json["message"].toString(), EjectDrive::udisksNotRunning);
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (CliEjectTest, MissingOrExtraTargetIsABadArgument)
{
    EXPECT_EQ (runPlexaCli (folder, { "eject" }).exitCode, 2);
    EXPECT_EQ (runPlexaCli (folder, { "eject", "/", "/tmp" }).exitCode, 2);
    EXPECT_EQ (
        runPlexaCli (folder, { "eject", folder.getChildFile ("none").getFullPathName() }).exitCode,
        2);
}

// Regression: given a folder of the computer's own disk, eject unmounted and powered off that
// disk and said it was safe to unplug. A stand-in gdbus answers as UDisks2 would and logs every
// method it is asked for: nothing but the question whether UDisks2 runs may reach it.
TEST_F (CliEjectTest, FolderOfTheComputersOwnDiskIsRefusedAndLeftMounted)
{
    StandInTools tools;
    const auto log = tools.folder.getChildFile ("calls.log");
    auto script = tools.folder.getChildFile ("gdbus");
    ASSERT_TRUE (script.replaceWithText (
        "#!/bin/sh\n"
        "method=''\nprev=''\n"
        "for a in \"$@\"; do [ \"$prev\" = --method ] && method=\"$a\"; prev=\"$a\"; done\n"
        "echo \"$method\" >> '"
            + log.getFullPathName()
            + "'\n"
              "case \"$method\" in\n"
              "  *ResolveDevice) echo \"([objectpath '/org/freedesktop/UDisks2/block_devices/"
              "sda1'],)\" ;;\n"
              "  *Properties.Get) case \"$*\" in *Version*) echo \"(<'2.9.4'>,)\" ;; *) echo "
              "\"(<objectpath '/org/freedesktop/UDisks2/drives/Disk'>,)\" ;; esac ;;\n"
              "  *) echo '()' ;;\n"
              "esac\n",
        false,
        false,
        "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    tools.putFirstOnPath();

    auto target = folder.getChildFile ("Documents");
    target.createDirectory();
    auto outcome = runPlexaCli (folder, { "--json", "eject", target.getFullPathName() });
    tools.restorePath();
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_EQ (json["status"].toString(), "not-ejectable");
    EXPECT_TRUE (json["message"].toString().contains ("removable drive")) << outcome.output;

    juce::StringArray calls;
    log.readLines (calls);
    calls.removeEmptyStrings();
    EXPECT_EQ (calls, juce::StringArray ({ "org.freedesktop.DBus.Properties.Get" }));
    EXPECT_TRUE (target.isDirectory());
}
