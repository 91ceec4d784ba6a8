/*
 * Exercises SongProject end to end: writing and reading .songprj XML in the library folders,
 * recovering from malformed or odd content, device-dependent checks on rate, resolution, channels
 * and sync units, export size estimates, device file names and the reuse of stored wav validation
 * stamps. The SongProjectTest fixture places project files inside LibraryFixture's folders
 * (audioLib, projectLib, folder). It compares saved text with templates from expectedText, whose
 * placeholders are filled with timestamps read back after saving. The table-driven suites pair a
 * plain case struct with a PrintTo and a name generator, so each row runs and reports as its own
 * test.
 */
#include "library/SongProject.h"
#include "LibraryFixture.h"
#include "core/Vocabulary.h"
#include "library/NumberText.h"

// Fixture that puts hand-written or saved project files in the section folders where SongProject
// expects them, so a load can take its device model from the folder.
class SongProjectTest : public LibraryFixture
{
protected:
    // Builds the project path for a model: model 5 goes to section 1, any other model to section
    // 2, and the .songprj extension is appended to name.
    juce::File songFile (int model, const juce::String& name)
    {
        return LibraryPaths::getSectionFolder (model, model == 5 ? 1 : 2)
            .getChildFile (name + ".songprj");
    }

    /** Writes a project file of the given body into the library folder of the model. */
    juce::File writeProject (int model, const juce::String& name, const juce::String& body)
    {
        auto file = songFile (model, name);
        // A fresh fixture may not have the section folder yet; creating it first gives
        // replaceWithText a folder to write into.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (body);
        return file;
    }

    // Wraps extra in a root element that already holds the header fields (name S, multitrack,
    // 48000 Hz, 24 bits), so edge-case tests vary only the part they check. The 48000 rate is what
    // lets a sample count become seconds.
    static juce::String minimal (const juce::String& extra)
    {
        return "<ns0:SongProject xmlns:ns0=\"x\"><ns0:song_name>S</ns0:song_name><ns0:song_type>multitrack</ns0:song_type>"
               "<ns0:sampling_rate>48000</ns0:sampling_rate><ns0:resolution>24</ns0:resolution>"
               + extra + "</ns0:SongProject>";
    }
};

// Saves a two-track song, compares its bytes with the multitrack.songprj template and loads it
// back. Kick lies inside audioLib and Bass outside it, so the template holds both a path under the
// {$AudioLib} token and an absolute path (OUTSIDE).
TEST_F (SongProjectTest, MultitrackRoundTripIsByteExact)
{
    // The two wavs use different rates (48000 and 44100); their modification times later fill VTS0
    // and VTS1.
    auto kick = writeWav (audioLib.getChildFile ("Opener/Kick.wav"), 48000.0);
    auto bass = writeWav (folder.getChildFile ("elsewhere/Bass.wav"), 44100.0);

    // Constructor arguments are rate code, resolution code, project type and device model, in the
    // order the validation test below passes them.
    SongProject song (2, 2, 2, 3);
    song.songName = "Opener & Co";
    song.syncUnits = 2;
    song.durationSeconds = 183.25;
    song.addTrack (0, "Kick", -3.25f, false, 0.0f, kick, {}, 6, -1);
    song.addTrack (17, "Bass", 0.0f, true, -0.5f, bass, {}, 6, 3);
    // saveAs names the file after songName inside the given folder, which is why songFile (3,
    // "Opener & Co") finds it.
    ASSERT_EQ (song.saveAs (LibraryPaths::getSectionFolder (3, 2)), 0);

    auto file = songFile (3, "Opener & Co");
    ASSERT_TRUE (file.existsAsFile());
    juce::StringPairArray values;
    // The template's placeholders take values only known after saving: the project timestamp and
    // each wav's modification time in milliseconds.
    values.set ("TS", juce::String (song.timestamp.toMilliseconds()));
    values.set ("VTS0", juce::String (LibraryPaths::getModificationMs (kick)));
    values.set ("VTS1", juce::String (LibraryPaths::getModificationMs (bass)));
    values.set ("OUTSIDE", bass.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(),
               expectedText ("multitrack.songprj", values).replace ("{$AudioLib}", "{$AudioLib}"));

    // Loading must restore every field set above; autoSaveEnabled is on for a file that exists,
    // unlike the missing-file case in LoadingEdgeCases.
    SongProject back (file);
    EXPECT_EQ (back.loadStatus, 0);
    EXPECT_TRUE (back.autoSaveEnabled);
    EXPECT_EQ (back.deviceModel, 3);
    EXPECT_EQ (back.songName, "Opener & Co");
    EXPECT_EQ (back.syncUnits, 2);
    ASSERT_EQ (back.tracks.size(), 2);
    EXPECT_EQ (back.tracks[0]->audioFile, kick);
    EXPECT_EQ (back.tracks[1]->audioFile, bass);
    EXPECT_EQ (back.tracks[1]->channel, 17);
    EXPECT_TRUE (back.tracks[1]->monitorMute);
    EXPECT_FLOAT_EQ (back.tracks[1]->monitorPan, -0.5f);
    // audioFolder comes back as the folder holding Kick.wav, not the folder of Bass.wav outside
    // the library.
    EXPECT_EQ (back.audioFolder, kick.getParentDirectory());
    EXPECT_DOUBLE_EQ (back.durationSeconds, 183.25);

    // Without tokens the absolute path is written.
    ASSERT_EQ (back.save (false), 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("<ns0:audiofile>" + kick.getFullPathName()
                                                   + "</ns0:audiofile>"));
}

