/*
 * Tests TargetItemDeletion against a tree scanned by AllTargetCollection: finding the playlists
 * that use a song, deleting a song's own files, removing its entries from playlists, and refusing
 * the root and planned nodes. Each fixture installs YesPrompts as UserPrompts in SetUp and removes
 * it in TearDown, so every confirmation is answered yes and recorded for comparison.
 * deleteTargetItem returns whether deletion started; the count it reports through the callback is
 * awaited by pumping messages. The fixtures cover each device layout, what else lies in a song's
 * folder, and a real FAT32 image mounted through FUSE, which is skipped without root and the
 * tools.
 */
#include "target/TargetItemDeletion.h"
#include "MessagePump.h"
#include "TargetFixture.h"
#include "core/UserPrompts.h"
#include "target/AllTargetCollection.h"
#include <cstdlib>
#include <unistd.h>

namespace
{
/** Says yes to every question and records the titles of everything shown. */
struct YesPrompts final : public UserPrompts
{
    // Recorded with its text, so an unexpected warning makes the comparisons of shown fail with
    // the full message.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        shown.add (title + ": " + text);
    }
    // Only the title is kept, so tests compare titles such as "Song used by Playlist"; the other
    // texts are ignored.
    bool confirm (const juce::String& title,
                  const juce::String&,
                  const juce::String&,
                  const juce::String&) override
    {
        shown.add (title);
        return true;
    }
    juce::StringArray shown;
};

/** One device layout: where its song, its set file and its playlist lie, and how the playlist
    names the song. */
struct LayoutCase
{
    // The case name is used both for gtest's instance names and by PrintTo.
    const char* name;
    const char* songFolder;
    const char* setFileName;
    const char* setXml;
    // Paths are relative to the target root; the Quen-B layout keeps its playlists below
    // Recording.
    const char* playFile;
    // The playlist's device tag plus its entry for Song1; Orvex locates the song by its folder
    // path, Quen-B by the library folder "Live/" only.
    const char* entryXml;
};
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

const LayoutCase layoutCases[] = {
    { "Orvex",
      "MultiTrack/Live/Song1",
      "Song1.set",
      "<song_settings><target_device>Orvex</target_device><song_name>Song1</song_name>"
      "<wave_file_switches/><channels><channel id=\"0\"><output_channel>0</output_channel>"
      "<track_name>A</track_name></channel></channels></song_settings>",
      "#PLAYLISTS/Gig.play",
      "<target_device>Orvex</target_device><song><name>Song1</name>"
      "<location>MultiTrack/Live/Song1</location></song>" },
    { "QuenB",
      "Recording/Live/Song1",
      "song.set",
      "<song_settings><song_name>Song1</song_name><output_level><chan id=\"1\">0.0</chan>"
      "</output_level></song_settings>",
      "Recording/#PLAYLISTS/Gig.play",
      "<target_device>Quen-B</target_device><song><name>Song1</name>"
      "<location>Live/</location></song>" },
};
} // namespace

/** Deletion without a job pool (run on the calling thread), on a scanned target of each
    layout: a song used by a playlist, which also lists a song that stays. */
class TargetItemDeletionTest : public TargetFixture,
                               public ::testing::WithParamInterface<LayoutCase>
{
protected:
    // Prompts are installed before anything runs, so no real dialog can appear during the test.
    void SetUp() override
    {
        TargetFixture::SetUp();
        UserPrompts::install (&prompts);
        const auto& c = GetParam();
        songFolder = root.getChildFile (c.songFolder);
        // Stereo segment named after the song, plus a mono track file (A_01.wav).
        writeWav (songFolder.getChildFile ("Song1(0001).wav"), 2, 480);
        writeWav (songFolder.getChildFile ("A_01.wav"), 1, 480);
        setFile = writeText (songFolder.getChildFile (c.setFileName), c.setXml);
        // The playlist's second entry, which must survive every deletion.
        stays = writeWav (root.getChildFile ("Music/Stays.wav"), 2);
        // The layout's entry comes first, followed by an entry for Stays.wav, so the tests can
        // check that only the song's entry is removed.
        playFile =
            writeText (root.getChildFile (c.playFile),
                       juce::String ("<playlist><playlistname>Gig</playlistname>") + c.entryXml
                           + "<song><name>Stays.wav</name><location>Music/Stays.wav"
                             "</location></song></playlist>");
        collection.setRoot (root.getFullPathName());
        // A synchronous scan, so the nodes exist when the test body starts.
        collection.scanNow();
    }

    void TearDown() override
    {
        // Removed before the base teardown so that no installed pointer outlives the prompts
        // member.
        UserPrompts::install (nullptr);
        TargetFixture::TearDown();
    }

    TargetTreeNode::Ptr node (const juce::File& file) { return collection.findNodeForFile (file); }

    YesPrompts prompts;
    AllTargetCollection collection;
    juce::File songFolder, setFile, stays, playFile;
};

