/*
 * Table-driven test of DesktopScale::fromSettings, which takes the GDK_SCALE text and the X
 * resources text and returns a scale factor. The larger of the two requests wins. An Xft.dpi value
 * counts as dpi / 96, so 192 gives 2.0 and 144 gives 1.5. Text that cannot be parsed, a negative
 * GDK scale, an absurd dpi and other resource keys all fall back to 1.0. Each case's name is used
 * as the gtest case name.
 */
#include "app/DesktopScale.h"
#include <gtest/gtest.h>

// The scale a desktop asks for through GDK_SCALE and the X resource Xft.dpi; the expected
// values are the settings' own figures (96 dpi being 1x).
struct ScaleCase
{
    const char* name;
    const char* gdkScale;
    const char* xResources;
    double expected;
};
// Makes gtest print only the case name when a parameterised case fails.
void PrintTo (const ScaleCase& c, std::ostream* os) { *os << c.name; }

const ScaleCase scaleCases[] = {
    { "NothingSet", "", "", 1.0 },
    { "Xft192", "", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0 },
    { "Xft144", "", "Xft.dpi: 144", 1.5 },
    { "Xft96", "", "Xft.dpi:\t96\n", 1.0 },
    { "GdkScale2", "2", "", 2.0 },
    { "BothTakeTheLarger", "2", "Xft.dpi:\t120\n", 2.0 },
    { "XftLargerThanGdk", "1", "Xft.dpi:\t288\n", 3.0 },
    { "OtherResourcesOnly", "", "Xcursor.size:\t48\nXft.dpix:\t192\n", 1.0 },
    { "GarbageIsIgnored", "two", "Xft.dpi:\tlots\n", 1.0 },
    { "AbsurdDpiIsIgnored", "", "Xft.dpi:\t100000\n", 1.0 },
    { "NegativeGdkIsIgnored", "-3", "", 1.0 },
};

class DesktopScaleTable : public ::testing::TestWithParam<ScaleCase>
{};

TEST_P (DesktopScaleTable, IsTheLargerOfGdkScaleAndXftDpi)
{
    const auto& c = GetParam();
    // For example, XftLargerThanGdk gives 288 / 96 = 3.0, which beats GDK_SCALE 1.
    // OtherResourcesOnly stays at 1.0 because only the exact key Xft.dpi counts, not Xft.dpix.
    EXPECT_DOUBLE_EQ (DesktopScale::fromSettings (c.gdkScale, c.xResources), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DesktopScaleTable,
                          ::testing::ValuesIn (scaleCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