TEST_F (SongProjectTest, StereoSongWritesTheReducedSet)
{
    auto wav = writeWav (audioLib.getChildFile ("Walk In.wav"), 44100.0, 16, 2, 4410);
    // createStereoSongProject names the song after the wav's file name without extension and
    // assigns model 5.
    auto song = createStereoSongProject (wav, LibraryPaths::getStereoSongsFolder());
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->songName, "Walk In");
    EXPECT_EQ (song->deviceModel, 5);
    EXPECT_EQ (song->resolution, 1);
    // The stereo format writes a reduced set of fields: the changed track name is not stored, so
    // the bytes still match stereo.songprj and the reload names the track Walk In again.
    song->tracks[0]->trackName = "not written";
    ASSERT_EQ (song->save(), 0);

    juce::StringPairArray values;
    values.set ("TS", juce::String (song->timestamp.toMilliseconds()));
    values.set ("VTS0", juce::String (LibraryPaths::getModificationMs (wav)));
    EXPECT_EQ (song->projectFile.loadFileAsString(), expectedText ("stereo.songprj", values));

    SongProject back (song->projectFile);
    EXPECT_EQ (back.songType, 1);
    EXPECT_EQ (back.deviceModel, 5);
    ASSERT_EQ (back.tracks.size(), 1);
    EXPECT_EQ (back.tracks[0]->trackName, "Walk In");
    EXPECT_TRUE (back.validate (5));
}

// Only project types the writer handles are saved; type 4 gives status 2 and leaves no file
// behind.
TEST_F (SongProjectTest, SongsOfOtherTypesAreNotWritten)
{
    SongProject song (2, 2, 4, 3);
    song.projectFile = songFile (3, "X");
    EXPECT_EQ (song.save(), 2);
    EXPECT_FALSE (song.projectFile.exists());

    SongProject unplaced (2, 2, 2, 3);
    EXPECT_EQ (unplaced.save(), 0); // no file yet: nothing to do
}

TEST_F (SongProjectTest, LoadingEdgeCases)
{
    // Tracks are recognised by their channel element, not by the element name. The id-only track
    // has no channel and is dropped, the element named anything with channel 4 is kept, channel -3
    // is dropped and the 20-digit channel is clamped to INT_MAX. The unknown element is ignored,
    // leaving two tracks.
    auto body = minimal (
        "<ns0:tracks>"
        "<ns0:track id=\"7\"><ns0:trackname>no channel</ns0:trackname></ns0:track>"
        "<anything><ns0:channel>4</ns0:channel><ns0:trackname>T</ns0:trackname></anything>"
        "<ns0:track><ns0:channel>-3</ns0:channel></ns0:track>"
        "<ns0:track><ns0:channel>99999999999999999999</ns0:channel><ns0:trackname>Huge</ns0:trackname></ns0:track>"
        "</ns0:tracks><ns0:unknown>1</ns0:unknown>");
    SongProject song (writeProject (2, "edge", body));
    EXPECT_EQ (song.loadStatus, 0);
    ASSERT_EQ (song.tracks.size(), 2);
    EXPECT_EQ (song.tracks[0]->channel, 4);
    EXPECT_EQ (song.tracks[1]->channel, std::numeric_limits<int>::max());
    // A channel of INT_MAX lies beyond any capacity, so the export check reports too many
    // channels.
    EXPECT_EQ (song.getExportProblem (2), "Too many channels, can't be exported");

    // 22050 Hz is not a known rate and loads as code 6; a 20-bit resolution loads as code 4.
    SongProject odd (writeProject (
        2,
        "odd",
        "<ns0:SongProject><ns0:sampling_rate>22050</ns0:sampling_rate><ns0:song_type>multitrack</ns0:song_type>"
        "<ns0:resolution>20</ns0:resolution><ns0:total_sample_count>44100</ns0:total_sample_count></ns0:SongProject>"));
    EXPECT_EQ (odd.samplingRate, 6);
    EXPECT_EQ (odd.resolution, 4);
    EXPECT_DOUBLE_EQ (odd.durationSeconds, 0.0); // an unknown rate cannot turn samples into seconds
    // Once the resolution is valid the project saves, and the unknown rate code is written back as
    // -1 rather than 22050.
    odd.resolution = 2;
    ASSERT_EQ (odd.save(), 0);
    EXPECT_TRUE (
        odd.projectFile.loadFileAsString().contains ("<ns0:sampling_rate>-1</ns0:sampling_rate>"));

    SongProject counted (writeProject (
        2, "count", minimal ("<ns0:total_sample_count>96000</ns0:total_sample_count>")));
    // 96000 samples at minimal's 48000 Hz give 96000 / 48000 = 2.0 seconds.
    EXPECT_DOUBLE_EQ (counted.durationSeconds, 2.0);

    // Text that is not XML, a different root, the root name in lower case and an empty file all
    // load without an error status and leave the song empty.
    for (auto text : { "not xml at all", "<other/>", "<ns0:songproject/>", "" })
    {
        SongProject bad (writeProject (2, "bad", text));
        EXPECT_EQ (bad.loadStatus, 0) << text;
        EXPECT_TRUE (bad.songName.isEmpty());
        EXPECT_TRUE (bad.tracks.isEmpty());
    }

    // A file that does not exist gives status 3 and keeps auto-save off, and openSongProject
    // returns nullptr for it instead of an empty song.
    SongProject missing (songFile (2, "nope"), 2);
    EXPECT_EQ (missing.loadStatus, 3);
    EXPECT_FALSE (missing.autoSaveEnabled);
    EXPECT_EQ (openSongProject (songFile (2, "nope"), 2), nullptr);
}

