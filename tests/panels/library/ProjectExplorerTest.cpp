/*
 * Drives a ProjectExplorer shown in a real window over a temporary project library, and checks the
 * rows, menus, prompts and files on disk that follow from clicks, right clicks, drags, keys and
 * direct actions. SetUp points the settings at a temporary folder, enables Orvex, writes three
 * songs and a playlist, installs ScriptedPrompts as the prompt handler and scans the collection;
 * each test then builds the explorer through showExplorer. The helpers aim at a row's own line,
 * pump the message loop past double-click times and drag animations, and wait for the rescan that
 * shows rows for files a move, copy or rename made. TearDown dismisses menus, destroys the
 * explorer before the collection it was built on, then detaches the prompts and settings and
 * deletes the temporary folder.
 */
#include "panels/library/ProjectExplorer.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "core/SettingsFixture.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "ui/WidgetWindow.h"
#include <deque>

namespace
{
/** Answers the library operations' questions from a script and records them. */
struct ScriptedPrompts final : public UserPrompts
{
    // Warnings need no answer: each is only recorded as "title: text", so tests can count them and
    // match their wording.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        shown.add (title + ": " + text);
    }

    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String& yesButton,
                  const juce::String& noButton) override
    {
        // Every question is recorded with its two buttons, e.g. "Delete multiple items: ... [Yes,
        // delete all / Cancel]", before any answer is taken, so an unscripted question still shows
        // up in shown.
        shown.add (title + ": " + text + " [" + yesButton + " / " + noButton + "]");
        // A question the test did not script fails the test and is answered no.
        if (answers.empty())
        {
            ADD_FAILURE() << "unscripted question: " << title << ": " << text;
            return false;
        }
        // Answers are used front first, one per question, so { false, true } answers two questions
        // in the order they are asked.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    juce::StringArray shown;
    // Scripted answers for confirm; a test fills it just before the action that is expected to
    // ask.
    std::deque<bool> answers;
};

/** "Text" for an enabled menu entry, "(Text)" for a disabled one, in menu order. */
juce::StringArray menuEntries (const juce::PopupMenu& menu)
{
    juce::StringArray entries;
    // The iterator is built without recursion, so only the menu's own entries are listed, not
    // those of sub-menus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        // Wrapping disabled entries in parentheses lets one comparison check both the order of the
        // entries and which are greyed.
        entries.add (item.isEnabled ? item.text : "(" + item.text + ")");
    }
    return entries;
}

// Labels of the item's direct children in tree order; children that are not
// ProjectExplorerBaseItem rows are left out.
juce::StringArray rowLabels (juce::TreeViewItem& item)
{
    juce::StringArray labels;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
            labels.add (row->getLabel());
    return labels;
}
} // namespace

/** The explorer on a real window, over a real library folder with Orvex enabled:
    Orvex/Multitrack Songs/{Alpha, Beta, Set/Gamma} and Orvex/Playlists/List. */
