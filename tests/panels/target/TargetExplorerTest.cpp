/*
 * Tests the target explorer panel against real folders written to disk and scanned in the
 * background. ScriptedPrompts stands in for the user: it answers each confirmation from a queue
 * and records every popup, while DeletionRecorder counts the explorer's deletion callbacks. A test
 * sets the target root and pumps the message loop until rows appear. It then selects rows, calls
 * deleteSelection and waits for the listener callback and the rescan, and finally checks the popup
 * texts, the files left on disk and the rows. A second fixture runs a real export and checks that
 * an ExportPlanning's verdicts land on the matching rows.
 */
#include "panels/target/TargetExplorer.h"
#include "MessagePump.h"
#include "core/GlobalProgressThread.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "export/ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/ExportPlanning.h"
#include "export/Exportjob_Song.h"
#include "panels/target/TargetInspector.h"
#include "target/TargetFixture.h"
#include <deque>
#include <unistd.h>

namespace
{
/** Answers the deletion's questions from a script and records every popup. */
struct ScriptedPrompts final : public UserPrompts
{
    // One popup as it was shown. Warnings have no buttons, so their yes and no stay empty, which
    // tells them apart from questions.
    struct Shown
    {
        juce::String title, text, yes, no;
    };

    void showWarning (const juce::String& title, const juce::String& text) override
    {
        // A warning consumes no scripted answer, so tests that expect only a warning script none.
        shown.push_back ({ title, text, {}, {} });
    }

    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String& yesButton,
                  const juce::String& noButton) override
    {
        shown.push_back ({ title, text, yesButton, noButton });
        // A question with no scripted answer fails the test but still returns false, so the code
        // under test sees a cancel and the popup stays recorded.
        if (answers.empty())
        {
            ADD_FAILURE() << "unscripted question: " << title << ": " << text;
            return false;
        }
        // Answers are used in the order scripted: with { true, false }, the first question gets
        // true and the second gets false.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Grows across the whole test until a test clears it, so indexes count every popup since then.
    std::vector<Shown> shown;
    std::deque<bool> answers;
};

struct DeletionRecorder final : public TargetExplorer::Listener
{
    // calls counts callbacks, and deleted sums numDeleted across them, so a callback reporting
    // zero items raises calls but not deleted.
    void targetContentDeleted (TargetExplorer&, int numDeleted) override
    {
        ++calls;
        deleted += numDeleted;
    }
    int calls = 0, deleted = 0;
};

// The {name} and {extra} placeholders are filled in by orvexSong. Extra XML goes just before
// wave_file_switches. Every song gets two channels, 48000 Hz, 24-bit and 480 samples.
const juce::String orvexSet =
    "<?xml version=\"1.0\"?><song_settings><target_device>Orvex</target_device>"
    "<song_name>{name}</song_name><sampling_rate>48000</sampling_rate><resolution>24</resolution>"
    "<total_sample_count>480</total_sample_count>{extra}<wave_file_switches/>"
    "<channels><channel id=\"0\"><output_channel>0</output_channel><track_name>A</track_name>"
    "</channel><channel id=\"1\"><output_channel>1</output_channel><track_name>B</track_name>"
    "</channel></channels></song_settings>";

// Each song is listed with location MultiTrack/Live/<song> and duration 1.000, so a two-song
// playlist adds up to the 00:02 length checked by the inspector test.
juce::String orvexPlaylist (const juce::String& name, const juce::StringArray& songs)
{
    juce::String xml = "<?xml version=\"1.0\"?><playlist><playlistname>" + name
                       + "</playlistname><target_device>Orvex</target_device>";
    for (auto& song : songs)
        xml << "<song><name>" << song << "</name><location>MultiTrack/Live/" << song
            << "</location><duration>1.000</duration></song>";
    return xml + "</playlist>";
}

/** The song names a .play file lists, read as plain XML. */
juce::StringArray songsListedIn (const juce::File& playFile)
{
    juce::StringArray names;
    // A file that doesn't parse gives an empty list, and a song element without a name adds an
    // empty string.
    if (auto xml = juce::XmlDocument::parse (playFile))
        for (auto* song : xml->getChildWithTagNameIterator ("song"))
            names.add (song->getChildElementAllSubText ("name", {}));
    return names;
}
} // namespace

