#include "core/FatNames.h"
#include <gtest/gtest.h>

namespace
{
struct FatNameCase
{
    const char* name;
    const char* source;     // UTF-8
    const char* fatName;    // as FAT can hold it
    const char* deviceName; // as the device and the target scan see it
};

void PrintTo (const FatNameCase& c, std::ostream* os) { *os << c.name; }

// The expected names are the ones exported songs already carry on device disks.
const FatNameCase fatNameCases[] = {
    { "PlainNameStays", "Live Take 1", "Live Take 1", "Live Take 1" },
    { "EveryRefusedCharacter", "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h", "a_b_c_d_e_f_g_h" },
    { "Separators", "a/b\\c", "a_b_c", "a_b_c" },
    { "ControlCharacters", "a\tb\x01", "a_b_", "a_b_" },
    { "InnerDotsAndSpacesStay", "v1.2 mix . final", "v1.2 mix . final", "v1.2 mix . final" },
    { "TrailingDot", "Live.", "Live.", "Live_" },
    { "TrailingSpaces", "Live  ", "Live  ", "Live__" },
    { "TrailingDotsAndSpacesMixed", "Encore. .", "Encore. .", "Encore___" },
    { "LeadingDot", ".Backstage", ".Backstage", "_Backstage" },
    { "EveryLeadingDot", "..x.y", "..x.y", "__x.y" },
    { "LeadingAndTrailingDots", ".x.", ".x.", "_x_" },
    // FAT keeps a leading space; only the end of a name is trimmed.
    { "LeadingSpaceStays", " Intro", " Intro", " Intro" },
    { "Dot", ".", "_", "_" },
    { "DotDot", "..", "_", "_" },
    { "OnlyDots", "...", "...", "___" },
    { "OnlySpaces", "  ", "  ", "__" },
    { "Empty", "", "", "_" },
    { "ParentPath", "../x", ".._x", "___x" },
    { "RefusedCharacterAtTheEnd", "Why?", "Why_", "Why_" },
    { "DotBeforeRefusedCharacter", "Live.*", "Live._", "Live._" },
    // Only the ASCII characters are refused; a full-width asterisk is an ordinary letter to FAT.
    { "NonAsciiStays",
      "Caf\xc3\xa9 \xef\xbc\x8a",
      "Caf\xc3\xa9 \xef\xbc\x8a",
      "Caf\xc3\xa9 \xef\xbc\x8a" },
};

class FatNamesTest : public ::testing::TestWithParam<FatNameCase>
{};
} // namespace

TEST_P (FatNamesTest, MakesTheNameTheDiskKeeps)
{
    const auto& c = GetParam();
    const auto source = juce::String::fromUTF8 (c.source);
    EXPECT_EQ (FatNames::toFatName (source), juce::String::fromUTF8 (c.fatName));
    EXPECT_EQ (FatNames::toDeviceName (source), juce::String::fromUTF8 (c.deviceName));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          FatNamesTest,
                          ::testing::ValuesIn (fatNameCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
