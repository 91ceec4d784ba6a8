/*
 * Runs the plexa2-cli import command as a separate process on a device folder each test writes
 * through ImportFixture. It then checks the exit code, the text or JSON report, the files written
 * to the audio and project libraries, and the sessions file. runCli puts every argument list after
 * the import command and the fixture's source root. sessionNames reads back the sessions the run
 * saved. The interrupt test spawns the command itself, so it can send SIGINT during conversion and
 * capture standard output in a file.
 */
#include "CliRunner.h"
#include "import/ImportFixture.h"
#include "import/ImportSessionList.h"
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

/** Runs the real plexa2-cli import on a device folder written by the test. */
class CliImportTest : public ImportFixture
{
protected:
    using Outcome = CliOutcome;

    // Puts "import --source <root>" ahead of the test's own options and items, so each item path a
    // test passes is relative to the fixture's device root.
    Outcome runCli (juce::StringArray args)
    {
        juce::StringArray all { "import", "--source", root.getFullPathName() };
        all.addArray (args);
        return runPlexaCli (folder, all);
    }

    juce::StringArray sessionNames()
    {
        // Reads sessions.xml from disk each time, so the names show what the child process saved;
        // the tests expect an empty list when nothing was saved.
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
    // Two channels of 6000 frames with a marker at frame 2500, so --split-markers gives Part1 of
    // 2500 frames and Part2 of 6000 - 2500 = 3500 frames, both checked on channel index 1 (Tr2).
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
    // --no-project still imports the audio under a session folder but must not create the Orvex
    // project folder.
    auto outcome = runCli ({ "--no-project", "MultiTrack/Live/Song/Song.set" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.startsWith (
        "Import operation successfully finished.\n- Multitrack Song Song: Ok, "))
        << outcome.output;
    // Without --session the expected session and audio folder name is the current date as eight
    // digits, year then month then day.
    auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    EXPECT_EQ (sessionNames(), juce::StringArray (today));
    EXPECT_TRUE (audioLib.getChildFile (today + "/Live/Song/Tr1.wav").existsAsFile());
    EXPECT_FALSE (projectLib.getChildFile ("Orvex").exists());
}

TEST_F (CliImportTest, ItemsOutsideTheSourceAreRefused)
{
    // The file sits in the test folder but outside the source root; reaching it by a relative ../
    // path or by an absolute path must both be refused with exit code 2.
    auto outside = writeWav (folder.getChildFile ("Elsewhere/Outside.wav"), 2, 100);
    auto outcome = runCli ({ "--session", "Gig", "../Elsewhere/Outside.wav" });
    EXPECT_EQ (outcome.exitCode, 2);
    outcome = runCli ({ "--session", "Gig", outside.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 2);
    // A session name that climbs out with ../ is refused the same way, before the missing item
    // matters.
    outcome = runCli ({ "--session", "../Gig", "Music/Nothing.wav" });
    EXPECT_EQ (outcome.exitCode, 2);
    // No refusal writes any audio or saves a session.
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
    EXPECT_TRUE (sessionNames().isEmpty());
}

TEST_F (CliImportTest, FailedItemExitsWithOneAndKeepsTheSessionFileUnchanged)
{
    writeOrvexSong ("Live", "Song", 1, { 1000 }, 24);
    // A project already at the path the import would write makes the job fail with exit 1; the
    // existing file keeps its content, and sessions.xml is not created.
    writeText (projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj"), "existing");
    auto outcome = runCli ({ "--session", "Gig", "MultiTrack/Live/Song/Song.set" });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_TRUE (outcome.output.contains ("Content already exists (0x501).")) << outcome.output;
    EXPECT_FALSE (projectLib.getChildFile ("sessions.xml").exists());
    EXPECT_EQ (
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj").loadFileAsString(),
        "existing");
}

TEST_F (CliImportTest, InterruptCancelsRemovesTheFilesAndKeepsTheSessionFile)
{
    // Sixteen channels of 480000 frames make a conversion long enough to interrupt while it runs.
    writeOrvexSong ("Live", "Song", 16, { 480000 }, 16);
    ImportSessionList earlier;
    auto sessionsFile = projectLib.getChildFile ("sessions.xml");
    // Saving a session first gives sessions.xml known content to compare after the cancelled run.
    earlier.saveSession ("Old", sessionsFile);
    const auto before = sessionsFile.loadFileAsString();

    auto settingsFile = folder.getChildFile (juce::String (PLEXA2_PRODUCT_NAME) + ".settings");
    // Writes the fixture's current settings to the file passed to the child with --settings, so
    // the child sees the same libraries.
    Settings::saveNow();
    auto outputFile = folder.getChildFile ("out.json");
    std::vector<std::string> args { PLEXA2_CLI_PATH,
                                    "--settings",
                                    settingsFile.getFullPathName().toStdString(),
                                    "import",
                                    "--source",
                                    root.getFullPathName().toStdString(),
                                    "--session",
                                    "Gig",
                                    "--json",
                                    "MultiTrack/Live/Song/Song.set" };
    // posix_spawn takes a null-terminated array of mutable char pointers into args, which stays
    // alive until waitpid returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Opens out.json as the child's descriptor 1 (standard output), truncating any earlier
    // content, so the JSON report can be read after the child exits.
    posix_spawn_file_actions_addopen (
        &actions, 1, outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);

    // Interrupt as soon as the first track file exists: the conversion has begun.
    auto firstTrack = audioLib.getChildFile ("Gig/Live/Song/Tr1.wav");
    // Polls every 500 microseconds for at most 20000 tries, about 10 seconds; SIGINT is sent even
    // if the file never appears.
    for (int i = 0; i < 20000 && ! firstTrack.exists(); ++i)
        ::usleep (500);
    ::kill (pid, SIGINT);
    int status = 0;
    ::waitpid (pid, &status, 0);

    // The child must catch SIGINT and exit normally with code 1, not be ended by the signal.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
    auto json = juce::JSON::parse (outputFile.loadFileAsString());
    EXPECT_EQ (json["title"].toString(), "Import Failed");
    // Regression: the job said "Ok" though the cancelled import removed its files.
    EXPECT_EQ (json["jobs"][0]["result"].toString(), "Canceled");
    // Cancelling removes every file already converted and leaves sessions.xml byte for byte as
    // before.
    EXPECT_TRUE (filesIn (audioLib).isEmpty());
    EXPECT_EQ (sessionsFile.loadFileAsString(), before);
}