/** An explorer over a real target folder scanned in the background, Orvex enabled:
    MultiTrack/Live/{Song1, Song2} (Orvex songs), #PLAYLISTS/{Gig, Set}.play (both use Song1 and
    Song2), and Music/Full/Hit.wav (a folder holding a stereo song). */
class TargetExplorerTest : public TargetFixture
{
protected:
    // Orvex is enabled and the prompts are installed before the explorer is built, so any popup it
    // raises goes to the script. The progress thread also exists before the explorer.
    void SetUp() override
    {
        TargetFixture::SetUp();
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        song1 = orvexSong ("Song1");
        song2 = orvexSong ("Song2");
        gig = writeText (root.getChildFile ("#PLAYLISTS/Gig.play"),
                         orvexPlaylist ("Gig", { "Song1", "Song2" }));
        set = writeText (root.getChildFile ("#PLAYLISTS/Set.play"),
                         orvexPlaylist ("Set", { "Song2", "Song1" }));
        hit = writeWav (root.getChildFile ("Music/Full/Hit.wav"), 2);

        UserPrompts::install (&prompts);
        jobs = std::make_unique<GlobalProgressThread>();
        explorer = std::make_unique<TargetExplorer> (collection);
        explorer->setBounds (0, 0, 600, 400);
        explorer->addListener (&recorder);
    }

    // Runs in reverse of SetUp. The listener is removed before the explorer is destroyed, and the
    // collection is shut down only after that. The global prompts pointer is cleared so it doesn't
    // outlive the member it points at.
    void TearDown() override
    {
        explorer->removeListener (&recorder);
        explorer = nullptr;
        collection.shutdown();
        jobs = nullptr;
        UserPrompts::install (nullptr);
        TargetFixture::TearDown();
    }

    // Writes a stereo 480-sample WAV named <name>(0001).wav next to a .set file. It returns the
    // .set file, which is the file the song's row is found by.
    juce::File orvexSong (const juce::String& name, const juce::String& extra = {})
    {
        auto songFolder = root.getChildFile ("MultiTrack/Live/" + name);
        writeWav (songFolder.getChildFile (name + "(0001).wav"), 2, 480);
        return writeText (songFolder.getChildFile (name + ".set"),
                          orvexSet.replace ("{name}", name).replace ("{extra}", extra));
    }

    /** Shows the target and waits for its rows. */
    void showTarget()
    {
        explorer->setTargetRoot (root.getFullPathName());
        // The Gig playlist row appearing is taken as the sign that the scan finished. On a
        // timeout, the empty-view text is printed to show why.
        ASSERT_TRUE (MessagePump::pumpUntil ([this] {
            return explorer->findItem (gig) != nullptr;
        })) << explorer->getEmptyViewText();
    }

    TargetExplorerBaseItem& row (const juce::File& file)
    {
        auto* item = explorer->findItem (file);
        // A missing row is reported with its path.
        EXPECT_NE (item, nullptr) << file.getFullPathName();
        return *item;
    }

    void select (std::initializer_list<juce::File> files)
    {
        bool first = true;
        for (auto& f : files)
        {
            // JUCE's second argument deselects other items first, so the first file replaces the
            // current selection and the later files are added to it.
            row (f).setSelected (true, first);
            first = false;
        }
    }

    /** Deletes the selection and waits until the deletion has ended and the target was scanned
        again. */
    void deleteSelectionAndWait()
    {
        // The count is taken first so the wait sees only this deletion's callback. The second wait
        // lets the rescan finish, so later checks see the rows after the deletion.
        const auto before = recorder.calls;
        explorer->deleteSelection();
        ASSERT_TRUE (MessagePump::pumpUntil ([&] { return recorder.calls > before; }));
        ASSERT_TRUE (MessagePump::pumpUntil ([this] { return ! explorer->isScanning(); }));
    }

    // Shared by the explorer and shut down explicitly in TearDown after the explorer is gone.
    AllTargetCollection collection;
    std::unique_ptr<GlobalProgressThread> jobs;
    std::unique_ptr<TargetExplorer> explorer;
    ScriptedPrompts prompts;
    DeletionRecorder recorder;
    juce::File song1, song2, gig, set, hit;
};

