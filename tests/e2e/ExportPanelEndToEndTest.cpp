#include "AppHarness.h"
#include "StandInTools.h"
#include "WindowManagerDisplay.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <unistd.h>

namespace
{
// Past the toolkit's double-click time (400 ms), so that the next click is one of its own.
constexpr int doubleClickWaitMs = 500;

/** The first visible node whose class name contains the text, after the given index. */
std::optional<size_t> findClass (const UiTree& tree, const juce::String& className, size_t from = 0)
{
    for (size_t i = from; i < tree.size(); ++i)
        if (tree[i].className.contains (className))
            return i;
    return std::nullopt;
}

/** The row of the export panel's explorer with this label. */
std::optional<UiNode> exportRow (const UiTree& tree, const juce::String& name)
{
    auto explorer = findById (tree, "exportExplorer");
    if (explorer == nullptr)
        return std::nullopt;
    for (size_t i = 1; i < tree.size(); ++i)
        if (tree[i].id == "explorerRow" && tree[i].name == name
            && tree[i].bounds.x >= explorer->bounds.x
            && tree[i].bounds.x < explorer->bounds.x + explorer->bounds.width)
            return tree[i - 1];
    return std::nullopt;
}

/** Mount points of this process's mount table (octal escapes decoded). */
juce::StringArray mountPoints()
{
    juce::StringArray points;
    for (auto& line :
         juce::StringArray::fromLines (juce::File ("/proc/self/mountinfo").loadFileAsString()))
    {
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        if (fields.size() > 4)
            points.add (fields[4].replace ("\\040", " ").replace ("\\011", "\t"));
    }
    return points;
}

bool run (const juce::String& command) { return std::system (command.toRawUTF8()) == 0; }

/** Every sample of a wav file, channel by channel, as the integers the reader gives. */
std::vector<std::vector<int>> readAll (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    std::vector<std::vector<int>> channels (reader->numChannels,
                                            std::vector<int> ((size_t) reader->lengthInSamples));
    std::vector<int*> table;
    for (auto& c : channels)
        table.push_back (c.data());
    reader->read (table.data(), (int) table.size(), 0, (int) reader->lengthInSamples, false);
    return channels;
}

/** The song's tracks from its project file: channel and wav file. */
std::vector<std::pair<int, juce::File>> tracksOf (const juce::File& project,
                                                  const juce::File& audioLib)
{
    std::vector<std::pair<int, juce::File>> tracks;
    auto xml = juce::XmlDocument::parse (project);
    if (xml == nullptr)
        return tracks;
    if (auto* list = xml->getChildByName ("ns0:tracks"))
        for (auto* track : list->getChildWithTagNameIterator ("ns0:track"))
        {
            auto path = track->getChildElementAllSubText ("ns0:audiofile", {});
            path = path.replace ("{$AudioLib}", audioLib.getFullPathName());
            tracks.emplace_back (track->getChildElementAllSubText ("ns0:channel", {}).getIntValue(),
                                 juce::File (path));
        }
    return tracks;
}
} // namespace

/** The Export panel of the real program with the demo library and a tmpfs mounted under /media
    as the device disk: ticks, export, the disk checked sample for sample, and the disk pulled
    out in the middle of an export. */
class ExportPanelEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! AppHarness::hasDisplay())
            GTEST_SKIP() << "DISPLAY is not set: the end-to-end tests need an X display";
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs under /media needs root: the export panel's "
                            "end-to-end test is skipped";
        disk = juce::File ("/media/plexa2-e2e-" + juce::String (::getpid()));
        ASSERT_TRUE (disk.createDirectory());
        // A screenshot run writes a longer song, so the picture catches it under way.
        screenshots =
            juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {}).isNotEmpty();
        ASSERT_TRUE (run ("mount -t tmpfs -o size=" + juce::String (screenshots ? "6g" : "2g")
                          + " tmpfs '" + disk.getFullPathName() + "'"));
        mounted = true;
        harness = std::make_unique<AppHarness>();
        ASSERT_TRUE (harness->isPrepared()) << harness->describe();
    }

    void TearDown() override
    {
        if (harness != nullptr)
        {
            harness->stop();
            auto output = harness->getAppOutput();
            EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
            EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
            harness = nullptr;
        }
        desktop = nullptr; // after the program it showed
        if (mounted)
            run ("umount -l '" + disk.getFullPathName() + "' 2>/dev/null");
        if (disk != juce::File())
            disk.deleteRecursively();
    }

    /** Only the tmpfs is offered as a drive: every other mount is on the fixed-drive list. */
    bool startOnExportPanel()
    {
        juce::StringPairArray values;
        values.set ("TargetDeviceEnablement3", "1");
        values.set ("ExportPanelSelectedDeviceType", "3");
        values.set ("FixedDriveListDefined", "1");
        for (auto& point : mountPoints())
            if (point != disk.getFullPathName())
                values.set ("FixedDrive#" + point, "1");
        if (! addSettings (harness->getSettingsFile(), values) || ! harness->start())
            return false;
        auto button = harness->waitForComponent ("headButton:Export");
        return button.has_value() && harness->click (*button)
               && harness->waitForComponent ("exportExplorer", 10000).has_value();
    }

    /** Picks the tmpfs in the drive list of the panel's target selector. */
    bool chooseDisk()
    {
        auto tree = harness->readTree();
        auto panel = findById (tree, "panel:Export");
        if (panel == nullptr)
            return false;
        auto selector = findClass (tree, "TargetSelector");
        if (! selector)
            return false;
        // The selector's second toggle is "Export to an external drive".
        auto first = findClass (tree, "ToggleButton", *selector);
        auto second = first ? findClass (tree, "ToggleButton", *first + 1) : std::nullopt;
        if (! second || ! harness->click (tree[*second]))
            return false;
        juce::Thread::sleep (doubleClickWaitMs);
        // A loaded machine may take a while to show the drive box.
        if (auto shown = harness->waitForTree (
                [] (const UiTree& t) {
                    return findClass (t, "ExtDriveSelectorComponent").has_value();
                },
                10000))
            tree = *shown;
        auto drives = findClass (tree, "ExtDriveSelectorComponent");
        auto combo = drives ? findClass (tree, "ComboBox", *drives) : std::nullopt;
        if (! combo || ! harness->click (tree[*combo]))
            return false;
        juce::Thread::sleep (300);
        return harness->pressKey ("Down") && harness->pressKey ("Return");
    }

    /** Ticks the row's box, at the left end of the row's own component: the pointer rests there
        until the program has seen it over the row, then the button is clicked. */
    bool tick (const juce::String& name)
    {
        auto tree = harness->waitForTree (
            [&] (const UiTree& t) { return exportRow (t, name).has_value(); }, 10000);
        if (! tree)
            return false;
        const auto item = *exportRow (*tree, name);
        const UiNode* label = nullptr;
        for (auto& node : *tree)
            if (node.id == "explorerRow" && node.name == name && node.bounds.y == item.bounds.y)
                label = &node;
        if (label == nullptr)
            return false;
        const auto x = label->bounds.x + 10, y = item.bounds.centreY();
        if (! run ("xdotool mousemove --sync " + juce::String (x) + " " + juce::String (y)))
            return false;
        auto hovered = harness->waitForTree (
            [&] (const UiTree& t) {
                for (auto& other : t)
                    if (other.className == item.className && other.bounds == item.bounds)
                        return other.hasState ("hover");
                return false;
            },
            5000);
        if (! hovered || ! run ("xdotool click 1"))
            return false;
        juce::Thread::sleep (doubleClickWaitMs);
        return true;
    }

    /** Closes the progress popup with its button ("Close" by then), as often as it takes the
        pointer to land on it. */
    bool closeProgressPopup()
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            auto tree = harness->readTree();
            if (findById (tree, "taskProgressPopup") == nullptr)
                return true;
            for (auto& node : tree)
                if (node.className == "juce::TextButton" && node.name == "Cancel")
                    harness->click (node);
            harness->waitForTree (
                [] (const UiTree& t) { return findById (t, "taskProgressPopup") == nullptr; },
                1000);
        }
        return findById (harness->readTree(), "taskProgressPopup") == nullptr;
    }

    /** Waits for the export's end (a minute at most): true when it ended well. */
    bool exportEndedWell()
    {
        auto ended = harness->waitForTree (
            [] (const UiTree& t) {
                return findNamed (t, "Export operation successfully finished.").has_value()
                       || findNamed (t, "Export operation finished.").has_value();
            },
            60000);
        return ended && findNamed (*ended, "Export operation successfully finished.").has_value();
    }

    bool exportEnabled()
    {
        return harness
            ->waitForTree (
                [] (const UiTree& tree) {
                    auto* button = findById (tree, "exportButton");
                    return button != nullptr && ! button->hasState ("disabled");
                },
                20000)
            .has_value();
    }

    juce::File disk;
    bool mounted = false, screenshots = false;
    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<WindowManagerDisplay> desktop;
};

