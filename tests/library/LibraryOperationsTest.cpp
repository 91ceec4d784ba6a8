/*
 * Runs LibraryOperations renames, copies, moves, deletions and song reallocation against real
 * folders in a temporary Project Library. Every question and warning goes to a ScriptedPrompts
 * installed as the UserPrompts handler. Each test writes songs and playlists through SongProject
 * and PlaylistProject, then calls scanNow on the AllProjectCollection so the operations can find
 * which playlists use which song. It then checks the returned file, the folder contents and the
 * exact texts shown. Later fixtures wrap the scripted prompts in LockProbingPrompts, which checks
 * that the collection's lock is free at every prompt and can change the library while a question
 * is open.
 */
#include "library/LibraryOperations.h"
#include "LibraryFixture.h"
#include "core/UserPrompts.h"
#include "library/LibraryNames.h"
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
/** Answers the operations' questions from a script and records everything shown. A question
    nobody scripted fails the test and is answered no. */
struct ScriptedPrompts final : public UserPrompts
{
    // One record per prompt. A warning is stored with both button fields empty.
    struct Shown
    {
        juce::String title, text, yesButton, noButton;
        // Only confirm() stores a yes button, so a non-empty one marks a question and an empty one
        // marks a warning.
        bool isQuestion() const { return yesButton.isNotEmpty(); }
    };

    // A warning needs no answer, so it is only recorded and takes nothing from the script.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        shown.push_back ({ title, text, {}, {} });
    }

    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String& yesButton,
                  const juce::String& noButton) override
    {
        // The question is recorded before an answer is taken, so an unscripted question still
        // shows up in `shown` and in shownTexts() when the test fails.
        shown.push_back ({ title, text, yesButton, noButton });
        // Once the script runs out, the failure is reported but false is returned, so the
        // operation takes its cancel path and the test runs on to its other checks.
        if (answers.empty())
        {
            ADD_FAILURE() << "unscripted question: " << title << ": " << text;
            return false;
        }
        // Answers are used first in, first out: { false, false, true } answers the first two
        // questions no and the third yes.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Every prompt in the order shown. Tests clear it between steps to check only the latest
    // operation.
    std::vector<Shown> shown;
    // The scripted answers still unused. Tests fill it before the operation that asks.
    std::deque<bool> answers;
};

// Lists only the direct children of the folder, both files and folders, by bare name.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // sort (false) does not ignore case and compares character by character. So
    // "A-copy(2).songprj" comes before "A-copy.songprj" ('(' is below '.'), and "A.songprj" comes
    // before "Inner".
    names.sort (false);
    return names;
}

// Builds a StringArray from a braced list of juce::String, so expected lines joined from literals
// and Strings with + can be compared in one EXPECT_EQ.
juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (auto& item : items)
        result.add (item);
    return result;
}

// Reloads the song from its file, so the levels are the ones saved on disk, one per track in track
// order.
juce::Array<float> levelsOf (const juce::File& songFile)
{
    SongProject song (songFile);
    juce::Array<float> levels;
    for (auto* track : song.tracks)
        levels.add (track->monitorLevel);
    return levels;
}
} // namespace

/** The library operations on real library folders, answered through scripted prompts. */
class LibraryOperationsTest : public LibraryFixture
{
protected:
    // Order matters: the prompts are installed before any operation can ask. Drums.wav is written
    // into the Audio File Library as the audio of every track makeSong adds. The collection is
    // made before `ops`, which is built on it.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        UserPrompts::install (&prompts);
        wav = writeWav (audioLib.getChildFile ("Drums.wav"));
        collection = std::make_unique<AllProjectCollection>();
        ops = std::make_unique<LibraryOperations> (*collection);
    }

    void TearDown() override
    {
        // Teardown runs in reverse: `ops` goes before the collection it was built on, and the
        // prompt handler is removed before `prompts` is destroyed.
        ops.reset();
        collection.reset();
        UserPrompts::install (nullptr);
        LibraryFixture::TearDown();
    }

    /** A section folder of the library, made when missing (as the explorer's views do). */
    static juce::File songsOf (int model) { return section (model, 2); }
    static juce::File playlistsOf (int model) { return section (model, 4); }
    // Tests pass a device model number, while songsOf and playlistsOf fix the project type numbers
    // 2 and 4. The tests never build these paths by hand.
    static juce::File section (int model, int type)
    {
        auto dir = LibraryPaths::getSectionFolder (model, type);
        dir.createDirectory();
        return dir;
    }

    /** A multitrack song with one track per level (channels 0, 1, ...). */
    juce::File makeSong (const juce::File& dir,
                         const juce::String& name,
                         std::initializer_list<float> levels = { 0.0f },
                         int rateCode = 2,
                         int resolutionCode = 2)
    {
        // The device model comes from the folder the song goes into, so a song made in songsOf (3)
        // is saved as a model 3 song. rateCode 3 gives the 88.2 kHz that the reallocation warnings
        // name.
        SongProject song (rateCode, resolutionCode, 2, LibraryPaths::getDeviceModelOfFile (dir));
        song.songName = name;
        int channel = 0;
        // Each level becomes one track on the next channel (0, 1, ...), every track playing the
        // current `wav`. A test that swaps `wav` first picks other audio.
        for (auto level : levels)
            song.addTrack (channel++, "Track", level, false, 0.0f, wav, {}, 2, -1);
        // The file name is the song name plus ".songprj", so song and file names agree; the rename
        // and copy checks compare both.
        song.projectFile = dir.getChildFile (name + ".songprj");
        // A non-zero result from save() fails the test but still returns the path.
        EXPECT_EQ (song.save(), 0);
        return song.projectFile;
    }

    juce::File makePlaylist (const juce::File& dir,
                             const juce::String& name,
                             const juce::Array<juce::File>& songs)
    {
        PlaylistProject playlist (4, dir);
        playlist.setPlaylistName (name);
        for (auto& song : songs)
            playlist.entries.add (new PlaylistEntry (song, 1, 0));
        // Checks that each song added one entry, so an empty `songs` gives an empty playlist such
        // as "Taken".
        EXPECT_EQ (playlist.entries.size(), songs.size());
        EXPECT_EQ (playlist.save(), 0);
        return playlist.projectFile;
    }

    // A file is read into a SongProject at the moment the node is built. A test that deletes the
    // file afterwards still holds a node for the old song.
    static SongProjectLibraryNode::Ptr songNode (const juce::File& file)
    {
        return file.isDirectory() ? new SongProjectLibraryNode (file)
                                  : new SongProjectLibraryNode (SongProject (file));
    }

    static PlaylistProjectLibraryNode::Ptr playlistNode (const juce::File& file)
    {
        // Always reads a playlist file, so it cannot stand for a folder. Folder nodes are built
        // directly where a test needs one.
        return new PlaylistProjectLibraryNode (PlaylistProject (file, false));
    }

    /** Everything shown so far, one "title | text | yes | no" line each. */
    juce::StringArray shownTexts() const
    {
        // A warning gives "title | text" and a question gives "title | text | yes | no", which
        // lets the tests tell them apart in one string.
        juce::StringArray lines;
        for (auto& s : prompts.shown)
            lines.add (s.title + " | " + s.text
                       + (s.isQuestion() ? " | " + s.yesButton + " | " + s.noButton : ""));
        return lines;
    }

    // Every test uses these scripted prompts, installed in SetUp and removed in TearDown.
    ScriptedPrompts prompts;
    juce::File wav;
    std::unique_ptr<AllProjectCollection> collection;
    std::unique_ptr<LibraryOperations> ops;
};

// On a file system that ignores case, "Intro" and "intro" are one file, so a case-only rename must
// not be refused as a clash with the song itself.
TEST_F (LibraryOperationsTest, CaseOnlyRenameOfASongIsNoClash)
{
    // Model 2's song section. In the stored paths its songs appear under QuenA/Multitrack Songs.
    auto section = songsOf (2);
    auto intro = makeSong (section, "Intro");
    collection->scanNow();

    // Expected: no prompt at all, one file under the new case, and the name inside the file
    // updated too.
    auto result = ops->renameSong (*songNode (intro), "intro");

    EXPECT_TRUE (prompts.shown.empty()) << shownTexts().joinIntoString ("\n");
    EXPECT_EQ (result, section.getChildFile ("intro.songprj"));
    EXPECT_EQ (fileNamesIn (section), juce::StringArray ({ "intro.songprj" }));
    EXPECT_EQ (SongProject (result).songName, "intro");
}

