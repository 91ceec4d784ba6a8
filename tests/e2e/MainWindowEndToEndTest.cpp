#include "AppEndToEndTest.h"
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// The head band's buttons in the order a user sees them; the IDs follow from the texts.
const char* const headButtonTexts[] = { "Home",        "Export",   "Import",
                                        "Edit Target", "Settings", "Support" };

juce::StringArray visiblePanelIds (const UiTree& tree)
{
    juce::StringArray ids;
    for (auto& node : tree)
        if (node.id.startsWith ("panel:"))
            ids.add (node.id);
    return ids;
}

juce::String windowPositionText (const UiBounds& b)
{
    return juce::String (b.x) + " " + juce::String (b.y) + " " + juce::String (b.width) + " "
           + juce::String (b.height);
}
} // namespace

class MainWindowEndToEnd : public AppEndToEndTest
{
protected:
    void checkAppOutput (const juce::String& output) override
    {
        AppEndToEndTest::checkAppOutput (output);
        // JUCE logs X errors and carries on; a BadAtom here means the harness's atoms are missing.
        EXPECT_FALSE (output.contains ("X returned")) << output;
    }

    /** Moves the main window and waits until the program has seen the move. */
    std::optional<UiBounds> moveMainWindow (int x, int y)
    {
        auto window = harness->findMainWindow();
        if (! window.has_value() || ! harness->moveWindow (window->getWindow(), x, y))
            return std::nullopt;
        auto moved = harness->waitForTree ([&] (const UiTree& tree) {
            auto* now = findMainWindow (tree);
            return now != nullptr && now->bounds.x == x && now->bounds.y == y;
        });
        if (! moved.has_value())
            return std::nullopt;
        return findMainWindow (*moved)->bounds;
    }

    /** Closes the main window the way a window manager's close button does. */
    bool closeMainWindow()
    {
        auto window = harness->findMainWindow();
        return window.has_value() && harness->closeWindow (window->getWindow());
    }
};

TEST_F (MainWindowEndToEnd, HeadButtonsSwitchPanelsAndCloseKeepsWindowPlace)
{
    ASSERT_TRUE (harness->start()) << harness->describe();
    auto first = harness->waitForTree ([] (const UiTree& tree) {
        return visiblePanelIds (tree) == juce::StringArray ("panel:Home");
    });
    ASSERT_TRUE (first.has_value())
        << "Home is not the panel shown at start" << harness->describe();

    // Every button by name, ending where the program started, so each click is a real switch.
    for (int i = 1; i <= 6; ++i)
    {
        juce::String text = headButtonTexts[i % 6];
        SCOPED_TRACE (text.toStdString());
        auto button = harness->waitForComponent ("headButton:" + text);
        ASSERT_TRUE (button.has_value()) << harness->describe();
        EXPECT_EQ (button->name, text);
        ASSERT_TRUE (harness->click (*button));
        auto switched = harness->waitForTree ([&] (const UiTree& tree) {
            auto* pressed = findById (tree, "headButton:" + text);
            return visiblePanelIds (tree) == juce::StringArray ("panel:" + text)
                   && pressed != nullptr && pressed->hasState ("on");
        });
        ASSERT_TRUE (switched.has_value()) << harness->describe();
        EXPECT_EQ (findById (*switched, "panel:" + text)->name, text);
    }
    // The picture shows the selected button as it looks without the pointer on it.
    auto panel = harness->waitForComponent ("panel:Home");
    ASSERT_TRUE (panel.has_value() && harness->hover (*panel)) << harness->describe();
    auto window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    harness->screenshot ("main-window", window->getWindow());

    auto placed = moveMainWindow (61, 47);
    ASSERT_TRUE (placed.has_value()) << harness->describe();
    ASSERT_TRUE (closeMainWindow());
    EXPECT_EQ (harness->waitForExit (5000), std::optional<int> (0)) << harness->describe();
    EXPECT_EQ (harness->readSetting ("listWindowPos"), windowPositionText (*placed));

    ASSERT_TRUE (harness->start()) << harness->describe();
    window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->bounds, *placed);
    ASSERT_TRUE (closeMainWindow());
    EXPECT_EQ (harness->waitForExit (5000), std::optional<int> (0)) << harness->describe();
}

