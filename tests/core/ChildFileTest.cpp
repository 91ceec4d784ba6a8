#include "core/ChildFile.h"
#include <gtest/gtest.h>

namespace
{
struct ChildCase
{
    const char* name;
    const char* expected; // below /lib/folder
};

class ChildFileNames : public ::testing::TestWithParam<ChildCase>
{};
} // namespace

// A leading "~" is part of the name: the framework's own join makes "~root" the home folder
// of root and "~x" a path relative to the working folder.
TEST_P (ChildFileNames, StayInsideTheFolder)
{
    const juce::File folder ("/lib/folder");
    EXPECT_EQ (childFileNamed (folder, GetParam().name).getFullPathName(),
               juce::String ("/lib/folder/") + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ChildFileNames,
                          ::testing::Values (ChildCase { "Intro.wav", "Intro.wav" },
                                             ChildCase { "~root", "~root" },
                                             ChildCase { "~Intro.songprj", "~Intro.songprj" },
                                             ChildCase { "~", "~" },
                                             ChildCase { "a~b", "a~b" },
                                             ChildCase { "~/x", "~/x" }));