TEST_F (TargetExplorerTest, EmptyViewTextsFollowTheTargetAndTheSettings)
{
    // Before any root is set, the view shows the no-target text.
    EXPECT_EQ (explorer->getEmptyViewText(), TargetExplorer::noTargetText);

    auto empty = folder.getChildFile ("EmptyTarget");
    ASSERT_TRUE (empty.createDirectory());
    explorer->setTargetRoot (empty.getFullPathName());
    // The scanning text is set right away by setTargetRoot. The empty-target text only comes once
    // the background scan finds nothing.
    EXPECT_EQ (explorer->getEmptyViewText(), TargetExplorer::scanningText);
    ASSERT_TRUE (MessagePump::pumpUntil ([this] {
        return explorer->getEmptyViewText() == TargetExplorer::emptyTargetText;
    })) << explorer->getEmptyViewText();

    // This path was never created, so the short pump is enough to reach the unavailable text.
    explorer->setTargetRoot (folder.getChildFile ("Unplugged").getFullPathName());
    MessagePump::pump (50);
    EXPECT_EQ (explorer->getEmptyViewText(), TargetExplorer::unavailableText);

    showTarget();
    EXPECT_EQ (explorer->getEmptyViewText(), "");
    // Disabling the only device and rebuilding, without a rescan, switches to the settings message
    // even though rows were present.
    Settings::setDeviceEnabled (false, DeviceModel::Orvex);
    explorer->rebuildTree();
    EXPECT_EQ (explorer->getEmptyViewText(),
               "No device selected. Please open the [Settings] tab and select one or more devices");
    // Taking a snapshot runs the paint code for whatever text is showing.
    explorer->createComponentSnapshot (explorer->getLocalBounds()); // paints the texts
}

TEST_F (TargetExplorerTest, RowsShowReadingErrorsAndVerdictsInTheirPlaces)
{
    // The sync device name is expected to appear in the row text after markup tokens.
    orvexSong ("Synced", "<sync_device>Slave1</sync_device>");
    // Truncated XML, so reading this playlist fails and its row shows a reading error.
    writeText (root.getChildFile ("#PLAYLISTS/Broken.play"), "<playlist><song>");
    showTarget();
    auto broken = root.getChildFile ("#PLAYLISTS/Broken.play");
    auto synced = root.getChildFile ("MultiTrack/Live/Synced/Synced.set");

    EXPECT_EQ (row (broken).getStatusText(), "Error");
    EXPECT_TRUE (row (broken).isStatusInErrorPlace());
    EXPECT_EQ (row (broken).getTooltip(), "Bad Broken.play file format.");
    EXPECT_EQ (row (synced).getRowText(), "Synced {#CG}{#F2}Slave1");
    EXPECT_EQ (row (song1).getRowText(), "Song1");

    struct VerdictCase
    {
        int status;
        const char* label;
        bool errorPlace;
    };
    // Statuses 1 to 3 show in the normal place and 4 and 5 in the error place. Status 0 clears the
    // label, and the tooltip falls back to the song's full path.
    const VerdictCase cases[] = { { 1, "Overwrite", false },  { 2, "Quick Export", false },
                                  { 3, "New Export", false }, { 4, "Error", true },
                                  { 5, "Sync Error", true },  { 0, "", false } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        explorer->setVerdict (song1, c.status, "why " + juce::String (c.status));
        EXPECT_EQ (row (song1).getStatusText(), c.label);
        EXPECT_EQ (row (song1).isStatusInErrorPlace(), c.errorPlace);
        EXPECT_EQ (row (song1).getTooltip(),
                   c.status == 0 ? song1.getFullPathName() : "why " + juce::String (c.status));
    }

    // Reading errors win over a verdict; the verdicts survive a rebuild, and clearing them
    // leaves the rows plain.
    explorer->setVerdict (broken, 3, "new");
    // Set together with a verdict on the unreadable playlist, to show the reading error still wins
    // after the rebuild.
    explorer->setVerdict (song2, 2, "quick");
    explorer->rebuildTree();
    EXPECT_EQ (row (broken).getStatusText(), "Error");
    EXPECT_EQ (row (song2).getStatusText(), "Quick Export");
    explorer->createComponentSnapshot (explorer->getLocalBounds());
    // Removes every verdict at once, not just one row's.
    explorer->clearVerdicts();
    EXPECT_EQ (row (song2).getStatusText(), "");
}

