/*
 * Checks TargetPlaylist, the in-memory form of a device .play file, in both directions. load
 * parses the XML into entries, normalises each location and resolves it to a file under the root,
 * and collects problems in errors without giving up on the rest. The model is taken from the
 * header or, when absent, worked out from the layout of songs on disk. savePlayFile writes the
 * device tag order back, and createFromProject builds entries from a PlaylistProject plus one
 * resolved file per entry. The tail checks size on disk, lookup and removal by resolved file, and
 * clone.
 */
#include "target/TargetPlaylist.h"
#include "TargetFixture.h"
#include "core/Vocabulary.h"
#include "library/PlaylistProject.h"
#include "target/TargetMTSong.h"
#include <unistd.h>

namespace
{
juce::String
songXml (const juce::String& name, const juce::String& location, const juce::String& pause = {})
{
    // Every song gets a fixed 12.5 second duration; pause is raw XML appended after it, so a case
    // can add a pause_mode block or leave it out.
    return "<song><name>" + name + "</name><location>" + location
           + "</location><duration>12.5</duration>" + pause + "</song>";
}

juce::String playlistXml (const juce::String& header, const juce::String& songs)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<playlist><version>1.0</version><playlistname>Gig</playlistname>"
           + header + songs + "</playlist>";
}
} // namespace

class TargetPlaylistTest : public TargetFixture
{
protected:
    TargetPlaylist::Ptr loadText (const juce::String& xml,
                                  const juce::String& path = "#PLAYLISTS/Gig.play")
    {
        return TargetPlaylist::load (writeText (root.getChildFile (path), xml), root);
    }

    /** A minimal song on the disk: a set file with a wav beside it. */
    juce::File orvexSong (const juce::String& relativeFolder)
    {
        // The set file and the first wav are both named after the folder, so
        // "MultiTrack/Live/Song1" gives Song1.set and Song1(0001).wav inside it.
        auto folderFile = root.getChildFile (relativeFolder);
        auto setFile = writeText (
            folderFile.getChildFile (folderFile.getFileName() + ".set"),
            "<?xml version=\"1.0\"?><song_settings><target_device>Orvex</target_device></song_settings>");
        writeWav (folderFile.getChildFile (folderFile.getFileName() + "(0001).wav"), 2, 480);
        return setFile;
    }

    juce::File quenSong (const juce::String& relativeFolder)
    {
        // Songs of this model live under Recording and their set file is always called song.set,
        // whatever the folder's name.
        return writeText (
            root.getChildFile ("Recording").getChildFile (relativeFolder).getChildFile ("song.set"),
            "<?xml version=\"1.0\"?><song_settings><target_device>Quen-B</target_device></song_settings>");
    }
};

TEST_F (TargetPlaylistTest, ReadsEntriesWithTheirStartModes)
{
    auto playlist = loadText (playlistXml (
        "<timestamp>777</timestamp><target_device>Orvex</target_device>",
        songXml ("A", "/MultiTrack/Live/A")
            + songXml ("B",
                       "MultiTrack/B",
                       "<pause_mode><mode>wait_period</mode><time>5</time></pause_mode>")
            + songXml ("C",
                       "MultiTrack/C",
                       "<pause_mode><mode>Wait_Period</mode><time>x</time></pause_mode>")));
    ASSERT_NE (playlist, nullptr);
    EXPECT_TRUE (playlist->errors.isEmpty()) << playlist->errors.joinIntoString (" | ");
    EXPECT_EQ (playlist->playlistName, "Gig");
    EXPECT_EQ (playlist->timestamp.toMilliseconds(), 777);
    EXPECT_EQ (playlist->targetDevice, DeviceModel::Orvex);
    EXPECT_EQ (playlist->contentType, ProjectType::MultitrackPlaylist);
    ASSERT_EQ (playlist->entries.size(), 3);
    EXPECT_EQ (playlist->entries[0]->location, "MultiTrack/Live/A") << "the leading / is removed";
    EXPECT_EQ (playlist->entries[0]->startMode, StartMode::NoWait)
        << "no pause_mode plays with no_wait";
    EXPECT_DOUBLE_EQ (playlist->entries[0]->durationSeconds, 12.5);
    // An Orvex location names a folder; the resolved file is the set file named after its last
    // part, so "MultiTrack/Live/A" becomes MultiTrack/Live/A/A.set even though nothing was written
    // there.
    EXPECT_EQ (playlist->entries[0]->resolvedFile, root.getChildFile ("MultiTrack/Live/A/A.set"));
    EXPECT_EQ (playlist->entries[1]->startMode, StartMode::WaitPeriod);
    // The wait time comes from the time tag inside pause_mode.
    EXPECT_EQ (playlist->entries[1]->waitTime, 5);
    EXPECT_EQ (playlist->entries[2]->startMode, StartMode::Undefined)
        << "mode names are case-sensitive";
    // A time that is not a number, "x" here, reads as 0.
    EXPECT_EQ (playlist->entries[2]->waitTime, 0);
}