TEST_F (ExportPanelEndToEnd, ExportsTickedItemsToTheDriveSampleForSampleThenSurvivesAnUnplug)
{
    const auto demo = harness->getDemoFolder();
    const auto songs = demo.getChildFile ("ProjectLib/Orvex/Multitrack Songs");
    // A long song (the demo's tracks padded with silence) keeps the second export busy while
    // the disk goes away.
    {
        auto xml = juce::XmlDocument::parse (songs.getChildFile ("Live/Opener.songprj"));
        ASSERT_NE (xml, nullptr);
        xml->getChildByName ("ns0:song_name")->deleteAllTextElements();
        xml->getChildByName ("ns0:song_name")->addTextElement ("Marathon");
        xml->getChildByName ("ns0:duration_seconds")->deleteAllTextElements();
        xml->getChildByName ("ns0:duration_seconds")
            ->addTextElement (screenshots ? "8000.000" : "2400.000");
        ASSERT_TRUE (xml->writeTo (songs.getChildFile ("Live/Marathon.songprj")));
    }
    ASSERT_TRUE (startOnExportPanel()) << harness->describe();
    ASSERT_TRUE (chooseDisk()) << harness->describe();

    ASSERT_TRUE (tick ("Opener")) << harness->describe();
    ASSERT_TRUE (tick ("Big Room")) << harness->describe();
    ASSERT_TRUE (tick ("Friday")) << harness->describe();
    ASSERT_TRUE (exportEnabled()) << harness->describe();

    auto tree = harness->readTree();
    auto* button = findById (tree, "exportButton");
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (harness->click (*button));
    ASSERT_TRUE (exportEndedWell()) << harness->describe();

    // Each exported channel holds exactly the samples of its source track file.
    const auto audioLib = demo.getChildFile ("AudioLib");
    for (auto* name : { "Opener", "Big Room" })
    {
        auto project =
            songs.findChildFiles (juce::File::findFiles, true, juce::String (name) + ".songprj");
        ASSERT_EQ (project.size(), 1) << name;
        auto segments =
            disk.findChildFiles (juce::File::findFiles, true, juce::String (name) + "(*).wav");
        ASSERT_EQ (segments.size(), 1) << name << ": one segment";
        auto exported = readAll (segments[0]);
        ASSERT_FALSE (exported.empty()) << name;
        int channel = 0;
        for (auto& [trackChannel, file] : tracksOf (project[0], audioLib))
        {
            if (trackChannel >= 24)
                continue; // the second unit's disk
            auto source = readAll (file);
            ASSERT_FALSE (source.empty()) << file.getFullPathName();
            ASSERT_LT (channel, (int) exported.size()) << name;
            const auto& out = exported[(size_t) channel];
            const auto& in = source[0];
            ASSERT_GE (out.size(), in.size()) << name << " channel " << channel;
            EXPECT_TRUE (std::equal (in.begin(), in.end(), out.begin()))
                << name << " channel " << channel << " differs from " << file.getFullPathName();
            ++channel;
        }
    }
    EXPECT_EQ (disk.findChildFiles (juce::File::findFiles, true, "*.play").size(), 1);

    // Close the report, export the long song, and pull the disk out while it is written.
    ASSERT_TRUE (closeProgressPopup()) << harness->describe();
    ASSERT_TRUE (tick ("Marathon")) << harness->describe();
    ASSERT_TRUE (exportEnabled()) << harness->describe();
    if (screenshots) // the songs on the disk and the new one, each with its verdict
        harness->screenshot ("export-panel", harness->findMainWindow()->getWindow());
    tree = harness->readTree();
    button = findById (tree, "exportButton");
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (harness->click (*button));
    ASSERT_TRUE (harness
                     ->waitForTree (
                         [] (const UiTree& t) {
                             auto* popup = findById (t, "taskProgressPopup");
                             return popup != nullptr && popup->name == "Export";
                         },
                         20000)
                     .has_value())
        << harness->describe();
    if (screenshots)
    {
        juce::Thread::sleep (2500); // the rate graphs have a history, the song is not done
        harness->screenshot ("export-progress", harness->findMainWindow()->getWindow());
    }
    // Pulled out: the volume goes, and so does its folder, so nothing lands in its place.
    ASSERT_TRUE (run ("umount -l '" + disk.getFullPathName() + "'"));
    mounted = false;
    disk.deleteRecursively();

    auto failed = harness->waitForTree (
        [] (const UiTree& t) {
            return findNamed (t, "Export operation finished.").has_value()
                   || findNamed (t, "Export Failed").has_value();
        },
        60000);
    ASSERT_TRUE (failed.has_value()) << harness->describe();
    auto told = harness->waitForTree (
        [] (const UiTree& t) {
            auto* status = findById (t, "exportStatus");
            return status != nullptr
                   && (status->name.contains ("was unplugged or unmounted")
                       || status->name.startsWith ("The target is not available"));
        },
        20000);
    EXPECT_TRUE (told.has_value()) << harness->describe();

    // The program still answers: the report closes and the Home panel comes up.
    ASSERT_TRUE (closeProgressPopup()) << harness->describe();
    tree = harness->readTree();
    auto* home = findById (tree, "headButton:Home");
    ASSERT_NE (home, nullptr);
    ASSERT_TRUE (harness->click (*home));
    EXPECT_TRUE (
        harness
            ->waitForTree ([] (const UiTree& t) { return findById (t, "panel:Home") != nullptr; },
                           10000)
            .has_value())
        << harness->describe();
    EXPECT_TRUE (harness->isRunning());
}

