/*
 * Tests TargetMTSong, which reads and writes a device song: its set file, its channels and the
 * track or segment wav files beside it. Loading goes through TargetMTSong::load, which fills a
 * message list; a missing set file gives null, while the read problems in the tables still give a
 * song plus messages. The fixture writes set files and wavs under a root folder in each model's
 * layout: quenChans builds the per-channel chan form used by the Quen models, and
 * TargetFixture::layoutB the channel-element form. Later groups cover damage checks against wav
 * headers, file sizes and switches, number formats when writing, round trips, and building a song
 * from a SongProject.
 */
#include "target/TargetMTSong.h"
#include "TargetFixture.h"
#include "core/Vocabulary.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"
#include <algorithm>
#include <unistd.h>

namespace
{
// Prefix for hand-built set files; the writer's own output is checked to begin with the same
// declaration.
const juce::String xmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Builds a Quen set file for chan ids 1..count, each with level -6.0 and pan 63; the mute value is
// id % 2, so odd ids are muted (id 1 gives 1, id 2 gives 0), which the track-file test relies on.
juce::String quenChans (int count)
{
    juce::String levels, pans, mutes;
    for (int id = 1; id <= count; ++id)
    {
        levels << "<chan id=\"" << id << "\">-6.0</chan>";
        pans << "<chan id=\"" << id << "\">63</chan>";
        mutes << "<chan id=\"" << id << "\">" << (id % 2) << "</chan>";
    }
    return xmlHeader + "<song_settings><song_name>Song</song_name><output_level>" + levels
           + "</output_level><monitor_pan>" + pans + "</monitor_pan><channel_mute>" + mutes
           + "</channel_mute></song_settings>";
}
} // namespace

class TargetMTSongTest : public TargetFixture
{
protected:
    // Clears the messages first so each load is checked on its own; tests that load the same song
    // twice depend on this.
    TargetMTSong::Ptr load (const juce::File& setFile)
    {
        messages.clear();
        return TargetMTSong::load (setFile, messages);
    }

    /** An Orvex song folder root/MultiTrack/<name> with its set file. */
    juce::File orvexSetFile (const juce::String& name, const juce::String& xml)
    {
        // Places the set file at root/MultiTrack/<name>/<name>.set; the segment wavs are then
        // written beside it as <name>(0001).wav and onward.
        return writeText (
            root.getChildFile ("MultiTrack").getChildFile (name).getChildFile (name + ".set"), xml);
    }

    // Filled by each load and read by the tests right after it.
    juce::StringArray messages;
};

//==============================================================================
// Which model a set file without "target_device" belongs to.
struct ModelGuessCase
{
    const char* name;
    const char* setFileName;
    juce::String xml;
    // Empty-named wav files written into the song folder before loading; a name ending in _NN is
    // one of the clues for a Quen-A song.
    std::vector<const char*> wavNames;
    // Model switched on in Settings before loading, or DeviceModel::None to leave the settings as
    // they are.
    int enabledModel;
    int expectedModel;
};

void PrintTo (const ModelGuessCase& c, std::ostream* os) { *os << c.name; }

class TargetMTSongModelGuess : public TargetMTSongTest,
                               public ::testing::WithParamInterface<ModelGuessCase>
{};

TEST_P (TargetMTSongModelGuess, SettlesTheModel)
{
    const auto& c = GetParam();
    auto songFolder = root.getChildFile ("Song");
    for (auto* wav : c.wavNames)
        writeWav (songFolder.getChildFile (wav));
    // With output channel 3 and no other sign, the enabled model is what decides between Orvex and
    // Zentrix in the rows below.
    if (c.enabledModel != DeviceModel::None)
        Settings::setDeviceEnabled (true, c.enabledModel);

    auto song = load (writeText (songFolder.getChildFile (c.setFileName), c.xml));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->targetDevice, c.expectedModel);
}

