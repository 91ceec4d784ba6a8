/*
 * Checks JobErrors::formatReportLines, which turns a song name, its error texts, a result text and
 * an elapsed time into report lines carrying the brace codes seen in the expected rows. Each
 * ReportCase row gives the inputs and the exact lines expected. The std::string rows become
 * juce::StringArray only while a test runs.
 */
#include "core/JobErrors.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Lines are plain strings: the test framework keeps every case until the process ends, past the
// point where the leak detector counts the framework's string lists.
using Lines = std::vector<std::string>;

struct ReportCase
{
    const char* name;
    Lines errors;
    const char* resultText;
    // Milliseconds; a negative value stands for a clock that was set back.
    juce::int64 elapsedMs;
    // The exact output: one status line, plus one line for each error when there are errors.
    Lines expected;
};

// Converts through UTF-8 so the bytes of each row keep their meaning.
juce::StringArray toStringArray (const Lines& lines)
{
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (juce::String::fromUTF8 (line.c_str()));
    return result;
}
void PrintTo (const ReportCase& c, std::ostream* os) { *os << c.name; }

// The song name used by every case; it appears unchanged after "- " in each first expected line.
const juce::String song = "Multitrack Song {#FI}Gig{#FD}";

// From the rows: under an hour the time prints as mm:ss, and from an hour on as h:mm:ss. For
// example, 3725000 ms is 1 h 2 min 5 s and gives 1:02:05, and 1999 ms drops the fraction to give
// 00:01. A non-empty result text replaces Ok and the time. Any error replaces both with Error,
// followed by one indented line per error in order.
const ReportCase reportCases[] = {
    { "OkWithMinutesAndSeconds",
      {},
      "",
      65000,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CG}Ok{#CD}, {#F2}01:05" } },
    { "OkFromOneHourOn",
      {},
      "",
      3725000,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CG}Ok{#CD}, {#F2}1:02:05" } },
    { "PartOfASecondIsDropped",
      {},
      "",
      1999,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CG}Ok{#CD}, {#F2}00:01" } },
    // Regression: the export's own copy of these lines printed a negative time as "00:-2".
    { "ClockSetBackShowsNoTime",
      {},
      "",
      -2500,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CG}Ok{#CD}, {#F2}00:00" } },
    { "ResultTextReplacesOk",
      {},
      "Not exported on Synched Unit 2",
      4000,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: Not exported on Synched Unit 2" } },
    { "ErrorsWinOverTheResultText",
      Lines { "Operation canceled (0x100)." },
      "Not exported on Synched Unit 2",
      4000,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CR}Error{#CD}",
              "    {#CR}{#F2}Operation canceled (0x100)." } },
    { "OneLinePerErrorInOrder",
      Lines { "File reading error (0x230)\n/a/Kick.wav", "Operation canceled (0x100)." },
      "",
      4000,
      Lines { "{#F1}{#CD}- Multitrack Song {#FI}Gig{#FD}: {#CR}Error{#CD}",
              "    {#CR}{#F2}File reading error (0x230)\n/a/Kick.wav",
              "    {#CR}{#F2}Operation canceled (0x100)." } },
};

class JobReportLinesTest : public ::testing::TestWithParam<ReportCase>
{};
} // namespace

TEST_P (JobReportLinesTest, FormatsTheJobsReport)
{
    const auto& c = GetParam();
    EXPECT_EQ (JobErrors::formatReportLines (song,
                                             toStringArray (c.errors),
                                             c.resultText,
                                             juce::RelativeTime::milliseconds (c.elapsedMs)),
               toStringArray (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          JobReportLinesTest,
                          ::testing::ValuesIn (reportCases),
                          [] (const auto& p) { return std::string (p.param.name); });