class ProjectExplorerTest : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        // createTempFile only picks a unique name; the next line makes it a folder, which holds
        // the settings, the project library and the audio library path.
        settingsFolder = juce::File::createTempFile ("plexa2-explorer");
        settingsFolder.createDirectory();
        properties.setStorageParameters (SettingsFixture::optionsFor (settingsFolder));
        // From here Settings reads and writes through these properties, stored in the temporary
        // folder, so the paths and device flag below are set there.
        Settings::attachPropertiesHolder (&properties);
        library = settingsFolder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
        Settings::setAudioLibraryPath (settingsFolder.getChildFile ("AudioLib").getFullPathName());
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        // The change is announced asynchronously: let it pass before the collection listens, or
        // it asks for a rescan that rebuilds the rows in the middle of a test.
        MessagePump::pump (50);

        // songs is the Orvex multitrack section inside the library; Set/Gamma gives it a
        // subfolder, which writeSong creates.
        songs = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::MultitrackSong);
        writeSong (songs.getChildFile ("Alpha.songprj"), "Alpha");
        writeSong (songs.getChildFile ("Beta.songprj"), "Beta");
        writeSong (songs.getChildFile ("Set/Gamma.songprj"), "Gamma");
        auto playlists = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
        playlists.createDirectory();
        // The playlist is saved into its section folder as List, whose file the tests find as
        // List.playlistprj.
        PlaylistProject list (ProjectType::Playlist, playlists);
        list.setPlaylistName ("List");
        ASSERT_EQ (list.save(), 0);

        // The prompts are installed and the collection scanned once here, so an explorer built by
        // a test has rows from the start and its questions reach the script.
        UserPrompts::install (&prompts);
        collection = std::make_unique<AllProjectCollection>();
        collection->scanNow();
    }

    void TearDown() override
    {
        // Menus a failed test left open are dismissed, and their messages pumped, before the
        // components they were opened over are destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        MessagePump::pump (20);
        host.removeAllChildren();
        explorer = nullptr;
        // The collection is shut down before it is destroyed, and only after the explorer built on
        // it is gone.
        if (collection != nullptr)
            collection->shutdown();
        collection = nullptr;
        UserPrompts::install (nullptr);
        WidgetWindow::TearDown();
        // Settings are detached before their files are closed and the folder holding them is
        // deleted.
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        settingsFolder.deleteRecursively();
    }

    static void writeSong (const juce::File& file, const juce::String& name)
    {
        file.getParentDirectory().createDirectory();
        // The parent folder is made first because Set does not exist before Gamma is written; an
        // ASSERT failing here ends only this helper, not the calling test.
        auto song = createMultitrackSongProject (file, DeviceModel::Orvex);
        ASSERT_NE (song, nullptr);
        song->setSongName (name);
        // projectFile is set so that save writes to the path given, which the tests later look up
        // by file.
        song->projectFile = file;
        ASSERT_EQ (song->save(), 0);
    }

    /** Builds the explorer and shows it in the window; false (test skips) without a display. */
    bool showExplorer (int capabilities = 7)
    {
        // The explorer is given the collection by reference; TearDown destroys the explorer before
        // the collection.
        explorer = std::make_unique<ProjectExplorer> (*collection, 5, 0x0F, capabilities);
        explorer->setBounds (0, 0, 600, 440);
        host.addAndMakeVisible (*explorer);
        // showWindow returns false when there is no display, and SHOW_EXPLORER_OR_SKIP turns that
        // into a skipped test.
        return showWindow();
    }

    ProjectExplorerBaseItem& row (const juce::File& file)
    {
        auto* item = explorer->findItem (file);
        // A row that is not found is reported with the file's full path.
        EXPECT_NE (item, nullptr) << file.getFullPathName();
        return *item;
    }

    juce::Point<int> centreOf (ProjectExplorerBaseItem& item)
    {
        // The item's position covers its open sub-items too: aim at its own row.
        const auto area = item.getItemPosition (true);
        // Aims 30 pixels in and half an item height down: a row at y 40 with items 24 high gives y
        // 52, the middle of its own line rather than of the area its open children extend.
        return { area.getX() + 30, area.getY() + item.getItemHeight() / 2 };
    }

    void clickRow (const juce::File& file, juce::ModifierKeys mods = {})
    {
        // The point is in the explorer's coordinates, so the click goes to the explorer itself.
        click (*explorer, centreOf (row (file)), mods);
        // Past the double-click time, so that the next click on the row is a click of its own.
        MessagePump::pump (juce::MouseEvent::getDoubleClickTimeout() + 100);
    }

    /** A right click on the row; returns the menu's entries and closes the menu. */
    juce::StringArray menuOf (const juce::File& file)
    {
        // Move, right-button press, release at one point: the explorer sees a right click on the
        // row and opens its menu, then 30 ms of messages let it be built.
        const auto at = centreOf (row (file));
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        mouseAt (*explorer, at, {});
        mouseAt (*explorer, at, right);
        mouseAt (*explorer, at, {});
        MessagePump::pump (30);
        // getLastMenu is read before the menu is dismissed; the entries are copied into strings,
        // so the result outlives the menu.
        auto entries = menuEntries (explorer->getLastMenu());
        juce::PopupMenu::dismissAllActiveMenus();
        MessagePump::pump (30);
        return entries;
    }

    /** Like WidgetWindow::drag, with modifier keys held from press to release. */
    void dragRow (const juce::File& from, const juce::File& to, juce::ModifierKeys mods)
    {
        // The drag's events go to host, so both row centres are converted from the explorer's
        // coordinates into the host's.
        const auto start = host.getLocalPoint (explorer.get(), centreOf (row (from)));
        const auto end = host.getLocalPoint (explorer.get(), centreOf (row (to)));
        // held is the given keys plus the left button: e.g. Ctrl stays down from press to release,
        // and only the button is let go at the end.
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        mouseAt (host, start, mods);
        mouseAt (host, start, held);
        // Ten steps of a tenth each: from (30, 50) to (30, 150) the pointer passes (30, 60), (30,
        // 70) up to (30, 150), with 5 ms of messages after each step.
        for (int step = 1; step <= 10; ++step)
        {
            mouseAt (host, start + (end - start) * step / 10, held);
            MessagePump::pump (5);
        }
        mouseAt (host, end, mods);
        // Reset so that keys held during the drag, such as Ctrl, are not still reported as down in
        // the events the test sends next.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // Up to 3 s for the drag to end and any desktop animation to finish, then a little more so
        // the drop's own messages are handled.
        MessagePump::pumpUntil (
            [this] {
                return ! explorer->isDragAndDropActive()
                       && ! juce::Desktop::getInstance().getAnimator().isAnimating();
            },
            3000);
        MessagePump::pump (20);
    }

    /** A key for the inline editor while it is open, else for the tree. Another test's window
        may have taken the display's focus since the last click: ours is brought back first, as
        a user would click it, since a window without the focus gets no keys. */
    void pressKeyInExplorer (const juce::KeyPress& key)
    {
        // While the inline name editor is open it takes the key, so Return and Escape reach it
        // rather than the tree.
        juce::Component* target = explorer->getNameEditor();
        if (target == nullptr)
            target = explorer.get();
        if (! target->hasKeyboardFocus (true))
        {
            // toFront with true asks the window for focus; the wait lasts until its peer reports
            // being focused, at most 2 s, before the target takes the keyboard focus.
            host.toFront (true);
            MessagePump::pumpUntil (
                [this] { return host.getPeer() != nullptr && host.getPeer()->isFocused(); }, 2000);
            target->grabKeyboardFocus();
        }
        // pressKey sends the key to keyTarget.
        keyTarget = target;
        pressKey (key);
    }

    /** Waits until the library rescan shows a row for the file. */
    bool waitForRow (const juce::File& file)
    {
        // Polls up to 5 s: rows for files that a move, copy or rename made appear only after the
        // collection rescans.
        return MessagePump::pumpUntil ([&] { return explorer->findItem (file) != nullptr; }, 5000);
    }

    // library is the project library root; songs is its Orvex multitrack section folder.
    juce::File settingsFolder, library, songs;
    juce::ApplicationProperties properties;
    ScriptedPrompts prompts;
    GlobalProgressThread jobs;
    std::unique_ptr<AllProjectCollection> collection;
    std::unique_ptr<ProjectExplorer> explorer;
};

