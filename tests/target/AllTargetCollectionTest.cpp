/*
 * Tests that AllTargetCollection scans a target folder into a tree of TargetTreeNode objects, and
 * that each node gets the right type, device model, library path, parent and messages. Each test
 * first writes a device layout below the fixture's root with orvexSong, quenSong, writeWav or
 * writeText. It then calls scan(), which sets the root, scans on the calling thread and flattens
 * the tree into "type:relative path" lines through describe. node() looks up single nodes by file.
 * Later tests cover cleanup of unfinished exports, links, playlists, sorting, lookups, sizes,
 * refresh, library paths, display grouping, library comparison and the background scan.
 */
#include "target/AllTargetCollection.h"
#include "TargetFixture.h"
#include "core/GlobalProgressThread.h"
#include "core/Vocabulary.h"
#include "target/TargetLayout.h"
#include <unistd.h>

namespace
{
// {name} is replaced with the song name, except in TwoSetFilesMakeNoSong, which writes the
// template as it is. The target_device element names Orvex, so the model is known; the song has
// one switch and one channel named A.
const juce::String orvexSet =
    "<?xml version=\"1.0\"?><song_settings><target_device>Orvex</target_device><song_name>{name}</song_name>"
    "<wave_file_switches><switch>480</switch></wave_file_switches>"
    "<channels><channel id=\"0\"><output_channel>0</output_channel><track_name>A</track_name></channel></channels></song_settings>";
// Has no target_device element, yet QuenSongAndItsTrackFiles expects model QuenA for a song
// written from it.
const juce::String quenSet =
    "<?xml version=\"1.0\"?><song_settings><song_name>{name}</song_name><output_level><chan id=\"1\">0.0</chan>"
    "<chan id=\"2\">0.0</chan></output_level></song_settings>";

/** Collects the nodes of a tree as "type:relative path" lines, depth first. */
void describe (const TargetTreeNode& node, const juce::File& root, juce::StringArray& lines)
{
    // Each child is added before its own children, so parents always precede their subtree. The
    // root node itself is never listed, so a tree with nothing in it gives an empty array.
    for (auto* child : node.children)
    {
        // In the expected lines, 1 marks a folder, 2 a song's set file and 3 a loose wav file.
        lines.add (juce::String (child->nodeType) + ":" + child->file.getRelativePathFrom (root));
        describe (*child, root, lines);
    }
}

// Counts change broadcasts, so the background-scan test can wait until a scan has reported.
struct ChangeCounter final : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

class AllTargetCollectionTest : public TargetFixture
{
protected:
    /** An Orvex song with two segments of 480 frames. */
    juce::File orvexSong (const juce::String& relativeFolder, const juce::String& songName = {})
    {
        // relativeFolder may climb out of root ("../Outside/Song" lands in the fixture's folder);
        // the file names always follow the folder's name.
        auto songFolder = root.getChildFile (relativeFolder);
        auto name = songFolder.getFileName();
        // For "MultiTrack/Live" this writes Live(0001).wav, Live(0002).wav and Live.set; both
        // segments are stereo and 480 frames long.
        writeWav (songFolder.getChildFile (name + "(0001).wav"), 2, 480);
        writeWav (songFolder.getChildFile (name + "(0002).wav"), 2, 480);
        // songName changes only <song_name> in the XML, never the file names;
        // DisplayGroupingAndComparison relies on this to pass "../../Evil".
        return writeText (songFolder.getChildFile (name + ".set"),
                          orvexSet.replace ("{name}", songName.isEmpty() ? name : songName));
    }

    juce::File quenSong (const juce::String& relativeFolder)
    {
        auto songFolder = root.getChildFile (relativeFolder);
        // The track files use writeWav's defaults, so they are mono; the set file is always named
        // song.set.
        writeWav (songFolder.getChildFile ("Kick_01.wav"));
        writeWav (songFolder.getChildFile ("Snare_02.wav"));
        return writeText (songFolder.getChildFile ("song.set"),
                          quenSet.replace ("{name}", songFolder.getFileName()));
    }

    juce::StringArray scan()
    {
        // scanNow fills the tree before it returns, so the assertions that follow need no waiting.
        collection.setRoot (root.getFullPathName());
        collection.scanNow();
        juce::StringArray lines;
        describe (*collection.getRootNode(), root, lines);
        return lines;
    }

    // Gives nullptr when the file has no node, which the tests check with ASSERT_NE before
    // dereferencing.
    TargetTreeNode::Ptr node (const juce::String& relativePath)
    {
        return collection.findNodeForFile (root.getChildFile (relativePath));
    }