TEST_F (TargetExplorerTest, SongUsedByTwoPlaylistsNamesBothAndRewritesBothPlayFiles)
{
    showTarget();
    // Taken before the deletion so the check below can tell the playlist was rewritten.
    const auto gigTimeBefore = gig.getLastModificationTime();
    select ({ song1 });
    // Exactly one answer: the single playlist question. Any further question would fail the test.
    prompts.answers = { true };
    deleteSelectionAndWait();

    ASSERT_EQ (prompts.shown.size(), 1u);
    auto& asked = prompts.shown[0];
    EXPECT_EQ (asked.title, "Song used by Playlist");
    EXPECT_EQ (asked.text,
               "The Multitrack Song 'Song1' is used by the following Playlists:\n- Gig\n- Set\n"
               "\nDo you confirm this Multitrack Song deletion (resulting in removing the Song "
               "from the Playlists above), or do you want to cancel deletion?");
    EXPECT_EQ (asked.yes, "Yes, delete the Song");
    EXPECT_EQ (asked.no, "No, cancel");

    // The .set file's whole parent folder goes, WAV included.
    EXPECT_FALSE (song1.getParentDirectory().exists()) << "the song folder goes as a whole";
    EXPECT_TRUE (song2.existsAsFile());
    // Both playlists drop Song1 and keep Song2, whatever position Song1 had in each.
    EXPECT_EQ (songsListedIn (gig), juce::StringArray ({ "Song2" }));
    EXPECT_EQ (songsListedIn (set), juce::StringArray ({ "Song2" }));
    EXPECT_GE (gig.getLastModificationTime(), gigTimeBefore);
    EXPECT_EQ (recorder.deleted, 1);
    // The row disappears only once the rescan has run, so this waits for it.
    ASSERT_TRUE (MessagePump::pumpUntil ([this] { return explorer->findItem (song1) == nullptr; }));
    EXPECT_NE (explorer->findItem (song2), nullptr);
}