TEST_F (ExportPanelEndToEnd, AnExportLongerThanTheSetMinimumTellsTheDesktopWhenItEnds)
{
    // A stand-in gdbus and a session bus address reach the program through its environment; the
    // minimum duration is set to nothing, so this export is long enough.
    StandInTools tools (harness->getHome().getChildFile ("fake-tools"));
    ASSERT_TRUE (tools.add ("gdbus"));
    tools.putFirstOnPath();
    const auto hadBus = getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    const auto oldBus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    juce::StringPairArray values;
    values.set ("NotifyAfterSeconds", "0");
    ASSERT_TRUE (addSettings (harness->getSettingsFile(), values));

    const auto started = startOnExportPanel();
    tools.restorePath();
    hadBus ? setenv ("DBUS_SESSION_BUS_ADDRESS", oldBus.toRawUTF8(), 1)
           : unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE (started) << harness->describe();
    ASSERT_TRUE (chooseDisk()) << harness->describe();
    ASSERT_TRUE (tick ("Opener")) << harness->describe();
    ASSERT_TRUE (exportEnabled()) << harness->describe();
    EXPECT_FALSE (tools.argsFile ("gdbus").exists()); // nothing before the run

    auto tree = harness->readTree();
    auto* button = findById (tree, "exportButton");
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (harness->click (*button));
    ASSERT_TRUE (
        harness
            ->waitForTree (
                [] (const UiTree& t) {
                    return findNamed (t, "Export operation successfully finished.").has_value();
                },
                60000)
            .has_value())
        << harness->describe();

    const juce::StringArray expected { "call",
                                       "--session",
                                       "--dest",
                                       "org.freedesktop.Notifications",
                                       "--object-path",
                                       "/org/freedesktop/Notifications",
                                       "--method",
                                       "org.freedesktop.Notifications.Notify",
                                       "\"Vortane Audio Plexa2\"",
                                       "uint32 0",
                                       "\"com.vortaneaudio.Plexa2\"",
                                       "\"Export finished\"",
                                       "\"1 item exported\"",
                                       "@as []",
                                       "@a{sv} {'desktop-entry': <\"com.vortaneaudio.Plexa2\">}",
                                       "int32 -1" };
    EXPECT_EQ (tools.waitForArgs ("gdbus"), expected) << harness->describe();
}