// Clues the rows show: a track file ending in _NN gives Quen-A and its absence Quen-B; output
// channel 20 gives Orvex and 30 Zentrix; 96 kHz gives Orvex; otherwise an enabled model decides,
// and with nothing at all the model stays None. An explicit target_device outranks output channel
// 30.
const ModelGuessCase modelGuessCases[] = {
    { "QuenA_FromTrackFileName",
      "song.set",
      quenChans (1),
      { "Kick_01.wav" },
      DeviceModel::None,
      DeviceModel::QuenA },
    { "QuenB_WithoutSuchNames",
      "song.set",
      quenChans (1),
      { "01_Kick.wav" },
      DeviceModel::None,
      DeviceModel::QuenB },
    { "Orvex_FromOutputChannel20",
      "Song.set",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (0, 20, "A")),
      {},
      DeviceModel::None,
      DeviceModel::Orvex },
    { "Zentrix_FromOutputChannel30",
      "Song.set",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (0, 30, "A")),
      {},
      DeviceModel::None,
      DeviceModel::Zentrix },
    { "Orvex_FromRate96k",
      "Song.set",
      TargetFixture::layoutB ("<sampling_rate>96000</sampling_rate>",
                              TargetFixture::channelXml (0, 3, "A")),
      {},
      DeviceModel::None,
      DeviceModel::Orvex },
    { "Orvex_WhenEnabled",
      "Song.set",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (0, 3, "A")),
      {},
      DeviceModel::Orvex,
      DeviceModel::Orvex },
    { "Zentrix_WhenEnabled",
      "Song.set",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (0, 3, "A")),
      {},
      DeviceModel::Zentrix,
      DeviceModel::Zentrix },
    { "Unknown_WhenNothingTells",
      "Song.set",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (0, 3, "A")),
      {},
      DeviceModel::None,
      DeviceModel::None },
    { "KeyWins_OverOutputChannel",
      "Song.set",
      TargetFixture::layoutB ("<target_device>Orvex</target_device>",
                              TargetFixture::channelXml (0, 30, "A")),
      {},
      DeviceModel::None,
      DeviceModel::Orvex },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetMTSongModelGuess,
                          ::testing::ValuesIn (modelGuessCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Reading problems: each one message in the list, the song still returned.
struct ReadProblemCase
{
    const char* name;
    juce::String xml;
    const char* expectedMessage;
};

void PrintTo (const ReadProblemCase& c, std::ostream* os) { *os << c.name; }

class TargetMTSongReadProblem : public TargetMTSongTest,
                                public ::testing::WithParamInterface<ReadProblemCase>
{};

TEST_P (TargetMTSongReadProblem, ReportsTheProblem)
{
    const auto& c = GetParam();
    auto song = load (orvexSetFile ("Song", c.xml));
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (messages.contains (c.expectedMessage)) << messages.joinIntoString (" | ");
    // For every row, even broken ones, the channel list stays within maxChannelId + 1 entries.
    EXPECT_LE (song->channels.size(), TargetMTSong::maxChannelId + 1);
}

// chan elements number from 1, so id 0 or a missing id is invalid there, while channel elements
// accept 0 but not negative or huge ids. Parse failures, a foreign root and non-XML bytes share
// one format message; switches must be non-negative and rising; and an Orvex song with no wav
// beside it reports its first segment, Song(0001).wav, as missing.
const ReadProblemCase readProblemCases[] = {
    { "ChanIdZero",
      xmlHeader
          + "<song_settings><output_level><chan id=\"0\">-6.0</chan></output_level></song_settings>",
      "Invalid channel ID." },
    { "ChanWithoutId",
      xmlHeader + "<song_settings><channel_mute><chan>1</chan></channel_mute></song_settings>",
      "Invalid channel ID." },
    { "ChannelNegativeId",
      TargetFixture::layoutB ({}, "<channel id=\"-4\"><track_name>A</track_name></channel>"),
      "Invalid channel ID." },
    { "ChannelIdInTheMillions",
      TargetFixture::layoutB ({}, TargetFixture::channelXml (5000000, 0, "A")),
      "Invalid channel ID." },
    { "TruncatedXml",
      xmlHeader + "<song_settings><song_name>Song</song_na",
      "Bad Song.set file format." },
    { "ForeignRoot",
      xmlHeader + "<playlist><version>1.0</version></playlist>",
      "Bad Song.set file format." },
    // Regression: the framework's XML parser never returned on this input (found by fuzzing).
    { "ProcessingInstructionInText",
      xmlHeader + "<song_settings><song_name>Song<?g=\"x\"?>ode></song_name></song_settings>",
      "Bad Song.set file format." },
    { "NotXmlAtAll", "RIFF\x01\x02garbage", "Bad Song.set file format." },
    { "NegativeSwitch",
      TargetFixture::layoutB (
          "<target_device>Orvex</target_device><wave_file_switches><switch>-5</switch></wave_file_switches>",
          TargetFixture::channelXml (0, 0, "A")),
      "Invalid wave file switch." },
    { "SwitchesGoingBack",
      TargetFixture::layoutB (
          "<target_device>Orvex</target_device><wave_file_switches><switch>500</switch><switch>100</switch></wave_file_switches>",
          TargetFixture::channelXml (0, 0, "A")),
      "Invalid wave file switch." },
    { "MissingSegment",
      TargetFixture::layoutB ("<target_device>Orvex</target_device>",
                              TargetFixture::channelXml (0, 0, "A")),
      "Missing Song(0001).wav" },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetMTSongReadProblem,
                          ::testing::ValuesIn (readProblemCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (TargetMTSongTest, MissingSetFileGivesNullAndMessage)
{
    // The path does not exist, so load returns null with exactly one message.
    EXPECT_EQ (load (root.getChildFile ("Recording/Song/song.set")), nullptr);
    EXPECT_EQ (messages, juce::StringArray ("Missing song.set file."));
}

TEST_F (TargetMTSongTest, ChannelIdZeroIsValidForChannelElements)
{
    // Channel elements number from 0, so a single channel 0 is read with its name and raises no id
    // message.
    auto song = load (orvexSetFile (
        "Song", layoutB ("<target_device>Zentrix</target_device>", channelXml (0, 0, "Kick"))));
    ASSERT_NE (song, nullptr);
    EXPECT_FALSE (messages.contains ("Invalid channel ID."));
    ASSERT_EQ (song->channels.size(), 1);
    EXPECT_EQ (song->channels[0].name, "Kick");
}

TEST_F (TargetMTSongTest, ThousandsOfChanElementsStayBounded)
{
    juce::MemoryOutputStream chans;
    // 20000 chan ids are far more than maxChannelId allows; the list stops at maxChannelId + 1
    // entries.
    for (int id = 1; id <= 20000; ++id)
        chans << "<chan id=\"" << id << "\">-1.0</chan>";
    auto song = load (orvexSetFile ("Song",
                                    xmlHeader + "<song_settings><output_level>" + chans.toString()
                                        + "</output_level></song_settings>"));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->channels.size(), TargetMTSong::maxChannelId + 1);
    EXPECT_EQ (messages, juce::StringArray ("Invalid channel ID."))
        << "reported once, not 20000 times";
}

TEST_F (TargetMTSongTest, SameNamedChannelsAreToldApart)
{
    auto song =
        load (orvexSetFile ("Song",
                            layoutB ("<target_device>Orvex</target_device>",
                                     channelXml (0, 0, "Guitar") + channelXml (1, 1, "Guitar"))));
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->channels.size(), 2);
    EXPECT_EQ (song->channels[0].name, "Guitar");
    // The second channel with a repeated name gets the suffix (2), keeping the names distinct.
    EXPECT_EQ (song->channels[1].name, "Guitar(2)");
}

TEST_F (TargetMTSongTest, ChannelsAreKeptInIdOrder)
{
    TargetMTSong song;
    // Ids are added out of order to check that getOrCreateChannel keeps the array sorted by id.
    song.getOrCreateChannel (5);
    song.getOrCreateChannel (1);
    song.getOrCreateChannel (3).name = "Three";
    ASSERT_EQ (song.channels.size(), 3);
    EXPECT_EQ (song.channels[0].id, 1);
    EXPECT_EQ (song.channels[1].id, 3);
    EXPECT_EQ (song.channels[2].id, 5);
    EXPECT_EQ (song.getOrCreateChannel (3).name, "Three")
        << "an existing entry is returned, not a new one";
    // A newly created channel is named Track <id> and starts at level -12.
    EXPECT_EQ (song.channels[2].name, "Track 5");
    EXPECT_FLOAT_EQ (song.channels[2].level, -12.0f);
    // addWaveFileSwitch returns the segment count afterwards: a switch at sample 0 adds nothing
    // and leaves 1 segment, and one at 1000 makes 2.
    EXPECT_EQ (song.addWaveFileSwitch (0), 1) << "a switch at the start is no switch";
    EXPECT_EQ (song.addWaveFileSwitch (1000), 2);
}

TEST_F (TargetMTSongTest, SetFileNamesCannotLeaveTheSongFolder)
{
    auto song = load (orvexSetFile (
        "Song",
        layoutB ("<target_device>Orvex</target_device><midi_file>../../../etc/passwd</midi_file>",
                 channelXml (0, 0, "A"))));
    ASSERT_NE (song, nullptr);
    // A midi file name with .. parts is refused: getMidiFile gives an empty File instead of a path
    // outside the song folder.
    EXPECT_EQ (song->getMidiFile(), juce::File());

    song->midiFileName = "click.mid";
    EXPECT_EQ (song->getMidiFile(), song->getSongFolder().getChildFile ("click.mid"));

    // Names that would climb out are rewritten as shown, so no result holds a path separator:
    // '../../evil' becomes '___.._evil' and '..' becomes '_'.
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::Orvex, "../../evil"), "___.._evil.set");
    EXPECT_EQ (TargetLayout::getSetFileName (DeviceModel::Orvex, ".."), "_.set");
    song->channels.getReference (0).name = "../outside";
    // A channel name with .. likewise gives an empty track file instead of a path outside the
    // folder.
    EXPECT_EQ (song->getTrackFile (0), juce::File());
}

