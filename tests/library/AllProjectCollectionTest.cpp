/*
 * Tests AllProjectCollection scanning the project library into section views. SongView and
 * PlaylistView subscribe to a (model, type) section of the collection, and `scanNow` or
 * `refreshNow` fills their trees. The tests cover sorting, hiding of empty folders, the old
 * layouts being left out, missing sections being created and the LibraryPaths helpers. They also
 * cover songs with a completion marker, unique new folder names, bursts of refresh requests and
 * playlists that use a song. Further tests check that rescans do not reopen WAVs, how links are
 * handled and that save temporaries are left out.
 */
#include "library/AllProjectCollection.h"
#include "LibraryFixture.h"
#include "audio/AudioFileCache.h"
#include "core/CompletionMarker.h"
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// Counts `subSetChanged` calls so a test can tell how many times a scan updated the view.
struct SongView final : public SongProjectSubSet
{
    using SongProjectSubSet::SongProjectSubSet;
    int changes = 0;
    void subSetAboutToChange() override {}
    void subSetChanged() override { ++changes; }

    // Lists the root's direct children only. Folders appear as "[file name]" and songs by their
    // `songName`, not their file name.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (auto* child : getRoot()->children)
            result.add (child->isFolder() ? "[" + child->file.getFileName() + "]"
                                          : child->project->songName);
        return result;
    }
};

struct PlaylistView final : public PlaylistProjectSubSet
{
    using PlaylistProjectSubSet::PlaylistProjectSubSet;
    void subSetAboutToChange() override {}
    void subSetChanged() override {}
};
} // namespace

class AllProjectCollectionTest : public LibraryFixture
{
protected:
    // Saves an empty song and returns its project file. Model 5 goes to the stereo songs folder;
    // any other model goes to its section folder for type 2, below `relativeFolder`. The file name
    // defaults to the song name.
    juce::File song (int model,
                     const juce::String& relativeFolder,
                     const juce::String& name,
                     const juce::String& fileName = {})
    {
        SongProject s (2, 2, model == 5 ? 1 : 2, model);
        s.songName = name;
        auto dir = (model == 5 ? LibraryPaths::getStereoSongsFolder()
                               : LibraryPaths::getSectionFolder (model, 2))
                       .getChildFile (relativeFolder);
        s.projectFile = dir.getChildFile ((fileName.isEmpty() ? name : fileName) + ".songprj");
        s.save();
        return s.projectFile;
    }
};

TEST_F (AllProjectCollectionTest, ScanBuildsSortedSectionsAndSkipsOldLayouts)
{
    // The file names are ordered the other way round from the song names, so the expected order
    // proves that sorting uses song names.
    song (2, "", "Beta", "a-file");
    song (2, "", "Alpha", "z-file");
    song (2, "", "alpha lower");
    song (2, "Sub", "Inside");
    song (2, "", "Zeta");
    projectLib.getChildFile ("QuenA/Multitrack Songs/Empty").createDirectory();
    // `Outer` holds only the empty `Inner`. This checks that emptiness is judged through nested
    // folders, not just the top level.
    projectLib.getChildFile ("QuenA/Multitrack Songs/Outer/Inner").createDirectory();
    // Old layouts contribute nothing.
    auto old = projectLib.getChildFile ("SongLib/QuenA/Old.songprj");
    old.getParentDirectory().createDirectory();
    // The song is saved in the current section, then moved into the old SongLib layout, so it
    // exists only there.
    juce::File (song (2, "", "Old")).moveFileTo (old);

    AllProjectCollection collection;
    SongView all (collection, 2, 2);
    SongView filtered (collection, 2, 2);
    // Set before the scan, so the first fill of this view already hides empty folders.
    filtered.includeEmptyFolders = false;
    collection.scanNow();

    // Folders come first, then songs. "Zeta" sorting before "alpha lower" shows that upper case
    // sorts ahead of lower case.
    EXPECT_EQ (all.names(),
               juce::StringArray (
                   { "[Empty]", "[Outer]", "[Sub]", "Alpha", "Beta", "Zeta", "alpha lower" }));
    EXPECT_EQ (filtered.names(),
               juce::StringArray ({ "[Outer]", "[Sub]", "Alpha", "Beta", "Zeta", "alpha lower" }));
    EXPECT_EQ (filtered.getRoot()->children[0]->children.size(),
               0); // Outer shown, its empty Inner hidden
    EXPECT_TRUE (all.getRoot()->validateAll());
    // A single scan gives this view exactly one change notification.
    EXPECT_EQ (all.changes, 1);

    bool sawOld = false;
    // Walks every song in the whole song library, not just one view, to show the old-layout song
    // was not loaded anywhere.
    collection.getSongLibrary().getRoot()->forEachSong (
        [&] (SongProject& s) { sawOld |= s.songName == "Old"; });
    EXPECT_FALSE (sawOld);
}

