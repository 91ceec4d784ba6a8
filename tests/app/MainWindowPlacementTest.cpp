/*
 * Table-driven test of MainWindow::placeOnDisplays, which maps stored window bounds onto the
 * display areas present at start-up. It uses the window's minimum size and a frame of a 30 px
 * title bar and 2 px borders. Expected rows keep the title bar and borders inside a display,
 * shrink an oversized window to the display, never go below the minimum, and move a window from a
 * missing second display onto the first.
 */
#include "app/MainWindow.h"
#include <gtest/gtest.h>

// Where the stored window position comes back on the displays of this start. The truth of each
// row is worked out by hand from the display and the frame (a 30 px title bar, 2 px borders).
struct PlacementCase
{
    const char* name;
    juce::Rectangle<int> stored;
    std::vector<juce::Rectangle<int>> displays;
    juce::Rectangle<int> expected;
};
void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.name; }

const PlacementCase placementCases[] = {
    { "InsideALargeScreenStaysWhereItWas",
      { 200, 150, 1200, 800 },
      { { 0, 0, 1920, 1050 } },
      { 200, 150, 1200, 800 } },
    { "OffTheRightEdgeComesBackWithItsFrame",
      { 1500, 100, 1200, 800 },
      { { 0, 0, 1920, 1050 } },
      { 1920 - 2 - 1200, 100, 1200, 800 } },
    { "AboveTheTopKeepsItsTitleBarOnScreen",
      { 100, -200, 1200, 800 },
      { { 0, 0, 1920, 1050 } },
      { 100, 30, 1200, 800 } },
    { "LargerThanTheScreenShrinksToItButNotBelowTheMinimum",
      { 0, 0, 2400, 1400 },
      { { 0, 0, 1920, 1050 } },
      { 2, 30, 1920 - 4, 1050 - 32 } },
    { "SmallScreenShowsTitleBarAndHeadBandAtItsTopLeft",
      { 300, 200, 1100, 640 },
      { { 0, 0, 1024, 600 } },
      { 2, 30, 1100, 640 } },
    { "OnASecondScreenThatIsStillThereStaysOnIt",
      { 2100, 100, 1200, 800 },
      { { 0, 0, 1920, 1050 }, { 1920, 0, 1600, 1170 } },
      { 2100, 100, 1200, 800 } },
    { "OnASecondScreenThatIsGoneComesToTheFirst",
      { 2100, 100, 1200, 800 },
      { { 0, 0, 1920, 1050 } },
      { 1920 - 2 - 1200, 100, 1200, 800 } },
    { "ScreenBelowThePanelStartsUnderIt",
      { 0, 0, 1100, 640 },
      { { 0, 40, 1366, 728 } },
      { 2, 70, 1100, 640 } },
};

// Each case's name is used as the gtest case name.
class MainWindowPlacement : public ::testing::TestWithParam<PlacementCase>
{};

TEST_P (MainWindowPlacement, LandsOnAVisibleDisplay)
{
    const auto& c = GetParam();
    juce::Array<juce::Rectangle<int>> areas;
    for (auto area : c.displays)
        areas.add (area);
    // The frame is passed as top 30 and 2 px on the other sides. For example, OffTheRightEdge
    // gives x = 1920 - 2 - 1200 = 718, and the oversized case gives 1920 - 4 = 1916 by 1050 - 32 =
    // 1018 at (2, 30). On the 1024 x 600 screen the minimum size beats the display, so 1100 x 640
    // is kept at the frame's top-left corner.
    const auto placed = MainWindow::placeOnDisplays (
        c.stored, areas, { MainWindow::minimumWidth, MainWindow::minimumHeight }, { 30, 2, 2, 2 });
    // Prints the placed rectangle on failure so the wrong row can be read directly.
    EXPECT_EQ (placed, c.expected) << placed.toString();
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MainWindowPlacement,
                          ::testing::ValuesIn (placementCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
