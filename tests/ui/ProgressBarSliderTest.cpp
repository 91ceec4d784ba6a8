/*
 * Checks that ProgressBarSlider shows its value in seconds as a duration, with minutes and seconds
 * below an hour and hours from one hour on, and that it uses its name as its tooltip.
 */
#include "ui/ProgressBarSlider.h"
#include <gtest/gtest.h>

namespace
{
struct DurationCase
{
    const char* name;
    double seconds;
    const char* text;
};

void PrintTo (const DurationCase& c, std::ostream* os) { *os << c.name; }

// Fractions are cut, not rounded, so 59.9 gives 00:59. 3725 s is 1 h 2 min 5 s, written 1:02:05.
const DurationCase durationCases[] = {
    { "Start", 0.0, "00:00" },
    { "FractionsAreCut", 59.9, "00:59" },
    { "OneMinuteFive", 65.0, "01:05" },
    { "JustUnderAnHour", 3599.0, "59:59" },
    { "HoursFromOneHourOn", 3725.0, "1:02:05" },
};

class ProgressBarSliderTest : public ::testing::TestWithParam<DurationCase>
{};
} // namespace

TEST_P (ProgressBarSliderTest, ShowsTheValueAsADuration)
{
    ProgressBarSlider slider ("Position");
    // The range goes up to 7200, so each case value stays as set.
    slider.setRange (0.0, 7200.0, 0.0);
    slider.setValue (GetParam().seconds, juce::dontSendNotification);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), GetParam().text);
    EXPECT_EQ (slider.getTooltip(), "Position");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ProgressBarSliderTest,
                          ::testing::ValuesIn (durationCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
