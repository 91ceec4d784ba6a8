/*
 * Drives the plexa2-cli plan, export and scan-target commands end to end on a demo library that
 * the CLI builds itself. SetUp runs the demo command into Demo before each test. runCli then puts
 * --project-lib and --audio-lib, pointing into that demo, in front of every later command.
 * orvexArgs builds the JSON form of plan or export aimed at the demo's Disk folder with the orvex
 * model. Tests damage or delete demo files before a run, then check the verdicts, job results,
 * exit codes 0, 1 and 2, and the verify switches.
 */
#include "CliRunner.h"
#include "core/SettingsFixture.h"
#include <functional>
#include <unistd.h>

/** Runs the real plexa2-cli demo, plan and export on folders of the test. */
class CliExportTest : public SettingsFixture
{
protected:
    using Outcome = CliOutcome;

    void SetUp() override
    {
        // The base SetUp has to run first, because folder belongs to the fixture.
        SettingsFixture::SetUp();
        demo = folder.getChildFile ("Demo");
        // demo does not exist yet here, so this is the only call sent without library options. A
        // failing ASSERT stops SetUp, and gtest then skips the test body.
        ASSERT_EQ (runCli ({ "--quiet", "demo", demo.getFullPathName() }).exitCode, 0);
    }

    Outcome runCli (juce::StringArray args)
    {
        juce::StringArray all;
        // isDirectory is false until the demo command has created the folder, which keeps the
        // library options out of the SetUp call.
        if (demo.isDirectory())
            all.addArray ({ "--project-lib",
                            demo.getChildFile ("ProjectLib").getFullPathName(),
                            "--audio-lib",
                            demo.getChildFile ("AudioLib").getFullPathName() });
        all.addArray (args);
        return runPlexaCli (folder, all);
    }

    // Items come after --model, so extra flags passed among them, as the verify test does, land
    // after the other options.
    juce::StringArray orvexArgs (const juce::String& command, const juce::StringArray& items)
    {
        juce::StringArray args { "--json",  command, "--target", disk().getFullPathName(),
                                 "--model", "orvex" };
        args.addArray (items);
        return args;
    }

    juce::File disk() const { return demo.getChildFile ("Disk"); }

    juce::File demo;
};

// A fresh demo gives three different labels for these three items. toCopy must equal the sum of
// the items' bytes: items of 10, 20 and 30 bytes would give 60.
TEST_F (CliExportTest, PlanReportsEachItemsVerdictAsJson)
{
    auto outcome = runCli (orvexArgs ("plan",
                                      { "Orvex/Multitrack Songs/Live/Opener.songprj",
                                        "Orvex/Multitrack Songs/Live/Ballad.songprj",
                                        "Stereo Songs/Outro.songprj" }));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    auto* items = json["items"].getArray();
    ASSERT_NE (items, nullptr) << outcome.output;
    ASSERT_EQ (items->size(), 3);
    EXPECT_EQ ((*items)[0]["label"].toString(), "Quick Export");
    EXPECT_EQ ((*items)[1]["label"].toString(), "New Export");
    EXPECT_EQ ((*items)[1]["note"].toString(), "This new Multitrack Song will be exported.");
    EXPECT_EQ ((*items)[2]["label"].toString(), "Overwrite");
    EXPECT_EQ ((juce::int64) json["toCopy"],
               (juce::int64) (*items)[0]["bytes"] + (juce::int64) (*items)[1]["bytes"]
                   + (juce::int64) (*items)[2]["bytes"]);
    EXPECT_FALSE ((bool) json["hasWarning"]);
}