//==============================================================================
// Track files of the Quen models.
TEST_F (TargetMTSongTest, QuenTrackFilesAreFoundByChannelNumber)
{
    auto songFolder = root.getChildFile ("Recording/Live/Song1");
    writeWav (songFolder.getChildFile ("01_Kick.wav"), 1, 4800);
    writeWav (songFolder.getChildFile ("02_Bass.wav"), 1, 9600);
    writeWav (songFolder.getChildFile ("Notes.wav"), 1, 100); // belongs to no channel
    // quenChans(2) gives chan 1 mute 1 and chan 2 mute 0, both with pan 63.
    auto song = load (writeText (songFolder.getChildFile ("song.set"), quenChans (2)));

    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ");
    EXPECT_EQ (song->targetDevice, DeviceModel::QuenB) << "no file name ends in _NN";
    ASSERT_EQ (song->channels.size(), 2);
    EXPECT_EQ (song->channels[0].name, "01_Kick");
    EXPECT_EQ (song->channels[1].name, "02_Bass");
    // Chan id 2 maps to output channel 1, the id less one, the inverse of the writer, which writes
    // the output channel plus one.
    EXPECT_EQ (song->channels[1].outputChannel, 1);
    EXPECT_EQ (song->totalSampleCount, 9600) << "the longest file";
    EXPECT_EQ (song->samplingRate, 48000);
    EXPECT_EQ (song->resolution, 24);
    // The device pan of 63 is read back as 63 × 10 / 127, about 4.96, the inverse of the writer's
    // scale, where pan 10 becomes 127.
    EXPECT_NEAR (song->channels[0].pan, 630.0f / 127.0f, 1.0e-4);
    EXPECT_TRUE (song->channels[0].mute);
    EXPECT_FALSE (song->channels[1].mute);
    EXPECT_EQ (song->getTrackFile (1), songFolder.getChildFile ("02_Bass.wav"));
    // Size on disk is the set file plus the two channel tracks; Notes.wav belongs to no channel
    // and is not counted.
    EXPECT_EQ (song->getSizeOnDisk(),
               songFolder.getChildFile ("song.set").getSize()
                   + songFolder.getChildFile ("01_Kick.wav").getSize()
                   + songFolder.getChildFile ("02_Bass.wav").getSize());
}

TEST_F (TargetMTSongTest, QuenMissingThirdTrackIsReported)
{
    auto songFolder = root.getChildFile ("Recording/Song");
    // Tracks are matched by their _NN suffix: C_04 fits none of the three channels, so channel 3
    // is the only one without a file.
    writeWav (songFolder.getChildFile ("A_01.wav"));
    writeWav (songFolder.getChildFile ("B_02.wav"));
    writeWav (songFolder.getChildFile ("C_04.wav"));
    auto song = load (writeText (songFolder.getChildFile ("song.set"), quenChans (3)));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (messages, juce::StringArray ("Missing track wav file for channel 3"));
}

