#include "ui/Contrast.h"
#include <gtest/gtest.h>

namespace
{
struct RatioCase
{
    const char* name;
    juce::Colour foreground, background;
    double expected, tolerance;
};

void PrintTo (const RatioCase& c, std::ostream* os) { *os << c.name; }

// Worked out by hand from the sRGB formula: #767676 has luminance 0.1812 and #595959 0.0999
// (the ratios 4.54 and 7.00 that accessibility checkers give for them on white). White at alpha
// 128/255 over black shows as grey 128: luminance 0.2159, ratio 0.2659 / 0.05 = 5.317.
const RatioCase ratioCases[] = {
    { "BlackOnWhite", juce::Colour (0xff000000), juce::Colour (0xffffffff), 21.0, 1e-9 },
    { "WhiteOnBlack", juce::Colour (0xffffffff), juce::Colour (0xff000000), 21.0, 1e-9 },
    { "SameColour", juce::Colour (0xff3070c0), juce::Colour (0xff3070c0), 1.0, 1e-9 },
    { "Grey76OnWhite", juce::Colour (0xff767676), juce::Colour (0xffffffff), 4.54, 0.005 },
    { "Grey59OnWhite", juce::Colour (0xff595959), juce::Colour (0xffffffff), 7.00, 0.01 },
    { "HalfWhiteOnBlack", juce::Colour (0x80ffffff), juce::Colour (0xff000000), 5.317, 0.002 },
    { "InvisibleOnGrey", juce::Colour (0x00000000), juce::Colour (0xff808080), 1.0, 1e-9 },
};

class ContrastTest : public ::testing::TestWithParam<RatioCase>
{};
} // namespace

TEST_P (ContrastTest, MatchesTheRatioWorkedOutByHand)
{
    const auto& c = GetParam();
    EXPECT_NEAR (contrastRatio (c.foreground, c.background), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ContrastTest,
                          ::testing::ValuesIn (ratioCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ContrastTest, LuminanceRunsFromBlackToWhite)
{
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colour (0xff000000)), 0.0);
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xffffffff)), 1.0, 1e-12);
    // Green weighs most: pure green is far brighter than pure blue.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xff00ff00)), 0.7152, 1e-12);
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xff0000ff)), 0.0722, 1e-12);
}