TEST_F (CliExportTest, DamagedSongIsReportedByTheScanAndPlannedForOverwrite)
{
    // The demo disk holds the opener; its segment loses its tail as on a pulled disk.
    auto segment = disk().getChildFile ("MultiTrack/Live/Opener/Opener(0001).wav");
    ASSERT_TRUE (segment.existsAsFile());
    // Cutting off the last 100 bytes leaves a file that still exists but is short. The scan must
    // flag it, and scan-target exits 1 when it does.
    ASSERT_EQ (::truncate (segment.getFullPathName().toRawUTF8(), (off_t) segment.getSize() - 100),
               0);

    auto scan = runCli ({ "--json", "scan-target", disk().getFullPathName() });
    EXPECT_EQ (scan.exitCode, 1) << scan.output;
    auto tree = juce::JSON::parse (scan.output);
    juce::var opener;
    // The scan answer is a tree of nodes with children. std::function lets the lambda call itself,
    // and the search keeps the last multitrack node named Opener, wherever it sits in the tree.
    std::function<void (const juce::var&)> find = [&] (const juce::var& node) {
        if (node["name"].toString() == "Opener" && node["type"].toString() == "multitrack")
            opener = node;
        if (auto* children = node["children"].getArray())
            for (auto& c : *children)
                find (c);
    };
    find (tree);
    ASSERT_TRUE (opener.isObject()) << scan.output;
    EXPECT_TRUE ((bool) opener["damaged"]) << scan.output;
    ASSERT_GT (opener["messages"].size(), 0) << scan.output;
    EXPECT_TRUE (opener["messages"][0].toString().contains ("Opener(0001).wav")) << scan.output;

    // With the disk copy damaged, the planner must choose Overwrite and give the damage as the
    // reason in its note.
    auto plan = runCli (orvexArgs ("plan", { "Orvex/Multitrack Songs/Live/Opener.songprj" }));
    ASSERT_EQ (plan.exitCode, 0) << plan.output;
    auto json = juce::JSON::parse (plan.output);
    auto* items = json["items"].getArray();
    ASSERT_NE (items, nullptr) << plan.output;
    ASSERT_EQ (items->size(), 1);
    EXPECT_EQ ((*items)[0]["label"].toString(), "Overwrite");
    EXPECT_TRUE ((*items)[0]["note"].toString().contains ("damaged")) << plan.output;
}

// The two jobs come back in the order the items were given, and the files checked on disk show
// where each one was written.
TEST_F (CliExportTest, ExportWritesTheItemsAndReportsEachJob)
{
    auto outcome = runCli (orvexArgs (
        "export",
        { "Orvex/Multitrack Songs/Live/Ballad.songprj", "Orvex/Playlists/Friday.playlistprj" }));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_EQ (json["title"].toString(), "Export operation successfully finished.");
    EXPECT_TRUE ((bool) json["ok"]);
    auto* jobs = json["jobs"].getArray();
    ASSERT_NE (jobs, nullptr);
    ASSERT_EQ (jobs->size(), 2);
    EXPECT_EQ ((*jobs)[0]["description"].toString(), "Multitrack Song Ballad");
    EXPECT_EQ ((*jobs)[0]["result"].toString(), "Ok");
    EXPECT_TRUE (disk().getChildFile ("MultiTrack/Live/Ballad/Ballad.set").existsAsFile());
    EXPECT_TRUE (disk().getChildFile ("MultiTrack/Live/Ballad/Ballad(0001).wav").existsAsFile());
    EXPECT_TRUE (disk().getChildFile ("#PLAYLISTS/Friday.play").existsAsFile());
}

TEST_F (CliExportTest, FailedItemGivesExitStatusOneAndItsError)
{
    // Removing one audio file that Ballad needs makes its only job fail. The error must carry
    // "(0x210)", and no Ballad folder may be left on the disk.
    demo.getChildFile ("AudioLib/Orvex/Ballad/Piano.wav").deleteFile();
    auto outcome = runCli (orvexArgs ("export", { "Orvex/Multitrack Songs/Live/Ballad.songprj" }));
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_EQ (json["jobs"][0]["result"].toString(), "Error");
    EXPECT_TRUE (json["jobs"][0]["errors"][0].toString().contains ("(0x210)")) << outcome.output;
    EXPECT_FALSE (disk().getChildFile ("MultiTrack/Live/Ballad").exists());
}