TEST_F (TargetExplorerTest, SingleDeletionQuestionsAndTheirAnswers)
{
    showTarget();
    struct Case
    {
        const char* name;
        const char* path;
        bool answer;
        const char* title;
        const char* text;
        const char* yes;
        bool deleted;
    };
    // The cases run in order on one target, so their order matters. Gig is first declined and
    // kept, then Hit is deleted, then Gig is deleted.
    const Case cases[] = {
        { "PlaylistKept",
          "#PLAYLISTS/Gig.play",
          false,
          "Delete Playlist",
          "The Playlist 'Gig' is about to be deleted.\n\nDo you confirm this Playlist deletion?",
          "Yes, delete the Playlist",
          false },
        { "StereoSongDeleted",
          "Music/Full/Hit.wav",
          true,
          "Delete Song",
          "The Stereo Song 'Hit' is about to be deleted.\n\nDo you confirm this Song deletion?",
          "Yes, delete the Song",
          true },
        { "PlaylistDeleted",
          "#PLAYLISTS/Gig.play",
          true,
          "Delete Playlist",
          "The Playlist 'Gig' is about to be deleted.\n\nDo you confirm this Playlist deletion?",
          "Yes, delete the Playlist",
          true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile (c.path);
        ASSERT_NE (explorer->findItem (file), nullptr);
        prompts.shown.clear();
        prompts.answers = { c.answer };
        select ({ file });
        const auto before = recorder.calls;
        explorer->deleteSelection();
        // Only a confirmed deletion calls the listener, so a declined one has nothing to wait for
        // and gets a fixed pump instead.
        if (c.answer)
        {
            ASSERT_TRUE (MessagePump::pumpUntil ([&] { return recorder.calls > before; }));
        }
        MessagePump::pump (50);
        ASSERT_EQ (prompts.shown.size(), 1u);
        EXPECT_EQ (prompts.shown[0].title, c.title);
        EXPECT_EQ (prompts.shown[0].text, c.text);
        EXPECT_EQ (prompts.shown[0].yes, c.yes);
        EXPECT_EQ (file.exists(), ! c.deleted);
        if (c.deleted)
        {
            ASSERT_TRUE (
                MessagePump::pumpUntil ([&] { return explorer->findItem (file) == nullptr; }));
        }
    }
    // Set still lists Song1 because only a playlist and a stereo song were deleted, and neither
    // rewrites other playlists.
    EXPECT_EQ (songsListedIn (set), juce::StringArray ({ "Song2", "Song1" }))
        << "no song was deleted: the other playlist is untouched";
}

TEST_F (TargetExplorerTest, NonEmptyFolderIsRefusedAloneAndRemovedWithOthers)
{
    showTarget();
    auto full = hit.getParentDirectory();

    // Alone: refused with a message, nothing deleted.
    select ({ full });
    // deleteSelectionAndWait returns here, so even a refused deletion notifies the listener.
    deleteSelectionAndWait();
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.shown[0].title, "Delete Folder");
    EXPECT_EQ (prompts.shown[0].text,
               "The folder 'Full' is not empty and can't be deleted.\n\nPlease erase all content "
               "before trying again.");
    EXPECT_TRUE (hit.existsAsFile());

    // With another item: one question, then the folder goes with its content, and the
    // playlists are left as they are.
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return explorer->findItem (full) != nullptr; }));
    prompts.shown.clear();
    prompts.answers = { true };
    // Two items make this a multiple deletion, which asks one general question instead of per-item
    // ones.
    select ({ full, song2 });
    deleteSelectionAndWait();
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.shown[0].title, "Delete multiple items");
    EXPECT_EQ (prompts.shown[0].text,
               "Are you sure?\n\nWarning: Multiple files will be deleted without confirmation "
               "for every item. Playlists with reference to deleted songs will turn invalid.");
    EXPECT_EQ (prompts.shown[0].yes, "Yes, delete all");
    EXPECT_EQ (prompts.shown[0].no, "Cancel");
    EXPECT_FALSE (full.exists());
    EXPECT_FALSE (song2.getParentDirectory().exists());
    // Gig still lists Song2 after its folder is gone: a multiple deletion leaves playlists
    // unrewritten.
    EXPECT_EQ (songsListedIn (gig), juce::StringArray ({ "Song1", "Song2" }));
    // This total covers both runs: the refusal adds nothing and the folder plus Song2 add two.
    EXPECT_EQ (recorder.deleted, 2);
}

TEST_F (TargetExplorerTest, CancelledMultipleDeletionDeletesNothing)
{
    showTarget();
    // The single general question is declined.
    prompts.answers = { false };
    select ({ hit.getParentDirectory(), gig, song1 });
    explorer->deleteSelection();
    // A cancel gives no callback to wait for, so a fixed pump gives any deletion time to show.
    MessagePump::pump (100);
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_TRUE (hit.existsAsFile());
    EXPECT_TRUE (gig.existsAsFile());
    EXPECT_TRUE (song1.existsAsFile());
    // No deletion callback is made for a cancel.
    EXPECT_EQ (recorder.calls, 0);
}

TEST_F (TargetExplorerTest, DeletionNeverLeavesTheTarget)
{
    // A playlist file replaced by a link to a file outside the target after the scan: the
    // rewrite refuses, so the song stays too.
    auto outside = writeText (folder.getChildFile ("outside.play"), "keep");
    showTarget();
    // Set.play is swapped for a link after the scan, so the explorer still treats it as an
    // in-target playlist.
    ASSERT_TRUE (set.deleteFile());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), set.getFullPathName().toRawUTF8()),
               0);
    select ({ song1 });
    prompts.answers = { true };
    deleteSelectionAndWait();
    // The file behind the link keeps its content, and Song1 survives because its playlists could
    // not all be rewritten.
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    EXPECT_TRUE (song1.existsAsFile());
    EXPECT_EQ (songsListedIn (gig), juce::StringArray ({ "Song1", "Song2" }))
        << "no playlist is rewritten while another one cannot be";
    // The first popup is the usage question and the second is the error raised by the refused
    // rewrite.
    ASSERT_EQ (prompts.shown.size(), 2u);
    EXPECT_EQ (prompts.shown[1].title, "Playlist Project Error");
    EXPECT_TRUE (prompts.shown[1].text.startsWith (
        "The following error occurred while saving the project:"));
}