TEST_F (SongProjectTest, StoredPathsThatLeaveTheirPlaceAreNotFollowed)
{
    auto wav = writeWav (audioLib.getChildFile ("a.wav"));
    // Three stored paths: a relative one, one under {$AudioLib} with a .. step, and an absolute
    // path to a device node.
    auto body = minimal (
        "<ns0:tracks>"
        "<t><ns0:channel>0</ns0:channel><ns0:trackname>Rel</ns0:trackname><ns0:audiofile>relative/a.wav</ns0:audiofile></t>"
        "<t><ns0:channel>1</ns0:channel><ns0:trackname>Dots</ns0:trackname><ns0:audiofile>{$AudioLib}/x/../a.wav</ns0:audiofile></t>"
        "<t><ns0:channel>2</ns0:channel><ns0:trackname>Dev</ns0:trackname><ns0:audiofile>/dev/zero</ns0:audiofile></t>"
        "</ns0:tracks>");
    SongProject song (writeProject (2, "paths", body));
    ASSERT_EQ (song.tracks.size(), 3);
    // A relative path is not resolved against any folder, so the track is left with an empty
    // juce::File.
    EXPECT_EQ (song.tracks[0]->audioFile, juce::File());
    EXPECT_EQ (song.tracks[1]->audioFile, wav); // ".." resolved, so folder tests stay honest
    EXPECT_FALSE (song.tracks[0]->isAudioFileValid());
    EXPECT_TRUE (song.tracks[1]->isAudioFileValid());
    EXPECT_FALSE (song.tracks[2]->isAudioFileValid()); // a device is never opened as a wav file
    EXPECT_EQ (song.tracks[2]->getAudioFile(), nullptr);
    juce::String message;
    // The relative and device tracks leave validation failing with the wav message.
    EXPECT_FALSE (song.validate (2, &message));
    EXPECT_EQ (message, "Missing Wav file.");
}

