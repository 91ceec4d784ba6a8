#include "CliRunner.h"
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