TEST_F (TargetExplorerTest, UnpluggedTargetIsReportedNotDeleted)
{
    showTarget();
    select ({ gig });
    // The disk goes between the scan and the deletion.
    auto moved = folder.getChildFile ("Elsewhere");
    // The root moves after the scan and selection, so the deletion finds the target gone.
    ASSERT_TRUE (root.moveFileTo (moved));
    prompts.answers = { true };
    deleteSelectionAndWait();
    ASSERT_EQ (prompts.shown.size(), 2u);
    EXPECT_EQ (prompts.shown[1].title, "Delete");
    EXPECT_TRUE (prompts.shown[1].text.contains ("no longer available")) << prompts.shown[1].text;
    // The playlist arrived at the new place untouched.
    EXPECT_TRUE (moved.getChildFile ("#PLAYLISTS/Gig.play").existsAsFile());
    EXPECT_EQ (recorder.deleted, 0);
    // After the failure, the explorer ends up reporting the target as unavailable.
    ASSERT_TRUE (MessagePump::pumpUntil (
        [this] { return explorer->getEmptyViewText() == TargetExplorer::unavailableText; }));
}

TEST_F (TargetExplorerTest, InspectorDescribesEachKind)
{
    // The midi_file named here is never written, which gives the Missing MIDI file row.
    auto clicked = orvexSong ("Clicked", "<midi_file>click.mid</midi_file>");
    showTarget();
    using Rows = std::vector<std::pair<juce::String, juce::String>>;
    auto rowsOf = [this] (const juce::File& file) {
        auto details = TargetInspector::describe (*row (file).getNode());
        Rows rows;
        for (auto& r : details.rows)
            rows.push_back ({ r.caption, r.value });
        return std::make_pair (details.title, rows);
    };
    auto date = [] (const juce::File& f) {
        return f.getLastModificationTime().toString (true, true, false, true);
    };

    auto [songTitle, songRows] = rowsOf (clicked);
    EXPECT_EQ (songTitle, "Orvex Multitrack Song");
    // A song's size is the sum of its .set and its WAV, which are both files in the song folder.
    const juce::int64 songBytes =
        clicked.getSize() + clicked.getSiblingFile ("Clicked(0001).wav").getSize();
    // A length of 00:00 follows from 480 samples at 48 kHz, which is 0.01 s.
    EXPECT_EQ (songRows,
               (Rows { { "Type: ", "Multitrack" },
                       { "Sample rate: ", "48 kHz" },
                       { "Resolution: ", "24-bit" },
                       { "Channel count: ", "2" },
                       { "Length: ", "00:00" },
                       { "Size: ", juce::File::descriptionOfSizeInBytes (songBytes) },
                       { "Modification date: ", date (clicked) },
                       { "MIDI file: ", "Missing MIDI file" } }));
    // Song1 has the same rows minus the MIDI one, so seven instead of eight.
    EXPECT_EQ (rowsOf (song1).second.size(), 7u) << "no MIDI row for a song without one";

    auto [stereoTitle, stereoRows] = rowsOf (hit);
    EXPECT_EQ (stereoTitle, "Stereo Song");
    EXPECT_EQ (stereoRows,
               (Rows { { "Type: ", "Stereo" },
                       { "Sample rate: ", "48 kHz" },
                       { "Resolution:", "24-bit" },
                       { "Length: ", "00:00" },
                       { "Size: ", juce::File::descriptionOfSizeInBytes (hit.getSize()) },
                       { "Modification date: ", date (hit) } }));

    auto [listTitle, listRows] = rowsOf (gig);
    EXPECT_EQ (listTitle, "Multitrack Playlist");
    ASSERT_EQ (listRows.size(), 4u);
    EXPECT_EQ (listRows[0], (std::pair<juce::String, juce::String> ("Type: ", "Orvex")));
    // The two 1.000-second songs written by orvexPlaylist add up to 00:02.
    EXPECT_EQ (listRows[1], (std::pair<juce::String, juce::String> ("Length: ", "00:02")));

    // Shown through the explorer's selection: a song offers the mixer, a playlist the editor.
    TargetInspector inspector;
    inspector.setBounds (0, 0, 400, 400);
    explorer->addListener (&inspector);
    select ({ song1 });
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! inspector.isReading(); }));
    EXPECT_EQ (inspector.getDetails().title, "Orvex Multitrack Song");
    EXPECT_TRUE (inspector.getMixerButton().isVisible());
    EXPECT_FALSE (inspector.getEditButton().isVisible());
    select ({ gig });
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! inspector.isReading(); }));
    EXPECT_TRUE (inspector.getEditButton().isVisible());
    inspector.createComponentSnapshot (inspector.getLocalBounds());
    // With two rows selected, the inspector shows no details.
    select ({ gig, song1 });
    EXPECT_TRUE (inspector.getDetails().title.isEmpty()) << "several items have no details";
    // Removed before the local inspector goes out of scope, while the explorer lives on in the
    // fixture.
    explorer->removeListener (&inspector);
}