// Regression: on a file system that tells case apart, "intro" next to "Intro" is another song.
TEST_F (LibraryOperationsTest, CaseOnlyRenameOntoAnotherSongIsRefused)
{
    auto section = songsOf (2);
    auto upper = makeSong (section, "Intro");
    auto lower = makeSong (section, "intro", { -3.0f });
    // If both paths name one file, the second makeSong wrote over the first and no clash can be
    // set up.
    if (LibraryNames::isSameFile (upper, lower))
        GTEST_SKIP() << "this file system ignores case";
    collection->scanNow();

    // A refused rename returns the song's unchanged file.
    EXPECT_EQ (ops->renameSong (*songNode (upper), "intro"), upper);

    EXPECT_EQ (
        shownTexts(),
        juce::StringArray (
            { "Song Rename | Failed to rename the Song. Another Song 'intro' already exists." }));
    // The second song still has its own -3 dB level, so it was not overwritten by the renamed one.
    EXPECT_EQ (levelsOf (lower), juce::Array<float> ({ -3.0f }));
    // The refused song keeps its old name inside the file as well.
    EXPECT_EQ (SongProject (upper).songName, "Intro");
}

// Rehearsal lies in the sub-folder Spring and lists Intro second, so this checks both that
// playlists in sub-folders are found and that the entry order survives.
TEST_F (LibraryOperationsTest, RenamingASongUsedByTwoPlaylistsRewritesBoth)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto other = makeSong (songsOf (2), "Other");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro, other });
    auto rehearsal =
        makePlaylist (playlistsOf (2).getChildFile ("Spring"), "Rehearsal", { other, intro });
    collection->scanNow();
    // One yes for the single question naming both playlists.
    prompts.answers = { true };

    auto result = ops->renameSong (*songNode (intro), "Opener");

    // With two users the text says "Playlists" and the yes button "Playlists". The playlists are
    // listed one per "- " line.
    EXPECT_EQ (
        shownTexts(),
        juce::StringArray ({ "Song Rename | The Song 'Intro' is used by the following "
                             "Playlists:\n- Gig\n- Rehearsal\nDo you confirm this Song "
                             "renaming? | Yes, rename and update the Playlists | No, cancel" }));
    EXPECT_EQ (result, songsOf (2).getChildFile ("Opener.songprj"));
    EXPECT_FALSE (intro.exists());
    EXPECT_EQ (SongProject (result).songName, "Opener");
    for (auto& playlist : { gig, rehearsal })
    {
        auto text = playlist.loadFileAsString();
        // Playlists store song paths below the "{$ProjectLib}" placeholder, so a rename must
        // rewrite that text. The untouched song's path must stay as it was.
        EXPECT_TRUE (text.contains ("{$ProjectLib}/QuenA/Multitrack Songs/Opener.songprj")) << text;
        EXPECT_TRUE (text.contains ("{$ProjectLib}/QuenA/Multitrack Songs/Other.songprj")) << text;
        EXPECT_FALSE (text.contains ("Intro.songprj")) << text;
    }
    // The entry order of each playlist is kept.
    PlaylistProject reloaded (rehearsal, false);
    ASSERT_EQ (reloaded.entries.size(), 2);
    // Entry 1 was Intro in Rehearsal, so the rewrite replaced it in place and did not move it to
    // the end.
    EXPECT_EQ (reloaded.entries[1]->song->songName, "Opener");
}

// Answering no leaves the song file and the playlist text byte for byte as before.
TEST_F (LibraryOperationsTest, DecliningTheRenameChangesNothing)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro });
    auto before = gig.loadFileAsString();
    collection->scanNow();
    prompts.answers = { false };

    EXPECT_EQ (ops->renameSong (*songNode (intro), "Opener"), intro);

    ASSERT_EQ (prompts.shown.size(), 1u);
    // With one user the text and yes button say "Playlist" in the singular.
    EXPECT_EQ (prompts.shown[0].text,
               "The Song 'Intro' is used by the following Playlist:\n- Gig\nDo you confirm this "
               "Song renaming?");
    EXPECT_EQ (prompts.shown[0].yesButton, "Yes, rename and update the Playlist");
    EXPECT_EQ (fileNamesIn (songsOf (2)), juce::StringArray ({ "Intro.songprj" }));
    EXPECT_EQ (gig.loadFileAsString(), before);
}

// Copies go next to the original as "-copy", then "-copy(2)". The song name inside each copy
// follows its file name.
TEST_F (LibraryOperationsTest, CopiesTakeCopyThenNumberedCopyNames)
{
    auto section = songsOf (2);
    auto a = makeSong (section, "A", { -3.0f, -9.0f });
    collection->scanNow();

    // The source has no users and plays at model 2 both times, so copying asks nothing.
    EXPECT_EQ (ops->copySong (*songNode (a), section), section.getChildFile ("A-copy.songprj"));
    EXPECT_EQ (ops->copySong (*songNode (a), section), section.getChildFile ("A-copy(2).songprj"));

    EXPECT_TRUE (prompts.shown.empty()) << shownTexts().joinIntoString ("\n");
    EXPECT_EQ (fileNamesIn (section),
               juce::StringArray ({ "A-copy(2).songprj", "A-copy.songprj", "A.songprj" }));
    SongProject copy (section.getChildFile ("A-copy(2).songprj"));
    EXPECT_EQ (copy.songName, "A-copy(2)");
    ASSERT_EQ (copy.tracks.size(), 2);
    // The copy's tracks point at the same wav in the Audio File Library, and the two levels are
    // kept in order.
    EXPECT_EQ (copy.tracks[0]->audioFile, wav); // the wav is shared, not copied
    EXPECT_EQ (copy.tracks[1]->monitorLevel, -9.0f);
    // No audio was copied, so Drums.wav is still the only file in the Audio File Library.
    EXPECT_EQ (fileNamesIn (audioLib), juce::StringArray ({ "Drums.wav" }));

    // A section copied next to itself follows the same rule.
    auto set = section.getChildFile ("Set");
    makeSong (set, "B");
    // A copied folder gets the same "-copy" name but no extension, and holds a copy of every song
    // while the source folder stays as it was.
    EXPECT_EQ (ops->copySong (*songNode (set), section), section.getChildFile ("Set-copy"));
    EXPECT_EQ (fileNamesIn (section.getChildFile ("Set-copy")),
               juce::StringArray ({ "B.songprj" }));
    EXPECT_EQ (fileNamesIn (set), juce::StringArray ({ "B.songprj" }));
}

// Levels, worked through: the loudest of { 0, -6 } moves to -12 on entering model 3, so every
// track drops 12 dB to { -12, -18 }. Moving back raises them by 12 dB to { 0, -6 }.
TEST_F (LibraryOperationsTest, MovingIntoOrvexAndBackShiftsLevels)
{
    auto song = makeSong (songsOf (2), "Ballad", { 0.0f, -6.0f });
    collection->scanNow();

    // The song keeps its file name in the other device's section, and the old file is gone.
    auto inOrvex = ops->moveSong (*songNode (song), songsOf (3));
    ASSERT_EQ (inOrvex, songsOf (3).getChildFile ("Ballad.songprj"));
    EXPECT_FALSE (song.exists());
    EXPECT_EQ (levelsOf (inOrvex), juce::Array<float> ({ -12.0f, -18.0f }));

    auto back = ops->moveSong (*songNode (inOrvex), songsOf (2));
    ASSERT_EQ (back, song);
    EXPECT_FALSE (inOrvex.exists());
    EXPECT_EQ (levelsOf (back), juce::Array<float> ({ 0.0f, -6.0f }));
    // No playlist uses the song, and its format plays on both models, so neither move asks or
    // warns.
    EXPECT_TRUE (prompts.shown.empty()) << shownTexts().joinIntoString ("\n");
}

// A table row: device models before and after reallocation, and track levels before and after.
struct LevelCase
{
    const char* name;
    int from, to;
    std::vector<float> before, after;
};
// Lets gtest print a row by its name instead of its raw bytes when an assertion names the
// parameter.
void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.name; }
// Worked rows into model 3: { 6, -3 } drops 18 dB so 6 lands on -12, giving { -12, -21 }. { -20,
// -30 } is already at or below -12 and stays. { 0, -60 } drops 12 dB, and -72 stops at -64. Out of
// model 3: { -20, -30 } rises 12 dB to { -8, -18 }. { -6, -10 } rises only 6 dB so the loudest
// reaches 0. Between models 1 and 2 nothing changes, even 3 and -70.
const LevelCase levelCases[] = {
    { "IntoOrvexLoudestAboveMinus12", 2, 3, { 6.0f, -3.0f }, { -12.0f, -21.0f } },
    { "IntoOrvexAlreadyQuiet", 1, 3, { -20.0f, -30.0f }, { -20.0f, -30.0f } },
    { "IntoOrvexNeverBelowMinus64", 4, 3, { 0.0f, -60.0f }, { -12.0f, -64.0f } },
    { "OutOfOrvexQuietSongRaisedBy12", 3, 2, { -20.0f, -30.0f }, { -8.0f, -18.0f } },
    { "OutOfOrvexLoudestToZero", 3, 4, { -6.0f, -10.0f }, { 0.0f, -4.0f } },
    { "BetweenOtherDevicesUnchanged", 1, 2, { 3.0f, -70.0f }, { 3.0f, -70.0f } },
};