TEST_F (CliExportTest, TextReportHasTheTitleThenOneLinePerJobWithoutMarkup)
{
    // In text mode with the QUEN-B model, the trimmed output must be exactly the title line plus
    // one line per job.
    auto outcome = runCli ({ "export",
                             "--target",
                             disk().getFullPathName(),
                             "--model",
                             "QUEN-B",
                             "QuenB/Multitrack Songs/Rehearsal.songprj" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto lines = juce::StringArray::fromLines (outcome.output.trim());
    ASSERT_EQ (lines.size(), 2) << outcome.output;
    EXPECT_EQ (lines[0], "Export operation successfully finished.");
    EXPECT_TRUE (lines[1].startsWith ("- Multitrack Song Rehearsal: Ok, ")) << lines[1];
    EXPECT_TRUE (disk().getChildFile ("Recording/Rehearsal/Rehearsal.mid").existsAsFile());
}

// Exit code 2 marks bad arguments: an unknown model, a --unit of 7, and an item the library does
// not hold.
TEST_F (CliExportTest, BadArgumentsGiveExitStatusTwo)
{
    EXPECT_EQ (
        runCli ({ "plan", "--target", disk().getFullPathName(), "--model", "Walkman", "x.songprj" })
            .exitCode,
        2);
    EXPECT_EQ (runCli ({ "plan",
                         "--target",
                         disk().getFullPathName(),
                         "--model",
                         "orvex",
                         "--unit",
                         "7",
                         "x.songprj" })
                   .exitCode,
               2);
    EXPECT_EQ (runCli ({ "export",
                         "--target",
                         disk().getFullPathName(),
                         "--model",
                         "orvex",
                         "missing.songprj" })
                   .exitCode,
               2);
}

// One row of the verify table. name labels the generated test, flag is the switch added to the
// command line, and verified says whether the job line must end with ", verified".
struct VerifyFlagCase
{
    const char* name;
    const char* flag; // empty: the settings' default
    bool verified;
};
// Makes gtest print a row by its name instead of by its raw bytes.
void PrintTo (const VerifyFlagCase& c, std::ostream* os) { *os << c.name; }

// The first row adds no flag, so the settings' default applies, and that default is expected to
// verify.
const VerifyFlagCase verifyFlagCases[] = {
    { "DefaultVerifies", "", true },
    { "Verify", "--verify", true },
    { "NoVerify", "--no-verify", false },
};

class CliExportVerify : public CliExportTest, public ::testing::WithParamInterface<VerifyFlagCase>
{};

TEST_P (CliExportVerify, TextReportSaysVerifiedForEachVerifiedSong)
{
    juce::StringArray args { "export", "--target", disk().getFullPathName(), "--model", "QUEN-B" };
    // An empty flag is left out rather than passed on as an empty argument.
    if (juce::String (GetParam().flag).isNotEmpty())
        args.add (GetParam().flag);
    args.add ("QuenB/Multitrack Songs/Rehearsal.songprj");
    auto outcome = runCli (args);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto lines = juce::StringArray::fromLines (outcome.output.trim());
    ASSERT_EQ (lines.size(), 2) << outcome.output;
    EXPECT_TRUE (lines[1].startsWith ("- Multitrack Song Rehearsal: Ok, ")) << lines[1];
    // Only the flag differs between rows, and the line must end in ", verified" exactly when the
    // row's verified is true.
    EXPECT_EQ (lines[1].endsWith (", verified"), GetParam().verified) << lines[1];
}

// The lambda turns each row's name into its test name, for example
// Table/CliExportVerify.TextReportSaysVerifiedForEachVerifiedSong/NoVerify.
INSTANTIATE_TEST_SUITE_P (Table,
                          CliExportVerify,
                          ::testing::ValuesIn (verifyFlagCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// With the default settings, the song job is read back after export and the playlist job is not.
TEST_F (CliExportTest, JsonSaysWhichJobsWereVerified)
{
    auto outcome = runCli (orvexArgs (
        "export",
        { "Orvex/Multitrack Songs/Live/Ballad.songprj", "Orvex/Playlists/Friday.playlistprj" }));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_TRUE ((bool) json["jobs"][0]["verified"]) << outcome.output;
    EXPECT_FALSE ((bool) json["jobs"][1]["verified"]) << "playlists are not read back";
}

// The two switches conflict and are refused as a bad argument before anything is written, so the
// Ballad folder must not appear.
TEST_F (CliExportTest, VerifyAndNoVerifyTogetherAreRefused)
{
    auto outcome = runCli (orvexArgs (
        "export", { "--verify", "--no-verify", "Orvex/Multitrack Songs/Live/Ballad.songprj" }));
    EXPECT_EQ (outcome.exitCode, 2) << outcome.output;
    EXPECT_FALSE (disk().getChildFile ("MultiTrack/Live/Ballad").exists());
}
