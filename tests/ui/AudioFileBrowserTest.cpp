/*
 * Tests the audio file browser against a real temporary folder. SetUp writes a sub-folder, three
 * wav files of 1, 2 and 4 channels, and two files that are not wav files. It then attaches a
 * Recorder, shows the browser in the window host and points it at the folder, so the first folder
 * change is already recorded. The tests cover the row listing, drag descriptions built from
 * selected rows (driven by the DragCase table), mouse and keyboard selection, opening folders and
 * going back up, refresh, a missing folder and the selection count text.
 */
#include "ui/AudioFileBrowser.h"
#include "WidgetWindow.h"
#include "audio/WavFixtures.h"

namespace
{
// Keeps every folder reported, in order, so tests can check both the latest change and the one
// before it.
struct Recorder final : public AudioFileBrowser::Listener
{
    void audioFileBrowserFolderChanged (AudioFileBrowser&, const juce::File& f) override
    {
        folders.add (f);
    }
    juce::Array<juce::File> folders;
};

/** Accepts any drag and keeps what was dropped. */
struct DropTarget final : public juce::Component, public juce::DragAndDropTarget
{
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override
    {
        // Stores the description as text so it can be compared with the browser's own
        // getDragDescription string.
        dropped = details.description.toString();
    }
    juce::String dropped;
};
} // namespace

// A real folder: a sub-folder, wav files with upper- and lower-case extensions, a mono, a stereo
// and a four-channel file, and files that are not wav files.
class AudioFileBrowserTest : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        root = temp.folder;
        ASSERT_TRUE (root.getChildFile ("Takes").createDirectory().wasOk());
        // Bass.WAV has 96000 frames at 48 kHz, which is 2 s. It is mono, so it gets no track rows.
        // click.wav is stereo and drums.wav has four channels, so they get 2 and 4 track rows.
        ASSERT_TRUE (WavFixtures::writeWav (root.getChildFile ("Bass.WAV"), 1, 48000, 16, 96000));
        ASSERT_TRUE (WavFixtures::writeWav (root.getChildFile ("click.wav"), 2, 44100, 16, 4410));
        ASSERT_TRUE (WavFixtures::writeWav (root.getChildFile ("drums.wav"), 4, 48000, 24, 48000));
        ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("not audio"));
        ASSERT_TRUE (root.getChildFile ("old.wav.bak").replaceWithText ("not audio"));

        // The listener is attached before setFolder, so the recorder sees the root folder as its
        // first change.
        browser.addListener (&recorder);
        host.addAndMakeVisible (browser);
        browser.setBounds (0, 0, 400, 450);
        browser.setFolder (root);
    }

    void TearDown() override
    {
        browser.removeListener (&recorder);
        WidgetWindow::TearDown();
    }

    juce::StringArray rowNames() const
    {
        // Collects the display name of every row in order, including the "[Up]" row and the
        // per-channel track rows.
        juce::StringArray names;
        for (int r = 0; r < browser.getNumItems(); ++r)
            names.add (browser.getItem (r).getDisplayName());
        return names;
    }

    juce::String path (const char* name) const
    {
        return root.getChildFile (name).getFullPathName();
    }

    /** The centre of a row in the list, for real clicks. */
    juce::Point<int> rowCentre (int row)
    {
        auto& list = browser.getList();
        // With true, the row position is relative to the list itself, which is the component the
        // click helpers are given.
        return list.getRowPosition (row, true).getCentre();
    }

    // Channel -1 finds the file's own row, while 0 and up find its track rows. A name with no row
    // gives -1.
    int row (const char* file, int channel = -1) const
    {
        return browser.findRow (root.getChildFile (file), channel);
    }

    WavFixtures::TempFolder temp;
    juce::File root;
    AudioFileBrowser browser;
    Recorder recorder;
};

TEST_F (AudioFileBrowserTest, ListsFoldersAndWavFilesOfAnyCaseWithAChannelRowPerTrack)
{
    // The up row comes first, then folders, then wav files. A multi-channel file is followed by
    // its track rows. The upper-case extension is listed, while notes.txt and old.wav.bak are not.
    EXPECT_EQ (rowNames(),
               juce::StringArray ({ "[Up]",
                                    "Takes",
                                    "Bass.WAV",
                                    "click.wav",
                                    "click.wav - Track 1",
                                    "click.wav - Track 2",
                                    "drums.wav",
                                    "drums.wav - Track 1",
                                    "drums.wav - Track 2",
                                    "drums.wav - Track 3",
                                    "drums.wav - Track 4" }));
    // Row 0, "[Up]", holds the parent of the shown folder.
    EXPECT_EQ (browser.getItem (0).file, root.getParentDirectory());
    // 96000 frames at 48 kHz.
    EXPECT_DOUBLE_EQ (browser.getItem (row ("Bass.WAV")).seconds, 2.0);
    EXPECT_EQ (recorder.folders.getLast(), root);
    EXPECT_FALSE (browser.getWarningLabel().isVisible()) << "a temporary folder is local";
    EXPECT_EQ (browser.getHeader().getColumnName (1), "File Name");
    EXPECT_EQ (browser.getHeader().getColumnName (2), "Length");
}