TEST_F (TargetPlaylistTest, MissingAndDamagedFiles)
{
    // A .play file that does not exist gives no playlist at all, while the damaged ones below
    // still load and carry one error each.
    EXPECT_EQ (TargetPlaylist::load (root.getChildFile ("none.play"), root), nullptr);

    auto truncated = loadText ("<?xml version=\"1.0\"?><playlist><song><name>A</na");
    ASSERT_NE (truncated, nullptr);
    EXPECT_EQ (truncated->errors, juce::StringArray ("Bad Gig.play file format."));

    auto foreign = loadText ("<?xml version=\"1.0\"?><song_settings/>");
    ASSERT_NE (foreign, nullptr);
    EXPECT_EQ (foreign->errors, juce::StringArray ("Bad Gig.play file format."));
    // A root element other than playlist yields no entries.
    EXPECT_TRUE (foreign->entries.isEmpty());
}

//==============================================================================
// The model of a playlist that does not name one, told from where its songs lie.
struct ProbeCase
{
    const char* name;
    std::vector<const char*> orvexSongs; // folders relative to the root
    std::vector<const char*> quenSongs;  // folders relative to Recording
    juce::String songs;
    // Compared with targetDevice, so it holds a DeviceModel value.
    int expectedModel;
    // An empty string stands for an unresolved entry, compared against an empty juce::File.
    const char* expectedFirstResolved;
};

// Lets gtest print a case by its name instead of its raw bytes in failure messages.
void PrintTo (const ProbeCase& c, std::ostream* os) { *os << c.name; }

class TargetPlaylistProbe : public TargetPlaylistTest,
                            public ::testing::WithParamInterface<ProbeCase>
{};

TEST_P (TargetPlaylistProbe, FindsTheModel)
{
    const auto& c = GetParam();
    for (auto* s : c.orvexSongs)
        orvexSong (s);
    for (auto* s : c.quenSongs)
        quenSong (s);
    auto playlist = loadText (playlistXml ({}, c.songs));
    ASSERT_NE (playlist, nullptr);
    EXPECT_EQ (playlist->targetDevice, c.expectedModel);
    ASSERT_FALSE (playlist->entries.isEmpty());
    auto expected = juce::String (c.expectedFirstResolved);
    EXPECT_EQ (playlist->entries[0]->resolvedFile,
               expected.isEmpty() ? juce::File() : root.getChildFile (expected));
}

// For QuenB the location is a folder under Recording and the name is the song folder inside it, so
// "Live/" with "Song1" gives Recording/Live/Song1/song.set. In the mixed case the Quen song on
// disk does not win: the first entry then resolves as an Orvex folder, "Live/" giving
// Live/Live.set. With no songs on disk and no stereo names, the model falls back to Orvex.
const ProbeCase probeCases[] = {
    { "QuenB_FromRecordingFolder",
      {},
      { "Live/Song1" },
      songXml ("Song1", "Live/"),
      DeviceModel::QuenB,
      "Recording/Live/Song1/song.set" },
    { "Orvex_FromSetFileBesideSegments",
      { "MultiTrack/Live/Song1" },
      {},
      songXml ("Song1", "MultiTrack/Live/Song1"),
      DeviceModel::Orvex,
      "MultiTrack/Live/Song1/Song1.set" },
    { "Orvex_ForMixedContent",
      {},
      { "Live/Song1" },
      songXml ("Song1", "Live/") + songXml ("Hit.wav", "Music/"),
      DeviceModel::Orvex,
      "Live/Live.set" },
    { "Orvex_StereoPathsEndInWav",
      {},
      {},
      songXml ("Hit", "Music/Hit.wav"),
      DeviceModel::Orvex,
      "Music/Hit.wav" },
    { "QuenB_StereoNamesEndInWav",
      {},
      {},
      songXml ("Hit.wav", "Live/"),
      DeviceModel::QuenB,
      "Music/Live/Hit.wav" },
    { "Unknown_WhenEvidenceConflicts",
      { "Song1" },
      { "Song2" },
      songXml ("x", "Song1") + songXml ("Song2", ""),
      DeviceModel::None,
      "" },
    { "Orvex_WhenNothingIsThere",
      {},
      {},
      songXml ("Song1", "MultiTrack/Song1"),
      DeviceModel::Orvex,
      "MultiTrack/Song1/Song1.set" },
};

