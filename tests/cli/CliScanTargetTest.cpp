/*
 * Runs the real plexa2-cli scan-target on target folders the tests write, and checks its JSON
 * tree, its text listing and its exit codes. The fixture writes one Orvex song (a wav segment and
 * its set file) and a playlist that points at it. `runCli` runs the program with the test's
 * settings, and `child` walks the JSON output by node name. Exit 0 means a clean scan, 1 means
 * problems were found, and 2 means bad arguments.
 */
#include "CliRunner.h"
#include "target/TargetFixture.h"

/** Runs the real plexa2-cli scan-target on a target folder written by the test. */
class CliScanTargetTest : public TargetFixture
{
protected:
    using Outcome = CliOutcome;

    // Exit code stays -1 when the program does not finish within 30 seconds of its output being
    // read, so a hung scan fails the exit code checks.
    Outcome runCli (juce::StringArray args) { return runPlexaCli (folder, args, 30000); }

    void writeOrvexSong()
    {
        auto songFolder = root.getChildFile ("MultiTrack/Live/Song1");
        // The 480 samples and the single marker at 100 come back in the JSON as totalSampleCount
        // and markers[0].
        writeWav (songFolder.getChildFile ("Song1(0001).wav"), 2, 480, 48000.0, 24, { 100 });
        writeText (
            songFolder.getChildFile ("Song1.set"),
            "<?xml version=\"1.0\"?><song_settings><target_device>Orvex</target_device><song_name>Song1</song_name>"
            "<sampling_rate>48000</sampling_rate><resolution>24</resolution><sync_device>Master</sync_device>"
            "<channels><channel id=\"0\"><output_channel>0</output_channel><track_name>Kick</track_name></channel></channels>"
            "</song_settings>");
        // The location is relative to root, so the scan resolves it to Song1.set inside that
        // folder. The wait_period mode with a time of 4 is read back as startMode 2 and waitTime
        // 4.
        writeText (
            root.getChildFile ("#PLAYLISTS/Gig.play"),
            "<?xml version=\"1.0\"?><playlist><playlistname>Gig</playlistname><target_device>Orvex</target_device>"
            "<song><name>Song1</name><location>MultiTrack/Live/Song1</location>"
            "<pause_mode><mode>wait_period</mode><time>4</time></pause_mode></song></playlist>");
    }

    /** The child of a JSON node with this name. */
    static juce::var child (const juce::var& node, const juce::String& name)
    {
        // A node without a children array, including an empty var, gives an empty var. Chained
        // calls therefore stay empty rather than failing, and the isObject assertions catch a
        // missing node.
        if (auto* children = node["children"].getArray())
            for (auto& c : *children)
                if (c["name"].toString() == name)
                    return c;
        return {};
    }
};

TEST_F (CliScanTargetTest, JsonDescribesEveryNode)
{
    writeOrvexSong();
    auto outcome = runCli ({ "scan-target", root.getFullPathName(), "--json" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    auto tree = juce::JSON::parse (outcome.output);
    EXPECT_EQ (tree["type"].toString(), "folder");
    EXPECT_EQ (tree["file"].toString(), root.getFullPathName());

    // libraryPath is expected to be the folder between MultiTrack and the song, here "Live".
    auto song = child (child (child (tree, "MultiTrack"), "Live"), "Song1");
    ASSERT_TRUE (song.isObject()) << outcome.output;
    EXPECT_EQ (song["type"].toString(), "multitrack");
    EXPECT_EQ (song["libraryPath"].toString(), "Live");
    EXPECT_EQ ((int) song["model"], 3);
    EXPECT_EQ ((int) song["rate"], 48000);
    EXPECT_EQ ((int) song["resolution"], 24);
    // The set file's "Master" sync device is expected as 1.
    EXPECT_EQ ((int) song["syncDevice"], 1);
    EXPECT_EQ ((juce::int64) song["totalSampleCount"], 480);
    EXPECT_EQ (song["channels"].size(), 1);
    EXPECT_EQ (song["channels"][0]["name"].toString(), "Kick");
    EXPECT_EQ (song["segments"].size(), 1);
    EXPECT_EQ ((int) song["markers"][0], 100);
    EXPECT_EQ (song["messages"].size(), 0);

    auto playlist = child (child (tree, "#PLAYLISTS"), "Gig");
    ASSERT_TRUE (playlist.isObject()) << outcome.output;
    EXPECT_EQ (playlist["type"].toString(), "playlist");
    ASSERT_EQ (playlist["entries"].size(), 1);
    auto entry = playlist["entries"][0];
    EXPECT_EQ (entry["location"].toString(), "MultiTrack/Live/Song1");
    EXPECT_EQ (entry["resolvedFile"].toString(),
               root.getChildFile ("MultiTrack/Live/Song1/Song1.set").getFullPathName());
    EXPECT_EQ ((int) entry["startMode"], 2);
    EXPECT_EQ ((int) entry["waitTime"], 4);
}

TEST_F (CliScanTargetTest, ProblemsGiveExitOneAndBadArgumentsTwo)
{
    writeOrvexSong();
    // A set file cut off mid-tag, next to the good song; the text listing still names the good
    // song's set file.
    writeText (root.getChildFile ("MultiTrack/Broken/Broken.set"), "<song_settings><song_na");
    auto outcome = runCli ({ "scan-target", root.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("Bad Broken.set file format.")) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("MultiTrack/Live/Song1/Song1.set")) << outcome.output;

    // A missing target folder, no folder at all, and an unknown option each give exit code 2.
    EXPECT_EQ (runCli ({ "scan-target", root.getChildFile ("missing").getFullPathName() }).exitCode,
               2);
    EXPECT_EQ (runCli ({ "scan-target" }).exitCode, 2);
    EXPECT_EQ (runCli ({ "scan-target", root.getFullPathName(), "--bogus" }).exitCode, 2);
}

// Regression: a set file that gives no device model, sampling rate or channels was listed as a
// plain multitrack song ("unknown model, 0 Hz, 0 channels") with no problem, and the scan ended
// with exit code 0.
TEST_F (CliScanTargetTest, SetFileWithoutModelRateOrChannelsIsUnreadable)
{
    writeOrvexSong();
    // Only a song name: no target device, sampling rate or channels.
    writeText (root.getChildFile ("MultiTrack/Odd/Odd.set"),
               "<?xml version=\"1.0\"?><song_settings><song_name>Odd</song_name></song_settings>");
    auto outcome = runCli ({ "scan-target", root.getFullPathName(), "--json" });
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto tree = juce::JSON::parse (outcome.output);
    auto odd = child (child (tree, "MultiTrack"), "Odd");
    ASSERT_TRUE (odd.isObject()) << outcome.output;
    ASSERT_EQ (odd["messages"].size(), 1) << outcome.output;
    EXPECT_TRUE (odd["messages"][0].toString().startsWith ("Unreadable Odd.set file"))
        << outcome.output;
    auto song = child (child (child (tree, "MultiTrack"), "Live"), "Song1");
    EXPECT_EQ (song["messages"].size(), 0) << "the readable song beside it stays as it is";

    // In the text listing the same song is flagged with "!" before its type.
    outcome = runCli ({ "scan-target", root.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("! multitrack  MultiTrack/Odd/Odd.set"))
        << outcome.output;
}