// Regression: the tree's inner viewport was a Tab stop of its own that took the arrows, and
// neither Space nor Return ticked a row, so an export could not be made without the mouse. Run
// under a window manager, which gives the keyboard to the window as a desktop does.
TEST_F (ExportPanelEndToEnd, TabAndSpaceTickTwoSongsAndTheExportRuns)
{
    harness = nullptr;
    desktop = std::make_unique<WindowManagerDisplay>();
    if (! desktop->isReady())
        GTEST_SKIP() << desktop->describe();
    harness = std::make_unique<AppHarness>();
    ASSERT_TRUE (harness->isPrepared()) << harness->describe();
    ASSERT_TRUE (startOnExportPanel()) << harness->describe();
    // The window manager is at work: it tells which window has the keyboard (a bare X server
    // does not).
    EXPECT_TRUE (run ("xdotool getactivewindow >/dev/null 2>&1"));
    ASSERT_TRUE (chooseDisk()) << harness->describe();
    auto focusedId = [&] {
        for (auto& node : harness->readTree())
            if (node.hasState ("focused"))
                return node.id;
        return juce::String();
    };
    /** Presses the key until the component with the id has the focus. */
    auto tabTo = [&] (const juce::String& id) {
        for (int presses = 0; presses < 30; ++presses)
        {
            if (focusedId() == id)
                return true;
            harness->pressKey ("Tab");
            juce::Thread::sleep (150);
        }
        return false;
    };
    /** Moves the selection down the tree until the row is selected. */
    auto arrowTo = [&] (const juce::String& name) {
        for (int presses = 0; presses < 60; ++presses)
        {
            auto row = exportRow (harness->readTree(), name);
            if (row && row->hasState ("selected"))
                return true;
            harness->pressKey ("Down");
            juce::Thread::sleep (100);
        }
        return false;
    };

    ASSERT_TRUE (tabTo ("exportExplorer")) << harness->describe();
    ASSERT_TRUE (arrowTo ("Opener")) << harness->describe();
    ASSERT_TRUE (harness->pressKey ("space"));
    ASSERT_TRUE (arrowTo ("Big Room")) << harness->describe();
    ASSERT_TRUE (harness->pressKey ("space"));
    ASSERT_TRUE (exportEnabled()) << harness->describe();
    // The focus stayed in the tree: the arrows moved the selection, not the focus.
    EXPECT_EQ (focusedId(), "exportExplorer");
    if (screenshots) // the tree with the focus ring, two rows ticked by keyboard
        harness->screenshot ("export-keyboard", harness->findMainWindow()->getWindow());

    ASSERT_TRUE (tabTo ("exportButton")) << harness->describe();
    ASSERT_TRUE (harness->pressKey ("Return"));
    EXPECT_TRUE (exportEndedWell()) << harness->describe();
    // Both songs, and nothing else, are on the disk.
    juce::StringArray sets;
    for (auto& f : disk.findChildFiles (juce::File::findFiles, true, "*.set"))
        sets.add (f.getFileName());
    sets.sort (true);
    EXPECT_EQ (sets, juce::StringArray ({ "Big Room.set", "Opener.set" }));
}