TEST_P (TargetItemDeletionTest, SongGoesWithItsFolderAndLeavesThePlaylist)
{
    auto song = node (setFile);
    ASSERT_NE (song, nullptr);
    // Exactly one playlist, the one written in SetUp, refers to the song.
    auto users = TargetItemDeletion::findPlaylistsUsing (*collection.getRootNode(), *song);
    ASSERT_EQ (users.size(), 1);
    EXPECT_EQ (users[0]->file, playFile);

    // Starts at -1, so the wait below ends only after the callback has run; the callback is
    // expected to report 1.
    int told = -1;
    ASSERT_TRUE (TargetItemDeletion::deleteTargetItem (
        *collection.getRootNode(), *song, true, [&] (int n) { told = n; }));
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return told >= 0; }));
    EXPECT_EQ (told, 1);
    EXPECT_EQ (prompts.shown, juce::StringArray ({ "Song used by Playlist" }));
    EXPECT_FALSE (songFolder.exists());
    // The library folder Live that holds the song folder survives.
    EXPECT_TRUE (songFolder.getParentDirectory().isDirectory()) << "only the song's folder goes";

    auto xml = juce::XmlDocument::parse (playFile);
    ASSERT_NE (xml, nullptr);
    juce::StringArray names;
    // The playlist is read back from disk to check that its remaining entries were rewritten.
    for (auto* entry : xml->getChildWithTagNameIterator ("song"))
        names.add (entry->getChildElementAllSubText ("name", {}));
    EXPECT_EQ (names, juce::StringArray ({ "Stays.wav" }));
    EXPECT_TRUE (stays.existsAsFile());
}

