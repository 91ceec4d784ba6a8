/*
 * Checks what a ProjectInspector shows for selections made in a ProjectExplorer beside it, over a
 * library from PanelLibraryFixture plus the songs SetUp writes. build scans the library, then
 * makes the explorer and the inspector over the same collection; select changes the explorer's
 * selection and pumps messages so the inspector rebuilds its container, whose texts and views the
 * tests read. Several tests change files on disk after the scan to check missing-file marks, and
 * that wav validity is judged by a background job rather than while the details are made. A
 * table-driven test covers the summaries of folders and of multiple items.
 */
#include "panels/library/ProjectInspector.h"
#include "PanelLibraryFixture.h"
#include "audio/AudioFileCache.h"
#include "panels/library/ViewPortRows.h"
#include "panels/library/ViewPort_LocalSonglist.h"
#include "panels/library/ViewPort_RelatedLocalPlaylist.h"
#include "panels/library/ViewPort_TrakList.h"

namespace
{
// Depth-first: the parent itself first, then each child's subtree in order; the first component
// with the ID is returned, or nullptr when none has it.
juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    if (parent.getComponentID() == id)
        return &parent;
    for (auto* child : parent.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}
} // namespace

/** The inspector beside a real explorer over a real library:
    Orvex/Multitrack Songs/{Empty/, Big (two units), Midi} and Stereo Songs/Wave. */
class ProjectInspectorTest : public PanelLibraryFixture
{
protected:
    void SetUp() override
    {
        PanelLibraryFixture::SetUp();
        songs.getChildFile ("Empty").createDirectory();
        // Big's track files go under the audio library, except Choir, written elsewhere below
        // root.
        const auto bigAudio = audioLibrary.getChildFile ("Orvex/Big");
        // Channels 0 and 1 of the master unit, 0 and 1 of the first slave (Orvex at 48 kHz
        // takes 24 tracks a unit). Bass is missing, Choir lies outside the Audio File Library.
        big = writeSong (
            songs,
            "Big",
            { { 0, "Drums", writeTrackFile (bigAudio.getChildFile ("Drums.wav")) },
              { 1, "Bass", bigAudio.getChildFile ("Bass.wav") },
              { 24, "Choir", writeTrackFile (root.getChildFile ("Elsewhere/Choir.wav")) },
              { 25, "Brass", writeTrackFile (bigAudio.getChildFile ("Brass.wav")) } },
            ProjectType::MultitrackSong,
            2);
        midi = writeSong (
            songs,
            "Midi",
            { { 0, "Click", writeTrackFile (audioLibrary.getChildFile ("Midi/Click.wav")) } });
        // The stereo song's wav is in the audio library; tests delete it later to see the
        // missing-file text.
        stereoWav = writeTrackFile (audioLibrary.getChildFile ("Stereo/Wave.wav"));
        stereo = writeSong (LibraryPaths::getStereoSongsFolder(),
                            "Wave",
                            { { 0, "Wave", stereoWav } },
                            ProjectType::StereoSong);
    }

    void destroyPanels() override
    {
        // The inspector goes first because it was built over the explorer.
        inspector = nullptr;
        explorer = nullptr;
    }

    void build()
    {
        // The scan comes first, so the explorer's tree includes every file written before build.
        scan();
        explorer = std::make_unique<ProjectExplorer> (*collection);
        inspector = std::make_unique<ProjectInspector> (*explorer, *collection);
        explorer->setBounds (0, 0, 300, 440);
        inspector->setBounds (310, 0, 360, 440);
    }

    /** Selects the rows of the files alone and lets the inspector follow. */
    void select (const juce::Array<juce::File>& files)
    {
        // setSelected with false keeps the earlier rows selected, so all the files end up selected
        // together; 30 ms of messages let the inspector follow.
        explorer->clearSelectedItems();
        for (auto& f : files)
        {
            auto* item = explorer->findItem (f);
            ASSERT_NE (item, nullptr) << f.getFullPathName();
            item->setSelected (true, false);
        }
        MessagePump::pump (30);
    }

    juce::StringArray texts() { return inspector->getContainer().getTexts(); }

    template <typename ViewType>
    ViewType* findView()
    {
        // The first view of the type among the container's items, or nullptr; views are made again
        // when the details are rebuilt, so tests fetch them again after a rescan.
        auto& container = inspector->getContainer();
        for (int i = 0; i < container.getNumItems(); ++i)
            if (auto* view = dynamic_cast<ViewType*> (container.getItem (i)))
                return view;
        return nullptr;
    }