// The case name becomes the test name suffix, so names must be unique and made only of identifier
// characters.
INSTANTIATE_TEST_SUITE_P (Table,
                          TargetPlaylistProbe,
                          ::testing::ValuesIn (probeCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Entry locations never lead out of the target.
struct HostileLocationCase
{
    const char* name;
    const char* model;
    juce::String song;
};

void PrintTo (const HostileLocationCase& c, std::ostream* os) { *os << c.name; }

class TargetPlaylistHostile : public TargetPlaylistTest,
                              public ::testing::WithParamInterface<HostileLocationCase>
{};

TEST_P (TargetPlaylistHostile, ResolvesToNothingAndReports)
{
    // The root lies inside folder, so these files sit just above it, where an escaping location
    // would land on something that exists.
    const auto& c = GetParam();
    // Something worth stealing just outside the target.
    writeText (folder.getChildFile ("secret/secret.set"), "<song_settings/>");
    // Target of the stereo cases, which resolve straight to a wav file.
    writeText (folder.getChildFile ("secret.wav"), "x");
    auto playlist = loadText (
        playlistXml ("<target_device>" + juce::String (c.model) + "</target_device>", c.song));
    ASSERT_NE (playlist, nullptr);
    ASSERT_EQ (playlist->entries.size(), 1);
    // Every hostile location resolves to an empty file and adds exactly one error, whatever the
    // model.
    EXPECT_EQ (playlist->entries[0]->resolvedFile, juce::File());
    ASSERT_EQ (playlist->errors.size(), 1);
    EXPECT_TRUE (playlist->errors[0].startsWith ("Song location outside the target: "))
        << playlist->errors[0];
    EXPECT_GT (playlist->getSizeOnDisk(), 0) << "only the .play file itself counts";
    // With nothing resolved, the size on disk is only the .play file's own size.
    EXPECT_EQ (playlist->getSizeOnDisk(), playlist->playFile.getSize());
}

// MultiTrack/../../secret climbs back past MultiTrack and one more level, ending above the root.
// Backslashes count as separators, and a drive letter does not make the path absolute. For QuenB
// the climb can ride in the name, Recording/../../secret, or in the location, where
// Music/../../secret.wav lands on the secret.wav written above.
const HostileLocationCase hostileLocationCases[] = {
    { "OrvexClimbsOut", "Orvex", songXml ("secret", "../secret") },
    { "OrvexClimbsOutMidway", "Orvex", songXml ("secret", "MultiTrack/../../secret") },
    { "OrvexBackslashes", "Orvex", songXml ("secret", "..\\secret") },
    { "OrvexStereoClimbsOut", "Orvex", songXml ("secret", "../secret.wav") },
    { "OrvexDriveLetter", "Orvex", songXml ("secret", "C:\\secret") },
    { "QuenNameClimbsOut", "Quen-B", songXml ("../../secret", "") },
    { "QuenLocationClimbsOut", "Quen-B", songXml ("secret.wav", "../../") },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetPlaylistHostile,
                          ::testing::ValuesIn (hostileLocationCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (TargetPlaylistTest, LinkInsideTheTargetDoesNotLeadOut)
{
    auto outside = folder.getChildFile ("elsewhere/Song");
    writeText (outside.getChildFile ("Song.set"), "<song_settings/>");
    root.getChildFile ("MultiTrack").createDirectory();
    // A symbolic link inside the root that points outside it; symlink returns 0 on success, and
    // the call ties this test to POSIX systems.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          root.getChildFile ("MultiTrack/Song").getFullPathName().toRawUTF8()),
               0);

    auto playlist = loadText (
        playlistXml ("<target_device>Orvex</target_device>", songXml ("Song", "MultiTrack/Song")));
    ASSERT_NE (playlist, nullptr);
    // The location reads as inside the target, but the real path behind the link does not, and it
    // is rejected like the climbing cases.
    EXPECT_EQ (playlist->entries[0]->resolvedFile, juce::File());
    EXPECT_EQ (playlist->errors.size(), 1);
}

//==============================================================================
TEST_F (TargetPlaylistTest, WritesTheDeviceFormat)
{
    TargetPlaylist playlist;
    playlist.playlistName = "Gig";
    playlist.targetDevice = DeviceModel::Orvex;
    playlist.timestamp = juce::Time (4242);
    // Set to a non-zero value so the check after saving can see that savePlayFile resets it.
    playlist.sizeCache = 99;
    auto* entry = playlist.entries.add (new TargetPlaylistEntry (playlist));
    entry->name = "Song";
    // Backslashes and the leading separator are normalised on write, giving MultiTrack/Live/Song.
    entry->location = "\\MultiTrack\\Live\\Song";
    entry->durationSeconds = 61.5;
    entry->startMode = StartMode::WaitPeriod;
    entry->waitTime = 4;
    auto* odd = playlist.entries.add (new TargetPlaylistEntry (playlist));
    // A start mode outside the known values is written as start_mode_undefined.
    odd->startMode = 9;

    auto file = root.getChildFile ("#PLAYLISTS/Gig.play");
    ASSERT_TRUE (playlist.savePlayFile (file));
    EXPECT_EQ (playlist.sizeCache, 0);

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "playlist");
    juce::StringArray tags;
    for (auto* e : xml->getChildIterator())
        tags.add (e->getTagName());
    EXPECT_EQ (tags.joinIntoString (","),
               "version,timestamp,creator,playlistname,target_device,song,song");
    EXPECT_EQ (xml->getChildElementAllSubText ("version", {}), "1.0");
    EXPECT_EQ (xml->getChildElementAllSubText ("creator", {}), "vortane audio Plexa");
    EXPECT_EQ (xml->getChildElementAllSubText ("timestamp", {}), "4242");
    auto* song = xml->getChildByName ("song");
    EXPECT_EQ (song->getChildElementAllSubText ("location", {}), "MultiTrack/Live/Song");
    // The duration is written with three decimals, 61.5 becoming 61.500.
    EXPECT_EQ (song->getChildElementAllSubText ("duration", {}), "61.500");
    EXPECT_EQ (song->getChildByName ("pause_mode")->getChildElementAllSubText ("mode", {}),
               "wait_period");
    EXPECT_EQ (song->getChildByName ("pause_mode")->getChildElementAllSubText ("time", {}), "4");
    // Child 6 is the second song: the five header tags take indices 0 to 4 and the first song
    // takes 5.
    EXPECT_EQ (xml->getChildElement (6)
                   ->getChildByName ("pause_mode")
                   ->getChildElementAllSubText ("mode", {}),
               "start_mode_undefined");
}

TEST_F (TargetPlaylistTest, EmptyPlaylistHasOnlyTheHeader)
{
    TargetPlaylist playlist;
    playlist.playlistName = "Empty";
    auto file = root.getChildFile ("#PLAYLISTS/Empty.play");
    ASSERT_TRUE (playlist.savePlayFile (file));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Five children, the header tags alone, since there are no entries.
    EXPECT_EQ (xml->getNumChildElements(), 5);

    auto back = TargetPlaylist::load (file, root);
    ASSERT_NE (back, nullptr);
    // Reading back a playlist with no songs gives a content type of 0 and no errors.
    EXPECT_EQ (back->contentType, 0);
    EXPECT_TRUE (back->errors.isEmpty());
}

//==============================================================================
// Building a device playlist from a playlist project.
class TargetPlaylistFromProject : public TargetPlaylistTest
{
protected:
    void SetUp() override
    {
        TargetPlaylistTest::SetUp();
        // The project sits in Lib beside the root, outside the device folder.
        project =
            std::make_unique<PlaylistProject> (ProjectType::Playlist, folder.getChildFile ("Lib"));
        project->playlistName = "Gig";
        project->timestamp = juce::Time (5555);
        auto stereo = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                     ResolutionCode::Bits24,
                                                     ProjectType::StereoSong,
                                                     DeviceModel::StereoSongs);
        stereo->songName = "Hit";
        stereo->durationSeconds = 30.0;
        auto multi = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                    ResolutionCode::Bits24,
                                                    ProjectType::MultitrackSong,
                                                    DeviceModel::Orvex);
        multi->songName = "Song1";
        multi->durationSeconds = 10.0;
        // The MIDI duration exceeds the audio duration, which the Orvex test expects to become the
        // entry's duration.
        multi->midiDuration = 12.0;
        project->entries.add (
            new PlaylistEntry (std::move (stereo), StartMode::WaitForButtonPress, 0));
        project->entries.add (new PlaylistEntry (std::move (multi), StartMode::WaitPeriod, 3));
    }

    std::unique_ptr<PlaylistProject> project;
};