// GTEST_SKIP returns from the function it is written in, so the macro must be used in the test
// body itself for the test to stop.
#define SHOW_EXPLORER_OR_SKIP(capabilities)                                                        \
    if (! showExplorer (capabilities))                                                             \
    GTEST_SKIP() << "no display: run under xvfb-run (./test does)"

TEST_F (ProjectExplorerTest, OnlyOrvexGivesOneGroupThenTheStereoSongsAtTheRoot)
{
    // With only Orvex enabled, the root holds the one device group and the Stereo Songs row.
    SHOW_EXPLORER_OR_SKIP (7);
    auto* root = explorer->getRootItem();
    EXPECT_EQ (rowLabels (*root), juce::StringArray ({ "Orvex", "Stereo Songs" }));
    EXPECT_EQ (rowLabels (*root->getSubItem (0)),
               juce::StringArray ({ "Multitrack Songs", "Playlists" }));
    // Folders first, then songs by name.
    EXPECT_EQ (rowLabels (*root->getSubItem (0)->getSubItem (0)),
               juce::StringArray ({ "Set", "Alpha", "Beta" }));
}

TEST_F (ProjectExplorerTest, NoEnabledDeviceLeavesTheTreeEmpty)
{
    // The device is disabled before the explorer is built, so the tree is made with no device
    // enabled.
    Settings::setDeviceEnabled (false, DeviceModel::Orvex);
    SHOW_EXPLORER_OR_SKIP (7);
    EXPECT_EQ (explorer->getRootItem()->getNumSubItems(), 0);
}

