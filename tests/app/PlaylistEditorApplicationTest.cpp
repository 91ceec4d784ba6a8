/*
 * Table-driven test of PlaylistEditorApplication::findProjectFileArgument, which picks the project
 * file to select from the command line arguments. Options and files that are not projects are
 * skipped, and the first project wins. file: addresses are decoded into paths, and relative names
 * resolve against the given working folder. An empty expected value in a row means no file is
 * found.
 */
#include "app/PlaylistEditorApplication.h"
#include <gtest/gtest.h>

namespace
{
struct ArgumentCase
{
    const char* name;
    std::vector<const char*> args; // a table of plain strings: JUCE objects would outlive JUCE
    const char* expected;          // relative to the working folder; empty: none
};
void PrintTo (const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// A fixed folder, used only to resolve paths; the cases never touch it on disk.
juce::File workingFolder() { return juce::File ("/home/user/Music"); }

// FileAddress shows that percent escapes are decoded, so %20 becomes a space.
const ArgumentCase argumentCases[] = {
    { "NoArguments", {}, "" },
    { "RelativeSong", { "Live/Opener.songprj" }, "Live/Opener.songprj" },
    { "AbsolutePlaylist", { "/data/Friday.playlistprj" }, "/data/Friday.playlistprj" },
    { "FileAddress", { "file:///data/My%20Set.playlistprj" }, "/data/My Set.playlistprj" },
    { "OptionsAreSkipped", { "--verbose", "Ballad.songprj" }, "Ballad.songprj" },
    { "OtherFilesAreNotProjects", { "take.wav", "notes.txt" }, "" },
    { "FirstProjectWins", { "a.songprj", "b.playlistprj" }, "a.songprj" },
};

class PlaylistEditorApplicationArguments : public ::testing::TestWithParam<ArgumentCase>
{};
} // namespace

TEST_P (PlaylistEditorApplicationArguments, FindsTheProjectFileToSelect)
{
    const auto& c = GetParam();
    juce::StringArray args;
    for (auto* arg : c.args)
        args.add (arg);
    const auto found = PlaylistEditorApplication::findProjectFileArgument (args, workingFolder());
    const juce::String expected (c.expected);
    // An absolute expected path stays as it is through getChildFile, and a relative one joins the
    // working folder.
    EXPECT_EQ (found, expected.isEmpty() ? juce::File() : workingFolder().getChildFile (expected))
        << found.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PlaylistEditorApplicationArguments,
                          ::testing::ValuesIn (argumentCases),
                          [] (const auto& p) { return std::string (p.param.name); });