// One row of the NumberText::fixed table: a label for the generated test name, the input value,
// the number of decimals and the exact text expected.
struct FixedCase
{
    const char* name;
    double value;
    int decimals;
    const char* expected;
};
// Lets googletest print a failing row by its label instead of its raw bytes.
void PrintTo (const FixedCase& c, std::ostream* os) { *os << c.name; }
class FixedFormatTest : public ::testing::TestWithParam<FixedCase>
{};
// Worked rows: -3.25 to one decimal gives -3.3 and -2.5 to none gives -3, so halves move away from
// zero; -0.04 rounds to 0.0 with no minus sign, and NaN also prints as 0.0.
TEST_P (FixedFormatTest, RoundsHalfAwayFromZero)
{
    EXPECT_EQ (NumberText::fixed (GetParam().value, GetParam().decimals), GetParam().expected);
}
// (double) -64.0f is exactly -64, so a widened float prints as -64.0 without trailing noise.
const FixedCase fixedCases[] = {
    { "MinusThreePointTwoFive", -3.25, 1, "-3.3" }, { "SmallPositive", 0.04, 1, "0.0" },
    { "SmallNegativeHasNoSign", -0.04, 1, "0.0" },  { "Zero", 0.0, 3, "0.000" },
    { "ThreeDecimals", 183.25, 3, "183.250" },      { "HalfUp", 2.5, 0, "3" },
    { "HalfDownNegative", -2.5, 0, "-3" },          { "LeadingZero", 0.5, 1, "0.5" },
    { "Float064", (double) -64.0f, 1, "-64.0" },    { "NotANumber", std::nan (""), 1, "0.0" },
};
// The lambda turns each row's label into the parameter name, so a row reports as
// Table/FixedFormatTest.RoundsHalfAwayFromZero/HalfUp.
INSTANTIATE_TEST_SUITE_P (Table,
                          FixedFormatTest,
                          ::testing::ValuesIn (fixedCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// model picks the folder the file is placed in, stored is the raw sync_units text and expected the
// value after loading.
struct UnitsCase
{
    const char* name;
    int model;
    const char* stored;
    int expected;
};
void PrintTo (const UnitsCase& c, std::ostream* os) { *os << c.name; }
class SyncUnitsTest : public LibraryFixture, public ::testing::WithParamInterface<UnitsCase>
{};
// The file goes into the model's multitrack section folder, or straight into projectLib for
// DeviceModel::None, and the loaded deviceModel must match that placement.
TEST_P (SyncUnitsTest, OnlyOrvexKeepsUnits)
{
    auto file = LibraryPaths::getSectionFolder (GetParam().model, ProjectType::MultitrackSong)
                    .getChildFile ("s.songprj");
    if (GetParam().model == DeviceModel::None)
        file = projectLib.getChildFile ("s.songprj");
    file.getParentDirectory().createDirectory();
    // Only sync_units is written, so every other field loads with its default.
    file.replaceWithText (juce::String ("<ns0:SongProject><ns0:sync_units>") + GetParam().stored
                          + "</ns0:sync_units></ns0:SongProject>");
    SongProject song (file);
    EXPECT_EQ (song.deviceModel, GetParam().model);
    EXPECT_EQ (song.syncUnits, GetParam().expected);
}
// Rows show the loading rule: DeviceModel::Orvex keeps 3 but turns 7 and 0 into 1, QuenA and
// Zentrix end at 1 even for 3 and 2, and a file outside any model folder keeps its 4.
const UnitsCase unitsCases[] = {
    { "QuenAThree", DeviceModel::QuenA, "3", 1 },
    { "OrvexThree", DeviceModel::Orvex, "3", 3 },
    { "OrvexSeven", DeviceModel::Orvex, "7", 1 },
    { "OrvexZero", DeviceModel::Orvex, "0", 1 },
    { "UnknownFolderFour", DeviceModel::None, "4", 4 },
    { "ZentrixTwo", DeviceModel::Zentrix, "2", 1 },
};
INSTANTIATE_TEST_SUITE_P (Table,
                          SyncUnitsTest,
                          ::testing::ValuesIn (unitsCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// lastChannel sets how many tracks are added (channels 0 to lastChannel, none for -1); message is
// the expected text, empty when validation passes.
struct ValidationCase
{
    const char* name;
    int model, rateCode, resolution, lastChannel, units;
    const char* message;
};
void PrintTo (const ValidationCase& c, std::ostream* os) { *os << c.name; }
class SongValidationTest : public LibraryFixture,
                           public ::testing::WithParamInterface<ValidationCase>
{};
// Each song gets a real, empty project file, so the project-file check passes and the rate,
// resolution and channel checks decide the result.
TEST_P (SongValidationTest, GivesTheFirstFailingCheck)
{
    auto& c = GetParam();
    SongProject song (c.rateCode, c.resolution, ProjectType::MultitrackSong, c.model);
    song.syncUnits = c.units;
    song.projectFile = projectLib.getChildFile ("v.songprj");
    song.projectFile.create();
    for (int ch = 0; ch <= c.lastChannel; ++ch)
        song.addTrack (ch, "", 0.0f, false, 0.0f, {}, {}, 6, -1); // unnamed: no wav needed
    // Naming the last track and giving it a real wav exercises the wav check once and lets it
    // pass, leaving the device limits to decide.
    if (c.lastChannel >= 0)
        song.tracks.getLast()->trackName = "Last";
    if (c.lastChannel >= 0)
        song.tracks.getLast()->audioFile = writeWav (audioLib.getChildFile ("last.wav"));

    juce::String message;
    auto ok = song.validate (c.model, &message);
    // A row passes exactly when its message is empty, and the returned message must match even on
    // success.
    EXPECT_EQ (ok, juce::String (c.message).isEmpty());
    EXPECT_EQ (message, c.message);
}
// Worked rows: Orvex holds 24 channels at 44.1 kHz (0 to 23 pass) but 8 at 96 kHz (0 to 23 fail, 0
// to 7 pass), and two units at 48 kHz hold 48. QuenB fails at channels 0 to 16; Zentrix rejects
// 88.2 kHz and QuenA 96 kHz; an Other resolution fails while Bits32 passes; DeviceModel::None
// fails with one channel; StereoSongs passes 41 channels at an Other rate.
const ValidationCase validationCases[] = {
    { "OrvexTwentyFourAt44k",
      DeviceModel::Orvex,
      SampleRateCode::SR44100,
      ResolutionCode::Bits24,
      23,
      1,
      "" },
    { "OrvexTwentyFourAt96k",
      DeviceModel::Orvex,
      SampleRateCode::SR96000,
      ResolutionCode::Bits24,
      23,
      1,
      "Too many channels." },
    { "OrvexEightAt96k",
      DeviceModel::Orvex,
      SampleRateCode::SR96000,
      ResolutionCode::Bits24,
      7,
      1,
      "" },
    { "OrvexTwoUnits",
      DeviceModel::Orvex,
      SampleRateCode::SR48000,
      ResolutionCode::Bits24,
      47,
      2,
      "" },
    { "ZentrixAt88k",
      DeviceModel::Zentrix,
      SampleRateCode::SR88200,
      ResolutionCode::Bits24,
      3,
      1,
      "Invalid sample rate." },
    { "QuenAAt96k",
      DeviceModel::QuenA,
      SampleRateCode::SR96000,
      ResolutionCode::Bits16,
      3,
      1,
      "Invalid sample rate." },
    { "QuenBSeventeen",
      DeviceModel::QuenB,
      SampleRateCode::SR44100,
      ResolutionCode::Bits16,
      16,
      1,
      "Too many channels." },
    { "ResolutionUnknown",
      DeviceModel::Orvex,
      SampleRateCode::SR44100,
      ResolutionCode::Other,
      1,
      1,
      "Invalid resolution." },
    { "ResolutionThirtyTwoPasses",
      DeviceModel::QuenA,
      SampleRateCode::SR44100,
      ResolutionCode::Bits32,
      1,
      1,
      "" },
    { "UnknownModel",
      DeviceModel::None,
      SampleRateCode::SR44100,
      ResolutionCode::Bits24,
      0,
      1,
      "Too many channels." },
    { "StereoSkipsLimits",
      DeviceModel::StereoSongs,
      SampleRateCode::Other,
      ResolutionCode::Bits16,
      40,
      1,
      "" },
};
INSTANTIATE_TEST_SUITE_P (Table,
                          SongValidationTest,
                          ::testing::ValuesIn (validationCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Every caller of the channel rule gives the same verdict for a song; the capacities are the
// devices' channel counts (Quen 16; Orvex 24 up to 48 kHz, 8 above) times the units.
struct ChannelFitCase
{
    const char* name;
    // tracks is how many tracks are added and lastChannel the channel of the final one; fit and
    // exportProblem are the verdicts expected from checkChannelFit and getExportProblem.
    int model, rateCode, units, tracks, lastChannel;
    SongProject::ChannelFit fit;
    const char* exportProblem;
};
void PrintTo (const ChannelFitCase& c, std::ostream* os) { *os << c.name; }
class ChannelFitTest : public ::testing::TestWithParam<ChannelFitCase>
{};
TEST_P (ChannelFitTest, ComparesChannelsThenTracksWithTheCapacity)
{
    const auto& c = GetParam();
    SongProject song (c.rateCode, ResolutionCode::Bits24, ProjectType::MultitrackSong, c.model);
    song.syncUnits = c.units;
    // Track i on channel i, the last one on lastChannel (several may share it).
    for (int i = 0; i < c.tracks; ++i)
        song.addTrack (i == c.tracks - 1 ? c.lastChannel : juce::jmin (i, c.lastChannel),
                       "T" + juce::String (i),
                       0.0f,
                       false,
                       0.0f,
                       {},
                       {},
                       6,
                       -1);
    // Worked placement for QuenSeventeenTracksOnSixteenChannels: tracks 0 to 15 sit on channels 0
    // to 15 and track 16 joins channel 15 through jmin, so the channels fit but 17 tracks exceed
    // 16.
    EXPECT_EQ (song.checkChannelFit (c.model), c.fit);
    EXPECT_EQ (song.getExportProblem (c.model), c.exportProblem);
}
// ChannelsAreCheckedBeforeTracks puts 17 tracks on channels up to 16, breaking both limits, and
// the channel verdict wins. OrvexEightAt96k puts 9 tracks on channels 0 to 7, so only the track
// count is over.
const ChannelFitCase channelFitCases[] = {
    { "QuenFull",
      DeviceModel::QuenB,
      SampleRateCode::SR44100,
      1,
      16,
      15,
      SongProject::ChannelFit::fits,
      "" },
    { "QuenChannelSixteen",
      DeviceModel::QuenB,
      SampleRateCode::SR44100,
      1,
      1,
      16,
      SongProject::ChannelFit::tooManyChannels,
      "Too many channels, can't be exported" },
    { "QuenSeventeenTracksOnSixteenChannels",
      DeviceModel::QuenA,
      SampleRateCode::SR44100,
      1,
      17,
      15,
      SongProject::ChannelFit::tooManyTracks,
      "Track count exceeded, can't be exported" },
    { "ChannelsAreCheckedBeforeTracks",
      DeviceModel::QuenB,
      SampleRateCode::SR44100,
      1,
      17,
      16,
      SongProject::ChannelFit::tooManyChannels,
      "Too many channels, can't be exported" },
    { "OrvexTwoUnitsHoldFortyEight",
      DeviceModel::Orvex,
      SampleRateCode::SR48000,
      2,
      48,
      47,
      SongProject::ChannelFit::fits,
      "" },
    { "OrvexTwoUnitsChannelFortyEight",
      DeviceModel::Orvex,
      SampleRateCode::SR48000,
      2,
      1,
      48,
      SongProject::ChannelFit::tooManyChannels,
      "Too many channels, can't be exported" },
    { "OrvexEightAt96k",
      DeviceModel::Orvex,
      SampleRateCode::SR96000,
      1,
      9,
      7,
      SongProject::ChannelFit::tooManyTracks,
      "Track count exceeded, can't be exported" },
    { "UnknownModelHoldsNothing",
      DeviceModel::None,
      SampleRateCode::SR48000,
      1,
      1,
      0,
      SongProject::ChannelFit::tooManyChannels,
      "Too many channels, can't be exported" },
};
INSTANTIATE_TEST_SUITE_P (Table,
                          ChannelFitTest,
                          ::testing::ValuesIn (channelFitCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (SongProjectTest, ValidationOfFiles)
{
    // With no projectFile set, validation fails on the project file before anything else.
    SongProject song (2, 2, 2, 2);
    juce::String message;
    EXPECT_FALSE (song.validate (2, &message));
    EXPECT_EQ (message, "Missing Project file.");

    song.projectFile = projectLib.getChildFile ("f.songprj");
    song.projectFile.create();
    EXPECT_TRUE (song.validate (2)); // no named tracks: nothing to miss

    // A named track whose wav does not exist fails validation, and findFirstMissingAudioFile
    // returns that exact path.
    song.addTrack (0, "Gone", 0.0f, false, 0.0f, audioLib.getChildFile ("gone.wav"), {}, 6, -1);
    EXPECT_FALSE (song.validate (2, &message));
    EXPECT_EQ (message, "Missing Wav file.");
    EXPECT_EQ (song.findFirstMissingAudioFile(), audioLib.getChildFile ("gone.wav"));

    // relocateMissingAudioFiles finds a wav of the same name in the given folder and repoints the
    // track, so validation passes again.
    writeWav (folder.getChildFile ("moved/gone.wav"));
    EXPECT_TRUE (song.relocateMissingAudioFiles (folder.getChildFile ("moved")));
    EXPECT_TRUE (song.validate (2));

    // A midiFile that does not exist fails validation even when every wav is present.
    song.midiFile = audioLib.getChildFile ("song.mid");
    EXPECT_FALSE (song.validate (2, &message));
    EXPECT_EQ (message, "Missing MIDI file.");
}

TEST_F (SongProjectTest, UnitRangesAndSizes)
{
    SongProject song (2, 2, 2, 2);
    song.syncUnits = 2;
    song.durationSeconds = 10.0;
    song.addTrack (0, "A", 0, false, 0, {}, {}, 2, -1);
    song.addTrack (8, "B", 0, false, 0, {}, {}, 2, -1);
    // The third track has no name: it still counts toward unit 2 but not toward
    // getLastUsedChannel, which stays 8.
    song.addTrack (20, "", 0, false, 0, {}, {}, 2, -1);
    EXPECT_EQ (song.getLastUsedChannel(), 8);
    // Unit 0 stands for the whole song, channels 0 up to one past the last used channel (9); units
    // 1 and 2 cover 16 channels each for this model.
    EXPECT_EQ (song.getUnitChannelRange (0), juce::Range<int> (0, 9));
    EXPECT_EQ (song.getUnitChannelRange (1), juce::Range<int> (0, 16));
    EXPECT_EQ (song.getUnitChannelRange (2), juce::Range<int> (16, 32));
    // Unit 1 holds the tracks on channels 0 and 8, unit 2 the one on channel 20.
    EXPECT_EQ (song.countTracksInUnit (1), 2);
    EXPECT_EQ (song.countTracksInUnit (2), 1);
    // 2 tracks x 48000 Hz x 10 s x 3 bytes, plus the fixed overhead.
    EXPECT_EQ (song.estimateExportSize (1), 2880000 + 14336);
    // An empty unit still counts one track.
    SongProject empty (2, 2, 2, 2);
    empty.durationSeconds = 1.0;
    // 1 s at 48000 Hz and 3 bytes gives 144000 bytes for the single counted track.
    EXPECT_EQ (empty.estimateExportSize (3), 144000 + 14336);
    empty.durationSeconds = 0.0;
    // With zero duration the estimate is 0, without the fixed 14336 overhead.
    EXPECT_EQ (empty.estimateExportSize (1), 0);

    // Over 2 GiB a 4096-byte header per segment is added.
    SongProject big (2, 2, 2, 3);
    big.durationSeconds = 3600.0;
    for (int ch = 0; ch < 24; ++ch)
        big.addTrack (ch, "T", 0, false, 0, {}, {}, 2, -1);
    // 24 x 48000 x 3600 x 3 = 12,441,600,000 bytes; shifting by 31 gives 5 whole 2 GiB segments,
    // so 5 x 4096 = 20480 header bytes are added. Casting to int64 before multiplying keeps the
    // product from overflowing int.
    juce::int64 audio = (juce::int64) 24 * 48000 * 3600 * 3;
    EXPECT_EQ (big.estimateExportSize (1), audio + (audio >> 31) * 4096 + 14336);
}

struct DeviceNameCase
{
    const char* name;
    const char* track;
    int channel;
    const char* expected;
};
void PrintTo (const DeviceNameCase& c, std::ostream* os) { *os << c.name; }
class DeviceTrackFileNameTest : public ::testing::TestWithParam<DeviceNameCase>
{};
// Track position 0 is named name_NN.wav, with NN the channel plus one in two digits (channel 11
// gives 12).
TEST_P (DeviceTrackFileNameTest, NamesTheFileTheDeviceReads)
{
    SongProject song (2, 2, 2, 2);
    song.addTrack (
        GetParam().channel, juce::String::fromUTF8 (GetParam().track), 0, false, 0, {}, {}, 2, -1);
    juce::File dir ("/disk/MultiTrack/Song");
    EXPECT_EQ (song.getDeviceTrackFileName (dir, 0),
               dir.getChildFile (juce::String::fromUTF8 (GetParam().expected)));
}
// Rows: a name starting with a digit gets a leading underscore; é becomes one underscore; slash,
// colon and question mark each become an underscore; .. becomes two underscores, so no name can
// point outside dir.
const DeviceNameCase deviceNameCases[] = {
    { "Plain", "Kick", 0, "Kick_01.wav" },
    { "TwoDigits", "Vox", 11, "Vox_12.wav" },
    { "StartsWithNumber", "12 Bass", 2, "_12 Bass_03.wav" },
    { "NonAscii", "Caf\xc3\xa9", 4, "Caf__05.wav" },
    { "SlashAndFatForbidden", "a/b:c?", 0, "a_b_c__01.wav" },
    { "DotDot", "..", 0, "___01.wav" },
};
INSTANTIATE_TEST_SUITE_P (Table,
                          DeviceTrackFileNameTest,
                          ::testing::ValuesIn (deviceNameCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (SongProjectTest, OutOfRangeTrackPositionGivesNoFile)
{
    SongProject song (2, 2, 2, 2);
    // Position 0 of a song with no tracks, and position -1, both give an empty juce::File.
    EXPECT_EQ (song.getDeviceTrackFileName (folder, 0), juce::File());
    EXPECT_EQ (song.getDeviceTrackFileName (folder, -1), juce::File());
}

TEST_F (SongProjectTest, NamesCannotLeaveTheFolder)
{
    SongProject song (2, 2, 2, 2);
    // A song name made of ../ segments still ends up saved inside the section folder.
    song.songName = "../../escape/x";
    auto section = LibraryPaths::getSectionFolder (2, 2);
    ASSERT_EQ (song.saveAs (section), 0);
    EXPECT_EQ (song.projectFile.getParentDirectory(), section);
    EXPECT_TRUE (song.projectFile.existsAsFile());

    // Renaming to .. keeps projectFile in the section folder.
    song.setSongName ("..");
    EXPECT_EQ (song.projectFile.getParentDirectory(), section);
}

TEST_F (SongProjectTest, ValidationStampsSpareTheWavFilesAndSaveThemselves)
{
    auto wav = writeWav (audioLib.getChildFile ("stamp.wav"), 44100.0);
    auto file = LibraryPaths::getSectionFolder (2, 2).getChildFile ("Stamp.songprj");
    {
        SongProject song (2, 2, 2, 2);
        song.songName = "Stamp";
        song.projectFile = file;
        song.addTrack (0, "T", 0, false, 0, wav, {}, 6, -1); // never validated
        ASSERT_EQ (song.save(), 0);
    }
    // Saving read the facts; a fresh load checks the file from the stamps alone.
    auto song = openSongProject (file, 2);
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (song->tracks[0]->isAudioFileValid());
    EXPECT_EQ (song->tracks[0]->getSampleRateCode(), 1);
    // audioFileRef stays null: the wav was judged from the stored stamp and never opened.
    EXPECT_EQ (song->tracks[0]->audioFileRef, nullptr);
    EXPECT_FALSE (song->isSavePending());

    // A changed file is opened once, its new facts kept and a save scheduled.
    writeWav (wav, 48000.0, 24, 1, 9600);
    wav.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_TRUE (song->tracks[0]->isAudioFileValid());
    EXPECT_NE (song->tracks[0]->audioFileRef, nullptr);
    EXPECT_EQ (song->tracks[0]->validationTimestamp.toMilliseconds(),
               LibraryPaths::getModificationMs (wav));
    EXPECT_TRUE (song->isSavePending());
    // Runs the message loop for 1.3 s so the scheduled save can fire; the new stamp then shows up
    // in the file.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1300);
    EXPECT_FALSE (song->isSavePending());
    EXPECT_TRUE (
        file.loadFileAsString().contains (juce::String (LibraryPaths::getModificationMs (wav))));
}

TEST_F (SongProjectTest, UnfinishedSongIsDeletedOnlyInsideTheAudioLibrary)
{
    // Builds a song whose only wav sits in audioFolder next to _marker_.tmp and saves it in the
    // section folder.
    auto makeUnfinished = [&] (const juce::File& audioFolder, const juce::String& name) {
        auto wav = writeWav (audioFolder.getChildFile ("t.wav"));
        audioFolder.getChildFile ("_marker_.tmp").replaceWithText ("Completion marker");
        SongProject song (2, 2, 2, 2);
        song.songName = name;
        song.addTrack (0, "T", 0, false, 0, wav, {}, 6, -1);
        song.saveAs (LibraryPaths::getSectionFolder (2, 2));
        return song.projectFile;
    };

    auto inside = audioLib.getChildFile ("New Song");
    auto insideFile = makeUnfinished (inside, "New Song");
    // With discard set, a project whose marked audio folder lies inside audioLib is deleted
    // together with that folder, and nullptr is returned.
    EXPECT_EQ (openSongProject (insideFile, true), nullptr);
    EXPECT_FALSE (inside.exists());
    EXPECT_FALSE (insideFile.exists());

    // A project that names a folder elsewhere never makes us delete it.
    auto outside = folder.getChildFile ("precious");
    auto outsideFile = makeUnfinished (outside, "Foreign");
    EXPECT_NE (openSongProject (outsideFile, true), nullptr);
    EXPECT_TRUE (outside.getChildFile ("t.wav").existsAsFile());
    EXPECT_TRUE (outsideFile.existsAsFile());

    // Without the discard flag nothing is deleted.
    auto keep = audioLib.getChildFile ("Kept");
    auto keepFile = makeUnfinished (keep, "Kept");
    EXPECT_NE (openSongProject (keepFile, false), nullptr);
    EXPECT_TRUE (keep.exists());
}

TEST_F (SongProjectTest, CopiesAreDeepAndTrackListsMerge)
{
    SongProject song (2, 2, 2, 3);
    song.songName = "A";
    song.addTrack (0, "One", 0, false, 0, {}, {}, 2, -1);
    song.addTrack (5, "Six", 0, false, 0, {}, {}, 2, -1);
    // clone copies the tracks rather than sharing them, and each copied track points back at the
    // copy.
    auto copy = song.clone();
    copy->tracks[0]->trackName = "changed";
    EXPECT_EQ (song.tracks[0]->trackName, "One");
    EXPECT_EQ (copy->tracks[0]->project, copy.get());

    SongProject other (2, 2, 2, 3);
    other.addTrack (3, "Four", 0, false, 0, {}, {}, 2, -1);
    other.addTrack (9, "Ten", 0, false, 0, {}, {}, 2, -1);
    // Merged tracks are ordered by channel (0, 3, 5, 9), and each merged one takes its wav from
    // folder/<trackName>.wav.
    song.mergeTracks (other, folder);
    juce::StringArray names;
    for (auto* t : song.tracks)
        names.add (t->trackName);
    EXPECT_EQ (names, juce::StringArray ({ "One", "Four", "Six", "Ten" }));
    EXPECT_EQ (song.tracks[1]->audioFile, folder.getChildFile ("Four.wav"));

    // pointTracksAt repoints tracks to audioLib/<prefix><trackName>.wav; track 3 also picks up the
    // song's device model 3.
    song.pointTracksAt (audioLib, "Take1_");
    EXPECT_EQ (song.tracks[3]->audioFile, audioLib.getChildFile ("Take1_Ten.wav"));
    EXPECT_EQ (song.tracks[3]->deviceModel, 3);
    // A track built with 3 starts at a monitor level of -12, one built with 2 at 0.
    EXPECT_FLOAT_EQ (SongProjectTrack (song, 3).monitorLevel, -12.0f);
    EXPECT_FLOAT_EQ (SongProjectTrack (song, 2).monitorLevel, 0.0f);

    song.removeAllTracks();
    EXPECT_EQ (song.getLastUsedChannel(), -1);
}

TEST_F (SongProjectTest, LengthPrefersALongerMidiFile)
{
    SongProject song (2, 2, 2, 1);
    song.durationSeconds = 100.0;
    song.midiDuration = 120.0;
    // getLength (true) takes the longer of the audio and MIDI durations; with false only the audio
    // duration counts.
    EXPECT_DOUBLE_EQ (song.getLength (true), 120.0);
    EXPECT_DOUBLE_EQ (song.getLength (false), 100.0);
    song.midiDuration = 90.0;
    EXPECT_DOUBLE_EQ (song.getLength (true), 100.0);
}

TEST_F (SongProjectTest, FailedSaveOnAFullMountKeepsThePreviousFile)
{
    // Mounting a tmpfs needs root, so the test skips rather than fails for other users.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as a full disk";
    auto disk = folder.getChildFile ("smalldisk");
    disk.createDirectory();
    auto mount = "mount -t tmpfs -o size=64k tmpfs '" + disk.getFullPathName() + "'";
    if (std::system (mount.toRawUTF8()) != 0)
        GTEST_SKIP() << "could not mount a tmpfs";
    // Unmounts in its destructor, so the tmpfs is released even when an ASSERT returns early.
    struct Unmount
    {
        juce::File dir;
        ~Unmount() { std::system (("umount '" + dir.getFullPathName() + "'").toRawUTF8()); }
    } unmount { disk };

    SongProject song (2, 2, 2, 2);
    song.songName = "Full";
    ASSERT_EQ (song.saveAs (disk), 0);
    auto before = song.projectFile.loadFileAsString();

    // Fill the disk, then try to save a much larger version.
    juce::FileOutputStream filler (disk.getChildFile ("filler"));
    juce::MemoryBlock block (4096, true);
    // Writes zeroed 4096-byte blocks until a write fails or the volume reports no free space,
    // leaving no room for a larger save.
    while (filler.write (block.getData(), block.getSize()) && filler.getStatus().wasOk()
           && disk.getBytesFreeOnVolume() > 0)
        filler.flush();
    for (int ch = 0; ch < 16; ++ch)
        song.addTrack (
            ch, "Track with a long name " + juce::String (ch), 0, false, 0, {}, {}, 2, -1);
    // Sixteen long-named tracks make the new text larger than the old one; save reports 2 and the
    // earlier file content stays unchanged.
    EXPECT_EQ (song.save(), 2);
    EXPECT_EQ (song.projectFile.loadFileAsString(), before);
}