TEST_F (ProjectExplorerTest, ContextMenuPerItem)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto playlists =
        LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
    struct Case
    {
        juce::File file;
        juce::StringArray entries;
    };
    // Section folders offer Refresh but neither Rename nor Delete; a subfolder adds Rename, Delete
    // and Duplicate; project files add Edit, and songs Mixer, greyed here; the playlist adds
    // Description Doc and Auto-Playlist.
    const Case cases[] = {
        { songs, { "(New MultiTrack Song)", "New folder", "Refresh" } },
        { songs.getChildFile ("Set"),
          { "(New MultiTrack Song)", "New folder", "Rename", "Delete", "Duplicate" } },
        { songs.getChildFile ("Alpha.songprj"),
          { "(New MultiTrack Song)",
            "New folder",
            "(Edit)",
            "(Mixer)",
            "Rename",
            "Delete",
            "Duplicate" } },
        { playlists, { "(New Playlist)", "New folder", "Refresh" } },
        { playlists.getChildFile ("List.playlistprj"),
          { "(New Playlist)",
            "New folder",
            "(Edit)",
            "Rename",
            "Delete",
            "Duplicate",
            "Description Doc",
            "Auto-Playlist" } },
    };
    // Comparing joined strings makes a failure print both whole lists, and the path tells which
    // row's menu differed.
    for (const auto& c : cases)
        EXPECT_EQ (menuOf (c.file).joinIntoString (", "), c.entries.joinIntoString (", "))
            << c.file.getFullPathName();
}

TEST_F (ProjectExplorerTest, TwoSelectedSongsOfferOnlyDeleteAndRefresh)
{
    SHOW_EXPLORER_OR_SKIP (7);
    // The command modifier adds Beta to the selection; a plain second click would replace Alpha.
    clickRow (songs.getChildFile ("Alpha.songprj"));
    clickRow (songs.getChildFile ("Beta.songprj"),
              juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    ASSERT_EQ (explorer->getNumSelectedItems(), 2);
    EXPECT_EQ (menuOf (songs.getChildFile ("Beta.songprj")),
               juce::StringArray ({ "Delete", "Refresh" }));
}

TEST_F (ProjectExplorerTest, WithoutEditingASongOffersNoEditingAction)
{
    // The export panel's capabilities: no editing, no drag and drop, Refresh offered.
    SHOW_EXPLORER_OR_SKIP (4);
    EXPECT_EQ (menuOf (songs.getChildFile ("Alpha.songprj")), juce::StringArray());
    EXPECT_EQ (menuOf (songs).joinIntoString (", "), "Refresh");
    clickRow (songs.getChildFile ("Alpha.songprj"));
    // Delete on a song when editing is not offered: the file stays and no question or warning is
    // shown.
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (songs.getChildFile ("Alpha.songprj").existsAsFile());
    EXPECT_TRUE (prompts.shown.isEmpty());
}

TEST_F (ProjectExplorerTest, NewFolderNextToASongThenRenamedInline)
{
    SHOW_EXPLORER_OR_SKIP (7);
    clickRow (songs.getChildFile ("Alpha.songprj"));
    // The action is called directly rather than through the menu; the folder is made beside Alpha,
    // in the section folder, under the name New folder.
    explorer->doAction (row (songs.getChildFile ("Alpha.songprj")), ExplorerAction::newFolder);
    ASSERT_TRUE (songs.getChildFile ("New folder").isDirectory());
    // The inline editor opens only once the rescan shows the new folder's row, so this waits up to
    // 5 s for it.
    ASSERT_TRUE (
        MessagePump::pumpUntil ([this] { return explorer->getNameEditor() != nullptr; }, 5000));
    EXPECT_EQ (explorer->getNameEditor()->getText(), "New folder");
    ASSERT_EQ (explorer->getSelectedExplorerItems().size(), 1);
    EXPECT_EQ (explorer->getSelectedExplorerItems()[0]->file, songs.getChildFile ("New folder"));

    explorer->getNameEditor()->setText ("Encores");
    // Return commits the new name: the folder is renamed on disk and its row comes back under the
    // new name after the rescan.
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitForRow (songs.getChildFile ("Encores")));
    EXPECT_FALSE (songs.getChildFile ("New folder").exists());
    EXPECT_EQ (explorer->getNameEditor(), nullptr);
}