namespace
{
struct DragCase
{
    const char* name;
    std::vector<std::pair<const char*, int>> rows; // file, channel (-1: the file's own row)
    // The file and channel each description field must name, in order.
    std::vector<std::pair<const char*, int>> fields;
};

void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }

// A file row stands for all of its channels (drums.wav gives channels 0 to 3). A file row together
// with one of its own track rows still lists each channel once. Folder rows add nothing.
const DragCase dragCases[] = {
    { "TwoChannelsOfAFourChannelFile",
      { { "drums.wav", 1 }, { "drums.wav", 3 } },
      { { "drums.wav", 1 }, { "drums.wav", 3 } } },
    { "AFileRowStandsForAllItsChannels",
      { { "drums.wav", -1 } },
      { { "drums.wav", 0 }, { "drums.wav", 1 }, { "drums.wav", 2 }, { "drums.wav", 3 } } },
    { "FileRowAndOneOfItsChannelsGiveEachChannelOnce",
      { { "click.wav", -1 }, { "click.wav", 1 } },
      { { "click.wav", 0 }, { "click.wav", 1 } } },
    { "MonoFileAndAChannelOfAnother",
      { { "Bass.WAV", -1 }, { "drums.wav", 2 } },
      { { "Bass.WAV", 0 }, { "drums.wav", 2 } } },
    { "FoldersAreNotDragged", { { "Takes", -1 }, { "Bass.WAV", -1 } }, { { "Bass.WAV", 0 } } },
};

class AudioFileBrowserDragTest : public AudioFileBrowserTest,
                                 public ::testing::WithParamInterface<DragCase>
{};
} // namespace