    AllTargetCollection collection;
};

TEST_F (AllTargetCollectionTest, SongFolderIsOneSongWithItsSegments)
{
    orvexSong ("MultiTrack/Live");
    auto lines = scan();
    // The Live folder and the two segment wavs get no lines of their own; the song hangs directly
    // below MultiTrack.
    EXPECT_EQ (lines, juce::StringArray ({ "1:MultiTrack", "2:MultiTrack/Live/Live.set" }));

    auto song = node ("MultiTrack/Live/Live.set");
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (song->messages.isEmpty()) << song->messages.joinIntoString (" | ");
    EXPECT_TRUE (song->modelKnown);
    EXPECT_EQ (song->model, DeviceModel::Orvex);
    EXPECT_EQ (song->displayName, "Live");
    // Empty, because the song folder sits directly inside MultiTrack with no folder between them.
    EXPECT_EQ (song->libraryPath, "");
    EXPECT_EQ (song->planIndex, -1);
    EXPECT_EQ (song->status, 0);
    EXPECT_EQ (song->parent, node ("MultiTrack").get());
    // The two numbered segments written by orvexSong.
    EXPECT_EQ (song->song->audioFiles.size(), 2);
}

TEST_F (AllTargetCollectionTest, QuenSongAndItsTrackFiles)
{
    quenSong ("Recording/Live/Song1");
    // Stereo and not named like a track, so it stays a separate type 3 node, while the mono
    // Kick_01 and Snare_02 are taken in by the song.
    writeWav (root.getChildFile ("Recording/Live/Song1/Stray.wav"), 2); // not a track of the song
    auto lines = scan();
    // song.set comes last because it is a child of Recording/Live and follows the Song1 folder,
    // which holds Stray.wav; folders sort first.
    EXPECT_EQ (lines,
               juce::StringArray ({ "1:Recording",
                                    "1:Recording/Live",
                                    "1:Recording/Live/Song1",
                                    "3:Recording/Live/Song1/Stray.wav",
                                    "2:Recording/Live/Song1/song.set" }));
    auto song = node ("Recording/Live/Song1/song.set");
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->model, DeviceModel::QuenA);
    // The folder between Recording and the song folder Song1.
    EXPECT_EQ (song->libraryPath, "Live");
    EXPECT_EQ (song->parent, node ("Recording/Live").get())
        << "a song hangs below the folder that holds its song folder";
}

TEST_F (AllTargetCollectionTest, TwoSetFilesMakeNoSong)
{
    auto folderFile = root.getChildFile ("MultiTrack/Mixed");
    // Both set files are written from the raw template, {name} included; with two set files
    // neither becomes a song.
    writeText (folderFile.getChildFile ("Mixed.set"), orvexSet);
    writeText (folderFile.getChildFile ("Other.set"), orvexSet);
    // Only the mono and the stereo lower-case .wav files appear in the expected lines.
    writeWav (folderFile.getChildFile ("mono.wav"), 1);
    writeWav (folderFile.getChildFile ("stereo.wav"), 2);
    writeWav (folderFile.getChildFile ("wide.wav"), 6);
    writeWav (folderFile.getChildFile ("Song.WAV"), 2);
    auto lines = scan();
    EXPECT_EQ (lines,
               juce::StringArray ({ "1:MultiTrack",
                                    "1:MultiTrack/Mixed",
                                    "3:MultiTrack/Mixed/mono.wav",
                                    "3:MultiTrack/Mixed/stereo.wav" }))
        << "no song, the 6-channel file and the upper-case extension are not listed";
}

TEST_F (AllTargetCollectionTest, BrokenSongIsListedWithItsMessages)
{
    // Truncated XML: the node still exists, carrying one message and no known model.
    writeText (root.getChildFile ("MultiTrack/Bad/Bad.set"), "<song_settings><song_na");
    scan();
    auto song = node ("MultiTrack/Bad/Bad.set");
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->messages, juce::StringArray ("Bad Bad.set file format."));
    EXPECT_FALSE (song->modelKnown);
}

//==============================================================================
// Left-overs of interrupted exports, and what must never be deleted.
TEST_F (AllTargetCollectionTest, UnfinishedSongFolderIsDeleted)
{
    // Half gets the completion marker file with the marker text, while Done has none; after the
    // scan only Half is gone, from disk and from the tree.
    orvexSong ("MultiTrack/Done");
    auto unfinished = root.getChildFile ("MultiTrack/Half");
    orvexSong ("MultiTrack/Half");
    writeText (unfinished.getChildFile (TargetLayout::completionMarkerName),
               TargetLayout::completionMarkerText);

    auto lines = scan();
    EXPECT_FALSE (unfinished.exists());
    EXPECT_EQ (lines, juce::StringArray ({ "1:MultiTrack", "2:MultiTrack/Done/Done.set" }));
}