TEST_F (ProjectExplorerTest, F2RenamesInlineAndEscapeCancels)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    clickRow (alpha);
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::F2Key));
    ASSERT_NE (explorer->getNameEditor(), nullptr);
    EXPECT_EQ (explorer->getNameEditor()->getText(), "Alpha");
    // Escape closes the editor without renaming; 30 ms of messages let it go away.
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::escapeKey));
    MessagePump::pump (30);
    EXPECT_EQ (explorer->getNameEditor(), nullptr);
    EXPECT_TRUE (alpha.existsAsFile());

    clickRow (alpha);
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::F2Key));
    ASSERT_NE (explorer->getNameEditor(), nullptr);
    // The name is typed without the extension; Return renames the file to Omega.songprj and the
    // song name inside it, checked by reading the project back.
    explorer->getNameEditor()->setText ("Omega");
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::returnKey));
    const auto omega = songs.getChildFile ("Omega.songprj");
    ASSERT_TRUE (waitForRow (omega));
    EXPECT_FALSE (alpha.exists());
    EXPECT_EQ (SongProject (omega).songName, "Omega");
}

TEST_F (ProjectExplorerTest, DeleteKeyAsksThenDeletesTheSelectedSong)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto beta = songs.getChildFile ("Beta.songprj");
    clickRow (beta);
    // The first Delete is answered no and Beta stays; the second is answered yes and Beta goes;
    // each key press asks once, so two questions are recorded.
    prompts.answers = { false };
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (beta.existsAsFile());
    prompts.answers = { true };
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_FALSE (beta.exists());
    EXPECT_EQ (prompts.shown.size(), 2);
}