// The level table runs on the full fixture, so the prompts stay installed and the test can check
// that nothing was shown.
class LibraryOperationsLevelTest : public LibraryOperationsTest,
                                   public ::testing::WithParamInterface<LevelCase>
{};

TEST_P (LibraryOperationsLevelTest, ReallocationShiftsMonitorLevels)
{
    const auto& c = GetParam();
    // The song is built in memory with the same codes makeSong uses by default, and is never
    // saved. reallocateSong is static and works on the object alone.
    SongProject song (2, 2, 2, c.from);
    song.songName = "S";
    for (size_t i = 0; i < c.before.size(); ++i)
        song.addTrack ((int) i, "T", c.before[i], false, 0.0f, wav, {}, 2, -1);

    // Needs no collection and no files; the result is read straight off the tracks.
    LibraryOperations::reallocateSong (song, c.to);

    std::vector<float> after;
    for (auto* track : song.tracks)
        after.push_back (track->monitorLevel);
    EXPECT_EQ (after, c.after);
    // Besides the levels, reallocation sets the song's device model to the target.
    EXPECT_EQ (song.deviceModel, c.to);
    // Every row uses a format all models accept, so no row may warn.
    EXPECT_TRUE (prompts.shown.empty());
}

// Each instance is named after its row, e.g.
// Table/LibraryOperationsLevelTest.ReallocationShiftsMonitorLevels/IntoOrvexAlreadyQuiet.
INSTANTIATE_TEST_SUITE_P (Table,
                          LibraryOperationsLevelTest,
                          ::testing::ValuesIn (levelCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Rate code 3 gives an 88.2 kHz song on model 3. Moving it to model 2 shows one warning, yet the
// move still goes through.
TEST_F (LibraryOperationsTest, MovingAnUnplayableSongWarnsAndStillMoves)
{
    auto live = makeSong (songsOf (3), "Live", { -12.0f }, 3);
    collection->scanNow();

    auto moved = ops->moveSong (*songNode (live), songsOf (2));

    // A warning, not a question, so no answer is scripted. The text names the target device and
    // the rate it cannot play.
    EXPECT_EQ (shownTexts(),
               juce::StringArray ({ "Song Reallocation Warning | The Song 'Live' can't be exported "
                                    "to the device Quen-A.\n\nThe sampling rate 88.2 kHz is not "
                                    "supported by this device." }));
    EXPECT_EQ (moved, songsOf (2).getChildFile ("Live.songprj"));
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_FALSE (live.exists());
}

TEST_F (LibraryOperationsTest, ReallocationListsEveryProblem)
{
    // Channel 20 is the 21st channel: the message counts channels from one against the maximum of
    // 16.
    SongProject song (3, 3, 2, 3); // 88.2 kHz, 32-bit, on Orvex with two units
    song.songName = "Wide";
    song.syncUnits = 2;
    song.addTrack (20, "T", 0.0f, false, 0.0f, wav, {}, 3, -1);

    // Reallocation to model 1 sets syncUnits back to 1 and gathers all three problems into one
    // warning, each after a blank line, in the order rate, resolution, channel.
    LibraryOperations::reallocateSong (song, 1);

    EXPECT_EQ (song.syncUnits, 1);
    EXPECT_EQ (shownTexts(),
               juce::StringArray (
                   { "Song Reallocation Warning | The Song 'Wide' can't be exported to the device "
                     "Quen-B.\n\nThe sampling rate 88.2 kHz is not supported by this device.\n\n"
                     "The resolution 32-bit is not supported by this device.\n\nThe last channel "
                     "used (21) is higher than the maximum channel count (16)." }));
}

// Deleting a used song asks once, then removes the song file and its entry from the playlist. The
// other entry and the shared audio stay.
TEST_F (LibraryOperationsTest, DeletingASongUsedByAPlaylistRemovesItsEntry)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto other = makeSong (songsOf (2), "Other");
    auto spare = makeSong (songsOf (2), "Spare");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro, other });
    collection->scanNow();
    prompts.answers = { true };

    // true is returned once the song was deleted.
    EXPECT_TRUE (ops->deleteSong (*songNode (intro), true));

    EXPECT_EQ (shownTexts(),
               juce::StringArray (
                   { "Song used by Playlist | The Song 'Intro' is used by the following "
                     "Playlist:\n- Gig\nDo you confirm this Song deletion (resulting in removing "
                     "the Song from the Playlist above), or do you want to cancel deletion? | "
                     "Yes, delete the Song | No, cancel" }));
    EXPECT_EQ (fileNamesIn (songsOf (2)), juce::StringArray ({ "Other.songprj", "Spare.songprj" }));
    EXPECT_TRUE (wav.existsAsFile());
    auto text = gig.loadFileAsString();
    EXPECT_FALSE (text.contains ("Intro")) << text;
    // The remaining entry's path is unchanged.
    EXPECT_TRUE (text.contains ("{$ProjectLib}/QuenA/Multitrack Songs/Other.songprj")) << text;

    // A song nobody uses gets the plain question; "No" keeps it.
    prompts.shown.clear();
    prompts.answers = { false };
    // A song with no users gets the plain "Delete Song" question. Answering no returns false and
    // leaves the file in place.
    EXPECT_FALSE (ops->deleteSong (*songNode (spare), true));
    EXPECT_EQ (shownTexts(),
               juce::StringArray ({ "Delete Song | The Song 'Spare' is about to be deleted.\n\nDo "
                                    "you confirm this Song deletion? | Yes, delete the Song | No, "
                                    "cancel" }));
    EXPECT_TRUE (spare.existsAsFile());
}

// Both targets, the child Inner and Set itself, are tried with both move and copy: four refusals,
// each returning an empty File with its own message.
TEST_F (LibraryOperationsTest, FolderIntoItselfOrItsOwnChildIsRefused)
{
    auto set = songsOf (2).getChildFile ("Set");
    auto inner = set.getChildFile ("Inner");
    makeSong (set, "A");
    makeSong (inner, "B");
    collection->scanNow();

    for (auto target : { inner, set })
        for (bool copy : { false, true })
        {
            // Cleared on each pass, so each iteration checks its own single message.
            prompts.shown.clear();
            auto result = copy ? ops->copySong (*songNode (set), target)
                               : ops->moveSong (*songNode (set), target);
            EXPECT_EQ (result, juce::File());
            EXPECT_EQ (shownTexts(),
                       juce::StringArray (
                           { copy ? "Folder Copy | The folder 'Set' can't be copied into itself or "
                                    "into one of its own sub-folders."
                                  : "Folder Move | The folder 'Set' can't be moved into itself or "
                                    "into one of its own sub-folders." }));
        }
    // After all four refusals both folders hold exactly what they held before.
    EXPECT_EQ (fileNamesIn (set), juce::StringArray ({ "A.songprj", "Inner" }));
    EXPECT_EQ (fileNamesIn (inner), juce::StringArray ({ "B.songprj" }));

    // Elsewhere the folder moves whole, and the old one goes.
    auto moved = ops->moveSong (*songNode (set), songsOf (2).getChildFile ("Archive"));
    // The same call with a missing target fails. Anything it showed is cleared before the real
    // move.
    EXPECT_EQ (moved, juce::File()); // the target folder does not exist
    songsOf (2).getChildFile ("Archive").createDirectory();
    prompts.shown.clear();
    moved = ops->moveSong (*songNode (set), songsOf (2).getChildFile ("Archive"));
    // The folder keeps its name under the target, nested folders included, and the source folder
    // is removed since it held only songs.
    EXPECT_EQ (moved, songsOf (2).getChildFile ("Archive/Set"));
    EXPECT_TRUE (prompts.shown.empty()) << shownTexts().joinIntoString ("\n");
    EXPECT_FALSE (set.exists());
    EXPECT_EQ (fileNamesIn (moved), juce::StringArray ({ "A.songprj", "Inner" }));
    EXPECT_EQ (fileNamesIn (moved.getChildFile ("Inner")), juce::StringArray ({ "B.songprj" }));
}