TEST_F (TargetMTSongTest, QuenFilesOfDifferentFormatsAreReported)
{
    auto songFolder = root.getChildFile ("Recording/Song");
    // The two tracks differ in both rate and bit depth, giving one message for each.
    writeWav (songFolder.getChildFile ("A_01.wav"), 1, 480, 48000.0, 24);
    writeWav (songFolder.getChildFile ("B_02.wav"), 1, 480, 44100.0, 16);
    auto song = load (writeText (songFolder.getChildFile ("song.set"), quenChans (2)));
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (messages.contains ("Various sampling rates detected."));
    EXPECT_TRUE (messages.contains ("Various resolutions detected."));
}

TEST_F (TargetMTSongTest, HiddenCompanionFilesAreNoTrackFiles)
{
    auto songFolder = root.getChildFile ("Recording/Song");
    // A name beginning with ._ is skipped even though it ends in _01.wav, so channel 1 is reported
    // as missing.
    writeText (songFolder.getChildFile ("._Kick_01.wav"), "metadata of another system");
    auto song = load (writeText (songFolder.getChildFile ("song.set"), quenChans (1)));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (messages, juce::StringArray ("Missing track wav file for channel 1"));
}

//==============================================================================
// Segments of the Orvex models.
TEST_F (TargetMTSongTest, SegmentMarkersAreShiftedBySegmentStarts)
{
    // Switches at 1000 and 3000 split the song into three segments of 1000, 2000 and 500 frames,
    // the last ending at the total of 3500.
    auto setFile = orvexSetFile (
        "Live",
        layoutB (
            "<target_device>Orvex</target_device><total_sample_count>3500</total_sample_count>"
            "<wave_file_switches><switch>1000</switch><switch>3000</switch></wave_file_switches>",
            channelXml (0, 0, "A") + channelXml (1, 1, "B")));
    auto songFolder = setFile.getParentDirectory();
    writeWav (songFolder.getChildFile ("Live(0001).wav"), 2, 1000, 48000.0, 24, { 100 });
    writeWav (songFolder.getChildFile ("Live(0002).wav"), 2, 2000, 48000.0, 24, { 50, 10 });
    writeWav (songFolder.getChildFile ("Live(0003).wav"), 2, 500, 48000.0, 24, { 7 });

    auto song = load (setFile);
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ");
    EXPECT_EQ (song->audioFiles.size(), 3);
    // Each file's markers are shifted by its segment start: 100 + 0, 50 + 1000, 10 + 1000 and 7 +
    // 3000. They keep the order of the files, so 1010 comes after 1050.
    EXPECT_EQ (song->markers, (juce::Array<juce::int64> { 100, 1050, 1010, 3007 }));
    EXPECT_FALSE (song->damaged);
    EXPECT_EQ (song->totalSampleCount, 3500);
    EXPECT_EQ (song->getMarkerPosition (1), 1050);
    // Markers are indexed from 0, so index 4 is past the four markers and gives totalSampleCount.
    EXPECT_EQ (song->getMarkerPosition (4), 3500) << "past the last marker: the song's end";
    EXPECT_EQ (song->getAudioFileList().size(), 3);

    // Expected size is the set file plus all three segment files.
    juce::int64 expectedSize = setFile.getSize();
    for (int n = 1; n <= 3; ++n)
        expectedSize += song->getSegmentFile (n).getSize();
    EXPECT_EQ (song->getSizeOnDisk(), expectedSize);
}

//==============================================================================
// Damaged audio: a wav file cut short (a copy interrupted, a disk pulled while writing) or one
// whose length does not match what the set file gives it. Only headers and file sizes are
// looked at.
namespace
{
/** Cuts the file to its size less `bytes`. */
void cutTail (const juce::File& file, juce::int64 bytes)
{
    // truncate shortens the file in place, so the data size in the wav header now claims more
    // bytes than the file holds.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() - bytes)),
               0);
}

/** Adds `bytes` to the size the data chunk header gives, leaving the audio as it is. */
void inflateDataSize (const juce::File& file, juce::uint32 bytes)
{
    // Loads the whole file, finds the first 'data' tag and rewrites the 32-bit little-endian size
    // after it, one byte at a time.
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    auto* data = static_cast<char*> (content.getData());
    // The search ends 8 bytes before the end of the buffer, so a found tag and its 4 size bytes
    // lie inside it.
    auto end = data + content.getSize() - 8;
    auto* chunk = std::search (data, end, "data", "data" + 4);
    ASSERT_NE (chunk, end);
    // For example, a stored size of 6000 plus 60 becomes 6060, written low byte first.
    auto size = juce::ByteOrder::littleEndianInt (chunk + 4) + bytes;
    for (int i = 0; i < 4; ++i)
        chunk[4 + i] = (char) ((size >> (8 * i)) & 0xff);
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
}

// One damaged-audio case: the set file's total, the frame count of each of the three segment
// files, an optional change made to the folder after writing, and the message expected.
struct DamageCase
{
    const char* name;
    const char* total;                              // "total_sample_count", or none
    std::vector<int> frames;                        // frames of segments 1 .. 3
    std::function<void (const juce::File&)> damage; // applied to the folder
    const char* expectedMessage;                    // empty for an intact song
};
void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.name; }