// Regression: at the window's default size a batch slot's directory field was 0 px wide and its
// drive box 27 px, so the slot did not show the disk it would write to.
TEST_F (ExportPanelEndToEnd, TheBatchSlotsShowTheDiskTheyWriteTo)
{
    ASSERT_TRUE (startOnExportPanel()) << harness->describe();
    ASSERT_TRUE (chooseDisk()) << harness->describe();
    ASSERT_TRUE (tick ("Opener")) << harness->describe();
    ASSERT_TRUE (exportEnabled()) << harness->describe();
    auto tree = harness->readTree();
    auto* batchButton = findById (tree, "exportBatchButton");
    ASSERT_NE (batchButton, nullptr);
    ASSERT_TRUE (harness->click (*batchButton));
    auto slot = harness->waitForComponent ("batchSlot1", 10000);
    ASSERT_TRUE (slot.has_value()) << harness->describe();
    auto inside = [] (const UiBounds& outer, const UiBounds& inner) {
        return inner.x >= outer.x && inner.y >= outer.y
               && inner.x + inner.width <= outer.x + outer.width
               && inner.y + inner.height <= outer.y + outer.height;
    };

    // The first slot takes the disk: its drive choice, then the disk from its drive box.
    tree = harness->readTree();
    std::optional<UiNode> driveChoice;
    for (auto& node : tree)
        if (node.id == "driveChoice" && inside (slot->bounds, node.bounds))
            driveChoice = node;
    ASSERT_TRUE (driveChoice.has_value()) << harness->describe();
    ASSERT_TRUE (harness->click (*driveChoice));
    juce::Thread::sleep (doubleClickWaitMs);
    auto driveBox = [&] (const UiTree& t) -> std::optional<UiNode> {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].className.contains ("ExtDriveSelectorComponent")
                && inside (slot->bounds, t[i].bounds))
                if (auto combo = findClass (t, "ComboBox", i))
                    return t[*combo];
        return std::nullopt;
    };
    auto shown =
        harness->waitForTree ([&] (const UiTree& t) { return driveBox (t).has_value(); }, 10000);
    ASSERT_TRUE (shown.has_value()) << harness->describe();
    ASSERT_TRUE (harness->click (*driveBox (*shown)));
    juce::Thread::sleep (300);
    ASSERT_TRUE (harness->pressKey ("Down") && harness->pressKey ("Return"));
    juce::Thread::sleep (doubleClickWaitMs);
    if (screenshots)
        harness->screenshot ("export-batch", harness->findMainWindow()->getWindow());

    // Each slot's target field has the slot's width: the disk's mount point and file system
    // ("/media/plexa2-e2e-<pid> (tmpfs)") need about 260 px in the drive box's font.
    tree = harness->readTree();
    auto box = driveBox (tree);
    ASSERT_TRUE (box.has_value()) << harness->describe();
    EXPECT_GE (box->bounds.width, 300) << harness->describe();
    for (int i = 2; i <= 4; ++i)
    {
        auto* other = findById (tree, "batchSlot" + juce::String (i));
        ASSERT_NE (other, nullptr);
        std::optional<UiNode> field;
        for (auto& node : tree)
            if (node.id == "targetDirectory" && inside (other->bounds, node.bounds))
                field = node;
        ASSERT_TRUE (field.has_value()) << "slot " << i;
        EXPECT_GE (field->bounds.width, 300) << "slot " << i;
    }
}