// No section folders exist yet. The scan creates the folders each subscribed view asks for and
// leaves those views empty.
TEST_F (AllProjectCollectionTest, MissingSectionIsCreatedAndShownEmpty)
{
    AllProjectCollection collection;
    SongView orvex (collection, 3, 2);
    PlaylistView playlists (collection, 4, 4);
    collection.scanNow();
    EXPECT_TRUE (projectLib.getChildFile ("Orvex/Multitrack Songs").isDirectory());
    EXPECT_TRUE (orvex.getRoot()->children.isEmpty());
    EXPECT_TRUE (projectLib.getChildFile ("Zentrix/Multitrack Playlists").isDirectory());
    EXPECT_TRUE (playlists.getRoot()->children.isEmpty());
}

TEST_F (AllProjectCollectionTest, StereoSectionAndPathHelpers)
{
    auto file = song (5, "", "Walk In");
    AllProjectCollection collection;
    SongView stereo (collection, 1, 1);
    collection.scanNow();
    EXPECT_EQ (stereo.names(), juce::StringArray ({ "Walk In" }));

    // A file under "Stereo Songs" is model 5, type 1. A file under "QuenA/Multitrack Songs" is
    // model 2, type 2.
    EXPECT_EQ (LibraryPaths::getDeviceModelOfFile (file), 5);
    EXPECT_EQ (LibraryPaths::getProjectTypeOfFile (file), 1);
    auto quenA = projectLib.getChildFile ("QuenA/Multitrack Songs/x/s.songprj");
    EXPECT_EQ (LibraryPaths::getDeviceModelOfFile (quenA), 2);
    EXPECT_EQ (LibraryPaths::getProjectTypeOfFile (quenA), 2);
    EXPECT_EQ (LibraryPaths::getDeviceModelOfFile (projectLib.getChildFile ("quena/s.songprj")),
               2); // ignoring case
    EXPECT_EQ (LibraryPaths::getDeviceModelOfFile (folder.getChildFile ("QuenA/s.songprj")),
               0); // outside the library
    // In the legacy helper, the device folder may sit below "SongLib" or at the top of the
    // library. An unknown folder name gives 0.
    EXPECT_EQ (LibraryPaths::getDeviceModelOfLegacyFile (
                   projectLib.getChildFile ("SongLib/Orvex/a/s.songprj")),
               3);
    EXPECT_EQ (
        LibraryPaths::getDeviceModelOfLegacyFile (projectLib.getChildFile ("Zentrix/s.songprj")),
        4);
    EXPECT_EQ (
        LibraryPaths::getDeviceModelOfLegacyFile (projectLib.getChildFile ("Other/s.songprj")), 0);
    // "Stereo Playlists" gives type 3 and "Playlists" gives type 5.
    EXPECT_EQ (LibraryPaths::getProjectTypeOfFile (
                   projectLib.getChildFile ("Orvex/Stereo Playlists/p.playlistprj")),
               3);
    EXPECT_EQ (LibraryPaths::getProjectTypeOfFile (
                   projectLib.getChildFile ("Orvex/Playlists/p.playlistprj")),
               5);
    // Model 3 with type 1 resolves to the shared stereo songs folder. Type 0 gives an empty
    // `File`, and `getDeviceFolder(0)` is the library root itself.
    EXPECT_EQ (LibraryPaths::getSectionFolder (3, 1), LibraryPaths::getStereoSongsFolder());
    EXPECT_EQ (LibraryPaths::getSectionFolder (3, 0), juce::File());
    EXPECT_EQ (LibraryPaths::getDeviceFolder (0), projectLib);
    // Two types under the same device folder share a section. A stereo song and a QuenA song do
    // not.
    EXPECT_TRUE (LibraryPaths::isInSameSection (
        quenA, projectLib.getChildFile ("QuenA/Playlists/p.playlistprj")));
    EXPECT_FALSE (LibraryPaths::isInSameSection (quenA, file));
}