TEST_F (AllTargetCollectionTest, MarkerInTheRootDeletesNothing)
{
    orvexSong ("MultiTrack/Live");
    // A marker directly in the root deletes nothing; the song below it is still listed and kept.
    writeText (root.getChildFile (TargetLayout::completionMarkerName),
               TargetLayout::completionMarkerText);
    auto lines = scan();
    EXPECT_TRUE (root.getChildFile ("MultiTrack/Live/Live.set").existsAsFile());
    EXPECT_TRUE (lines.contains ("2:MultiTrack/Live/Live.set"));
}

TEST_F (AllTargetCollectionTest, LinksAreNeitherFollowedNorDeletedThrough)
{
    // A folder outside the target that looks unfinished, reached through a link inside it.
    auto outside = folder.getChildFile ("Outside/Song");
    // Written outside the target into the fixture's folder; the only way in is the link created
    // below.
    orvexSong ("../Outside/Song");
    writeText (outside.getChildFile (TargetLayout::completionMarkerName),
               TargetLayout::completionMarkerText);
    root.getChildFile ("MultiTrack").createDirectory();
    // The real MultiTrack folder holds nothing but this folder link, and the root holds only the
    // file link besides it.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          root.getChildFile ("MultiTrack/Song").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (outside.getChildFile ("Song(0001).wav").getFullPathName().toRawUTF8(),
                          root.getChildFile ("linked.wav").getFullPathName().toRawUTF8()),
               0);

    auto lines = scan();
    EXPECT_TRUE (outside.getChildFile ("Song.set").existsAsFile());
    EXPECT_TRUE (outside.getChildFile (TargetLayout::completionMarkerName).existsAsFile());
    // Nothing is listed, not even the real MultiTrack folder, because it contains only a link.
    EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString (" | ");
}

//==============================================================================
TEST_F (AllTargetCollectionTest, PlaylistsAreListedAndLocateTheirSongs)
{
    // The playlist below has two entries: one with a leading slash that points at this song
    // folder, and one whose location climbs out of the root.
    auto setFile = orvexSong ("MultiTrack/Live/Song1");
    writeText (
        root.getChildFile ("#PLAYLISTS/Gig.play"),
        "<?xml version=\"1.0\"?><playlist><playlistname>Gig</playlistname><target_device>Orvex</target_device>"
        "<song><name>Song1</name><location>/MultiTrack/Live/Song1</location></song>"
        "<song><name>x</name><location>../../etc</location></song></playlist>");
    scan();
    auto list = node ("#PLAYLISTS/Gig.play");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->nodeType, TargetTreeNode::playlistNode);
    EXPECT_EQ (list->model, DeviceModel::Orvex);
    ASSERT_EQ (list->playlist->entries.size(), 2);
    // The entry resolves to the set file itself, not to the song folder named in location.
    EXPECT_EQ (list->playlist->entries[0]->resolvedFile, setFile);
    // Only the second entry produces a message.
    EXPECT_EQ (list->messages.size(), 1) << "the location leading out is reported";
    EXPECT_EQ (list->libraryPath, "");
    EXPECT_EQ (list->getDisplayGroupPath(), "Orvex/Playlists/Gig");
}

TEST_F (AllTargetCollectionTest, TreeIsSortedFoldersFirst)
{
    writeWav (root.getChildFile ("Music/b.wav"), 2);
    writeWav (root.getChildFile ("Music/A.wav"), 2);
    writeWav (root.getChildFile ("Music/a.wav"), 2);
    root.getChildFile ("Music/Zeta").createDirectory();
    writeWav (root.getChildFile ("Music/Zeta/z.wav"), 2);
    auto lines = scan();
    // Zeta comes before every file because it is a folder; the files then follow as A.wav, a.wav,
    // b.wav.
    EXPECT_EQ (lines,
               juce::StringArray ({ "1:Music",
                                    "1:Music/Zeta",
                                    "3:Music/Zeta/z.wav",
                                    "3:Music/A.wav",
                                    "3:Music/a.wav",
                                    "3:Music/b.wav" }));
}

