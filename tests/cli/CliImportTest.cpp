#include "import/ImportFixture.h"
#include "import/ImportSessionList.h"

/** Runs the real plexa2-cli import on a device folder written by the test. */
class CliImportTest : public ImportFixture
{
protected:
    struct Outcome
    {
        juce::String output;
        int exitCode = -1;
    };

    Outcome runCli (juce::StringArray args)
    {
        auto settingsFile = folder.getChildFile (juce::String (PLEXA2_PRODUCT_NAME) + ".settings");
        Settings::saveNow();
        juce::StringArray command { PLEXA2_CLI_PATH, "--settings", settingsFile.getFullPathName(),
                                    "import",        "--source",   root.getFullPathName() };
        command.addArray (args);
        juce::ChildProcess process;
        Outcome outcome;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return outcome;
        outcome.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (60000))
            outcome.exitCode = (int) process.getExitCode();
        return outcome;
    }

    juce::StringArray sessionNames()
    {
        ImportSessionList list;
        list.loadSessions (projectLib.getChildFile ("sessions.xml"));
        juce::StringArray names;
        for (auto& s : list.getSessions())
            names.add (s.name);
        return names;
    }
};

TEST_F (CliImportTest, ImportsSplitAtMarkersAndRecordsTheSession)
{
    writeOrvexSong ("Live", "Song", 2, { 6000 }, 24, { 2500 });
    auto outcome = runCli (
        { "--session", "Gig", "--split-markers", "--json", "MultiTrack/Live/Song/Song.set" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_EQ (json["title"].toString(), "Import operation successfully finished.");
    EXPECT_TRUE ((bool) json["ok"]);
    EXPECT_EQ (json["jobs"][0]["description"].toString(), "Multitrack Song Song");
    EXPECT_TRUE (json["jobs"][0]["result"].toString().startsWith ("Ok, "));

    auto audio = audioLib.getChildFile ("Gig/Live/Song");
    EXPECT_TRUE (holdsFrames (audio.getChildFile ("Part1/Tr2-Part1.wav"), 1, 0, 2500));
    EXPECT_TRUE (holdsFrames (audio.getChildFile ("Part2/Tr2-Part2.wav"), 1, 2500, 3500));
    EXPECT_TRUE (
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song-Part2.songprj").existsAsFile());
    EXPECT_EQ (sessionNames(), juce::StringArray ("Gig"));
}

TEST_F (CliImportTest, WithoutASessionTheDayNameIsUsed)
{
    writeOrvexSong ("Live", "Song", 1, { 1000 }, 24);
    auto outcome = runCli ({ "--no-project", "MultiTrack/Live/Song/Song.set" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.startsWith (
        "Import operation successfully finished.\n- Multitrack Song Song: Ok, "))
        << outcome.output;
    auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    EXPECT_EQ (sessionNames(), juce::StringArray (today));
    EXPECT_TRUE (audioLib.getChildFile (today + "/Live/Song/Tr1.wav").existsAsFile());
    EXPECT_FALSE (projectLib.getChildFile ("Orvex").exists());
}

TEST_F (CliImportTest, ItemsOutsideTheSourceAreRefused)
{
    auto outside = writeWav (folder.getChildFile ("Elsewhere/Outside.wav"), 2, 100);
    auto outcome = runCli ({ "--session", "Gig", "../Elsewhere/Outside.wav" });
    EXPECT_EQ (outcome.exitCode, 2);
    outcome = runCli ({ "--session", "Gig", outside.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 2);
    outcome = runCli ({ "--session", "../Gig", "Music/Nothing.wav" });
    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
    EXPECT_TRUE (sessionNames().isEmpty());
}

TEST_F (CliImportTest, FailedItemExitsWithOneAndKeepsTheSessionFileUnchanged)
{
    writeOrvexSong ("Live", "Song", 1, { 1000 }, 24);
    writeText (projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj"), "existing");
    auto outcome = runCli ({ "--session", "Gig", "MultiTrack/Live/Song/Song.set" });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_TRUE (outcome.output.contains ("Content already exists (0x501).")) << outcome.output;
    EXPECT_FALSE (projectLib.getChildFile ("sessions.xml").exists());
    EXPECT_EQ (
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj").loadFileAsString(),
        "existing");
}