// A song that a playlist uses may not leave its device. This is only a warning, with no question,
// and nothing is written into model 3's section.
TEST_F (LibraryOperationsTest, MovingAUsedSongToAnotherDeviceIsRefused)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro });
    collection->scanNow();

    // The refusal returns an empty File rather than the song's own file.
    EXPECT_EQ (ops->moveSong (*songNode (intro), songsOf (3)), juce::File());

    EXPECT_EQ (shownTexts(),
               juce::StringArray ({ "Impossible Song Move | The Song 'Intro' can't be moved to "
                                    "another device because it is used by the following "
                                    "Playlist:\n- Gig" }));
    EXPECT_TRUE (intro.existsAsFile());
    EXPECT_TRUE (fileNamesIn (songsOf (3)).isEmpty());
}

// Renaming a folder warns that its songs' playlists will break. Unlike a song rename, the playlist
// text is not rewritten and still names Set.
TEST_F (LibraryOperationsTest, RenamingAFolderWarnsAboutItsUsers)
{
    auto set = songsOf (2).getChildFile ("Set");
    auto intro = makeSong (set, "Intro");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro });
    collection->scanNow();
    prompts.answers = { true };

    auto renamed = ops->renameFolder (set, "Show");

    EXPECT_EQ (shownTexts(),
               juce::StringArray (
                   { "Rename folder | The folder 'Set' contains songs used by the following "
                     "Playlists:\n- Gig\n\nRenaming this folder will break these Playlists.\n\nDo "
                     "you confirm this folder renaming? | Yes, rename the folder | No, cancel" }));
    EXPECT_EQ (renamed, songsOf (2).getChildFile ("Show"));
    EXPECT_EQ (fileNamesIn (renamed), juce::StringArray ({ "Intro.songprj" }));
    EXPECT_FALSE (set.exists());
    EXPECT_TRUE (gig.loadFileAsString().contains ("Multitrack Songs/Set/Intro.songprj"));
}

// Link is a symbolic link inside Set pointing to a folder outside the library. Deleting Set must
// remove the link without deleting what it points to.
TEST_F (LibraryOperationsTest, DeletingAFolderNeverFollowsALinkOut)
{
    auto outside = folder.getChildFile ("Outside");
    outside.createDirectory();
    auto precious = outside.getChildFile ("precious.txt");
    ASSERT_TRUE (precious.replaceWithText ("keep"));
    auto set = songsOf (2).getChildFile ("Set");
    makeSong (set, "A");
    // Called on `outside`, so Set/Link is created and points to Outside.
    ASSERT_TRUE (outside.createSymbolicLink (set.getChildFile ("Link"), true));
    collection->scanNow();
    prompts.answers = { true };

    // The link makes the folder count as not empty, so the "not empty" question is asked.
    EXPECT_TRUE (ops->deleteSongFolder (*songNode (set), true));

    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.shown[0].text,
               "The folder 'Set' is about to be deleted.\n\nWarning! This folder is not empty!\n\n"
               "Do you confirm this folder deletion?");
    EXPECT_EQ (prompts.shown[0].yesButton, "Yes, delete the folder and its content");
    EXPECT_FALSE (set.exists());
    // The file behind the link is untouched even though the folder holding the link is gone.
    EXPECT_EQ (precious.loadFileAsString(), "keep");
}

// A table row: a bad name and the reason the failure message must give for it.
struct NameCase
{
    const char* name;
    juce::String newName;
    const char* reason;
};
// Prints a row by its name in gtest's failure output.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }
// Rows, worked through: "../../Escape" contains a slash and gets the slash reason. ".." and "."
// get the dot reason. A line feed counts as a control character. 256 repeated "x" characters are
// too long.
const NameCase nameCases[] = {
    { "Empty", "", "The name is empty." },
    { "Slash", "a/b", "The name must not contain a slash or a backslash." },
    { "UpAndOut", "../../Escape", "The name must not contain a slash or a backslash." },
    { "Backslash", "a\\b", "The name must not contain a slash or a backslash." },
    { "DotDot", "..", "The name must not begin or end with a dot." },
    { "Dot", ".", "The name must not begin or end with a dot." },
    { "LeadingDot", ".hidden", "The name must not begin or end with a dot." },
    { "TrailingDot", "Song.", "The name must not begin or end with a dot." },
    { "LeadingSpace", " Song", "The name must not begin or end with a space." },
    { "TrailingSpace", "Song ", "The name must not begin or end with a space." },
    { "LineFeed", "Two\nLines", "The name must not contain control characters." },
    { "TooLong", juce::String::repeatedString ("x", 256), "The name is too long." },
};

class LibraryOperationsNameTest : public LibraryOperationsTest,
                                  public ::testing::WithParamInterface<NameCase>
{};

// The same bad name is tried on a song, a playlist and a folder. Each call returns its input
// unchanged and shows one failure, in that order.
TEST_P (LibraryOperationsNameTest, InvalidNameIsRefusedAndChangesNothing)
{
    const auto& c = GetParam();
    auto set = songsOf (2).getChildFile ("Set");
    auto song = makeSong (set, "Intro");
    auto playlist = makePlaylist (playlistsOf (2), "Gig", { song });
    collection->scanNow();
    auto songsBefore = fileNamesIn (songsOf (2));
    auto playlistsBefore = fileNamesIn (playlistsOf (2));
    // The folder above the library is listed too, so a name that climbs out through ".." and lands
    // there would show up as a new entry.
    auto libraryParentBefore = fileNamesIn (folder);

    EXPECT_EQ (ops->renameSong (*songNode (song), c.newName), song);
    EXPECT_EQ (ops->renamePlaylist (*playlistNode (playlist), c.newName), playlist);
    EXPECT_EQ (ops->renameFolder (set, c.newName), set);

    EXPECT_EQ (
        shownTexts(),
        texts ({ juce::String ("Song Rename | Failed to rename the Song. ") + c.reason,
                 juce::String ("Playlist Rename | Failed to rename the "
                               "Playlist. ")
                     + c.reason,
                 juce::String ("Folder Rename | Failed to rename the folder. ") + c.reason }));
    EXPECT_EQ (fileNamesIn (songsOf (2)), songsBefore);
    EXPECT_EQ (fileNamesIn (set), juce::StringArray ({ "Intro.songprj" }));
    EXPECT_EQ (fileNamesIn (playlistsOf (2)), playlistsBefore);
    // Nothing on disk changed, in the sections, in the renamed folder or outside the library.
    EXPECT_EQ (fileNamesIn (folder), libraryParentBefore);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          LibraryOperationsNameTest,
                          ::testing::ValuesIn (nameCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// "~Intro" is an ordinary name: the renamed file stays in the same section, under that exact name.
TEST_F (LibraryOperationsTest, NameBeginningWithTildeStaysInItsFolder)
{
    auto song = makeSong (songsOf (2), "Intro");
    collection->scanNow();
    auto result = ops->renameSong (*songNode (song), "~Intro");
    EXPECT_EQ (result.getParentDirectory(), songsOf (2));
    EXPECT_EQ (fileNamesIn (songsOf (2)), juce::StringArray ({ "~Intro.songprj" }));
}

// The node is built while the file exists and the file is deleted afterwards. Each of the four
// operations then reports "File not found" with the full path instead of acting.
TEST_F (LibraryOperationsTest, ActingOnAVanishedSongReportsIt)
{
    auto song = makeSong (songsOf (2), "Intro");
    makeSong (songsOf (2), "Other");
    collection->scanNow();
    auto node = songNode (song);
    ASSERT_TRUE (song.deleteFile()); // removed behind the program's back
    // The error detail follows the operation's own message after a line break.
    const auto notFound = "\nFile not found " + song.getFullPathName();

    EXPECT_EQ (ops->renameSong (*node, "Opener"), song);
    EXPECT_EQ (ops->moveSong (*node, songsOf (3)), juce::File());
    // A copy reports the missing file as a failure while "saving the project".
    EXPECT_EQ (ops->copySong (*node, songsOf (2)), juce::File());
    EXPECT_FALSE (ops->deleteSong (*node, true));

    EXPECT_EQ (
        shownTexts(),
        texts ({ "Song Project Error | The following error occurred while renaming the project:"
                     + notFound,
                 "Song Project Error | The following error occurred while moving the project:"
                     + notFound,
                 "Song Project Error | The following error occurred while saving the project:"
                     + notFound,
                 "Song Project Error | The following error occurred while deleting the project:"
                     + notFound }));
    // Other is untouched, and no move wrote anything into model 3's section.
    EXPECT_EQ (fileNamesIn (songsOf (2)), juce::StringArray ({ "Other.songprj" }));
    EXPECT_TRUE (fileNamesIn (songsOf (3)).isEmpty());
}

namespace
{
// Sends the command's output and errors to /dev/null and returns std::system's status, where 0
// means success.
int runQuietly (const juce::String& command)
{
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8());
}

// Quotes a path for the shell. Each embedded quote closes the quoting, adds an escaped quote and
// reopens: /tmp/it's becomes '/tmp/it'\''s'.
juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}
} // namespace