TEST_F (AllTargetCollectionTest, LookupsRefreshAndSizes)
{
    auto setFile = orvexSong ("MultiTrack/Live/Song1");
    auto wav = writeWav (root.getChildFile ("Music/Live/Hit.wav"), 2);
    scan();

    // Arguments are the library path, the song folder's name and the node type; with stereoNode
    // the same path and name give no match.
    auto byPath =
        collection.findNodeByLibraryPath ("Live", "Song1", TargetTreeNode::multitrackNode);
    ASSERT_NE (byPath, nullptr);
    EXPECT_EQ (byPath->file, setFile);
    EXPECT_EQ (collection.findNodeByLibraryPath ("Live", "Song1", TargetTreeNode::stereoNode),
               nullptr);
    // For a stereo song the name is the wav's base name; "Live" is the folder between Music and
    // the file.
    EXPECT_EQ (collection.findNodeByLibraryPath ("Live", "Hit", TargetTreeNode::stereoNode)->file,
               wav);

    auto songSize = byPath->getSizeOnDisk();
    // Set file plus both segments; orvexSong writes both segments with the same size, hence the
    // factor 2.
    EXPECT_EQ (songSize,
               setFile.getSize() + 2 * setFile.getSiblingFile ("Song1(0001).wav").getSize());
    // The song and Hit.wav are the only content here, so the total of the whole collection is
    // exactly their sum.
    EXPECT_EQ (collection.getSizeOnDisk(), songSize + wav.getSize());

    writeText (setFile,
               orvexSet.replace ("{name}", "Song1")
                   .replace ("<track_name>A</track_name>", "<track_name>Renamed</track_name>"));
    // byPath was taken before the refresh, yet it shows the new channel name, so refreshNode
    // updates the existing node object in place.
    EXPECT_TRUE (collection.refreshNode (setFile));
    EXPECT_EQ (byPath->song->channels[0].name, "Renamed");
    // No node exists for this file, so refreshNode reports false.
    EXPECT_FALSE (collection.refreshNode (root.getChildFile ("nothing.set")));
}

//==============================================================================
// Where a scanned item belongs in the library, and how it compares with what is there.
struct LibraryPathCase
{
    // Used as the name of the generated test and by PrintTo.
    const char* name;
    const char* path;
    int type;
    const char* expected;
};

// Makes gtest print the case name rather than the bytes of the struct.
void PrintTo (const LibraryPathCase& c, std::ostream* os) { *os << c.name; }

class TargetLibraryPath : public ::testing::TestWithParam<LibraryPathCase>
{};

TEST_P (TargetLibraryPath, RemovesDeviceFoldersAndSongFolder)
{
    const auto& c = GetParam();
    // No test creates this folder; these cases work on the paths alone.
    juce::File rootFolder ("/media/disk");
    EXPECT_EQ (
        TargetTreeNode::computeLibraryPath (rootFolder, rootFolder.getChildFile (c.path), c.type),
        c.expected);
}

// Worked example: "MultiTrack/Live/Set 1/Song/Song.set" drops the device folder, the song folder
// Song and the file, leaving "Live/Set 1". A folder whose name differs from the set file's stays
// in the path ("Live/Folder"). Playlists and a song without a device folder get "".
const LibraryPathCase libraryPathCases[] = {
    { "QuenSong", "Recording/Live/Song1/song.set", TargetTreeNode::multitrackNode, "Live" },
    { "OrvexSong",
      "MultiTrack/Live/Set 1/Song/Song.set",
      TargetTreeNode::multitrackNode,
      "Live/Set 1" },
    { "OrvexSetNamedOtherwise",
      "MultiTrack/Live/Folder/Song.set",
      TargetTreeNode::multitrackNode,
      "Live/Folder" },
    { "StereoSong", "Music/Live/Hit.wav", TargetTreeNode::stereoNode, "Live" },
    { "QuenPlaylist", "Recording/#PLAYLISTS/Gig.play", TargetTreeNode::playlistNode, "" },
    { "SongAtTheRoot", "Song/Song.set", TargetTreeNode::multitrackNode, "" },
};

