/*
 * Pins the vocabulary functions to exact outputs: error messages, sample rate and resolution
 * codes, per-model channel limits and capabilities, key and display-name lookups, and text and
 * path helpers. The expectations cover the values returned for out-of-range codes and unknown keys
 * as well as the normal ones, so a changed table shows up here first.
 */
#include "core/Vocabulary.h"
#include <gtest/gtest.h>

TEST (VocabularyTest, ComposeErrorMessage)
{
    // With no file the message ends in a period after the hex code; with a file the period is
    // dropped and the file follows on a new line, as the next case shows.
    EXPECT_EQ (composeErrorMessage (1, 0x100, {}), "Operation canceled (0x100).");
    EXPECT_EQ (composeErrorMessage (4, 0x410, "/x/F.wav"), "File reading error (0x410)\n/x/F.wav");
    EXPECT_EQ (composeErrorMessage (0, 0, {}), "No error.");
    // Code 9 ignores the file it is given, so its message keeps the closing period.
    EXPECT_EQ (composeErrorMessage (9, 0x23a, "ignored"), "Content already exists (0x23a).");
    EXPECT_EQ (composeErrorMessage (2, 0, "f"), "File creation error (0x0)\nf");
    // Codes past the table (13) and negative codes both give an empty message rather than a
    // fallback text.
    EXPECT_EQ (composeErrorMessage (13, 1, "f"), "");
    EXPECT_EQ (composeErrorMessage (-1, 1, "f"), "");
    // The file is substituted first, so a "{ctxid}" inside it is replaced too.
    EXPECT_EQ (composeErrorMessage (8, 0x2, "/a/{ctxid}.wav"), "Missing file (0x2)\n/a/(0x2).wav");
}

TEST (VocabularyTest, SampleRatesAndResolutions)
{
    EXPECT_EQ (hzToText (96000), "96 kHz");
    // Rates are shown in kHz with one decimal unless whole: 88200 gives 88.2, while 96000 prints
    // without a decimal.
    EXPECT_EQ (hzToText (88200), "88.2 kHz");
    EXPECT_EQ (hzToText (44100), "44.1 kHz");
    EXPECT_EQ (hzToText (22050), "22.0 kHz"); // 22.05 as a float is just below 22.05
    EXPECT_EQ (hzToSampleRateCode (48000), 2);
    EXPECT_EQ (hzToSampleRateCode (32000), 6);
    // Code 5 has no rate, and code 0 is not a rate either, so both map back to -1.
    EXPECT_EQ (sampleRateCodeToHz (5), -1);
    EXPECT_EQ (sampleRateCodeToHz (0), -1);
    // Code 6 is what 32000 Hz maps to, yet its text is "?", so the text lookup does not cover
    // every code the Hz lookup produces.
    EXPECT_EQ (sampleRateCodeToText (6), "?");
    EXPECT_EQ (sampleRateCodeToText (3), "88.2 kHz");
    // 20 bits gives resolution code 4, but code 4 does not map back to a bit count, while
    // bitsToText formats any bit count directly.
    EXPECT_EQ (bitsToResolutionCode (20), 4);
    EXPECT_EQ (resolutionCodeToBits (4), -1);
    EXPECT_EQ (resolutionCodeToText (2), "24-bit");
    EXPECT_EQ (resolutionCodeToText (0), "?");
    EXPECT_EQ (bitsToText (20), "20-bit");
}

// One row of the channel table: name becomes the test's name, and model and rateCode go to
// getMaxChannelCount, which must return expected.
struct ChannelCase
{
    const char* name;
    int model, rateCode, expected;
};
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo (const ChannelCase& c, std::ostream* os) { *os << c.name; }

class MaxChannelCountTest : public ::testing::TestWithParam<ChannelCase>
{};

TEST_P (MaxChannelCountTest, MatchesModelLimits)
{
    EXPECT_EQ (getMaxChannelCount (GetParam().model, GetParam().rateCode), GetParam().expected);
}