/** A Project Library on a small tmpfs mounted for the test. Needs root; always unmounts. */
class LibraryOperationsFullDiskTest : public LibraryOperationsTest
{
protected:
    // The base SetUp runs first, so the base TearDown always has its state to clean up even when
    // the test is skipped.
    void SetUp() override
    {
        LibraryOperationsTest::SetUp();
        // A skip here still runs TearDown. `mounted` is still false, so nothing is unmounted.
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root; run the tests as root to fill a disk";
        mountPoint = folder.getChildFile ("mnt");
        mountPoint.createDirectory();
        // A 256 KiB tmpfs is small enough for dd to fill in an instant.
        mounted = runQuietly ("mount -t tmpfs -o size=256k plexa2test " + quoted (mountPoint)) == 0;
        if (! mounted)
            GTEST_SKIP() << "could not mount a tmpfs";
        // Only the Project Library moves onto the tmpfs. The settings and the Audio File Library
        // with Drums.wav stay on the normal temporary folder.
        projectLib = mountPoint.getChildFile ("ProjectLib");
        projectLib.createDirectory();
        Settings::setProjectLibraryPath (projectLib.getFullPathName());
    }

    void TearDown() override
    {
        // Tries up to 50 times, 100 ms apart (about 5 seconds), while umount keeps failing.
        // `mounted` turns false on the first success.
        for (int attempt = 0; mounted && attempt < 50; ++attempt)
        {
            mounted = runQuietly ("umount " + quoted (mountPoint)) != 0;
            if (mounted)
                juce::Thread::sleep (100);
        }
        // Runs whether or not the unmount succeeded.
        LibraryOperationsTest::TearDown();
    }

    void fillDisk()
    {
        // dd has no count, so it writes until the tmpfs has no space left. The resulting error
        // status is ignored on purpose.
        runQuietly ("dd if=/dev/zero of=" + quoted (mountPoint.getChildFile ("fill")) + " bs=4k");
    }

    juce::File mountPoint;
    bool mounted = false;
};

// Saving the renamed song fails on the full disk. The rename must report the new path it could not
// write and leave the old file byte for byte.
TEST_F (LibraryOperationsFullDiskTest, FailedSaveDuringRenameKeepsTheOldFile)
{
    auto songs = songsOf (2);
    // songsOf and playlistsOf create their folders, and that has to happen before the disk is
    // full.
    playlistsOf (2); // no folder has to be made once the disk is full
    auto intro = makeSong (songs, "Intro", { 0.0f, -6.0f });
    auto before = intro.loadFileAsString();
    collection->scanNow();
    auto node = songNode (intro);
    fillDisk();

    EXPECT_EQ (ops->renameSong (*node, "Opener"), intro);

    EXPECT_EQ (shownTexts(),
               texts ({ "Song Project Error | The following error occurred while "
                        "saving the project:\nFailed to save file "
                        + songs.getChildFile ("Opener.songprj").getFullPathName() }));
    // No partial Opener file is left beside Intro.
    EXPECT_EQ (fileNamesIn (songs), juce::StringArray ({ "Intro.songprj" }));
    EXPECT_EQ (intro.loadFileAsString(), before);
}

// The empty playlist Taken serves as a rename clash and then as a playlist to move.
TEST_F (LibraryOperationsTest, PlaylistRenameCopyMoveAndDelete)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto section = playlistsOf (2);
    auto gig = makePlaylist (section, "Gig", { intro });
    auto taken = makePlaylist (section, "Taken", {});
    collection->scanNow();

    // A clash returns the old file and shows the first of the two messages checked at the end.
    EXPECT_EQ (ops->renamePlaylist (*playlistNode (gig), "Taken"), gig);
    auto show = ops->renamePlaylist (*playlistNode (gig), "Show");
    EXPECT_EQ (show, section.getChildFile ("Show.playlistprj"));
    PlaylistProject renamed (show, false);
    EXPECT_EQ (renamed.playlistName, "Show");
    ASSERT_EQ (renamed.entries.size(), 1);
    // The renamed playlist still holds its one entry, which resolves to the Intro song.
    EXPECT_EQ (renamed.entries[0]->song->songName, "Intro");

    // Playlist copies follow the same "-copy", "-copy(2)" rule as songs.
    EXPECT_EQ (ops->copyPlaylist (*playlistNode (show), section),
               section.getChildFile ("Show-copy.playlistprj"));
    EXPECT_EQ (ops->copyPlaylist (*playlistNode (show), section),
               section.getChildFile ("Show-copy(2).playlistprj"));
    auto sub = section.getChildFile ("Sub");
    sub.createDirectory();
    // A playlist has no users, so moving it into Sub asks nothing.
    EXPECT_EQ (ops->movePlaylist (*playlistNode (taken), sub),
               sub.getChildFile ("Taken.playlistprj"));
    EXPECT_EQ (
        fileNamesIn (section),
        juce::StringArray (
            { "Show-copy(2).playlistprj", "Show-copy.playlistprj", "Show.playlistprj", "Sub" }));

    // Only the deletion asks, so one yes is queued.
    prompts.answers = { true };
    EXPECT_TRUE (ops->deletePlaylist (*playlistNode (show), true));
    EXPECT_FALSE (show.exists());
    // Deleting a playlist leaves the songs it lists.
    EXPECT_TRUE (intro.existsAsFile());
    EXPECT_EQ (shownTexts(),
               juce::StringArray (
                   { "Playlist Rename | Failed to rename the Playlist. Another Playlist 'Taken' "
                     "already exists.",
                     "Delete Playlist | The Playlist 'Show' is about to be deleted.\n\nDo you "
                     "confirm this Playlist deletion? | Yes, delete the Playlist | No, cancel" }));
}

TEST_F (LibraryOperationsTest, FolderDeletionAsksByContent)
{
    const juce::String emptyQuestion (
        "The folder 'F' is about to be deleted.\n\nDo you confirm "
        "this folder deletion? | Yes, delete the folder | No, cancel");
    const juce::String fullQuestion (
        "The folder 'F' is about to be deleted.\n\nWarning! This folder is not empty!\n\nDo you "
        "confirm this folder deletion? | Yes, delete the folder and its content | No, cancel");

    // Hidden files do not count in a song folder, but do in a playlist folder.
    auto songFolder = songsOf (2).getChildFile ("F");
    // The same name "F" in both sections, so both questions read alike except for the not-empty
    // warning.
    auto playlistFolder = playlistsOf (2).getChildFile ("F");
    for (auto dir : { songFolder, playlistFolder })
    {
        dir.createDirectory();
        ASSERT_TRUE (dir.getChildFile (".hidden").replaceWithText ("x"));
    }
    prompts.answers = { false, false, true };
    EXPECT_FALSE (ops->deleteSongFolder (*songNode (songFolder), true));
    EXPECT_FALSE (ops->deletePlaylistFolder (
        *PlaylistProjectLibraryNode::Ptr (new PlaylistProjectLibraryNode (playlistFolder)), true));
    // The third answer, yes, removes the song folder together with its hidden file.
    EXPECT_TRUE (ops->deleteSongFolder (*songNode (songFolder), true));

    EXPECT_EQ (shownTexts(),
               texts ({ "Delete folder | " + emptyQuestion,
                        "Delete folder | " + fullQuestion,
                        "Delete folder | " + emptyQuestion }));
    EXPECT_FALSE (songFolder.exists());
    // The playlist folder, answered no, keeps its hidden file.
    EXPECT_TRUE (playlistFolder.getChildFile (".hidden").existsAsFile());
}

// Within one device a used song may move. After yes, the playlist's path follows the song into
// Sub.
TEST_F (LibraryOperationsTest, MovingAUsedSongWithinItsDeviceRewritesThePlaylist)
{
    auto intro = makeSong (songsOf (2), "Intro");
    auto gig = makePlaylist (playlistsOf (2), "Gig", { intro });
    auto sub = songsOf (2).getChildFile ("Sub");
    sub.createDirectory();
    collection->scanNow();
    prompts.answers = { true };

    auto moved = ops->moveSong (*songNode (intro), sub);

    EXPECT_EQ (shownTexts(),
               juce::StringArray ({ "Song Move | The Song 'Intro' is used by the following "
                                    "Playlist:\n- Gig\nDo you confirm this Song moving? | Yes, "
                                    "move and update the Playlist | No, cancel" }));
    EXPECT_EQ (moved, sub.getChildFile ("Intro.songprj"));
    EXPECT_FALSE (intro.exists());
    auto text = gig.loadFileAsString();
    EXPECT_TRUE (text.contains ("{$ProjectLib}/QuenA/Multitrack Songs/Sub/Intro.songprj")) << text;
}