TEST_F (TargetPlaylistFromProject, OrvexNamesAndLocations)
{
    // Never written to disk: the resolved file comes from the list handed to createFromProject, in
    // entry order, not from a lookup.
    auto wav = root.getChildFile ("Music/Live/Hit.wav");
    auto setFile = orvexSong ("MultiTrack/Live/Song1");
    auto playlist =
        TargetPlaylist::createFromProject (root, *project, DeviceModel::Orvex, { wav, setFile });
    ASSERT_EQ (playlist->entries.size(), 2);
    EXPECT_EQ (playlist->version, "1.0");
    EXPECT_EQ (playlist->playlistName, "Gig");
    EXPECT_EQ (playlist->timestamp.toMilliseconds(), 5555);
    EXPECT_EQ (playlist->contentType, ProjectType::Playlist);
    EXPECT_EQ (playlist->entries[0]->name, "Hit");
    EXPECT_EQ (playlist->entries[0]->location, "Music/Live/Hit.wav");
    EXPECT_EQ (playlist->entries[0]->startMode, StartMode::WaitForButtonPress);
    EXPECT_EQ (playlist->entries[0]->resolvedFile, wav);
    EXPECT_EQ (playlist->entries[1]->name, "Song1");
    EXPECT_EQ (playlist->entries[1]->location, "MultiTrack/Live/Song1");
    EXPECT_EQ (playlist->entries[1]->waitTime, 3);
    EXPECT_DOUBLE_EQ (playlist->entries[1]->durationSeconds, 12.0) << "the MIDI file is longer";
    EXPECT_EQ (playlist->entries[1]->resolvedFile, setFile);
}