// Two channels of 24 bits: 6 bytes a frame. Switches at 1000 and 3000.
const DamageCase damageCases[] = {
    { "IntactSongStaysValid", "3500", { 1000, 2000, 500 }, nullptr, "" },
    { "IntactWithoutTotalStaysValid", nullptr, { 1000, 2000, 777 }, nullptr, "" },
    { "LastSegmentLostItsTail",
      "3500",
      { 1000, 2000, 500 },
      [] (const juce::File& f) { cutTail (f.getChildFile ("Live(0003).wav"), 600); },
      "Damaged audio file Live(0003).wav: it is shorter than its header says." },
    { "LastSegmentLostItsTailWithoutTotal",
      nullptr,
      { 1000, 2000, 500 },
      [] (const juce::File& f) { cutTail (f.getChildFile ("Live(0003).wav"), 1); },
      "Damaged audio file Live(0003).wav: it is shorter than its header says." },
    { "MiddleSegmentCutShort",
      "3500",
      { 1000, 2000, 500 },
      [] (const juce::File& f) { cutTail (f.getChildFile ("Live(0002).wav"), 6000); },
      "Damaged audio file Live(0002).wav: it is shorter than its header says." },
    { "HeaderClaimsMoreThanTheFileHas",
      "3500",
      { 1000, 2000, 500 },
      [] (const juce::File& f) { inflateDataSize (f.getChildFile ("Live(0001).wav"), 60); },
      "Damaged audio file Live(0001).wav: it is shorter than its header says." },
    { "WholeFileShorterThanItsSwitches",
      "3500",
      { 1000, 1900, 500 },
      nullptr,
      "Damaged audio file Live(0002).wav: it holds 1900 samples where the set file gives it "
      "2000." },
    { "LastSegmentShorterThanTheTotal",
      "3500",
      { 1000, 2000, 400 },
      nullptr,
      "Damaged audio file Live(0003).wav: it holds 400 samples where the set file gives it 500." },
    { "LastSegmentLongerThanTheTotal",
      "3400",
      { 1000, 2000, 500 },
      nullptr,
      "Damaged audio file Live(0003).wav: it holds 500 samples where the set file gives it 400." },
    // Regression: a total below the last switch gave the last segment a negative length, and
    // the song was called damaged for it. The switches are trusted; the total only says where
    // the last segment ends when it lies beyond the last switch.
    { "TotalBelowTheFirstSwitch", "345", { 1000, 2000, 500 }, nullptr, "" },
    { "TotalAtTheLastSwitch", "3000", { 1000, 2000, 500 }, nullptr, "" },
    { "SegmentLongerThanItsSwitchesGive", "3500", { 1100, 2000, 500 }, nullptr, "" },
    { "HeaderUnreadable",
      "3500",
      { 1000, 2000, 500 },
      [] (const juce::File& f) { f.getChildFile ("Live(0001).wav").replaceWithText ("RIFF"); },
      "Damaged audio file Live(0001).wav: its wav header cannot be read." },
};
} // namespace

class TargetMTSongDamage : public TargetMTSongTest, public ::testing::WithParamInterface<DamageCase>
{};