TEST_P (TargetItemDeletionTest, RootAndPlannedNodesAreNoContent)
{
    auto tree = collection.getRootNode();
    // The root is refused both on its own and as the only member of a list.
    EXPECT_FALSE (TargetItemDeletion::deleteTargetItem (*tree, *tree, false));
    juce::ReferenceCountedArray<TargetTreeNode> justTheRoot;
    justTheRoot.add (tree);
    EXPECT_FALSE (TargetItemDeletion::deleteTargetItems (justTheRoot));

    // A node that names an existing file but is marked planned; deleting it must be refused as
    // well.
    TargetTreeNode::Ptr planned = new TargetTreeNode (
        TargetTreeNode::stereoNode, root, root.getChildFile ("Music/Stays.wav"));
    planned->planned = true;
    collection.addNode (planned);
    EXPECT_FALSE (TargetItemDeletion::deleteTargetItem (*tree, *planned, false));
    // Gives any queued work a chance to run before checking that nothing was removed.
    MessagePump::pump (20);
    EXPECT_TRUE (stays.existsAsFile()) << "a plan's node names a file it has not written yet";
    EXPECT_TRUE (root.isDirectory());
    // A refusal shows no question and no warning.
    EXPECT_TRUE (prompts.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          TargetItemDeletionTest,
                          ::testing::ValuesIn (layoutCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
/** What lies in the deleted song's folder besides the song: files the test writes and expects
    to find again, byte for byte. */
struct NeighbourCase
{
    // folderStays is true exactly when the case puts something into the folder; the empty case
    // expects the folder to be removed.
    const char* name;
    std::vector<std::pair<const char*, const char*>> files; // path in the song folder, content
    bool folderStays;
};
void PrintTo (const NeighbourCase& c, std::ostream* os) { *os << c.name; }

// A complete second song, X, which the SongInASubFolder case places below the deleted song's
// folder.
const char* const otherSongSet =
    "<song_settings><target_device>Orvex</target_device><song_name>X</song_name>"
    "<wave_file_switches/><channels><channel id=\"0\"><output_channel>0</output_channel>"
    "<track_name>A</track_name></channel></channels></song_settings>";

// HiddenCompanion's file name contains "Live(0001).wav" after a "._" prefix, yet it is not counted
// as one of the song's files and must stay.
const NeighbourCase neighbourCases[] = {
    { "NothingElse", {}, false },
    { "SongInASubFolder",
      { { "X/X.set", otherSongSet }, { "X/X(0001).wav", "RIFF audio of X" } },
      true },
    { "UsersOwnFiles", { { "notes.txt", "set list for Friday" }, { "Click.mid", "MThd" } }, true },
    { "StereoSongOfAnotherName", { { "Intro.wav", "RIFF audio of Intro" } }, true },
    { "HiddenCompanion", { { "._Live(0001).wav", "resource fork" } }, true },
};
} // namespace

/** Regression: deleting a multitrack song removed its whole folder, with another song kept
    below it and whatever else the user had put there. Only the song's own files may go. */
class TargetItemDeletionNeighbours : public TargetFixture,
                                     public ::testing::WithParamInterface<NeighbourCase>
{
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        UserPrompts::install (&prompts);
    }

    void TearDown() override
    {
        UserPrompts::install (nullptr);
        TargetFixture::TearDown();
    }

    YesPrompts prompts;
    AllTargetCollection collection;
};

TEST_P (TargetItemDeletionNeighbours, OnlyTheSongsOwnFilesGo)
{
    const auto songFolder = root.getChildFile ("MultiTrack/Live");
    // The set file names a midi file and has two channels; the midi file counts as one of the
    // song's own files too.
    const auto setFile = writeText (
        songFolder.getChildFile ("Live.set"),
        "<song_settings><target_device>Orvex</target_device><song_name>Live</song_name>"
        "<midi_file>Live.mid</midi_file><wave_file_switches><switch>480</switch>"
        "</wave_file_switches><channels><channel id=\"0\"><output_channel>0</output_channel>"
        "<track_name>A</track_name></channel><channel id=\"1\"><output_channel>1"
        "</output_channel><track_name>B</track_name></channel></channels></song_settings>");
    // Every one of these must go; LIVE(0002).WAV counts as the song's own despite its upper-case
    // spelling.
    const juce::Array<juce::File> ownFiles {
        setFile,
        writeWav (songFolder.getChildFile ("Live(0001).wav"), 2, 480),
        writeWav (songFolder.getChildFile ("LIVE(0002).WAV"), 2, 480),
        writeText (songFolder.getChildFile ("Live.mid"), "MThd")
    };
    // Neighbour files are written after the song's files but before the scan, so the scan sees
    // them.
    for (auto& [path, content] : GetParam().files)
        writeText (songFolder.getChildFile (path), content);

    collection.setRoot (root.getFullPathName());
    collection.scanNow();
    auto song = collection.findNodeForFile (setFile);
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->nodeType, TargetTreeNode::multitrackNode);

    int told = -1;
    ASSERT_TRUE (TargetItemDeletion::deleteTargetItem (
        *collection.getRootNode(), *song, true, [&] (int n) { told = n; }));
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return told >= 0; }));
    EXPECT_EQ (told, 1) << prompts.shown.joinIntoString (" | ");

    for (auto& file : ownFiles)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (auto& [path, content] : GetParam().files)
        EXPECT_EQ (songFolder.getChildFile (path).loadFileAsString(), juce::String (content))
            << path;
    EXPECT_EQ (songFolder.isDirectory(), GetParam().folderStays);
    // The device folder above the song folder always stays.
    EXPECT_TRUE (root.getChildFile ("MultiTrack").isDirectory());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetItemDeletionNeighbours,
                          ::testing::ValuesIn (neighbourCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** A FAT32 image mounted through FUSE as the target, as a device disk is. Needs root and the
    FAT tools; always unmounts. */
class TargetItemDeletionFat32 : public TargetFixture
{
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        UserPrompts::install (&prompts);
        // `command -v` fails when either tool is missing, and run returns nonzero in that case;
        // without root the check is skipped altogether.
        if (::geteuid() != 0 || run ("(command -v fusefat && command -v mkfs.fat)") != 0)
            GTEST_SKIP() << "needs root, dosfstools and fusefat (scripts/setup.sh installs them)";
        const auto image = folder.getChildFile ("disk.fat");
        disk = folder.getChildFile ("disk");
        disk.createDirectory();
        ASSERT_EQ (run ("mkfs.fat -C -F 32 " + quoted (image) + " 65536"), 0);
        // Recorded so that TearDown unmounts only what was actually mounted.
        mounted = run ("fusefat -o rw+ " + quoted (image) + " " + quoted (disk)) == 0;
        ASSERT_TRUE (mounted);
    }

    void TearDown() override
    {
        // Stops the collection's work before the mount goes away.
        collection.shutdown();
        // Retries every 100 ms, up to 50 times, while fusermount fails; the assignment sets
        // mounted to false once unmounting succeeds, which ends the loop.
        for (int attempt = 0; attempt < 50 && mounted; ++attempt)
            if ((mounted = run ("fusermount -u " + quoted (disk)) != 0))
                juce::Thread::sleep (100);
        UserPrompts::install (nullptr);
        TargetFixture::TearDown();
    }

    static int run (const juce::String& command)
    {
        // Output is discarded; the result is std::system's status, where 0 means the command
        // succeeded.
        return std::system ((command + " >/dev/null 2>&1").toRawUTF8());
    }

    static juce::String quoted (const juce::File& f)
    {
        // Single-quotes the path for the shell; each ' inside becomes '\'' so that a path like
        // /tmp/it's gives '/tmp/it'\''s'.
        return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
    }

    YesPrompts prompts;
    AllTargetCollection collection;
    juce::File disk;
    bool mounted = false;
};