// Names each instance after its case, e.g.
// Table/TargetLibraryPath.RemovesDeviceFoldersAndSongFolder/QuenSong.
INSTANTIATE_TEST_SUITE_P (Table,
                          TargetLibraryPath,
                          ::testing::ValuesIn (libraryPathCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (AllTargetCollectionTest, DisplayGroupingAndComparison)
{
    // The song name "../../Evil" shows up as ".._.._Evil" in the group path, with its slashes
    // replaced so it cannot add path levels.
    auto setFile = orvexSong ("MultiTrack/Live/Song1", "../../Evil");
    auto wav = writeWav (root.getChildFile ("Music/Hit.wav"), 2);
    // No target_device and no channels, so the song is grouped under "[Unknown Device]" and gets a
    // note.
    writeText (root.getChildFile ("Odd/Odd.set"),
               "<song_settings><song_name>Odd</song_name></song_settings>");
    scan();

    auto song = node ("MultiTrack/Live/Song1/Song1.set");
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->getDisplayGroupPath(), "Orvex/Multitrack Songs/Live/.._.._Evil")
        << "a name from the set file stays one name";
    EXPECT_EQ (node ("Music/Hit.wav")->getDisplayGroupPath(), "Stereo Songs/Hit");
    auto odd = node ("Odd/Odd.set");
    ASSERT_NE (odd, nullptr);
    EXPECT_EQ (odd->getDisplayGroupPath(), "[Unknown Device]/Multitrack Songs/Odd");
    EXPECT_EQ (odd->note, "Unknown Device type");
    // Plain folders get no group path, only a note.
    EXPECT_EQ (node ("MultiTrack")->getDisplayGroupPath(), "");
    EXPECT_EQ (node ("MultiTrack")->note, "Unknown project type");

    auto project = folder.getChildFile ("Lib/Song1.songprj");
    auto audioFolder = folder.getChildFile ("Audio/Song1");
    // Neither the project file nor the audio folder exists yet, so nothing is compared.
    EXPECT_EQ (song->compareWithLibrary (project, audioFolder), TargetTreeNode::notCompared);

    auto deviceMs = song->song->timestamp.toMilliseconds();
    auto writeProject = [&] (juce::int64 ms) {
        writeText (project,
                   "<?xml version=\"1.0\"?><ns0:SongProject xmlns:ns0=\"x\"><ns0:timestamp>"
                       + juce::String (ms) + "</ns0:timestamp></ns0:SongProject>");
        // The file time is always a second after the embedded timestamp, yet equal embedded values
        // give sameTimestamp; the stamp inside the project decides the result.
        project.setLastModificationTime (juce::Time (ms + 1000));
    };
    writeProject (deviceMs);
    EXPECT_EQ (song->compareWithLibrary (project, audioFolder), TargetTreeNode::sameTimestamp);
    writeProject (deviceMs - 5000);
    EXPECT_EQ (song->compareWithLibrary (project, audioFolder), TargetTreeNode::librarySourceOlder);
    writeWav (audioFolder.getChildFile ("Kick.wav"));
    writeProject (deviceMs + 5000);
    // The result is a set of flags: a project 5 s newer combined with a wav present in audioFolder
    // gives both bits.
    EXPECT_EQ (song->compareWithLibrary (project, audioFolder),
               TargetTreeNode::librarySourceNewer | TargetTreeNode::audioInLibrary);

    auto stereo = node ("Music/Hit.wav");
    auto stereoProject = writeText (folder.getChildFile ("Lib/Hit.songprj"), "<x/>");
    // A project with no timestamp, and no audio at the given path, compares as older.
    EXPECT_EQ (
        stereo->compareWithLibrary (stereoProject, folder.getChildFile ("Audio/Stereo/Hit.wav")),
        TargetTreeNode::librarySourceOlder);
}

//==============================================================================
// The scan as a job of the background pool.
TEST_F (AllTargetCollectionTest, SetRootScansInTheBackground)
{
    // While this pool exists, setRoot runs the scan as a background job and returns at once, so
    // results arrive as change messages.
    GlobalProgressThread pool;
    ChangeCounter counter;
    collection.addChangeListener (&counter);
    orvexSong ("MultiTrack/Live");

    collection.setRoot (root.getFullPathName());
    // Pumps the message loop in 20 ms steps, for up to 200 steps (4 s), until the first change
    // arrives.
    for (int i = 0; i < 200 && counter.changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_GT (counter.changes, 0);
    EXPECT_NE (node ("MultiTrack/Live/Live.set"), nullptr);
    EXPECT_EQ (collection.getRootPath(), root.getFullPathName());

    counter.changes = 0;
    collection.setRoot (root.getChildFile ("missing").getFullPathName());
    // Checked right after setRoot returns, before any message is pumped.
    EXPECT_EQ (collection.getRootNode()->children.size(), 0) << "the old tree is dropped at once";
    for (int i = 0; i < 50 && counter.changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // A missing root still ends in exactly one change message.
    EXPECT_EQ (counter.changes, 1);

    collection.removeChangeListener (&counter);
    // The collection is a fixture member and outlives this local pool and counter, so its
    // background work is stopped here first.
    collection.shutdown();
}