    std::unique_ptr<SongProject> big, midi, stereo;
    juce::File stereoWav;
    std::unique_ptr<ProjectExplorer> explorer;
    std::unique_ptr<ProjectInspector> inspector;
};

//==============================================================================
struct SummaryCase
{
    const char* name;
    // An empty path stands for the section folder itself.
    std::vector<const char*> selection; // paths below Orvex/Multitrack Songs
    std::vector<const char*> expected;
    std::vector<const char*> absent;
};

// gtest calls this to print a case, so a failing case is shown by its name.
void PrintTo (const SummaryCase& c, std::ostream* os) { *os << c.name; }

const SummaryCase summaryCases[] = {
    { "EmptyFolder",
      { "Empty" },
      { "This selection is empty." },
      { "Sample rate in use: ", "Multiple folder selection" } },
    { "Section",
      { "" },
      { "This selection contains 1 folder.",
        "This selection contains 2 songs.",
        "Sample rate in use: ",
        "Resolution in use: " },
      { "This selection is empty." } },
    { "TwoSongs",
      { "Big.songprj", "Midi.songprj" },
      { "Multiple Song selection", "This selection contains 2 songs.", "Delete" },
      { "This selection is empty." } },
    { "FolderAndSong",
      { "Empty", "Midi.songprj" },
      { "Multiple folder selection",
        "This selection contains 1 folder.",
        "This selection contains 1 song." },
      {} },
};

class ProjectInspectorSummaryTest : public ProjectInspectorTest,
                                    public ::testing::WithParamInterface<SummaryCase>
{};