namespace
{
/** Tells, from a second thread, whether the library lock is free whenever a question or a message
    is put to the user, then hands it on to the scripted answers. The lock is recursive, so only
    another thread can see that this one holds it. `duringQuestion` runs once inside the next
    question, before it is answered: something a background job, or the user in another window,
    could do while a popup runs its modal loop. */
struct LockProbingPrompts final : public UserPrompts
{
    // `lock` is the collection's lock to probe. `next` receives every prompt afterwards, so the
    // scripted answers and records still apply.
    LockProbingPrompts (juce::CriticalSection& libraryLock, UserPrompts& answers)
        : lock (libraryLock), next (answers)
    {}

    // Probed before it is passed on, while the operation is at the point of showing the message.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        probe (title);
        next.showWarning (title, text);
    }

    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String& yesButton,
                  const juce::String& noButton) override
    {
        probe (title);
        // std::exchange clears the hook before running it, so it runs inside only the first
        // question. A hook that triggers another prompt cannot run itself again.
        if (auto hook = std::exchange (duringQuestion, nullptr))
            hook();
        return next.confirm (title, text, yesButton, noButton);
    }

    // Another thread tries the lock. A recursive lock would let this thread in even while it holds
    // it.
    void probe (const juce::String& title)
    {
        bool isFree = false;
        // join() waits for the thread, so `isFree` is read only after the thread has written it.
        std::thread ([this, &isFree] {
            isFree = lock.tryEnter();
            if (isFree)
                lock.exit();
        }).join();
        // Each prompt shown while the lock was taken adds its title. An empty list means every
        // prompt came with the lock free.
        if (! isFree)
            heldDuring.add (title);
    }

    juce::CriticalSection& lock;
    UserPrompts& next;
    // Set by a test before the operation runs; empty means no hook.
    std::function<void()> duringQuestion;
    // Titles of the prompts shown while the lock was held.
    juce::StringArray heldDuring;
};

/** The library the question cases act on (all songs on Quen-A unless said otherwise). */
struct SmallLibrary
{
    juce::File intro;      // used by Gig and by Spring/Rehearsal
    juce::File set;        // a song folder holding Verse
    juce::File verse;      // used by Gig
    juce::File sub;        // an empty song folder
    juce::File orvexSongs; // the Orvex songs section
    juce::File live;       // an 88.2 kHz song in the Orvex section, used by no playlist
    juce::File gig;        // a playlist
    juce::File old;        // an empty playlist next to Gig
    juce::File spring;     // a playlist folder holding Rehearsal
};

// Free functions, so the namespace-scope lambdas of the case tables can build nodes; the fixture's
// songNode is protected.
SongProjectLibraryNode::Ptr songItem (const juce::File& file)
{
    return file.isDirectory() ? new SongProjectLibraryNode (file)
                              : new SongProjectLibraryNode (SongProject (file));
}

// Unlike playlistNode it also accepts a folder, which the playlist folder cases need.
PlaylistProjectLibraryNode::Ptr playlistItem (const juce::File& file)
{
    return file.isDirectory() ? new PlaylistProjectLibraryNode (file)
                              : new PlaylistProjectLibraryNode (PlaylistProject (file, false));
}

/** Every folder and file below the folder, a file with its text, sorted. */
juce::StringArray treeOf (const juce::File& folder)
{
    // Recursive. Each file line carries the file's content after a line break, so comparing two
    // trees catches rewritten files as well as added or removed ones.
    juce::StringArray lines;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        lines.add (file.getRelativePathFrom (folder)
                   + (entry.isDirectory() ? juce::String ("/") : "\n" + file.loadFileAsString()));
    }
    // Sorted without ignoring case, so two snapshots of the same tree compare equal.
    lines.sort (false);
    return lines;
}
} // namespace

/** The small library above, with every question answered yes and the library lock probed at
    every question and message. */
class LibraryOperationsPromptTest : public LibraryOperationsTest
{
protected:
    // The small library is built and scanned first. The probing wrapper goes in only afterwards,
    // so nothing during setup is probed.
    void SetUp() override
    {
        LibraryOperationsTest::SetUp();
        lib.intro = makeSong (songsOf (2), "Intro");
        lib.set = songsOf (2).getChildFile ("Set");
        lib.verse = makeSong (lib.set, "Verse");
        lib.sub = songsOf (2).getChildFile ("Sub");
        lib.sub.createDirectory();
        lib.orvexSongs = songsOf (3);
        lib.live = makeSong (lib.orvexSongs, "Live", { -12.0f }, 3);
        lib.gig = makePlaylist (playlistsOf (2), "Gig", { lib.intro, lib.verse });
        lib.old = makePlaylist (playlistsOf (2), "Old", {});
        lib.spring = playlistsOf (2).getChildFile ("Spring");
        makePlaylist (lib.spring, "Rehearsal", { lib.intro });
        collection->scanNow();
        // The wrapper passes everything on to `prompts`, so `prompts.shown` still records every
        // prompt.
        probing = std::make_unique<LockProbingPrompts> (collection->getLock(), prompts);
        UserPrompts::install (probing.get());
        // Eight yes answers cover every case. Answers left unused are never checked.
        prompts.answers = std::deque<bool> (8, true);
    }

    SmallLibrary lib;
    std::unique_ptr<LockProbingPrompts> probing;
};

// A table row: what to run on the small library, and the title of the one prompt that run must
// show.
struct LockCase
{
    const char* name;
    // Called with the fixture's operations and library.
    std::function<void (LibraryOperations&, const SmallLibrary&)> run;
    const char* title; // of the one question or message the user is shown
};
void PrintTo (const LockCase& c, std::ostream* os) { *os << c.name; }

using Ops = LibraryOperations;
using Lib = SmallLibrary;
// Each row triggers exactly one prompt: a question, a refusal or an error.
const LockCase lockCases[] = {
    { "RenameSongUsedByPlaylists",
      [] (Ops& ops, const Lib& lib) { ops.renameSong (*songItem (lib.intro), "Opener"); },
      "Song Rename" },
    { "RenameSongToAnInvalidName",
      [] (Ops& ops, const Lib& lib) { ops.renameSong (*songItem (lib.intro), "a/b"); },
      "Song Rename" },
    { "RenameVanishedSong",
      [] (Ops& ops, const Lib& lib) {
          // The node is built while Intro exists. The file then goes before the rename, so the
          // only prompt is the error.
          auto node = songItem (lib.intro);
          lib.intro.deleteFile();
          ops.renameSong (*node, "Opener");
      },
      "Song Project Error" },
    { "MoveUsedSongWithinItsDevice",
      [] (Ops& ops, const Lib& lib) { ops.moveSong (*songItem (lib.intro), lib.sub); },
      "Song Move" },
    { "MoveUsedSongToAnotherDevice",
      [] (Ops& ops, const Lib& lib) { ops.moveSong (*songItem (lib.intro), lib.orvexSongs); },
      "Impossible Song Move" },
    { "MoveUnplayableSong",
      [] (Ops& ops, const Lib& lib) { ops.moveSong (*songItem (lib.live), lib.sub); },
      "Song Reallocation Warning" },
    { "CopyUnplayableSong",
      [] (Ops& ops, const Lib& lib) { ops.copySong (*songItem (lib.live), lib.sub); },
      "Song Reallocation Warning" },
    { "MoveFolderWithAUsedSong",
      [] (Ops& ops, const Lib& lib) { ops.moveSong (*songItem (lib.set), lib.sub); },
      "Song Move" },
    { "DeleteUsedSong",
      [] (Ops& ops, const Lib& lib) { ops.deleteSong (*songItem (lib.intro), true); },
      "Song used by Playlist" },
    { "RenamePlaylistOntoAnother",
      [] (Ops& ops, const Lib& lib) { ops.renamePlaylist (*playlistItem (lib.gig), "Old"); },
      "Playlist Rename" },
    { "DeletePlaylist",
      [] (Ops& ops, const Lib& lib) { ops.deletePlaylist (*playlistItem (lib.gig), true); },
      "Delete Playlist" },
    { "RenameFolderWithUsedSongs",
      [] (Ops& ops, const Lib& lib) { ops.renameFolder (lib.set, "Show"); },
      "Rename folder" },
    { "DeleteSongFolderWithUsedSongs",
      [] (Ops& ops, const Lib& lib) { ops.deleteSongFolder (*songItem (lib.set), true); },
      "Delete folder" },
    { "DeletePlaylistFolder",
      [] (Ops& ops, const Lib& lib) {
          // Spring holds Rehearsal, so deleting it asks the not-empty question.
          ops.deletePlaylistFolder (*playlistItem (lib.spring), true);
      },
      "Delete folder" },
};

class LibraryOperationsLockTest : public LibraryOperationsPromptTest,
                                  public ::testing::WithParamInterface<LockCase>
{};