TEST_F (AllProjectCollectionTest, UnfinishedSongsDisappearDuringTheScan)
{
    auto audioFolder = audioLib.getChildFile ("Unfinished");
    auto wav = writeWav (audioFolder.getChildFile ("t.wav"));
    // The marker file is written directly and no CompletionMarker object holds it, so the scan
    // treats the import as abandoned.
    audioFolder.getChildFile ("_marker_.tmp").replaceWithText ("Completion marker");
    SongProject s (2, 2, 2, 2);
    s.songName = "Unfinished";
    s.addTrack (0, "T", 0, false, 0, wav, {}, 6, -1);
    s.saveAs (LibraryPaths::getSectionFolder (2, 2));

    AllProjectCollection collection;
    SongView view (collection, 2, 2);
    collection.scanNow();
    EXPECT_TRUE (view.names().isEmpty());
    // The scan deletes the abandoned song entirely, both its audio folder and its project file.
    EXPECT_FALSE (audioFolder.exists());
    EXPECT_FALSE (s.projectFile.exists());
}

namespace
{
/** A song whose audio folder may hold a completion marker, and what a scan makes of it. */
struct MarkedSongCase
{
    const char* name;
    // Slashes in this path make the song's folder sit inside a session folder.
    const char* audioFolder;  // relative to the Audio File Library
    // An empty string gives no tokens, so no extra folders are made.
    const char* otherFolders; // made beside or below it, separated by '|' (may be empty)
    // `none` writes no marker. `abandoned` writes the marker file with nothing holding it. `live`
    // writes it through a CompletionMarker kept alive for the whole test.
    enum
    {
        none,
        abandoned,
        live
    } marker;
    // The outcome expected after the scan: whether the song is listed, whether its project file
    // remains, and whether its audio folder remains.
    bool listed, projectKept, folderKept;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const MarkedSongCase& c, std::ostream* os) { *os << c.name; }

const MarkedSongCase markedSongCases[] = {
    { "Finished", "Done", "", MarkedSongCase::none, true, true, true },
    { "Abandoned", "Dead", "", MarkedSongCase::abandoned, false, false, false },
    { "LiveImportIsHiddenAndKept", "Busy", "", MarkedSongCase::live, false, true, true },
    { "AbandonedInASessionFolder",
      "Session/Dead",
      "Session/Other",
      MarkedSongCase::abandoned,
      false,
      false,
      false },
    { "FinishedInASessionFolder",
      "Session/Done",
      "Session/Other",
      MarkedSongCase::none,
      true,
      true,
      true },
    // A folder with a folder inside cannot be told marker-free from its links alone; no import
    // writes a folder there, so the dead run's folder stays with what else it holds.
    { "AbandonedWithAFolderInside",
      "Dead",
      "Dead/Extra",
      MarkedSongCase::abandoned,
      false,
      false,
      true },
    { "FinishedWithAFolderInside", "Done", "Done/Extra", MarkedSongCase::none, true, true, true },
};

class MarkedSongTest : public AllProjectCollectionTest,
                       public ::testing::WithParamInterface<MarkedSongCase>
{};
} // namespace