TEST_F (ProjectExplorerTest, DeletingTwoSongsAsksOnceForAll)
{
    SHOW_EXPLORER_OR_SKIP (7);
    clickRow (songs.getChildFile ("Alpha.songprj"));
    clickRow (songs.getChildFile ("Beta.songprj"),
              juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    // One yes covers both selected songs; Gamma, in Set and not selected, is left alone.
    prompts.answers = { true };
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (prompts.shown.size(), 1);
    EXPECT_TRUE (prompts.shown[0].startsWith ("Delete multiple items: "));
    EXPECT_TRUE (prompts.shown[0].contains ("Are you sure? [Yes, delete all / Cancel]"));
    EXPECT_FALSE (songs.getChildFile ("Alpha.songprj").exists());
    EXPECT_FALSE (songs.getChildFile ("Beta.songprj").exists());
    EXPECT_TRUE (songs.getChildFile ("Set/Gamma.songprj").existsAsFile());
}

TEST_F (ProjectExplorerTest, DropMovesAndDropWithCtrlCopies)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    const auto beta = songs.getChildFile ("Beta.songprj");
    const auto set = songs.getChildFile ("Set");

    // Set is open: a drop among its songs (here onto Gamma's row) goes into Set.
    const auto gamma = set.getChildFile ("Gamma.songprj");
    clickRow (alpha);
    // A plain drop moves Alpha: its row appears in Set and the old file is gone.
    dragRow (alpha, gamma, {});
    ASSERT_TRUE (waitForRow (set.getChildFile ("Alpha.songprj")));
    EXPECT_FALSE (alpha.exists());

    clickRow (beta);
    // With Ctrl held the drop copies: a Beta appears in Set and the original stays.
    dragRow (beta, gamma, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    ASSERT_TRUE (waitForRow (set.getChildFile ("Beta.songprj")));
    EXPECT_TRUE (beta.existsAsFile());
}

// Regression: a drop onto an open folder's own row went into the folder's parent, and a Ctrl-drag
// from a row that the press added to the selection copied the whole earlier selection too.
TEST_F (ProjectExplorerTest, DropsLandInTheRowsFolderAndCarryWhatTheDragBeganWith)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    const auto beta = songs.getChildFile ("Beta.songprj");
    const auto set = songs.getChildFile ("Set");
    // A drop onto Set's own row checks the open-folder case only while Set is open, as it is after
    // the scan.
    ASSERT_TRUE (row (set).isOpen());

    clickRow (alpha);
    // The drop is on Set's own row, and Alpha has to land inside Set.
    dragRow (alpha, set, {});
    ASSERT_TRUE (waitForRow (set.getChildFile ("Alpha.songprj")));
    EXPECT_FALSE (alpha.exists());

    // Beta is selected; the Ctrl press on Gamma adds it, and the drag carries Gamma alone.
    const auto gamma = set.getChildFile ("Gamma.songprj");
    // Waits until the row of the moved Alpha in Set is selected, so the click on Beta that follows
    // makes the only selection.
    MessagePump::pumpUntil ([&] { return row (set.getChildFile ("Alpha.songprj")).isSelected(); },
                            3000);
    clickRow (beta);
    ASSERT_EQ (explorer->getNumSelectedItems(), 1);
    // The drag starts on Gamma, not on the selected Beta, and is dropped on the section row with
    // Ctrl held.
    dragRow (gamma, songs, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    ASSERT_TRUE (waitForRow (songs.getChildFile ("Gamma.songprj")));
    EXPECT_TRUE (gamma.existsAsFile());
    // 300 ms more so that any further copy would have landed before the check that Beta was not
    // copied as Beta(2).
    MessagePump::pump (300);
    EXPECT_FALSE (songs.getChildFile ("Beta(2).songprj").exists());
    juce::StringArray inSection;
    // Only files directly in the section are listed: Alpha has moved into Set, so exactly Beta and
    // the copy of Gamma should remain.
    for (auto& f : songs.findChildFiles (juce::File::findFiles, false, "*.songprj"))
        inSection.add (f.getFileName());
    inSection.sort (true);
    EXPECT_EQ (inSection, juce::StringArray ({ "Beta.songprj", "Gamma.songprj" }))
        << inSection.joinIntoString (", ").toStdString();
}

// Space ticks the selected rows (and clears them when all are ticked); so does the box of a row
// in a selection of several. A keyboard user can tick what the mouse can.
TEST_F (ProjectExplorerTest, SpaceAndTheBoxOfASelectedRowTickEverySelectedRow)
{
    // Only the tickBoxesShown capability is given, so rows have tick boxes.
    SHOW_EXPLORER_OR_SKIP (ProjectExplorer::tickBoxesShown);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    const auto beta = songs.getChildFile ("Beta.songprj");
    const auto gamma = songs.getChildFile ("Set/Gamma.songprj");
    // Ticked files as sorted names without extensions joined by spaces, e.g. "Alpha Beta", or an
    // empty string when none is ticked.
    auto ticked = [&] {
        juce::StringArray names;
        for (auto& f : explorer->getTickedFiles())
            names.add (f.getFileNameWithoutExtension());
        names.sort (true);
        return names.joinIntoString (" ");
    };

    clickRow (alpha);
    clickRow (beta, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    ASSERT_EQ (explorer->getNumSelectedItems(), 2);
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (ticked(), "Alpha Beta");
    // All selected rows are ticked now, so the second Space clears them.
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (ticked(), "");

    // Return ticks a song row; on a folder row it opens or closes the folder.
    clickRow (gamma);
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (ticked(), "Gamma");
    // Ticks are cleared so the box test below starts with none.
    explorer->clearTicks();

    // The box of one row of a selection of two ticks both.
    clickRow (alpha);
    clickRow (beta, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    const auto area = row (alpha).getItemPosition (true);
    // 8 pixels in aims at the row's tick box, left of where centreOf aims at 30.
    click (*explorer, { area.getX() + 8, area.getY() + row (alpha).getItemHeight() / 2 }, {});
    EXPECT_EQ (ticked(), "Alpha Beta");
}

TEST_F (ProjectExplorerTest, SongsDoNotDropOntoPlaylistsNorFilesFromOtherPrograms)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    const auto playlists =
        LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
    clickRow (alpha);
    // The drop of a song onto the playlist section is refused: after 400 ms the song is still
    // where it was and nothing is in playlists.
    dragRow (alpha, playlists, {});
    MessagePump::pump (400);
    EXPECT_TRUE (alpha.existsAsFile());
    EXPECT_FALSE (playlists.getChildFile ("Alpha.songprj").exists());

    // A wav file dragged in from a file manager is taken nowhere in the tree.
    EXPECT_FALSE (explorer->isInterestedInFileDrag ({ "/tmp/take.wav" }));
}

TEST_F (ProjectExplorerTest, RescanKeepsOpennessAndSelection)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto set = songs.getChildFile ("Set");
    // Set is closed and Beta selected before a new song is written and the library rescanned.
    row (set).setOpen (false);
    clickRow (songs.getChildFile ("Beta.songprj"));
    writeSong (songs.getChildFile ("Delta.songprj"), "Delta");

    // scanNow rebuilds the rows before it returns, so the new row and the kept state are checked
    // at once.
    collection->scanNow();
    ASSERT_NE (explorer->findItem (songs.getChildFile ("Delta.songprj")), nullptr);
    EXPECT_FALSE (row (set).isOpen());
    auto selected = explorer->getSelectedExplorerItems();
    ASSERT_EQ (selected.size(), 1);
    EXPECT_EQ (selected[0]->file, songs.getChildFile ("Beta.songprj"));
}

TEST_F (ProjectExplorerTest, DescriptionDocumentEscapesNamesFromTheLibrary)
{
    const auto playlists =
        LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
    // A playlist name holding markup characters, saved and scanned before the explorer is built so
    // its row exists from the start.
    PlaylistProject hostile (ProjectType::Playlist, playlists);
    hostile.setPlaylistName ("<script>alert('x') & more");
    ASSERT_EQ (hostile.save(), 0);
    collection->scanNow();
    SHOW_EXPLORER_OR_SKIP (7);

    auto* item = explorer->findItem (hostile.projectFile);
    ASSERT_NE (item, nullptr);
    const auto html = explorer->createDescriptionDocument (*item).toHtml();
    // <, >, ' and & in the name must appear as entities in the heading, e.g. ' as &#39;.
    EXPECT_TRUE (html.startsWith ("<html><head><title>Description File</title></head><body>"
                                  "<h1>&lt;script&gt;alert(&#39;x&#39;) &amp; more</h1>"))
        << html;
    EXPECT_TRUE (html.endsWith ("</table></body></html>")) << html;
    EXPECT_FALSE (html.contains ("<script>")) << html;
    EXPECT_TRUE (html.contains ("<tr><td><p style='font-weight:bold;'>Index</p></td>")) << html;
}

TEST_F (ProjectExplorerTest, LibraryEditedBehindItsBackIsPickedUpByTheNextRescan)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto alpha = songs.getChildFile ("Alpha.songprj");
    const auto beta = songs.getChildFile ("Beta.songprj");

    // Enabling the device in SetUp asked for a rescan: let it run first.
    MessagePump::pump (600);

    // Alpha vanishes in a file manager while its row is still shown: acting on it reports the
    // missing file instead of asking about it.
    ASSERT_TRUE (alpha.deleteFile());
    // No rescan has run, so Alpha's row is still there: Delete reports the missing file as a
    // warning and uses no scripted answer.
    clickRow (alpha);
    ASSERT_EQ (explorer->getSelectedExplorerItems().size(), 1);
    pressKeyInExplorer (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (prompts.shown.size(), 1);
    EXPECT_TRUE (prompts.shown[0].contains ("File not found")) << prompts.shown[0];
    EXPECT_TRUE (prompts.answers.empty());

    // Beta selected, a new song written beside it and Set renamed on disk: the rescan shows the
    // library as it is and keeps Beta selected.
    clickRow (beta);
    // A song is added and Set renamed on disk outside the explorer, then a synchronous rescan
    // rebuilds the rows.
    writeSong (songs.getChildFile ("Zeta.songprj"), "Zeta");
    ASSERT_TRUE (songs.getChildFile ("Set").moveFileTo (songs.getChildFile ("Encores")));
    collection->scanNow();
    EXPECT_EQ (explorer->findItem (alpha), nullptr);
    EXPECT_EQ (explorer->findItem (songs.getChildFile ("Set")), nullptr);
    EXPECT_NE (explorer->findItem (songs.getChildFile ("Zeta.songprj")), nullptr);
    EXPECT_NE (explorer->findItem (songs.getChildFile ("Encores/Gamma.songprj")), nullptr);
    auto selected = explorer->getSelectedExplorerItems();
    ASSERT_EQ (selected.size(), 1);
    EXPECT_EQ (selected[0]->file, beta);
}

TEST_F (ProjectExplorerTest, AutoPlaylistTogglesTheMarkAndTheTick)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto list = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist)
                          .getChildFile ("List.playlistprj");
    // The first action marks List: the getter returns it, its label gains "  (Auto-Playlist)" and
    // its menu entry is ticked.
    explorer->doAction (row (list), ExplorerAction::autoPlaylist);
    EXPECT_EQ (explorer->getAutoPlaylist(), list);
    EXPECT_EQ (row (list).getLabel(), "List  (Auto-Playlist)");
    bool ticked = false;
    const auto menu = explorer->createMenu (row (list)); // the iterator only refers to it
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == ExplorerAction::autoPlaylist)
            ticked = it.getItem().isTicked;
    EXPECT_TRUE (ticked);

    // The same action again clears the mark: the getter returns an empty File and the label is
    // plain again.
    explorer->doAction (row (list), ExplorerAction::autoPlaylist);
    EXPECT_EQ (explorer->getAutoPlaylist(), juce::File());
    EXPECT_EQ (row (list).getLabel(), "List");
}

