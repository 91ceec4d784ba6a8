#include "export/DeviceNames.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "export/ExportPaths.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"

namespace
{
struct DistinctCase
{
    const char* name;
    std::vector<DeviceNames::Entry> entries;
    std::vector<const char*> expected;
};

void PrintTo (const DistinctCase& c, std::ostream* os) { *os << c.name; }

const DistinctCase distinctCases[] = {
    { "DistinctNamesAreKept", { { "Intro", "" }, { "Outro", "" } }, { "Intro", "Outro" } },
    { "CaseTwinGetsTheFirstFreeCounter",
      { { "Intro", "" }, { "intro", "" } },
      { "Intro", "intro(2)" } },
    { "ThreeCaseTwinsCountOn",
      { { "Intro", "" }, { "intro", "" }, { "INTRO", "" } },
      { "Intro", "intro(2)", "INTRO(3)" } },
    // A counter name that another entry asks for is left to that entry, wherever it comes.
    { "CounterSkipsANameAnotherEntryWants",
      { { "Intro", "" }, { "intro", "" }, { "Intro(2)", "" } },
      { "Intro", "intro(3)", "Intro(2)" } },
    { "ExactDuplicatesAreToldApart",
      { { "Take", ".wav" }, { "Take", ".wav" } },
      { "Take", "Take(2)" } },
    // A folder "Live" and a file "Live.wav" are two entries of the folder.
    { "OtherExtensionIsAnotherName", { { "Live", "" }, { "live", ".wav" } }, { "Live", "live" } },
    { "CaseOfTheExtensionCountsToo",
      { { "Mix", ".wav" }, { "MIX", ".WAV" } },
      { "Mix", "MIX(2)" } },
    // FAT folds the case of letters beyond ASCII as well.
    { "AccentedCaseTwin",
      { { juce::String::fromUTF8 ("\303\234ber"), "" },
        { juce::String::fromUTF8 ("\303\274ber"), "" } },
      { "\303\234ber", "\303\274ber(2)" } },
    { "NothingToChoose", {}, {} },
};

class DeviceNamesDistinctTest : public ::testing::TestWithParam<DistinctCase>
{};

TEST_P (DeviceNamesDistinctTest, ChoosesNamesThatIgnoringCaseDiffer)
{
    const auto& c = GetParam();
    juce::Array<DeviceNames::Entry> entries;
    for (auto& e : c.entries)
        entries.add (e);
    juce::StringArray expected;
    for (auto* e : c.expected)
        expected.add (juce::String::fromUTF8 (e));
    EXPECT_EQ (DeviceNames::makeDistinct (entries), expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DeviceNamesDistinctTest,
                          ::testing::ValuesIn (distinctCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct NameCase
{
    const char* name;
    const char* source;
    const char* expected;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase nameCases[] = {
    { "PlainNameStays", "Live Take 1", "Live Take 1" },
    { "FatCharactersAndSeparators", "Live: A/B?", "Live_ A_B_" },
    { "TrailingDotsAndSpaces", "Encore. ", "Encore__" },
    { "OnlyDots", "...", "___" },
    { "Empty", "", "_" },
    // Regression: names with a leading dot were written as hidden entries the scan skips.
    { "LeadingDotIsNotHidden", ".Backstage", "_Backstage" },
    { "ParentPathBecomesVisible", "../x", "___x" },
    { "EveryLeadingDotIsReplaced", "..x.y", "__x.y" },
    { "InnerDotsStay", "v1.2 mix", "v1.2 mix" },
};

class DeviceNamesRuleTest : public ::testing::TestWithParam<NameCase>
{};

TEST_P (DeviceNamesRuleTest, MakesAVisibleFatName)
{
    EXPECT_EQ (DeviceNames::toDeviceName (GetParam().source), juce::String (GetParam().expected));
    EXPECT_EQ (ExportPaths::toDeviceName (GetParam().source), juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DeviceNamesRuleTest,
                          ::testing::ValuesIn (nameCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace

/** A Project Library of its own, with songs and playlists saved where the library keeps them. */
class DeviceNamesTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        library = folder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
        songs = library.getChildFile ("Orvex/Multitrack Songs");
        disk = folder.getChildFile ("Disk");
    }

    std::unique_ptr<SongProject> saveSong (const juce::String& path,
                                           const juce::String& name,
                                           int type = ProjectType::MultitrackSong)
    {
        auto song = std::make_unique<SongProject> (
            SampleRateCode::SR48000, ResolutionCode::Bits24, type, DeviceModel::Orvex);
        song->songName = name;
        auto dir = type == ProjectType::StereoSong ? library.getChildFile ("Stereo Songs")
                                                   : songs.getChildFile (path);
        dir.createDirectory();
        EXPECT_EQ (song->saveAs (dir, false), FileResult::Success) << name;
        return song;
    }

    juce::String targetOf (const SongProject& song)
    {
        return ExportPaths::getSongTargetFile (disk, DeviceModel::Orvex, song)
            .getRelativePathFrom (disk);
    }

    juce::File library, songs, disk;
};

TEST_F (DeviceNamesTest, CaseTwinsOfOneFolderGetDistinctFoldersInLibraryOrder)
{
    auto upper = saveSong ("Live", "INTRO");
    auto mixed = saveSong ("Live", "Intro");
    auto other = saveSong ("Live", "Outro");
    // "INTRO.songprj" sorts before "Intro.songprj": the first keeps the name.
    EXPECT_EQ (targetOf (*upper), "MultiTrack/Live/INTRO/INTRO.set");
    EXPECT_EQ (targetOf (*mixed), "MultiTrack/Live/Intro(2)/Intro(2).set");
    EXPECT_EQ (targetOf (*other), "MultiTrack/Live/Outro/Outro.set");

    // A third twin that sorts last takes the next counter; the earlier choices stay, so the
    // songs already on a disk are found again.
    auto lower = saveSong ("Live", "intro");
    EXPECT_EQ (targetOf (*lower), "MultiTrack/Live/intro(3)/intro(3).set");
    EXPECT_EQ (targetOf (*mixed), "MultiTrack/Live/Intro(2)/Intro(2).set");
    EXPECT_EQ (targetOf (*upper), "MultiTrack/Live/INTRO/INTRO.set");
}

TEST_F (DeviceNamesTest, SongNamedOtherwiseThanItsFileIsKeptApartByItsOwnName)
{
    auto upper = saveSong ("Live", "Intro");
    auto take = saveSong ("Live", "Take");
    take->songName = "intro"; // the file stays Take.songprj
    ASSERT_EQ (take->save (false), FileResult::Success);
    EXPECT_EQ (targetOf (*upper), "MultiTrack/Live/Intro/Intro.set");
    EXPECT_EQ (targetOf (*take), "MultiTrack/Live/intro(2)/intro(2).set");
}

TEST_F (DeviceNamesTest, LibraryFoldersAndSongFoldersShareOneFolderOnTheDisk)
{
    auto inUpper = saveSong ("Live/Set", "A");
    auto inLower = saveSong ("live/Set", "B");
    // A song named like the folder beside it would be deleted with it on a full export.
    auto named = saveSong ("", "LIVE");
    EXPECT_EQ (targetOf (*inUpper), "MultiTrack/Live/Set/A/A.set");
    EXPECT_EQ (targetOf (*inLower), "MultiTrack/live(2)/Set/B/B.set");
    EXPECT_EQ (targetOf (*named), "MultiTrack/LIVE(3)/LIVE(3).set");
}

TEST_F (DeviceNamesTest, HiddenNamesBecomeVisibleAndStayDistinct)
{
    auto hidden = saveSong (".Backstage", ".Warmup");
    auto parent = saveSong ("Live", "../x");
    // "_x" is what the song "../x" would collide with once its dots are replaced.
    auto plain = saveSong ("Live", "___x");
    EXPECT_EQ (targetOf (*hidden), "MultiTrack/_Backstage/_Warmup/_Warmup.set");
    // ".._x.songprj" sorts before "___x.songprj".
    EXPECT_EQ (targetOf (*parent), "MultiTrack/Live/___x/___x.set");
    EXPECT_EQ (targetOf (*plain), "MultiTrack/Live/___x(2)/___x(2).set");
}

TEST_F (DeviceNamesTest, StereoSongsAndPlaylistsAreFilesOfTheirFolder)
{
    auto mix = saveSong ({}, "Mix", ProjectType::StereoSong);
    auto other = saveSong ({}, "MIX", ProjectType::StereoSong);
    // "MIX.songprj" sorts first.
    EXPECT_EQ (targetOf (*other), "Music/MIX.wav");
    EXPECT_EQ (targetOf (*mix), "Music/Mix(2).wav");

    auto playlists = library.getChildFile ("Orvex/Playlists");
    playlists.createDirectory();
    PlaylistProject first (ProjectType::Playlist, playlists);
    first.setPlaylistName ("Set");
    ASSERT_EQ (first.save(), FileResult::Success);
    PlaylistProject second (ProjectType::Playlist, playlists);
    second.setPlaylistName ("set");
    ASSERT_EQ (second.save(), FileResult::Success);
    EXPECT_EQ (ExportPaths::getPlaylistTargetFile (disk, DeviceModel::Orvex, first)
                   .getRelativePathFrom (disk),
               "#PLAYLISTS/Set.play");
    EXPECT_EQ (ExportPaths::getPlaylistTargetFile (disk, DeviceModel::Orvex, second)
                   .getRelativePathFrom (disk),
               "#PLAYLISTS/set(2).play");
}

TEST_F (DeviceNamesTest, SongOutsideTheLibraryKeepsItsOwnName)
{
    SongProject song (SampleRateCode::SR48000,
                      ResolutionCode::Bits24,
                      ProjectType::MultitrackSong,
                      DeviceModel::Orvex);
    song.songName = ".Loose";
    song.projectFile = folder.getChildFile ("Elsewhere/.Loose.songprj");
    EXPECT_EQ (targetOf (song), "MultiTrack/_Loose/_Loose.set");
}

namespace
{
/** A song folder already on the disk, in the device folder the library's "Live" songs go to. */
struct SongFolderOnDisk
{
    const char* folder;
    const char* songName; // what its set file says; null: a folder without a set file
    int stampOf;          // the library song whose time stamp it gives; -1: one of its own
};

struct DiskNamesCase
{
    const char* name;
    std::vector<SongFolderOnDisk> onDisk;
    std::vector<const char*> library; // songs saved in "Live", in this order
    std::vector<const char*> expected;
};

void PrintTo (const DiskNamesCase& c, std::ostream* os) { *os << c.name; }

const DiskNamesCase diskNamesCases[] = {
    // Without the disk, "Intro.songprj" sorts first and would take "Intro", which on FAT is the
    // folder of the "intro" already there.
    { "TheSongOnTheDiskKeepsItsNameAgainstANewcomerThatSortsFirst",
      { { "intro", "intro", 1 } },
      { "Intro", "intro" },
      { "Intro(2)", "intro" } },
    { "ACaseTwinOnTheDiskThatIsNotInTheLibraryKeepsItsName",
      { { "intro", "INTRO", -1 } },
      { "intro" },
      { "intro(2)" } },
    { "TheCounterSkipsNamesTakenOnTheDisk",
      { { "Intro", "Opener", -1 }, { "intro(2)", "Closer", -1 } },
      { "intro" },
      { "intro(3)" } },
    // "intro?" and "intro_" both become "intro_": the one on the disk keeps it.
    { "AFatNameTwinDoesNotTakeTheFolderOfTheSongOnTheDisk",
      { { "intro_", "intro?", 1 } },
      { "intro_", "intro?" },
      { "intro_(2)", "intro_" } },
    // Renamed in letter case only: the same song (its time stamp), so the same folder.
    { "ASongRenamedSinceItsExportKeepsItsFolder",
      { { "intro", "INTRO", 0 } },
      { "Intro" },
      { "Intro" } },
    { "AFolderWithoutASetFileSaysNothingOfWhoseItIs",
      { { "intro", nullptr, -1 } },
      { "intro" },
      { "intro" } },
};

class DeviceNamesOnDiskTest : public DeviceNamesTest,
                              public ::testing::WithParamInterface<DiskNamesCase>
{};
} // namespace

// Regression: device names followed the library's order only, so a new song that sorted first
// took the folder of a song already on the disk, which then became "intro(2)": the export
// replaced the other song, or planned a Quick Export over its audio.
TEST_P (DeviceNamesOnDiskTest, ANameInUseOnTheDiskKeepsItsSong)
{
    const auto& c = GetParam();
    std::vector<std::unique_ptr<SongProject>> saved;
    for (auto* name : c.library)
        saved.push_back (saveSong ("Live", name));
    for (const auto& d : c.onDisk)
    {
        auto songFolder = disk.getChildFile ("MultiTrack/Live").getChildFile (d.folder);
        ASSERT_TRUE (songFolder.createDirectory());
        if (d.songName == nullptr)
            continue;
        const auto stamp = d.stampOf >= 0 ? saved[(size_t) d.stampOf]->timestamp.toMilliseconds()
                                          : juce::int64 (1500000000000);
        ASSERT_TRUE (songFolder.getChildFile (juce::String (d.folder) + ".set")
                         .replaceWithText ("<?xml version=\"1.0\"?>\n<song_settings><song_name>"
                                           + juce::String (d.songName) + "</song_name><timestamp>"
                                           + juce::String (stamp)
                                           + "</timestamp></song_settings>\n"));
    }
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (targetOf (*saved[i]),
                   "MultiTrack/Live/" + juce::String (c.expected[i]) + "/"
                       + juce::String (c.expected[i]) + ".set")
            << c.library[i];
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DeviceNamesOnDiskTest,
                          ::testing::ValuesIn (diskNamesCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