// Regression: a playlist naming MULTITRACK/LIVE/OPENER (as the device and FAT find it) kept its
// entry when "Opener" was deleted, and the question did not name the playlist.
TEST_F (TargetItemDeletionFat32, PlaylistSpellingTheSongInOtherLetterCaseLosesItsEntry)
{
    // The files are written through the mount, so they land on the FAT32 image.
    const auto setFile = writeText (
        disk.getChildFile ("MultiTrack/Live/Opener/Opener.set"),
        "<song_settings><target_device>Orvex</target_device><song_name>Opener</song_name>"
        "<wave_file_switches/><channels><channel id=\"0\"><output_channel>0</output_channel>"
        "<track_name>A</track_name></channel></channels></song_settings>");
    writeWav (setFile.getSiblingFile ("Opener(0001).wav"), 1, 480);
    const auto stays = writeWav (disk.getChildFile ("Music/Stays.wav"), 2, 480);
    // The playlist spells the song's name and location in upper case; on FAT these name the same
    // folder as MultiTrack/Live/Opener.
    const auto playFile = writeText (
        disk.getChildFile ("#PLAYLISTS/Friday.play"),
        "<playlist><target_device>Orvex</target_device><playlistname>Friday</playlistname>"
        "<song><name>OPENER</name><location>MULTITRACK/LIVE/OPENER</location></song>"
        "<song><name>Stays</name><location>Music/Stays.wav</location></song></playlist>");

    collection.setRoot (disk.getFullPathName());
    collection.scanNow();
    auto song = collection.findNodeForFile (setFile);
    ASSERT_NE (song, nullptr);
    int told = -1;
    ASSERT_TRUE (TargetItemDeletion::deleteTargetItem (
        *collection.getRootNode(), *song, true, [&] (int n) { told = n; }));
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return told >= 0; }));
    EXPECT_EQ (told, 1);
    // The confirmation names the playlist, so finding the song's user also works despite the
    // different letter case.
    EXPECT_EQ (prompts.shown, juce::StringArray ({ "Song used by Playlist" }));
    EXPECT_FALSE (setFile.exists());

    // Read back from the disk: the playlist names only the song that stays.
    auto xml = juce::XmlDocument::parse (playFile);
    ASSERT_NE (xml, nullptr);
    juce::StringArray locations;
    for (auto* entry : xml->getChildWithTagNameIterator ("song"))
        locations.add (entry->getChildElementAllSubText ("location", {}));
    EXPECT_EQ (locations, juce::StringArray ({ "Music/Stays.wav" }));
    EXPECT_TRUE (stays.existsAsFile());
}