TEST_F (ProjectExplorerTest, GreyedMenuEntriesSayWhy)
{
    SHOW_EXPLORER_OR_SKIP (7);
    const auto list = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist)
                          .getChildFile ("List.playlistprj");
    struct Case
    {
        juce::File row;
        const char* entry;
        const char* reason;
    };
    // Each greyed entry is looked up by its component ID, "greyedEntry:" followed by its text, and
    // must show the reason as its tooltip.
    const Case cases[] = {
        { songs.getChildFile ("Alpha.songprj"), "Edit", "Comes with the song editor." },
        { songs.getChildFile ("Alpha.songprj"), "Mixer", "Comes with the mixer." },
        { songs.getChildFile ("Alpha.songprj"),
          "New MultiTrack Song",
          "Comes with the song editor." },
        { list, "Edit", "Comes with the playlist editor." },
    };
    // The menu as the user sees it: its entries are found among the desktop's windows.
    std::function<juce::Component*(juce::Component&, const juce::String&)> find =
        [&find] (juce::Component& parent, const juce::String& id) -> juce::Component* {
        if (parent.getComponentID() == id)
            return &parent;
        for (auto* child : parent.getChildren())
            if (auto* found = find (*child, id))
                return found;
        return nullptr;
    };
    for (const auto& c : cases)
    {
        const auto at = centreOf (row (c.row));
        mouseAt (*explorer, at, {});
        mouseAt (*explorer, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        mouseAt (*explorer, at, {});
        MessagePump::pump (30);
        juce::Component* entry = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        // The open menu is a window of its own, so every desktop component is searched until the
        // entry turns up.
        for (int i = 0; i < desktop.getNumComponents() && entry == nullptr; ++i)
            entry = find (*desktop.getComponent (i), "greyedEntry:" + juce::String (c.entry));
        auto* tips = dynamic_cast<juce::TooltipClient*> (entry);
        // The entry must be a tooltip client and be showing, not just exist.
        EXPECT_TRUE (tips != nullptr && entry->isShowing())
            << c.entry << " of " << c.row.getFileName();
        if (tips != nullptr)
        {
            EXPECT_EQ (tips->getTooltip(), c.reason) << c.entry << " of " << c.row.getFileName();
        }
        // Each case closes its menu before the next one opens another.
        juce::PopupMenu::dismissAllActiveMenus();
        MessagePump::pump (30);
    }
}