TEST_P (TargetMTSongDamage, SegmentsAreCheckedAgainstHeaderSizeAndSetFile)
{
    const auto& c = GetParam();
    juce::String header = "<target_device>Orvex</target_device>";
    if (c.total != nullptr)
        header << "<total_sample_count>" << c.total << "</total_sample_count>";
    // The switches make segments 0–1000, 1000–3000 and from 3000 to the total, so the set file
    // expects 1000, 2000 and total − 3000 frames. With no total, or a total at or below 3000, the
    // rows show that the last segment's length comes from its file. A first segment of 1100 frames
    // is accepted, while the last must match a total beyond 3000 exactly.
    header << "<wave_file_switches><switch>1000</switch><switch>3000</switch>"
              "</wave_file_switches>";
    auto setFile = orvexSetFile ("Live", layoutB (header, channelXml (0, 0, "A")));
    auto songFolder = setFile.getParentDirectory();
    // Writes Live(0001).wav to Live(0003).wav, two channels each, with the frame counts of the
    // row.
    for (int n = 1; n <= 3; ++n)
        writeWav (songFolder.getChildFile ("Live(000" + juce::String (n) + ").wav"),
                  2,
                  c.frames[(size_t) n - 1]);
    // The damage runs after the files are written, so only the sizes or headers it touches differ
    // from what the set file expects.
    if (c.damage)
        c.damage (songFolder);

    auto song = load (setFile);
    ASSERT_NE (song, nullptr);
    const juce::String expected (c.expectedMessage);
    // damaged must be set exactly when a message is expected, and an intact song must give no
    // message at all.
    EXPECT_EQ (song->damaged, expected.isNotEmpty());
    if (expected.isEmpty())
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ");
    else
        EXPECT_TRUE (messages.contains (expected)) << messages.joinIntoString (" | ");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetMTSongDamage,
                          ::testing::ValuesIn (damageCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (TargetMTSongTest, QuenTrackFilesAreCheckedLikewise)
{
    auto songFolder = root.getChildFile ("Recording/Song");
    writeWav (songFolder.getChildFile ("A_01.wav"), 1, 4800);
    writeWav (songFolder.getChildFile ("B_02.wav"), 1, 4800);
    auto setFile = writeText (songFolder.getChildFile ("song.set"), quenChans (2));
    auto song = load (setFile);
    ASSERT_NE (song, nullptr);
    EXPECT_FALSE (song->damaged) << messages.joinIntoString (" | ");

    // A track that lost its tail, with no total in the set file.
    cutTail (songFolder.getChildFile ("B_02.wav"), 300);
    // Reloads the same set file; the fixture's load clears the earlier messages first.
    song = load (setFile);
    EXPECT_TRUE (song->damaged);
    EXPECT_TRUE (
        messages.contains ("Damaged audio file B_02.wav: it is shorter than its header says."))
        << messages.joinIntoString (" | ");

    // A whole track shorter than the total the set file gives.
    writeWav (songFolder.getChildFile ("B_02.wav"), 1, 4000);
    // Putting total_sample_count before song_name gives the Quen set file a total of 4800, which
    // the 4000-frame track falls short of.
    writeText (setFile,
               quenChans (2).replace ("<song_name>",
                                      "<total_sample_count>4800</total_sample_count><song_name>"));
    song = load (setFile);
    EXPECT_TRUE (song->damaged);
    EXPECT_EQ (messages,
               juce::StringArray (
                   "Damaged audio file B_02.wav: it holds 4000 samples where the set file gives "
                   "it 4800."));
}

TEST_F (TargetMTSongTest, EmptySegmentIsReported)
{
    auto setFile = orvexSetFile (
        "Live", layoutB ("<target_device>Orvex</target_device>", channelXml (0, 0, "A")));
    // A segment of zero frames is reported as an empty audio file.
    writeWav (setFile.getSiblingFile ("Live(0001).wav"), 2, 0);
    load (setFile);
    EXPECT_TRUE (messages.contains ("Empty audio file.")) << messages.joinIntoString (" | ");
}

//==============================================================================
// Writing: the number formats and both layouts.
struct MixCase
{
    const char* name;
    float level;
    float pan;
    const char* levelText;
    const char* panText;
};

void PrintTo (const MixCase& c, std::ostream* os) { *os << c.name; }

class TargetMTSongMixFormat : public TargetMTSongTest, public ::testing::WithParamInterface<MixCase>
{};

TEST_P (TargetMTSongMixFormat, WritesDeviceNumbers)
{
    const auto& c = GetParam();
    // Both layouts must write the same number text: QuenB writes chan elements under output_level
    // and monitor_pan, and Orvex writes monitor_volume and monitor_pan inside each channel
    // element.
    for (int model : { DeviceModel::QuenB, DeviceModel::Orvex })
    {
        TargetMTSong song;
        song.targetDevice = model;
        song.totalSampleCount = 48000;
        auto& channel = song.getOrCreateChannel (0);
        channel.level = c.level;
        channel.pan = c.pan;
        // One file per model, so the second write does not replace the first.
        auto file = root.getChildFile ("mix" + juce::String (model) + ".set");
        ASSERT_TRUE (song.saveSetFile (file));

        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        if (model == DeviceModel::QuenB)
        {
            EXPECT_EQ (
                xml->getChildByName ("output_level")->getChildByName ("chan")->getAllSubText(),
                c.levelText);
            EXPECT_EQ (
                xml->getChildByName ("monitor_pan")->getChildByName ("chan")->getAllSubText(),
                c.panText);
        }
        else
        {
            auto* ch = xml->getChildByName ("channels")->getChildByName ("channel");
            EXPECT_EQ (ch->getChildElementAllSubText ("monitor_volume", {}), c.levelText);
            EXPECT_EQ (ch->getChildElementAllSubText ("monitor_pan", {}), c.panText);
        }
    }
}

// Levels are written with one decimal, rounding half away from zero (-3.25 gives -3.3) and keeping
// the sign of a value that rounds to zero (-0.04 gives -0.0). Pan is scaled by 127 / 10 and cut
// toward zero: 5 gives 63.5, written as 63; -0.5 gives -6.35, written as -6; and ±10 reaches ±127.
const MixCase mixCases[] = {
    { "Default", -12.0f, 0.0f, "-12.0", "0" },
    { "RoundsLevelAwayFromZero", -3.25f, 5.0f, "-3.3", "63" },
    { "TinyNegativeLevelKeepsSign", -0.04f, -10.0f, "-0.0", "-127" },
    { "PositiveLevel", 6.0f, 10.0f, "6.0", "127" },
    { "PanTruncatesTowardZero", 0.0f, -0.5f, "0.0", "-6" },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TargetMTSongMixFormat,
                          ::testing::ValuesIn (mixCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (TargetMTSongTest, LayoutAForQuenB)
{
    TargetMTSong song;
    song.targetDevice = DeviceModel::QuenB;
    song.songName = "Song";
    song.playbackType = "multitrack";
    song.totalSampleCount = 100;
    song.samplingRate = 44100;
    song.resolution = 16;
    song.timestamp = juce::Time (1234567);
    // Channel 0 with output channel 4 and mute on, checked below in the written chan element.
    song.channels.add (TargetChannel (0));
    song.channels.getReference (0).outputChannel = 4;
    song.channels.getReference (0).mute = true;
    auto file = root.getChildFile ("Recording/Song/song.set");
    ASSERT_TRUE (song.saveSetFile (file));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Collects the top-level tag names to check their exact order; layout A writes no
    // total_sample_count, midi or switch tags.
    juce::StringArray tags;
    for (auto* e : xml->getChildIterator())
        tags.add (e->getTagName());
    EXPECT_EQ (
        tags.joinIntoString (","),
        "version,timestamp,creator,target_device,song_name,playback_type,channel_count,sampling_rate,resolution,"
        "midi_offset,output_level,monitor_pan,channel_mute");
    // version and creator are never set on this song, so their text comes from the writer itself.
    EXPECT_EQ (xml->getChildElementAllSubText ("version", {}), "2.0");
    EXPECT_EQ (xml->getChildElementAllSubText ("creator", {}), "vortane audio Plexa");
    EXPECT_EQ (xml->getChildElementAllSubText ("target_device", {}), "Quen-B");
    EXPECT_EQ (xml->getChildElementAllSubText ("timestamp", {}), "1234567");
    auto* mute = xml->getChildByName ("channel_mute")->getChildByName ("chan");
    EXPECT_EQ (mute->getStringAttribute ("id"), "5") << "id is the output channel plus one";
    EXPECT_EQ (mute->getAllSubText(), "1");
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
}

TEST_F (TargetMTSongTest, LayoutBRoundTripsThroughTheReader)
{
    TargetMTSong song;
    song.targetDevice = DeviceModel::Orvex;
    song.songName = "Live";
    song.playbackType = "multitrack";
    // Sync device 2 is written as Slave1, as checked below.
    song.syncDevice = 2;
    song.samplingRate = 48000;
    song.resolution = 24;
    song.totalSampleCount = 1500;
    song.timestamp = juce::Time (99000);
    // setMidiFile takes a length in seconds; it is written rounded (61.6 gives 62) and in samples
    // as 61.6 × 48000 cut to an integer.
    song.setMidiFile ("click.mid", 61.6);
    // One switch at 1000 makes two segments, so wave_file_count is 2 and two segment wavs are
    // written for the reload.
    song.addWaveFileSwitch (1000);
    song.getOrCreateChannel (0).name = "Kick";
    song.getOrCreateChannel (1).name = "Snare";
    song.channels.getReference (1).outputChannel = 7;
    song.channels.getReference (1).pan = -10.0f;
    auto setFile = root.getChildFile ("MultiTrack/Live/Live.set");
    ASSERT_TRUE (song.saveSetFile (setFile));
    writeWav (setFile.getSiblingFile ("Live(0001).wav"), 2, 1000);
    writeWav (setFile.getSiblingFile ("Live(0002).wav"), 2, 500);

    auto xml = juce::parseXML (setFile);
    ASSERT_NE (xml, nullptr);
    juce::StringArray tags;
    for (auto* e : xml->getChildIterator())
        tags.add (e->getTagName());
    EXPECT_EQ (
        tags.joinIntoString (","),
        "version,timestamp,creator,target_device,song_name,sync_device,playback_type,channel_count,sampling_rate,"
        "resolution,total_sample_count,midi_file,midi_length,midi_length_samples,wave_file_count,wave_file_switches,channels");
    EXPECT_EQ (xml->getChildElementAllSubText ("sync_device", {}), "Slave1");
    EXPECT_EQ (xml->getChildElementAllSubText ("midi_length", {}), "62");
    EXPECT_EQ (xml->getChildElementAllSubText ("midi_length_samples", {}),
               juce::String ((juce::int64) (61.6 * 48000)));
    EXPECT_EQ (xml->getChildElementAllSubText ("wave_file_count", {}), "2");

    auto back = load (setFile);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ");
    EXPECT_EQ (back->songName, "Live");
    EXPECT_EQ (back->syncDevice, 2);
    EXPECT_EQ (back->timestamp.toMilliseconds(), 99000);
    EXPECT_EQ (back->waveFileSwitches, (juce::Array<juce::int64> { 1000 }));
    EXPECT_EQ (back->totalSampleCount, 1500);
    EXPECT_EQ (back->midiFileName, "click.mid");
    ASSERT_EQ (back->channels.size(), 2);
    EXPECT_EQ (back->channels[1].name, "Snare");
    EXPECT_EQ (back->channels[1].outputChannel, 7);
    EXPECT_NEAR (back->channels[1].pan, -10.0f, 1.0e-4);
    // The level was never set, so it reads back as the default of -12.
    EXPECT_FLOAT_EQ (back->channels[1].level, -12.0f);
}

TEST_F (TargetMTSongTest, SavingNothingOrQuenA)
{
    TargetMTSong song;
    song.targetDevice = DeviceModel::Orvex;
    auto file = root.getChildFile ("MultiTrack/Empty/Empty.set");
    EXPECT_FALSE (song.saveSetFile (file)) << "a song of length 0 is not written";
    EXPECT_FALSE (file.exists());

    // For Quen-A, saving succeeds and creates the song folder but writes no file.
    song.targetDevice = DeviceModel::QuenA;
    song.totalSampleCount = 10;
    auto quenFile = root.getChildFile ("Recording/A/song.set");
    EXPECT_TRUE (song.saveSetFile (quenFile));
    EXPECT_FALSE (quenFile.exists()) << "the Quen-A reads no set file";
    EXPECT_TRUE (quenFile.getParentDirectory().isDirectory());
    // Saving fills in version and creator on the song object as well.
    EXPECT_EQ (song.version, "2.0");
    EXPECT_EQ (song.creator, "vortane audio Plexa");
}

TEST_F (TargetMTSongTest, DurationAndSilentPlaceholder)
{
    TargetMTSong song;
    song.samplingRate = 48000;
    song.totalSampleCount = 96000;
    // midiLengthSamples is 3.5 × 48000 = 168000.
    song.setMidiFile ("m.mid", 3.5);
    EXPECT_EQ (song.midiLengthSamples, 168000);
    // Audio only gives 96000 / 48000 = 2 s; passing true gives the midi length of 3.5 s, which is
    // longer here.
    EXPECT_DOUBLE_EQ (song.getDurationSeconds (false), 2.0);
    EXPECT_DOUBLE_EQ (song.getDurationSeconds (true), 3.5);
    song.samplingRate = 0;
    EXPECT_DOUBLE_EQ (song.getDurationSeconds (false), 0.0) << "no division by a zero rate";

    // The placeholder channel is silent because it is muted: unmuting it makes isChannelSilent
    // false.
    song.addSilentChannel();
    EXPECT_TRUE (song.isChannelSilent (0));
    EXPECT_FALSE (song.isChannelSilent (1));
    song.channels.getReference (0).mute = false;
    EXPECT_FALSE (song.isChannelSilent (0));
}

//==============================================================================
// Building the device song of one unit from a song project.
class TargetMTSongFromProject : public TargetMTSongTest
{
protected:
    void SetUp() override
    {
        TargetMTSongTest::SetUp();
        auto audio = folder.getChildFile ("Audio");
        // A 48 kHz, 24-bit Orvex multitrack project of 2 s over two sync units, with tracks on
        // project channels 0, 5 and 30.
        project = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                 ResolutionCode::Bits24,
                                                 ProjectType::MultitrackSong,
                                                 DeviceModel::Orvex);
        project->songName = "Gig";
        project->syncUnits = 2;
        project->durationSeconds = 2.0;
        add (0, "Kick", writeWav (audio.getChildFile ("kick.wav")));
        add (5, "Bass", writeWav (audio.getChildFile ("bass.wav"), 1, 4800, 44100.0));
        add (30, "Keys", writeWav (audio.getChildFile ("keys.wav")));
    }

    void add (int channel, const juce::String& name, const juce::File& file)
    {
        // Pan 2.0 for each track, and mute only on channel 5, as the checks on Bass show.
        project->addTrack (channel, name, -6.0f, channel == 5, 2.0f, file, {}, 6, -1);
    }

    TargetMTSong::Ptr build (int unit)
    {
        // The out-parameters report whether resampling is needed, the first project channel of the
        // unit, an error code and the file that failed.
        return TargetMTSong::createFromProject (
            *project, unit, needsResampling, firstChannel, errorCode, errorFile);
    }

    std::unique_ptr<SongProject> project;
    bool needsResampling = false;
    int firstChannel = -1, errorCode = -1;
    juce::File errorFile;
};

TEST_F (TargetMTSongFromProject, MasterGetsTheFirstChannels)
{
    // Unit 1 starts at project channel 0: Kick and Bass fall in it and Keys on channel 30 does
    // not, so Bass becomes channel id 1 with output channel 5.
    auto song = build (1);
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (errorCode, ErrorCode::NoError);
    EXPECT_EQ (firstChannel, 0);
    EXPECT_TRUE (needsResampling) << "bass.wav is at 44.1 kHz";
    EXPECT_EQ (song->songName, "Gig");
    EXPECT_EQ (song->syncDevice, 1);
    EXPECT_EQ (song->playbackType, "multitrack");
    EXPECT_EQ (song->samplingRate, 48000);
    EXPECT_EQ (song->resolution, 24);
    // 2 s at 48000 Hz gives 96000 samples.
    EXPECT_EQ (song->totalSampleCount, 96000);
    EXPECT_EQ (song->targetDevice, DeviceModel::Orvex);
    ASSERT_EQ (song->channels.size(), 2);
    EXPECT_EQ (song->channels[1].id, 1);
    EXPECT_EQ (song->channels[1].outputChannel, 5);
    EXPECT_EQ (song->channels[1].name, "Bass");
    EXPECT_TRUE (song->channels[1].mute);
    EXPECT_FLOAT_EQ (song->channels[1].pan, 2.0f);
}

TEST_F (TargetMTSongFromProject, SlaveGetsItsRangeAndEmptyUnitsASilentTrack)
{
    // Unit 2 starts at project channel 24, so Keys on channel 30 lands on output channel 30 − 24 =
    // 6; it is at 48 kHz, so no resampling is needed.
    auto slave = build (2);
    ASSERT_NE (slave, nullptr);
    EXPECT_EQ (firstChannel, 24);
    EXPECT_FALSE (needsResampling);
    ASSERT_EQ (slave->channels.size(), 1);
    EXPECT_EQ (slave->channels[0].outputChannel, 6);
    EXPECT_EQ (slave->channels[0].name, "Keys");

    // Unit 3 has no tracks and gets one silent placeholder channel instead of none.
    auto empty = build (3);
    ASSERT_NE (empty, nullptr);
    ASSERT_EQ (empty->channels.size(), 1);
    EXPECT_TRUE (empty->isChannelSilent (0));
}

TEST_F (TargetMTSongFromProject, InvalidAudioFails)
{
    auto missing = folder.getChildFile ("Audio/gone.wav");
    add (7, "Gone", missing);
    // After a track whose file does not exist is added, building fails with InvalidAudioFile and
    // names that file.
    EXPECT_EQ (build (0), nullptr);
    EXPECT_EQ (errorCode, ErrorCode::InvalidAudioFile);
    EXPECT_EQ (errorFile, missing);
}

TEST_F (TargetMTSongTest, OversizedFilesAreNotRead)
{
    // A damaged disk can present a huge file under a set file's name; it is refused unread.
    juce::MemoryOutputStream big;
    big << xmlHeader << "<song_settings><song_name>";
    // 600000 × 8 bytes gives about 4.8 MB of padding, enough for the reader to refuse the file
    // with a format message and leave songName empty.
    for (int i = 0; i < 600000; ++i)
        big << "padding ";
    big << "</song_name></song_settings>";
    auto song = load (orvexSetFile ("Song", big.toString()));
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (messages, juce::StringArray ("Bad Song.set file format."));
    EXPECT_TRUE (song->songName.isEmpty());
}