TEST_F (TargetPlaylistFromProject, QuenNamesAndLocationsAndSizes)
{
    auto wav = writeWav (root.getChildFile ("Music/Hit.wav"), 2, 4800);
    auto songFolder = root.getChildFile ("Recording/Live/Song1");
    writeWav (songFolder.getChildFile ("Kick_01.wav"), 1, 4800);
    auto setFile = writeText (
        songFolder.getChildFile ("song.set"),
        "<?xml version=\"1.0\"?><song_settings><target_device>Quen-B</target_device><output_level><chan id=\"1\">0.0</chan></output_level></song_settings>");

    auto playlist =
        TargetPlaylist::createFromProject (root, *project, DeviceModel::QuenB, { wav, setFile });
    ASSERT_EQ (playlist->entries.size(), 2);
    EXPECT_EQ (playlist->entries[0]->name, "Hit.wav");
    // For QuenB a stereo entry keeps the file name with its extension as its name; the empty
    // location means the wav sits directly in Music.
    EXPECT_EQ (playlist->entries[0]->location, "");
    EXPECT_EQ (playlist->entries[1]->name, "Song1");
    // The song location is the folder under Recording that holds the song folder, kept with its
    // trailing slash.
    EXPECT_EQ (playlist->entries[1]->location, "Live/");
    EXPECT_EQ (playlist->entries[0]->resolvedFile, wav);
    EXPECT_EQ (playlist->entries[1]->resolvedFile, setFile);

    // Saved under Recording so that load, given only the root, still finds the header naming
    // QuenB.
    auto file = root.getChildFile ("Recording/#PLAYLISTS/Gig.play");
    ASSERT_TRUE (playlist->savePlayFile (file));
    auto back = TargetPlaylist::load (file, root);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->targetDevice, DeviceModel::QuenB);
    EXPECT_EQ (back->entries[1]->resolvedFile, setFile);
    // A multitrack entry counts every file in its song folder, here song.set and Kick_01.wav,
    // besides the wav of the stereo entry and the .play file itself.
    EXPECT_EQ (back->getSizeOnDisk(),
               file.getSize() + wav.getSize() + setFile.getSize()
                   + songFolder.getChildFile ("Kick_01.wav").getSize());

    EXPECT_TRUE (back->containsResolvedFile (wav));
    // Cloned before removal, so the copy keeps both entries while the original loses one.
    auto copy = back->clone();
    EXPECT_TRUE (back->removeEntriesWithResolvedFile (wav));
    EXPECT_FALSE (back->containsResolvedFile (wav));
    // Returns false once no entry has that file left to remove.
    EXPECT_FALSE (back->removeEntriesWithResolvedFile (wav));
    EXPECT_EQ (back->entries.size(), 1);
    EXPECT_EQ (copy->entries.size(), 2) << "the copy has entries of its own";
    // Cloned entries point back to the copy as their owner, not to the playlist they came from.
    EXPECT_EQ (copy->entries[0]->owner, copy.get());
}