// The ways a desktop asks the program to quit besides the close button: the signals of a
// session's end or a terminal, and Ctrl+Q.
// Docks group the window with its launcher when its class is the desktop file's StartupWMClass.
TEST_F (MainWindowEndToEnd, TheWindowClassIsTheOneTheDesktopFileNames)
{
    juce::StringArray lines;
    juce::File (PLEXA2_DESKTOP_FILE).readLines (lines);
    juce::String wanted;
    for (auto& line : lines)
        if (line.startsWith ("StartupWMClass="))
            wanted = line.fromFirstOccurrenceOf ("=", false, false);
    ASSERT_TRUE (wanted.isNotEmpty()) << "the desktop file names no StartupWMClass";

    ASSERT_TRUE (harness->start()) << harness->describe();
    auto window = harness->findMainWindow();
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (harness->getWindowClass (window->getWindow()), wanted);
    ASSERT_TRUE (closeMainWindow());
    EXPECT_EQ (harness->waitForExit (5000), std::optional<int> (0)) << harness->describe();
}

// A desktop that asks for 2x through GDK_SCALE (or Xft.dpi) gets the window drawn at twice the
// size: the X window holds twice the pixels of the window's own layout, head band included.
TEST_F (MainWindowEndToEnd, TheDesktopScaleDoublesTheWindow)
{
    setenv ("GDK_SCALE", "2", 1);
    const bool started = harness->start();
    unsetenv ("GDK_SCALE");
    ASSERT_TRUE (started) << harness->describe();
    auto tree = harness->waitForTree (
        [] (const UiTree& t) { return findById (t, "headButton:Home") != nullptr; });
    ASSERT_TRUE (tree.has_value()) << harness->describe();
    auto* window = findMainWindow (*tree);
    ASSERT_NE (window, nullptr);
    auto pixels = harness->getWindowPixelSize (window->getWindow());
    ASSERT_TRUE (pixels.has_value());
    EXPECT_EQ (pixels->first, window->bounds.width * 2) << harness->describe();
    EXPECT_EQ (pixels->second, window->bounds.height * 2) << harness->describe();
    harness->screenshot ("desktop-scale-2x", window->getWindow());
    ASSERT_TRUE (closeMainWindow());
    EXPECT_EQ (harness->waitForExit (5000), std::optional<int> (0)) << harness->describe();
}

struct QuitSignalCase
{
    const char* name;
    int signalNumber; // 0: the keys instead
    int x, y;
    const char* keys = nullptr;
};

void PrintTo (const QuitSignalCase& c, std::ostream* os) { *os << c.name; }

const QuitSignalCase quitSignalCases[] = { { "Term", SIGTERM, 83, 29 },
                                           { "Int", SIGINT, 17, 101 },
                                           { "CtrlQ", 0, 45, 77, "ctrl+q" } };

class MainWindowQuitSignal : public MainWindowEndToEnd,
                             public ::testing::WithParamInterface<QuitSignalCase>
{};

TEST_P (MainWindowQuitSignal, QuitsInOrderAndSavesSettings)
{
    ASSERT_TRUE (harness->start()) << harness->describe();
    auto placed = moveMainWindow (GetParam().x, GetParam().y);
    ASSERT_TRUE (placed.has_value()) << harness->describe();

    if (GetParam().keys != nullptr)
    {
        // The keys go to the window under the pointer: a click in it first, as a user would.
        auto panel = harness->waitForComponent ("panel:Home");
        ASSERT_TRUE (panel.has_value() && harness->click (*panel)) << harness->describe();
        ASSERT_TRUE (harness->pressKey (GetParam().keys));
    }
    else
        ASSERT_TRUE (harness->sendSignal (GetParam().signalNumber));
    EXPECT_EQ (harness->waitForExit (5000), std::optional<int> (0)) << harness->describe();
    EXPECT_EQ (harness->readSetting ("listWindowPos"), windowPositionText (*placed));
    // The rest of the settings survive the quit.
    EXPECT_EQ (harness->readSetting ("ProjectLibraryPath2"),
               harness->getDemoFolder().getChildFile ("ProjectLib").getFullPathName());
}

INSTANTIATE_TEST_SUITE_P (Signals,
                          MainWindowQuitSignal,
                          ::testing::ValuesIn (quitSignalCases),
                          [] (const auto& p) { return std::string (p.param.name); });