// Orvex drops from 24 channels to 8 at 88.2 and 96 kHz, and an Other or unset rate gives 0 for
// Orvex and Zentrix but 16 for Quen-A.
const ChannelCase channelCases[] = {
    { "QuenBAt96k", DeviceModel::QuenB, SampleRateCode::SR96000, 16 },
    { "QuenAAtOther", DeviceModel::QuenA, SampleRateCode::Other, 16 },
    { "OrvexAt44k", DeviceModel::Orvex, SampleRateCode::SR44100, 24 },
    { "OrvexAtCode5", DeviceModel::Orvex, 5, 24 }, // a code no rate has
    { "OrvexAt88k", DeviceModel::Orvex, SampleRateCode::SR88200, 8 },
    { "OrvexAt96k", DeviceModel::Orvex, SampleRateCode::SR96000, 8 },
    { "OrvexAtOther", DeviceModel::Orvex, SampleRateCode::Other, 0 },
    { "ZentrixAt96k", DeviceModel::Zentrix, SampleRateCode::SR96000, 32 },
    { "ZentrixAtOther", DeviceModel::Zentrix, SampleRateCode::Other, 0 },
    { "ZentrixNotSet", DeviceModel::Zentrix, SampleRateCode::NotSet, 0 },
    { "StereoSongs", DeviceModel::StereoSongs, SampleRateCode::SR44100, 0 },
    { "NoModel", DeviceModel::None, SampleRateCode::SR44100, 0 },
};
// The name generator uses each row's name, so the test names read like
// Table/MaxChannelCountTest.OrvexAt88k/7; names must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P (Table,
                          MaxChannelCountTest,
                          ::testing::ValuesIn (channelCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (VocabularyTest, ModelCapabilities)
{
    EXPECT_FALSE (isResolutionSupported (1, 4)); // Zentrix takes 24-bit only
    EXPECT_TRUE (isResolutionSupported (2, 4));
    // The resolution code comes first and the model second: code 3 is refused for every model from
    // 0 to 5.
    for (int model = 0; model <= 5; ++model)
        EXPECT_FALSE (isResolutionSupported (3, model)) << model;
    EXPECT_TRUE (isResolutionSupported (4, 1));
    EXPECT_TRUE (isSampleRateSupported (6, 3));
    EXPECT_FALSE (isSampleRateSupported (3, 1));
    EXPECT_TRUE (isSampleRateSupported (2, 4));
    EXPECT_FALSE (isSampleRateSupported (1, 5));
    EXPECT_TRUE (modelSupportsMidiFile (1));
    EXPECT_FALSE (modelSupportsMidiFile (2));
    EXPECT_TRUE (modelSupportsMidiFile (3));
    EXPECT_TRUE (modelStoresSongAsSegments (4));
    EXPECT_FALSE (modelStoresSongAsSegments (1));
    EXPECT_EQ (getModelChannelCount (3), 24);
    EXPECT_EQ (getModelChannelCount (5), 0);
}

TEST (VocabularyTest, KeysAndDisplayNames)
{
    EXPECT_EQ (deviceModelFromKey ("Zentrix"), 4);
    EXPECT_EQ (deviceModelFromKey ("orvex"), 0); // device keys are case-sensitive
    // Lookup goes by key only: the display name "Zen-trix" is not a key, and any unknown key gives
    // 0.
    EXPECT_EQ (deviceModelFromKey ("Zen-trix"), 0);
    EXPECT_EQ (deviceModelToDisplayName (4), "Zen-trix");
    // Model 5 has no key, yet it still has a library folder name below.
    EXPECT_EQ (deviceModelToKey (5), "");
    EXPECT_EQ (deviceModelToLibraryFolderName (1), "QuenB");
    EXPECT_EQ (deviceModelToLibraryFolderName (5), "Stereo Songs");

    EXPECT_EQ (projectTypeFromKey ("Stereo"), 1); // project type keys ignore case
    EXPECT_EQ (projectTypeFromKey ("MULTITRACKPLAYLIST"), 4);
    // A prefix of a key does not match; only the whole key counts.
    EXPECT_EQ (projectTypeFromKey ("multi"), 0);
    EXPECT_EQ (projectTypeToKey (0), "?");
    // Display names are not all capitalised the same way: type 1 is "stereo", type 3 "Stereo
    // Playlist".
    EXPECT_EQ (projectTypeToDisplayName (1), "stereo");
    EXPECT_EQ (projectTypeToDisplayName (3), "Stereo Playlist");

    EXPECT_EQ (startModeFromKey ("NO_WAIT"), 0); // start mode keys are case-sensitive
    EXPECT_EQ (startModeFromKey ("wait_period"), 2);
    // An out-of-range mode still gets a key, "start_mode_undefined", rather than an empty string.
    EXPECT_EQ (startModeToKey (7), "start_mode_undefined");
    EXPECT_EQ (startModeToKey (1), "wait_for_button_press");

    EXPECT_EQ (syncUnitName (0), "Standalone");
    EXPECT_EQ (syncUnitName (4), "Slave3");
    EXPECT_EQ (syncUnitFromName ("Slave1"), 2);
    // Sync unit names are case-sensitive, and an unknown name gives -1 rather than the 0 of the
    // other lookups.
    EXPECT_EQ (syncUnitFromName ("slave1"), -1);
}

TEST (VocabularyTest, TextAndPathFunctions)
{
    EXPECT_EQ (formatDuration (0), "00:00");
    EXPECT_EQ (formatDuration (65), "01:05");
    EXPECT_EQ (formatDuration (3599), "59:59");
    // Below an hour the format is mm:ss; from 3600 on it becomes h:mm:ss with unpadded hours, so
    // 3725 s is 1 h, 2 min, 5 s, shown as 1:02:05.
    EXPECT_EQ (formatDuration (3600), "1:00:00");
    EXPECT_EQ (formatDuration (3725), "1:02:05");
    EXPECT_EQ (formatDuration (36000 + 61), "10:01:01");

    // Each non-ASCII character becomes one underscore whatever its UTF-8 length (a two-byte and a
    // three-byte character each give one), while spaces and punctuation stay.
    EXPECT_EQ (toAsciiFileName (juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x82\xac!")), "Caf_ _!");
    EXPECT_EQ (toAsciiFileName ("plain"), "plain");

    juce::File folder ("/music/lib");
    EXPECT_EQ (getPathInside (juce::File ("/music/lib/QuenA/song.songprj"), folder),
               "QuenA/song.songprj");
    // "/music/library" shares the text prefix of "/music/lib" but is not inside it, so the check
    // goes by folder and not by string prefix.
    EXPECT_EQ (getPathInside (juce::File ("/music/library/x"), folder), "");
    // The folder itself is not inside itself, so the result is empty.
    EXPECT_EQ (getPathInside (folder, folder), "");

    EXPECT_TRUE (getMessageText (16).startsWith ("The existing song"));
    EXPECT_EQ (getMessageText (7), "");
}