// Regression: questions were asked while the operation held the library lock, so a scan on the
// job pool finishing during the popup's modal loop waited on the message thread.
TEST_P (LibraryOperationsLockTest, AsksWithTheLibraryUnlocked)
{
    // Each row runs with the wrapper installed, so every prompt is probed.
    const auto& c = GetParam();

    c.run (*ops, lib);

    // Exactly one prompt per row, with its title as listed.
    ASSERT_EQ (prompts.shown.size(), 1u) << shownTexts().joinIntoString ("\n");
    EXPECT_EQ (prompts.shown[0].title, c.title);
    // The probe found the lock held for none of the prompts.
    EXPECT_TRUE (probing->heldDuring.isEmpty())
        << "asked under the library lock: " << probing->heldDuring.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          LibraryOperationsLockTest,
                          ::testing::ValuesIn (lockCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// A table row: which item of the small library disappears while the question is open, how to run
// the operation, and the error expected afterwards.
struct VanishCase
{
    const char* name;
    // A pointer to a member of SmallLibrary, applied with lib.*c.vanishing.
    juce::File SmallLibrary::*vanishing; // removed while the question is open
    // Returns whether the operation reports acting: a changed or non-empty file, or true.
    std::function<bool (LibraryOperations&, const SmallLibrary&)> acted;
    const char* title;
    const char* text;
};
void PrintTo (const VanishCase& c, std::ostream* os) { *os << c.name; }

const VanishCase vanishCases[] = {
    { "RenameSong",
      &Lib::intro,
      [] (Ops& ops, const Lib& lib) {
          // A rename counts as acted when it returns anything other than the original file.
          return ops.renameSong (*songItem (lib.intro), "Opener") != lib.intro;
      },
      "Song Project Error",
      "The following error occurred while renaming the project:" },
    { "MoveSong",
      &Lib::intro,
      [] (Ops& ops, const Lib& lib) {
          // A move counts as acted when it returns any non-empty file.
          return ops.moveSong (*songItem (lib.intro), lib.sub) != juce::File();
      },
      "Song Project Error",
      "The following error occurred while moving the project:" },
    { "DeleteSong",
      &Lib::intro,
      [] (Ops& ops, const Lib& lib) { return ops.deleteSong (*songItem (lib.intro), true); },
      "Song Project Error",
      "The following error occurred while deleting the project:" },
    { "DeletePlaylist",
      &Lib::gig,
      [] (Ops& ops, const Lib& lib) { return ops.deletePlaylist (*playlistItem (lib.gig), true); },
      "Playlist Project Error",
      "The following error occurred while deleting the project:" },
    { "RenameFolder",
      &Lib::set,
      [] (Ops& ops, const Lib& lib) { return ops.renameFolder (lib.set, "Show") != lib.set; },
      "Folder Rename",
      "Failed to rename the folder." },
    { "DeleteSongFolder",
      &Lib::set,
      [] (Ops& ops, const Lib& lib) { return ops.deleteSongFolder (*songItem (lib.set), true); },
      "Delete folder",
      "Failed to delete the folder." },
    { "DeletePlaylistFolder",
      &Lib::spring,
      [] (Ops& ops, const Lib& lib) {
          return ops.deletePlaylistFolder (*playlistItem (lib.spring), true);
      },
      "Delete folder",
      "Failed to delete the folder." },
};

class LibraryOperationsVanishTest : public LibraryOperationsPromptTest,
                                    public ::testing::WithParamInterface<VanishCase>
{};

// Regression: what was checked before the question was trusted after it, so a song deleted
// meanwhile was still written under its new name and its playlists rewritten.
TEST_P (LibraryOperationsVanishTest, ItemGoneDuringTheQuestionIsReportedNotActedOn)
{
    // The first question in each row is answered yes. The hook deletes the item inside that
    // question, then snapshots the whole Project Library as it stood at the answer.
    const auto& c = GetParam();
    const auto gone = lib.*c.vanishing;
    juce::StringArray treeWhenAnswered;
    probing->duringQuestion = [&] {
        // deleteRecursively removes a song file or a whole folder alike. On failure the ASSERT
        // leaves only the lambda and the snapshot stays empty, which the check below catches.
        ASSERT_TRUE (gone.deleteRecursively());
        treeWhenAnswered = treeOf (projectLib);
    };

    // The operation must report that it did nothing.
    EXPECT_FALSE (c.acted (*ops, lib));

    // An empty snapshot means the hook never ran. When it does run, the library still holds other
    // items, so the snapshot is not empty.
    ASSERT_FALSE (treeWhenAnswered.isEmpty()) << "no question was asked";
    // Nothing was written or deleted after the answer, not even a playlist rewrite.
    EXPECT_EQ (treeOf (projectLib), treeWhenAnswered);
    const auto shown = shownTexts();
    // Exactly two prompts: the question, then the error naming the missing item.
    ASSERT_EQ (shown.size(), 2) << shown.joinIntoString ("\n");
    EXPECT_EQ (shown[1],
               juce::String (c.title) + " | " + c.text + "\nFile not found "
                   + gone.getFullPathName());
    EXPECT_TRUE (probing->heldDuring.isEmpty())
        << "asked under the library lock: " << probing->heldDuring.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          LibraryOperationsVanishTest,
                          ::testing::ValuesIn (vanishCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Regression: moving a folder deleted the old folder with everything in it, even a song put
// there while a question about one of the moved songs was open.
TEST_F (LibraryOperationsPromptTest, FolderMoveKeepsWhatArrivedDuringAQuestion)
{
    // The question is about Verse, which Gig uses. While it is open a new song is saved into Set.
    probing->duringQuestion = [&] { makeSong (lib.set, "Newcomer"); };

    const auto moved = ops->moveSong (*songItem (lib.set), lib.sub);

    EXPECT_EQ (moved, lib.sub.getChildFile ("Set"));
    // Only what was there at the start moves. The newcomer stays in the old folder, which is
    // therefore kept and reported.
    EXPECT_EQ (fileNamesIn (moved), juce::StringArray ({ "Verse.songprj" }));
    EXPECT_EQ (fileNamesIn (lib.set), juce::StringArray ({ "Newcomer.songprj" }));
    const auto shown = shownTexts();
    ASSERT_EQ (shown.size(), 2) << shown.joinIntoString ("\n");
    EXPECT_TRUE (shown[0].startsWith ("Song Move | The Song 'Verse' is used by")) << shown[0];
    EXPECT_EQ (shown[1],
               "Song Project Error | Failed to delete the folder " + lib.set.getFullPathName()
                   + "\nIt holds items that arrived while it was being moved.");
}

// Regression: moving a folder moved its songs and then deleted the old folder with everything
// still in it, such as the user's own notes beside the songs.
TEST_F (LibraryOperationsPromptTest, FolderMoveLeavesTheUsersOwnFilesAndTheirFolder)
{
    // A file that is neither a song nor a playlist sits beside the song.
    const auto notes = lib.set.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("Capo on 2"));

    // The question about Verse is answered yes from the scripted eight.
    const auto moved = ops->moveSong (*songItem (lib.set), lib.sub);

    EXPECT_EQ (moved, lib.sub.getChildFile ("Set"));
    EXPECT_EQ (fileNamesIn (moved), juce::StringArray ({ "Verse.songprj" }));
    EXPECT_EQ (notes.loadFileAsString(), "Capo on 2");
    // The notes keep both their content and their folder. The last message says why the folder was
    // not deleted.
    EXPECT_EQ (fileNamesIn (lib.set), juce::StringArray ({ "notes.txt" }));
    const auto shown = shownTexts();
    ASSERT_FALSE (shown.isEmpty());
    EXPECT_EQ (shown[shown.size() - 1],
               "Song Project Error | Failed to delete the folder " + lib.set.getFullPathName()
                   + "\nIt holds files that are not songs or playlists; they stay there.");
}

// Regression: the user agreed to delete an empty folder, and what was put in it before the
// answer went with it.
TEST_F (LibraryOperationsPromptTest, EmptyFolderFilledDuringTheQuestionIsKept)
{
    // Sub starts empty, so the empty-folder question is asked. A song is saved into it before the
    // answer.
    probing->duringQuestion = [&] { makeSong (lib.sub, "Late"); };

    // Answered yes, yet the now non-empty folder is refused and false is returned.
    EXPECT_FALSE (ops->deleteSongFolder (*songItem (lib.sub), true));

    EXPECT_EQ (fileNamesIn (lib.sub), juce::StringArray ({ "Late.songprj" }));
    EXPECT_EQ (shownTexts(),
               texts ({ "Delete folder | The folder 'Sub' is about to be deleted.\n\nDo you "
                        "confirm this folder deletion? | Yes, delete the folder | No, cancel",
                        "Delete folder | Failed to delete the folder " + lib.sub.getFullPathName()
                            + "\nIt is no longer empty." }));
}

namespace
{
/** Every file and folder below the folder by relative path (a folder with a trailing "/"). */
juce::StringArray pathsBelow (const juce::File& folder)
{
    // Like treeOf but without file contents, for checking only which paths remain.
    juce::StringArray paths;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder) + (entry.isDirectory() ? "/" : ""));
    paths.sort (false);
    return paths;
}
} // namespace

// Regression: deleting a song folder removed it with everything in it: the user's notes, MIDI
// files and pictures beside the songs, and audio another song still plays.
TEST_F (LibraryOperationsPromptTest, FolderDeletionRemovesOnlyTheProjectsAndTheirOwnAudio)
{
    // Writes a file of the user's own, making its parent folder first.
    const auto keep = [] (const juce::File& file, const juce::String& text) {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
    };
    keep (lib.set.getChildFile ("notes.txt"), "Capo on 2");
    keep (lib.set.getChildFile ("Click.mid"), "MThd");
    keep (lib.set.getChildFile (".setlist"), "Verse");
    keep (lib.set.getChildFile ("Photos/stage.jpg"), "JPEG");
    // Solo.wav is played only by Solo inside Set. Shared.wav is also played by Elsewhere outside
    // the folder.
    const auto ownWav = writeWav (lib.set.getChildFile ("Solo.wav"));
    const auto sharedWav = writeWav (lib.set.getChildFile ("Shared.wav"), 48000.0, 16);
    juce::MemoryBlock sharedBytes;
    ASSERT_TRUE (sharedWav.loadFileAsData (sharedBytes));
    // `wav` is swapped around each makeSong call to pick the audio of each song, then restored to
    // Drums.wav for Deep.
    const auto drums = wav;
    wav = ownWav;
    makeSong (lib.set, "Solo");
    wav = sharedWav;
    makeSong (lib.set, "Duet");
    makeSong (songsOf (2), "Elsewhere"); // plays Shared.wav from outside the folder
    wav = drums;
    makeSong (lib.set.getChildFile ("Inner"), "Deep");
    collection->scanNow();

    // Returns false because the folder itself stays. Every project in it, the Inner folder with
    // Deep, and Solo.wav go.
    EXPECT_FALSE (ops->deleteSongFolder (*songItem (lib.set), true));

    // What stays, sorted by path: the user's files, the Photos sub-folder with its picture, and
    // Shared.wav.
    EXPECT_EQ (
        pathsBelow (lib.set),
        texts (
            { ".setlist", "Click.mid", "Photos/", "Photos/stage.jpg", "Shared.wav", "notes.txt" }));
    EXPECT_EQ (lib.set.getChildFile ("notes.txt").loadFileAsString(), "Capo on 2");
    juce::MemoryBlock sharedAfter;
    ASSERT_TRUE (sharedWav.loadFileAsData (sharedAfter));
    // Shared.wav is byte for byte as before, since another song still plays it.
    EXPECT_TRUE (sharedAfter == sharedBytes);
    // Drums.wav lies in the Audio File Library, outside the folder, and is left.
    EXPECT_TRUE (drums.existsAsFile());
    const auto shown = shownTexts();
    ASSERT_EQ (shown.size(), 2) << shown.joinIntoString ("\n");
    EXPECT_TRUE (shown[0].startsWith ("Delete folder | The folder 'Set' contains songs used by"))
        << shown[0];
    // The report lists what stayed, sorted, with nested files by relative path and the shared
    // audio marked "(used by other songs)".
    EXPECT_EQ (shown[1],
               "Delete folder | The songs of the folder " + lib.set.getFullPathName()
                   + " were deleted. The folder stays: it holds files that are not songs or "
                     "audio of these songs, and they stay there:\n- .setlist\n- Click.mid\n- "
                     "Photos/stage.jpg\n- Shared.wav (used by other songs)\n- notes.txt");

    // A playlist folder keeps the user's own files the same way.
    keep (lib.spring.getChildFile ("flyer.pdf"), "PDF");
    prompts.shown.clear();
    EXPECT_FALSE (ops->deletePlaylistFolder (*playlistItem (lib.spring), true));
    EXPECT_EQ (pathsBelow (lib.spring), texts ({ "flyer.pdf" }));
}

// Regression: the playlists using a stereo song were looked up under the stereo songs "device",
// which has none: a rename, move or delete asked nothing and left every playlist naming a file
// that no longer exists (and made a stray "Playlists" folder at the top of the library).
TEST_F (LibraryOperationsTest, StereoSongOperationsUpdateThePlaylistsOfEveryDevice)
{
    // The stereo songs section is looked up under model QuenA, yet the paths stored below show it
    // as "Stereo Songs" straight under the library.
    const auto stereoSongs = section (DeviceModel::QuenA, ProjectType::StereoSong);
    SongProject song (2, 2, ProjectType::StereoSong, DeviceModel::StereoSongs);
    song.songName = "Walk In";
    song.addTrack (0, "Track", 0.0f, false, 0.0f, wav, {}, 2, -1);
    song.projectFile = stereoSongs.getChildFile ("Walk In.songprj");
    ASSERT_EQ (song.save(), 0);
    const auto other = makeSong (songsOf (DeviceModel::QuenA), "Other");
    // One user is a multitrack playlist on QuenA and the other a stereo playlist on QuenB, so the
    // stereo song has playlists on two devices.
    const auto gig =
        makePlaylist (playlistsOf (DeviceModel::QuenA), "Gig", { song.projectFile, other });
    PlaylistProject lobby (ProjectType::StereoPlaylist,
                           section (DeviceModel::QuenB, ProjectType::StereoPlaylist));
    lobby.setPlaylistName ("Lobby");
    lobby.entries.add (new PlaylistEntry (song.projectFile, 1, 0));
    ASSERT_EQ (lobby.save(), 0);
    collection->scanNow();

    // Each playlist file, read back as XML, names the song's file as it is after the operation.
    auto locationsIn = [] (const juce::File& file) {
        juce::StringArray found;
        if (auto xml = juce::parseXML (file))
            if (auto* list = xml->getChildByName ("ns0:song_projects"))
                for (auto* entry : list->getChildIterator())
                    found.add (entry->getChildElementAllSubText ("ns0:project_file_location", {}));
        return found;
    };
    // An empty stereoPath means the song was deleted: Gig keeps only Other and Lobby has no entry
    // left. Each step also checks that no stray top-level "Playlists" folder appeared.
    auto expectEntries = [&] (const juce::String& stereoPath) {
        const juce::String otherPath ("{$ProjectLib}/QuenA/Multitrack Songs/Other.songprj");
        EXPECT_EQ (locationsIn (gig),
                   stereoPath.isEmpty() ? texts ({ otherPath })
                                        : texts ({ stereoPath, otherPath }));
        EXPECT_EQ (locationsIn (lobby.projectFile),
                   stereoPath.isEmpty() ? juce::StringArray() : texts ({ stereoPath }));
        EXPECT_FALSE (projectLib.getChildFile ("Playlists").exists());
    };

    prompts.answers = { true };
    // The rename question names both playlists, one per device.
    const auto renamed = ops->renameSong (*songNode (song.projectFile), "Walk Out");
    EXPECT_EQ (renamed, stereoSongs.getChildFile ("Walk Out.songprj"));
    EXPECT_EQ (shownTexts(),
               texts ({ "Song Rename | The Song 'Walk In' is used by the following Playlists:\n- "
                        "Gig\n- Lobby\nDo you confirm this Song renaming? | Yes, rename and "
                        "update the Playlists | No, cancel" }))
        << shownTexts().joinIntoString ("\n");
    expectEntries ("{$ProjectLib}/Stereo Songs/Walk Out.songprj");

    // Rescanned after each step, so the collection knows the song under its current path before
    // the next node is built from it.
    collection->scanNow();
    const auto encores = stereoSongs.getChildFile ("Encores");
    encores.createDirectory();
    prompts.shown.clear();
    prompts.answers = { true };
    // A move within the stereo section asks once, in the plural, and rewrites both playlists.
    const auto moved = ops->moveSong (*songNode (renamed), encores);
    EXPECT_EQ (moved, encores.getChildFile ("Walk Out.songprj"));
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.shown[0].yesButton, "Yes, move and update the Playlists");
    expectEntries ("{$ProjectLib}/Stereo Songs/Encores/Walk Out.songprj");

    collection->scanNow();
    prompts.shown.clear();
    prompts.answers = { true };
    // Deletion asks under the "Song used by Playlist" title even with two users, then removes the
    // entry from both playlists.
    EXPECT_TRUE (ops->deleteSong (*songNode (moved), true));
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.shown[0].title, "Song used by Playlist");
    expectEntries ({});
}