TEST_P (AudioFileBrowserDragTest, DescribesOneFieldPerSelectedChannel)
{
    juce::SparseSet<int> rows;
    for (auto [file, channel] : GetParam().rows)
    {
        const int r = row (file, channel);
        ASSERT_GE (r, 0) << file;
        // Each row is added as the half-open range r to r + 1.
        rows.addRange ({ r, r + 1 });
    }
    // Expected form: the tag, then one tab-separated "path|channel" field per channel, for example
    // "AUDIOFILEBROWSER\t<root>/drums.wav|1".
    juce::String expected = "AUDIOFILEBROWSER";
    for (auto [file, channel] : GetParam().fields)
        expected << "\t" << path (file) << "|" << channel;
    EXPECT_EQ (browser.getDragDescription (rows).toString(), expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioFileBrowserDragTest,
                          ::testing::ValuesIn (dragCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (AudioFileBrowserTest, NoWavFileSelectedMeansNoDescription)
{
    // With no argument, the description is built from the list's current selection, which is empty
    // here.
    EXPECT_TRUE (browser.getDragDescription().isVoid());
    juce::SparseSet<int> upAndFolder;
    // The range 0 to 2 covers row 0 ("[Up]") and row 1 ("Takes"), neither of which is a wav file.
    upAndFolder.addRange ({ 0, 2 });
    EXPECT_TRUE (browser.getDragDescription (upAndFolder).isVoid());
}

TEST_F (AudioFileBrowserTest, ClicksSelectRowsTheCountFollowsAndTheDragCarriesThem)
{
    SHOW_WINDOW_OR_SKIP();
    auto& list = browser.getList();
    EXPECT_EQ (browser.getCountLabel().getText(), "");
    click (list, rowCentre (row ("drums.wav", 1)));
    EXPECT_EQ (browser.getCountLabel().getText(), "1 item");
    // The command modifier adds the row to the selection instead of replacing it, which makes the
    // count 2.
    click (list,
           rowCentre (row ("drums.wav", 3)),
           juce::ModifierKeys().withFlags (juce::ModifierKeys::commandModifier));
    EXPECT_EQ (browser.getCountLabel().getText(), "2 items");

    const auto fields =
        juce::StringArray::fromTokens (browser.getDragDescription().toString(), "\t", "");
    ASSERT_EQ (fields.size(), 3);
    EXPECT_EQ (fields[0], "AUDIOFILEBROWSER");
    EXPECT_EQ (fields[1], path ("drums.wav") + "|1");
    EXPECT_EQ (fields[2], path ("drums.wav") + "|3");

    // Dragged with the mouse onto a target in the same window.
    DropTarget target;
    host.addAndMakeVisible (target);
    target.setBounds (450, 50, 200, 300);
    // The drag starts on one selected row but carries the whole selection, so the drop must match
    // all three fields.
    drag (list, rowCentre (row ("drums.wav", 3)), target, { 100, 100 });
    EXPECT_EQ (target.dropped, fields.joinIntoString ("\t"));
    host.removeChildComponent (&target);
}

TEST_F (AudioFileBrowserTest, DraggingAFolderStartsNoDrag)
{
    SHOW_WINDOW_OR_SKIP();
    DropTarget target;
    host.addAndMakeVisible (target);
    target.setBounds (450, 50, 200, 300);
    drag (browser.getList(), rowCentre (row ("Takes")), target, { 100, 100 });
    EXPECT_TRUE (target.dropped.isEmpty());
    // Checks that no drag was started at all, not merely that nothing reached the target.
    EXPECT_FALSE (host.isDragAndDropActive());
    host.removeChildComponent (&target);
}

TEST_F (AudioFileBrowserTest, DoubleClicksAndReturnOpenAFolderAndUpGoesBack)
{
    SHOW_WINDOW_OR_SKIP();
    ASSERT_TRUE (WavFixtures::writeWav (
        root.getChildFile ("Takes").getChildFile ("take1.wav"), 1, 48000, 16, 480));
    doubleClick (browser.getList(), rowCentre (row ("Takes")));
    EXPECT_EQ (browser.getFolder(), root.getChildFile ("Takes"));
    EXPECT_EQ (rowNames(), juce::StringArray ("[Up]", "take1.wav"));
    // Entering a folder rebuilds the rows, which drops the selection and so empties the count.
    EXPECT_EQ (browser.getCountLabel().getText(), "") << "the rows were rebuilt";

    // Row 0 is "[Up]", so this goes back to the root.
    doubleClick (browser.getList(), rowCentre (0));
    EXPECT_EQ (browser.getFolder(), root);
    EXPECT_EQ (recorder.folders.getLast(), root);
    // The recorder saw "Takes" and then the root, in that order.
    EXPECT_EQ (recorder.folders[recorder.folders.size() - 2], root.getChildFile ("Takes"));

    // The keyboard does the same: Return on a selected folder opens it.
    click (browser.getList(), rowCentre (row ("Takes")));
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (browser.getFolder(), root.getChildFile ("Takes"));
    // ... and on a wav file does nothing.
    click (browser.getList(), rowCentre (1));
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (browser.getFolder(), root.getChildFile ("Takes"));
}

TEST_F (AudioFileBrowserTest, RefreshPicksUpFilesAddedAndRemovedBehindItsBack)
{
    ASSERT_TRUE (WavFixtures::writeWav (root.getChildFile ("Keys.Wav"), 1, 48000, 16, 480));
    ASSERT_TRUE (root.getChildFile ("click.wav").deleteFile());
    // The folder is changed on disk without the browser being told. After refresh, the mixed-case
    // "Keys.Wav" is listed, and click.wav has lost both its file row and its track rows.
    browser.refresh();
    EXPECT_GE (row ("Keys.Wav"), 0);
    EXPECT_EQ (row ("click.wav"), -1);
    EXPECT_EQ (row ("click.wav", 0), -1);
}

TEST_F (AudioFileBrowserTest, AMissingFolderShowsNoRowsAndSaysSo)
{
    auto listPixels = [this] {
        auto image = browser.createComponentSnapshot (browser.getList().getBounds());
        // Counts list pixels brighter than 0.8 as a rough measure of how much text is drawn.
        int light = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                light += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        return light;
    };
    ASSERT_TRUE (root.getChildFile ("Takes").createDirectory().wasOk());
    browser.setFolder (root.getChildFile ("Takes"));
    // The baseline: an empty folder shows only the "[Up]" row.
    const int emptyFolder = listPixels(); // just "[Up]"

    browser.setFolder (root.getChildFile ("Gone"));
    EXPECT_EQ (browser.getNumItems(), 0);
    // A missing folder has no rows, not even "[Up]", yet it is still reported to listeners and a
    // message is drawn in the list's place.
    EXPECT_GT (listPixels(), emptyFolder) << "the message is drawn over the list";
    EXPECT_EQ (recorder.folders.getLast(), root.getChildFile ("Gone"));
}

TEST (AudioFileBrowserCountTest, CountsItemsWithAPluralFromTwo)
{
    // Zero gives no text, one is singular, and any count from two up is plural.
    EXPECT_EQ (AudioFileBrowser::formatSelectionCount (0), "");
    EXPECT_EQ (AudioFileBrowser::formatSelectionCount (1), "1 item");
    EXPECT_EQ (AudioFileBrowser::formatSelectionCount (2), "2 items");
    EXPECT_EQ (AudioFileBrowser::formatSelectionCount (12), "12 items");
}