//==============================================================================
/** The verdicts of a real export plan on the rows: one song already exported to the disk, one
    new. */
class TargetExplorerPlanTest : public ExportFixture
{
protected:
    std::unique_ptr<SongProject> makeOrvexSong (const juce::String& name)
    {
        // Each song gets one track "A" backed by a one-channel 4800-sample WAV named after the
        // song.
        auto song = makeSong (DeviceModel::Orvex, name, 0.1);
        addTrack (*song, 0, "A", writeWav (audio.getChildFile (name + ".wav"), 1, 4800));
        return song;
    }

    void TearDown() override
    {
        // The collection is shut down before the base fixture's teardown runs.
        collection.shutdown();
        ExportFixture::TearDown();
    }

    AllTargetCollection collection;
};

TEST_F (TargetExplorerPlanTest, PlannedItemsShowTheirVerdictsOnTheirRows)
{
    Settings::setDeviceEnabled (true, DeviceModel::Orvex);
    auto onDisk = makeOrvexSong ("Gig");
    auto fresh = makeOrvexSong ("Fresh");
    // Both target paths are computed up front, but only Gig is exported, so Fresh's file doesn't
    // exist on the disk.
    const auto gigFile = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *onDisk);
    const auto freshFile = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *fresh);
    {
        // The block ends the task before the scan, so the scan sees the finished export.
        ExportTask task (this);
        task.addJob (new Exportjob_Song (DeviceModel::Orvex, *onDisk, gigFile, false, 0));
        runTask (task);
        ASSERT_TRUE (gigFile.existsAsFile()) << report.joinIntoString ("\n");
    }
    collection.setRoot (root.getFullPathName());
    // The scan runs before the explorer is built, and rebuildTree makes the exported Gig a row.
    collection.scanNow();
    TargetExplorer explorer (collection);
    explorer.setBounds (0, 0, 600, 300);
    explorer.rebuildTree();

    struct ModeCase
    {
        int mode;
        const char* gigLabel;
        const char* gigTip;
    };
    const ModeCase modes[] = {
        { ExportPlanning::quickExport,
          "Quick Export",
          "This item will be partially overwritten, no audio file export." },
        { ExportPlanning::forceOverwrite, "Overwrite", "This item will be fully overwritten." },
    };
    for (auto& m : modes)
    {
        SCOPED_TRACE (m.gigLabel);
        // A new plan is made for each mode. Only the exported song's verdict changes with the
        // mode, while Fresh is a New Export under both.
        ExportPlanning plan (collection, root, DeviceModel::Orvex, m.mode, 0);
        plan.addSong (*onDisk);
        plan.addSong (*fresh);
        plan.plan();
        explorer.showPlan (plan);

        auto* gig = explorer.findItem (gigFile);
        // Fresh has no file on disk, so its row comes from the node the plan adds for it.
        auto* added = explorer.findItem (freshFile);
        ASSERT_NE (gig, nullptr);
        ASSERT_NE (added, nullptr) << "the plan's node for the new song has a row";
        EXPECT_EQ (gig->getStatusText(), m.gigLabel);
        EXPECT_FALSE (gig->isStatusInErrorPlace());
        EXPECT_EQ (gig->getTooltip(), m.gigTip);
        EXPECT_EQ (added->getStatusText(), "New Export");
        EXPECT_EQ (added->getTooltip(),
                   "This item will be fully copied.\nThis new Multitrack Song will be exported.");
        EXPECT_TRUE (added->getNode()->missing) << "drawn faded: not on the disk yet";
    }
    explorer.createComponentSnapshot (explorer.getLocalBounds());
}