TEST_P (MarkedSongTest, ScanListsRemovesOrHidesTheSong)
{
    const auto& c = GetParam();
    auto audioFolder = audioLib.getChildFile (c.audioFolder);
    auto wav = writeWav (audioFolder.getChildFile ("t.wav"));
    for (auto& other : juce::StringArray::fromTokens (c.otherFolders, "|", {}))
        ASSERT_TRUE (audioLib.getChildFile (other).createDirectory().wasOk());
    // Declared before the project is saved and kept until the test ends, so in the `live` case the
    // marker stays held throughout the scan.
    CompletionMarker held;
    if (c.marker == MarkedSongCase::abandoned)
    {
        ASSERT_TRUE (
            CompletionMarker::getMarkerFile (audioFolder).replaceWithText (CompletionMarker::text));
    }
    if (c.marker == MarkedSongCase::live)
    {
        ASSERT_EQ (held.write (audioFolder), CompletionMarker::WriteResult::written);
    }
    SongProject s (2, 2, 2, 2);
    s.songName = "Marked";
    s.addTrack (0, "T", 0, false, 0, wav, {}, 6, -1);
    // `saveAs` returns 0 on success.
    ASSERT_EQ (s.saveAs (LibraryPaths::getSectionFolder (2, 2)), 0);

    AllProjectCollection collection;
    SongView view (collection, 2, 2);
    collection.scanNow();
    EXPECT_EQ (view.names(), c.listed ? juce::StringArray ("Marked") : juce::StringArray());
    EXPECT_EQ (s.projectFile.existsAsFile(), c.projectKept);
    EXPECT_EQ (audioFolder.isDirectory(), c.folderKept);
    // Nothing else of the library goes.
    for (auto& other : juce::StringArray::fromTokens (c.otherFolders, "|", {}))
    {
        // Only folders outside the song's own audio folder must survive. Folders inside it follow
        // `folderKept`.
        if (! audioLib.getChildFile (other).isAChildOf (audioFolder))
        {
            EXPECT_TRUE (audioLib.getChildFile (other).isDirectory()) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MarkedSongTest,
                          ::testing::ValuesIn (markedSongCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (AllProjectCollectionTest, NewFoldersAreUnique)
{
    AllProjectCollection collection;
    SongView view (collection, 2, 2);
    collection.scanNow();
    // Both folders are made in the same parent, so the second gets "(1)" appended directly after
    // the name, with no space.
    auto first = collection.createNewFolder (*view.getRoot());
    auto second = collection.createNewFolder (*view.getRoot());
    EXPECT_EQ (first.getFileName(), "New folder");
    EXPECT_EQ (second.getFileName(), "New folder(1)");
    EXPECT_TRUE (second.isDirectory());
}

// Three `refreshAll` calls 40 ms apart produce no refresh while they keep coming. Once things have
// been quiet for 600 ms, exactly one refresh has run.
TEST_F (AllProjectCollectionTest, RefreshBurstsGiveOneScan)
{
    AllProjectCollection collection;
    AllProjectCollection::refreshAll();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    AllProjectCollection::refreshAll();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    AllProjectCollection::refreshAll();
    EXPECT_EQ (collection.getRefreshCount(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_EQ (collection.getRefreshCount(), 1);
}

TEST_F (AllProjectCollectionTest, PlaylistsUsingASong)
{
    auto used = song (3, "", "Used");
    song (3, "", "Other");
    // Each playlist gets an entry for "Other", and an entry for "Used" only when `withSong` is
    // true.
    auto makePlaylist =
        [&] (const juce::String& relative, const juce::String& name, bool withSong) {
            PlaylistProject p (4, projectLib.getChildFile ("Orvex").getChildFile (relative));
            p.setPlaylistName (name);
            if (withSong)
                p.entries.add (new PlaylistEntry (used, 3, 0));
            p.entries.add (new PlaylistEntry (
                LibraryPaths::getSectionFolder (3, 2).getChildFile ("Other.songprj"), 3, 0));
            p.save();
        };
    makePlaylist ("Multitrack Playlists", "Zulu", true);
    makePlaylist ("Multitrack Playlists/Tour", "Alpha", true);
    makePlaylist ("Multitrack Playlists", "Without", false);
    // The PlaylistLib playlist belongs to the old layout. Even though it uses the song, the query
    // must leave it out.
    projectLib.getChildFile ("PlaylistLib").createDirectory();
    auto old = projectLib.getChildFile ("PlaylistLib/Old.playlistprj");
    PlaylistProject oldPlaylist (4, old.getParentDirectory());
    oldPlaylist.entries.add (new PlaylistEntry (used, 3, 0));
    oldPlaylist.save();

    AllProjectCollection collection;
    collection.scanNow();
    auto songObject = openSongProject (used, 3);
    juce::StringArray lines;
    collection.listPlaylistsUsingSong (3, *songObject, lines);
    // Playlists are reported by playlist name, sorted, each with a "- " prefix. The one without
    // the song is absent.
    EXPECT_EQ (lines, juce::StringArray ({ "- Alpha", "- Zulu" }));

    // This view subscribes after `scanNow`, so `refreshNow` is what fills it.
    PlaylistView section (collection, 3, 4);
    collection.refreshNow (section);
    ASSERT_EQ (section.getRoot()->children.size(), 3); // the Tour folder and two playlists
    EXPECT_TRUE (section.getRoot()->children[0]->isFolder());
    EXPECT_TRUE (section.getRoot()->validateAll());

    // Child 2 is "Zulu", after the Tour folder and "Without". The songs have no tracks, so every
    // length is 00:00.
    auto summary = PlaylistSummary::create (*section.getRoot()->children[2]->playlist);
    EXPECT_EQ (summary.title, "Zulu");
    EXPECT_EQ (summary.totalLine, "Total length: 00:00");
    ASSERT_EQ (summary.rows.size(), 2);
    EXPECT_EQ (summary.rows[0], juce::StringArray ({ "1", "Used", "00:00", "No Wait" }));
}

namespace
{
/** Every song of a fresh scan as "name: verdict, rate codes of its tracks", sorted; the facts
    the scan learns are saved as the application saves them. */
juce::StringArray scanAndDescribe()
{
    AllProjectCollection collection;
    collection.scanNow();
    juce::StringArray lines;
    collection.getSongLibrary().getRoot()->forEachSong ([&] (SongProject& s) {
        juce::String message;
        const bool valid =
            s.validate (LibraryPaths::getDeviceModelOfFile (s.projectFile), &message);
        auto line = s.songName + ": " + (valid ? juce::String ("ok") : message);
        for (auto* t : s.tracks)
            line << " " << t->getSampleRateCode();
        s.flushPendingSave();
        lines.add (line);
    });
    lines.sort (false);
    return lines;
}

/** Replaces the file's bytes by garbage of the same length and gives it back its modification
    time to the nanosecond: only a reader that opens the file can tell. */
void garble (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // The size and times are read before overwriting, so the same length can be written and the
    // same times restored.
    struct stat before;
    ASSERT_EQ (::stat (path.c_str(), &before), 0);
    juce::MemoryBlock junk ((size_t) before.st_size);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) (i * 7 + 3);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));
    // `utimensat` restores both the access and the modification time to the nanosecond. A check
    // based on size and time therefore sees no change.
    const timespec times[] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
}
} // namespace

TEST_F (AllProjectCollectionTest, SecondScanOpensNoWavFile)
{
    juce::Array<juce::File> wavs;
    auto makeSong = [&] (int model, const juce::String& name, double rate, int tracks) {
        // The first constructor argument follows the rate: 1 for 44.1 kHz and 2 otherwise,
        // matching the rate codes in `expected`.
        SongProject s (rate == 44100.0 ? 1 : 2, 2, model == 5 ? 1 : 2, model);
        s.songName = name;
        for (int t = 0; t < tracks; ++t)
        {
            auto wav = writeWav (
                audioLib.getChildFile (name).getChildFile ("t" + juce::String (t) + ".wav"), rate);
            wavs.add (wav);
            s.addTrack (t, "T" + juce::String (t), 0, false, 0, wav, {}, 6, -1); // never checked
        }
        s.saveAs (model == 5 ? LibraryPaths::getStereoSongsFolder()
                             : LibraryPaths::getSectionFolder (model, 2));
    };
    makeSong (3, "Live", 44100.0, 2);
    makeSong (2, "Ballad", 48000.0, 3);
    makeSong (5, "Walk", 48000.0, 1);

    const juce::StringArray expected ({ "Ballad: ok 2 2 2", "Live: ok 1 1", "Walk: ok 2" });
    EXPECT_EQ (scanAndDescribe(), expected);

    // Same size, same time, no longer a wav file; and nothing cached from the first scan.
    for (auto& wav : wavs)
        garble (wav);
    // Drops the in-memory cache, so the second scan can only rely on what the first scan saved
    // into the projects.
    AudioFileCache::deleteInstance();
    EXPECT_EQ (scanAndDescribe(), expected);

    // The garbage is seen as soon as a file's time says it changed.
    ASSERT_TRUE (wavs[0].setLastModificationTime (juce::Time::getCurrentTime()
                                                  + juce::RelativeTime::seconds (10)));
    EXPECT_EQ (
        scanAndDescribe(),
        juce::StringArray ({ "Ballad: ok 2 2 2", "Live: Missing Wav file. 6 1", "Walk: ok 2" }));
}

TEST_F (AllProjectCollectionTest, ListingTellsProjectsFromFoldersAndLeavesLinkedFoldersOut)
{
    auto section = LibraryPaths::getSectionFolder (2, 2);
    song (2, "", "Plain");
    // A folder whose name ends in ".songprj" is listed as a folder, and the song inside it is
    // found.
    song (2, "Named Like A Song.songprj", "Inner");
    section.getChildFile ("notes.txt").replaceWithText ("not a song");
    // A link to a project file is a project; a link to a folder is never followed.
    auto outside = folder.getChildFile ("Outside");
    SongProject elsewhere (2, 2, 2, 2);
    elsewhere.songName = "Linked";
    elsewhere.projectFile = outside.getChildFile ("Linked.songprj");
    ASSERT_EQ (elsewhere.save(), 0);
    ASSERT_TRUE (
        elsewhere.projectFile.createSymbolicLink (section.getChildFile ("Alias.songprj"), false));
    // A link to a folder outside the section. It must not appear in the listing at all.
    ASSERT_TRUE (outside.createSymbolicLink (section.getChildFile ("Outside"), false));

    AllProjectCollection collection;
    SongView view (collection, 2, 2);
    collection.scanNow();
    // The linked project is listed under its song name "Linked". "notes.txt" and the folder link
    // do not appear.
    EXPECT_EQ (view.names(),
               juce::StringArray ({ "[Named Like A Song.songprj]", "Linked", "Plain" }));
    ASSERT_EQ (view.getRoot()->children[0]->children.size(), 1);
    EXPECT_EQ (view.getRoot()->children[0]->children[0]->project->songName, "Inner");
}

// Regression: a writer killed between writing its temporary file and renaming it into place
// leaves the temporary beside the project ("Intro_temp1a2b3c4d.songprj", or hidden with a leading
// dot), and every scan listed it as a second song that could be exported, renamed or deleted.
TEST_F (AllProjectCollectionTest, ScansLeaveOutHiddenFilesAndSaveTemporaries)
{
    // Hidden copies and "_temp" copies of "Intro" sit beside the real project and must not be
    // listed. That includes the hidden ".notes.songprj".
    const auto intro = song (2, "", "Intro");
    const auto dir = intro.getParentDirectory();
    for (auto* leftover :
         { ".Intro_temp1a2b3c4d.songprj", "Intro_temp9f8e7d.songprj", ".notes.songprj" })
        ASSERT_TRUE (intro.copyFileTo (dir.getChildFile (leftover)));
    // A temporary whose project is not there is the only copy of a first save: it is listed.
    // So is a song whose own name merely looks like one.
    song (2, "", "Outro", "Outro_temp5c6d");
    song (2, "", "Take_temp1");
    const auto playlists = LibraryPaths::getSectionFolder (2, ProjectType::MultitrackPlaylist);
    PlaylistProject gig (ProjectType::MultitrackPlaylist, playlists);
    gig.setPlaylistName ("Gig");
    ASSERT_EQ (gig.save(), 0);
    // The same rule applies to playlists: only "Gig.playlistprj" should be listed.
    for (auto* leftover : { ".Gig_temp1a2b3c4d.playlistprj", "Gig_tempabc.playlistprj" })
        ASSERT_TRUE (gig.projectFile.copyFileTo (playlists.getChildFile (leftover)));

    AllProjectCollection collection;
    SongView songs (collection, 2, 2);
    PlaylistView playlistView (collection, 2, ProjectType::MultitrackPlaylist);
    collection.scanNow();

    // "Outro" is listed from "Outro_temp5c6d.songprj" because no "Outro.songprj" exists beside it.
    // "Take_temp1" is a real song name.
    EXPECT_EQ (songs.names(), juce::StringArray ({ "Intro", "Outro", "Take_temp1" }));
    juce::StringArray listed;
    for (auto* child : playlistView.getRoot()->children)
        listed.add (child->file.getFileName());
    EXPECT_EQ (listed, juce::StringArray ({ "Gig.playlistprj" }));
}
