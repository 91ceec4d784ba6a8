/*
 * Table-driven checks of TargetLayout's path rules: which content folder each device model uses
 * for each project type, what set file name a song gets, and whether a folder directly holds a wav
 * file. Expected folder strings use '/' and are rewritten to the platform separator before
 * comparison, so one table serves every platform. Each table row carries a name that becomes the
 * gtest case name. The wav-folder cases build their entries in a temporary directory that is
 * deleted afterwards.
 */
#include "target/TargetLayout.h"
#include "core/Vocabulary.h"
#include <gtest/gtest.h>
#include <vector>

// The content folders the devices look in, by model and content type.
struct ContentFolderCase
{
    const char* name;
    int model;
    int type;
    const char* expected; // '/' stands for the separator
};

// Prints only the row name, so a failing parameter is shown by its name instead of its raw bytes.
void PrintTo (const ContentFolderCase& c, std::ostream* os) { *os << c.name; }

class TargetLayoutContentFolder : public ::testing::TestWithParam<ContentFolderCase>
{};

TEST_P (TargetLayoutContentFolder, MatchesTheDeviceLayout)
{
    const auto& c = GetParam();
    // replace turns each '/' into the native separator; an empty expected string stays empty and
    // marks a model and type pair with no folder.
    EXPECT_EQ (TargetLayout::getContentFolder (c.model, c.type),
               juce::String (c.expected).replace ("/", juce::File::getSeparatorString()));
}

// Rows with an empty expected folder cover pairs that get no folder: Zentrix playlists, multitrack
// on StereoSongs, an undefined type, and a model number that matches none of the named models.
const ContentFolderCase contentFolderCases[] = {
    { "QuenB_Stereo", DeviceModel::QuenB, ProjectType::StereoSong, "Music" },
    { "QuenB_Multitrack", DeviceModel::QuenB, ProjectType::MultitrackSong, "Recording" },
    { "QuenA_StereoPlaylist", DeviceModel::QuenA, ProjectType::StereoPlaylist, "Music/#PLAYLISTS" },
    { "QuenA_Playlist", DeviceModel::QuenA, ProjectType::Playlist, "Recording/#PLAYLISTS" },
    { "Orvex_Multitrack", DeviceModel::Orvex, ProjectType::MultitrackSong, "MultiTrack" },
    { "Orvex_MultitrackPlaylist",
      DeviceModel::Orvex,
      ProjectType::MultitrackPlaylist,
      "MultiTrack/#PLAYLISTS" },
    { "Orvex_Playlist", DeviceModel::Orvex, ProjectType::Playlist, "#PLAYLISTS" },
    { "Zentrix_Stereo", DeviceModel::Zentrix, ProjectType::StereoSong, "Music" },
    { "Zentrix_Multitrack", DeviceModel::Zentrix, ProjectType::MultitrackSong, "MultiTrack" },
    { "Zentrix_NoPlaylists", DeviceModel::Zentrix, ProjectType::Playlist, "" },
    { "StereoSongs_TrailingSeparator",
      DeviceModel::StereoSongs,
      ProjectType::StereoSong,
      "Music/" },
    { "StereoSongs_NoMultitrack", DeviceModel::StereoSongs, ProjectType::MultitrackSong, "" },
    { "NoType", DeviceModel::Orvex, ProjectType::Undefined, "" },
    { "UnknownModel", 9, ProjectType::StereoSong, "" },
};

// The lambda names each instantiated test after its row, so row names must be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table,
                          TargetLayoutContentFolder,
                          ::testing::ValuesIn (contentFolderCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (TargetLayoutTest, SetFileNames)
{
    // Quen models get song.set whatever name is passed; the others use the song name, with '/'
    // turned into '_' as the Zentrix row shows, and DeviceModel::None gets an empty name.
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::QuenB, "Any"), "song.set");
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::QuenA, "Any"), "song.set");
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::Orvex, "Live Song"), "Live Song.set");
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::Zentrix, "a/b"), "a_b.set");
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::None, "Any"), "");
}

// A song's audio folder counts as holding audio when a wav file lies directly in it.
struct WavFolderCase
{
    const char* name;
    std::vector<const char*> files;   // created empty, '/' makes a sub-folder
    std::vector<const char*> folders; // created empty
    bool holds;
};

void PrintTo (const WavFolderCase& c, std::ostream* os) { *os << c.name; }

class TargetLayoutWavFolder : public ::testing::TestWithParam<WavFolderCase>
{};

TEST_P (TargetLayoutWavFolder, SeesOnlyWavFilesOfTheFolderItself)
{
    const auto& c = GetParam();
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Sub-folders are made first; the FolderNamedLikeAWav row uses this to put a directory with a
    // .wav name in the folder.
    for (auto* name : c.folders)
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());
    for (auto* name : c.files)
        ASSERT_TRUE (folder.getChildFile (name).create());
    EXPECT_EQ (TargetLayout::holdsWavFile (folder), c.holds);
    folder.deleteRecursively();
}

// The last two rows show that holdsWavFile looks only at the folder's own entries and counts only
// files, not a directory whose name ends in .wav.
const WavFolderCase wavFolderCases[] = {
    { "Empty", {}, {}, false },
    { "OneTrack", { "Kick_01.wav" }, {}, true },
    { "AmongOtherFiles", { "notes.txt", "Bass.wav", "click.mid" }, {}, true },
    { "OnlyOtherFiles", { "notes.txt", "song.set" }, {}, false },
    { "WavOnlyInASubFolder", { "Old/Kick_01.wav" }, { "Old" }, false },
    { "FolderNamedLikeAWav", {}, { "Kick_01.wav" }, false },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetLayoutWavFolder,
                          ::testing::ValuesIn (wavFolderCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (TargetLayoutTest, MissingFolderHoldsNoWavFile)
{
    // getNonexistentChildFile gives a path that does not exist, so this checks that a missing
    // folder yields false.
    EXPECT_FALSE (
        TargetLayout::holdsWavFile (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getNonexistentChildFile ("gone", "")));
}