TEST_P (ProjectInspectorSummaryTest, SummarisesFoldersAndSeveralItems)
{
    build();
    juce::Array<juce::File> files;
    // An empty path selects the section folder itself, e.g. { "" } selects songs.
    for (auto* path : GetParam().selection)
        files.add (juce::String (path).isEmpty() ? songs : songs.getChildFile (path));
    select (files);

    auto shown = texts();
    // The delete button is a button, not a label: found by its id.
    if (findById (inspector->getContainer(), "PBID512") != nullptr)
        shown.add ("Delete");
    for (auto* text : GetParam().expected)
        EXPECT_TRUE (shown.contains (text)) << text << " in\n" << shown.joinIntoString ("\n");
    for (auto* text : GetParam().absent)
        EXPECT_FALSE (shown.contains (text)) << text << " in\n" << shown.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ProjectInspectorSummaryTest,
                          ::testing::ValuesIn (summaryCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (ProjectInspectorTest, AStereoSongWhoseWavWasRemovedShowsMissingFile)
{
    build();
    select ({ stereo->projectFile });
    EXPECT_TRUE (texts().contains (stereoWav.getFullPathName())) << texts().joinIntoString ("\n");
    EXPECT_FALSE (texts().contains ("Missing file"));

    // Deleting the wav after the scan and selecting again rebuilds the details, which show Missing
    // file instead of the path.
    ASSERT_TRUE (stereoWav.deleteFile());
    select ({ stereo->projectFile });
    EXPECT_TRUE (texts().contains ("Missing file")) << texts().joinIntoString ("\n");
    EXPECT_FALSE (texts().contains (stereoWav.getFullPathName()));
}

TEST_F (ProjectInspectorTest, MidiFileShowsItsNameOrMissingMidiFile)
{
    const auto midiFile = audioLibrary.getChildFile ("Midi/Click.mid");
    // The MIDI file is set and saved before build while no such file exists; writing it later
    // makes its name appear instead.
    midi->midiFile = midiFile;
    ASSERT_EQ (midi->save (false), 0);
    build();

    select ({ midi->projectFile });
    EXPECT_TRUE (texts().contains ("Missing MIDI file")) << texts().joinIntoString ("\n");

    ASSERT_TRUE (midiFile.replaceWithText ("MThd"));
    select ({ midi->projectFile });
    EXPECT_TRUE (texts().contains ("Click.mid")) << texts().joinIntoString ("\n");
    EXPECT_FALSE (texts().contains ("Missing MIDI file"));
}

TEST_F (ProjectInspectorTest, TracksOfATwoUnitSongShowTheirUnitLabelsAndMarks)
{
    build();
    select ({ big->projectFile });
    auto* tracks = findView<ViewPort_TrakList>();
    ASSERT_NE (tracks, nullptr) << texts().joinIntoString ("\n");
    ASSERT_EQ (tracks->getNumRows(), 4);

    struct Expected
    {
        const char* unit;
        const char* marks;
    };
    // Channels 0, 1, 24 and 25 with 24 tracks a unit give units 1 and 2 of the master and 1 and 2
    // of the first slave, e.g. channel 25 is 2 [S1].
    const Expected expected[] = { { "1 [M]", "" },
                                  { "2 [M]", "Missing Wav file" },
                                  { "1 [S1]", "Outside Audio Lib" },
                                  { "2 [S1]", "" } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (tracks->getRow (i)->getUnitLabel(), expected[i].unit) << i;
        EXPECT_EQ (tracks->getRow (i)->getMarks(), expected[i].marks) << i;
    }
    EXPECT_TRUE (tracks->getRow (1)->getTooltip().startsWith ("Expected wav file:\n"));
    EXPECT_TRUE (texts().contains ("Synched Units: "));
    EXPECT_TRUE (texts().contains ("Tracks:"));

    // The job opens the present files off the message thread; the rows then hold them.
    MessagePump::pumpUntil (
        [tracks] {
            return tracks->getRow (0)->getFileState()
                   == ViewPort_TrakList::TLItem::FileState::valid;
        },
        5000);
    EXPECT_EQ (tracks->getRow (0)->getFileState(), ViewPort_TrakList::TLItem::FileState::valid);
    EXPECT_EQ (tracks->getRow (1)->getFileState(), ViewPort_TrakList::TLItem::FileState::missing);
}

TEST_F (ProjectInspectorTest, AWavFileThatAppearedAfterTheScanIsJudgedByTheJob)
{
    build();
    // Bass was missing at the scan; now a file of that name is there, but it is no wav file.
    // Whether it is valid takes opening it: the job does that, not the message thread.
    const auto bass = audioLibrary.getChildFile ("Orvex/Big/Bass.wav");
    ASSERT_TRUE (bass.replaceWithText ("not a wav file"));
    explorer->clearSelectedItems();
    // setSelected with true deselects the others; rebuildNow makes the details at once, before the
    // job can answer.
    explorer->findItem (big->projectFile)->setSelected (true, true);
    // Made now: the job's answer can only come on a later message.
    inspector->rebuildNow();
    auto* tracks = findView<ViewPort_TrakList>();
    ASSERT_NE (tracks, nullptr);
    EXPECT_EQ (tracks->getRow (1)->getFileState(), ViewPort_TrakList::TLItem::FileState::unchecked);
    EXPECT_EQ (tracks->getRow (1)->getMarks(), "");

    // Once the job has opened the file it is no longer unchecked, and a file that is no wav gets
    // the same mark as a missing one.
    MessagePump::pumpUntil (
        [tracks] {
            return tracks->getRow (1)->getFileState()
                   != ViewPort_TrakList::TLItem::FileState::unchecked;
        },
        5000);
    EXPECT_EQ (tracks->getRow (1)->getMarks(), "Missing Wav file");
}

TEST_F (ProjectInspectorTest, RelatedPlaylistsFollowARescanAndLeadBackToTheExplorer)
{
    build();
    select ({ big->projectFile });
    auto* related = findView<ViewPort_RelatedLocalPlaylist>();
    ASSERT_NE (related, nullptr);
    EXPECT_EQ (related->getNumRows(), 0);

    // The playlists are written after the first selection; the scan rebuilds the details, so the
    // view must be looked up again.
    writePlaylist ("Friday", { big.get(), midi.get() });
    writePlaylist ("Other", { midi.get() });
    scan();

    related = findView<ViewPort_RelatedLocalPlaylist>();
    ASSERT_NE (related, nullptr);
    const auto friday = playlists.getChildFile ("Friday.playlistprj");
    EXPECT_EQ (related->getPlaylistFiles(), juce::Array<juce::File> { friday });

    // The playlist exists in the tree, so it is selected alone in the explorer and no warning is
    // shown.
    related->findInExplorer (friday);
    MessagePump::pumpUntil ([this, &friday] {
        auto selected = explorer->getSelectedExplorerItems();
        return selected.size() == 1 && selected[0]->file == friday;
    });
    auto selected = explorer->getSelectedExplorerItems();
    ASSERT_EQ (selected.size(), 1);
    EXPECT_EQ (selected[0]->file, friday);
    EXPECT_TRUE (prompts.shown.isEmpty());
}

TEST_F (ProjectInspectorTest, ARelatedPlaylistNoLongerInTheTreeIsReportedNotFound)
{
    writePlaylist ("Friday", { big.get() });
    build();
    select ({ big->projectFile });
    auto* related = findView<ViewPort_RelatedLocalPlaylist>();
    ASSERT_NE (related, nullptr);
    ASSERT_EQ (related->getNumRows(), 1);

    // Deleted behind the program's back: the rescan drops it from the tree while the view
    // still offers it (the details are made again only on the next message).
    const auto friday = playlists.getChildFile ("Friday.playlistprj");
    ASSERT_TRUE (friday.deleteFile());
    // The synchronous rescan drops Friday's row while the view, made before it, still lists it.
    collection->scanNow();
    ASSERT_EQ (explorer->findItem (friday), nullptr);
    related->findInExplorer (friday);
    EXPECT_EQ (prompts.shown, juce::StringArray ("Related Playlists: Playlist not found"));
}

TEST_F (ProjectInspectorTest, APlaylistListsItsSongsWithTheirProblems)
{
    // Gone has no tracks and is deleted after build's scan, so the playlist holds a song that no
    // longer exists.
    auto gone = writeSong (songs, "Gone", {});
    writePlaylist ("Friday", { big.get(), midi.get(), gone.get() });
    build();
    ASSERT_TRUE (gone->projectFile.deleteFile());

    select ({ playlists.getChildFile ("Friday.playlistprj") });
    auto* list = findView<ViewPort_LocalSonglist>();
    ASSERT_NE (list, nullptr) << texts().joinIntoString ("\n");
    EXPECT_TRUE (texts().contains ("Song count: 3"));
    ASSERT_EQ (list->getNumRows(), 3);
    // Big's Bass track has no file: the device could not play it.
    EXPECT_EQ (list->getRow (0)->getCellText (3), "Invalid or missing Song");
    EXPECT_EQ (list->getRow (1)->getCellText (3), "");
    EXPECT_EQ (list->getRow (2)->getCellText (3), "Missing Song");
    EXPECT_TRUE (texts().contains ("Orvex Playlist")) << texts().joinIntoString ("\n");
}

TEST_F (ProjectInspectorTest, TheRateChangeButtonsStayDisabled)
{
    build();
    select ({ stereo->projectFile });
    // Both buttons are found by their component IDs as they stand, and each must be present and
    // disabled.
    for (auto* id : { "BTN_CHG_SR", "BTN_CHG_RES" })
    {
        auto* button = findById (inspector->getContainer(), id);
        ASSERT_NE (button, nullptr) << id;
        EXPECT_FALSE (button->isEnabled()) << id;
    }
}

TEST_F (ProjectInspectorTest, FiveHundredSongsAreSummarisedWithoutOpeningAWavFile)
{
    const auto shared = writeTrackFile (audioLibrary.getChildFile ("Many/Shared.wav"));
    const auto many = songs.getChildFile ("Many");
    for (int i = 0; i < 500; ++i)
        writeSong (many, "Song " + juce::String (i), { { 0, "One", shared } });
    build();
    // Changed after the scan: whoever asks whether it is valid now has to open it.
    ASSERT_TRUE (shared.setLastModificationTime (juce::Time::getCurrentTime()
                                                 + juce::RelativeTime::hours (1)));
    const auto entriesBefore = AudioFileCache::getInstance()->getNumEntries();

    auto* folder = explorer->findItem (many);
    ASSERT_NE (folder, nullptr);
    ASSERT_EQ (folder->getNumSubItems(), 500);
    explorer->clearSelectedItems();
    // setSelected with false adds each of the 500 songs to the selection rather than replacing it.
    for (int i = 0; i < folder->getNumSubItems(); ++i)
        folder->getSubItem (i)->setSelected (true, false);
    MessagePump::pump (50);

    EXPECT_TRUE (texts().contains ("Multiple Song selection"));
    EXPECT_TRUE (texts().contains ("This selection contains 500 songs."));
    EXPECT_EQ (AudioFileCache::getInstance()->getNumEntries(), entriesBefore);
}
