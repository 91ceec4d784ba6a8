/*
 * Runs the plexa2-cli drives command against the fixture's folder and checks both its JSON listing
 * and its tab-separated text listing. Each test goes through runCli, and findDrive picks one drive
 * out of a parsed answer by its root. The mount test needs root. It mounts a small tmpfs under
 * /media, lists drives once, marks that path fixed through Settings, lists again, and only after
 * unmounting checks both answers.
 */
#include "CliRunner.h"
#include "core/SettingsFixture.h"
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

/** Runs the real plexa2-cli with a settings file of the test's own. */
class CliDrivesTest : public SettingsFixture
{
protected:
    using Outcome = CliOutcome;

    // Every drives test passes the same folder and the same 30000 to runPlexaCli, so all of them
    // see the settings the fixture prepared.
    Outcome runCli (juce::StringArray args) { return runPlexaCli (folder, args, 30000); }

    /** The drive with this root in the JSON answer, or a void var. */
    static juce::var findDrive (const juce::var& answer, const juce::String& root)
    {
        // getArray gives null when "drives" is missing or is not an array, so a malformed answer
        // falls through to the void var; when several drives share a root, the first one wins.
        if (auto* drives = answer["drives"].getArray())
            for (auto& drive : *drives)
                if (drive["root"].toString() == root)
                    return drive;
        return {};
    }
};

// This holds for whatever drives the machine has, including none: it checks only the shape of each
// entry and the rule that a drive that is not present is never a candidate.
TEST_F (CliDrivesTest, JsonListsEveryDriveWithItsFiveFields)
{
    auto outcome = runCli ({ "drives", "--json" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto answer = juce::JSON::parse (outcome.output);
    auto* drives = answer["drives"].getArray();
    ASSERT_NE (drives, nullptr) << outcome.output;
    for (auto& drive : *drives)
    {
        EXPECT_TRUE (drive["name"].isString());
        EXPECT_TRUE (drive["root"].toString().startsWithChar ('/'));
        EXPECT_TRUE (drive["present"].isBool());
        EXPECT_TRUE (drive["fileSystem"].isString());
        EXPECT_TRUE (drive["candidate"].isBool());
        if (! (bool) drive["present"])
        {
            EXPECT_FALSE ((bool) drive["candidate"]);
        }
    }
}

TEST_F (CliDrivesTest, RejectsExtraArguments)
{
    auto outcome = runCli ({ "drives", "extra" });
    EXPECT_EQ (outcome.exitCode, 2);
}

TEST_F (CliDrivesTest, MountedTmpfsIsACandidateUntilMarkedFixed)
{
    // mount(2) needs root, so ordinary runs skip this test instead of failing it.
    if (::geteuid() != 0)
        GTEST_SKIP()
            << "mounting a tmpfs needs root; run the engine tests as root to test real mounts";
    // The pid keeps parallel runs apart, and the spaces in the name make the later comparisons
    // prove that such a root survives both the JSON and the tab-separated output.
    auto mountPoint =
        juce::File ("/media").getChildFile ("plexa2 cli " + juce::String (::getpid()));
    ASSERT_TRUE (mountPoint.createDirectory());
    auto path = mountPoint.getFullPathName();
    // errno is read before rmdir can change it, and the empty directory is removed so the skip
    // leaves nothing behind in /media.
    if (::mount ("tmpfs", path.toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
    {
        auto reason = std::string (std::strerror (errno));
        ::rmdir (path.toRawUTF8());
        GTEST_SKIP() << "cannot mount a tmpfs here (" << reason << ")";
    }

    // Both runs happen while the tmpfs is mounted, and the checks wait until after the unmount, so
    // an ASSERT that returns early cannot leave the mount in place.
    auto before = runCli ({ "drives", "--json" });
    Settings::setFixedDrive (path, true);
    auto after = runCli ({ "drives" });

    ::umount2 (path.toRawUTF8(), MNT_DETACH);
    ::rmdir (path.toRawUTF8());

    ASSERT_EQ (before.exitCode, 0) << before.output;
    auto drive = findDrive (juce::JSON::parse (before.output), path);
    ASSERT_TRUE (drive.isObject()) << before.output;
    EXPECT_EQ (drive["name"].toString(), path);
    EXPECT_TRUE ((bool) drive["present"]);
    EXPECT_EQ (drive["fileSystem"].toString(), "tmpfs");
    EXPECT_TRUE ((bool) drive["candidate"]);

    ASSERT_EQ (after.exitCode, 0) << after.output;
    EXPECT_TRUE (after.output.startsWith ("NAME\tROOT\tPRESENT\tFILE SYSTEM\tCANDIDATE"));
    // Expected row: name and root both equal the mount path, present is yes, the file system is
    // tmpfs, and candidate is now no because of setFixedDrive.
    EXPECT_TRUE (after.output.contains (path + "\t" + path + "\tyes\ttmpfs\tno")) << after.output;
}
