/*
 * Converts the program's integer codes to and from their stored keys, display texts and numeric
 * values, and answers per-model capability questions. It also builds error and message texts from
 * fixed tables, formats durations, and derives ASCII file names and relative paths. Each function
 * is a stateless lookup over a switch or one of the three tables at file scope, so no call depends
 * on another or on call order. Unknown input maps to a per-function fallback such as an empty
 * string, "?", -1, 0, false, or the None, Undefined or Other code.
 */
#include "Vocabulary.h"

namespace
{
// Indexed by sync unit number 0-4; syncUnitName and syncUnitFromName both assume exactly five
// entries.
const char* const syncUnitNames[] = { "Standalone", "Master", "Slave1", "Slave2", "Slave3" };

// Indexed by ErrorCode values 0-12; composeErrorMessage fills {file} with the path and {ctxid}
// with the hex context.
const char* const errorTexts[] = {
    "No error.",
    "Operation canceled {ctxid}.",
    "File creation error {ctxid}\n{file}",
    "File already exists {ctxid}\n{file}",
    "File reading error {ctxid}\n{file}",
    "File writing error {ctxid}\n{file}",
    "Invalid audio file {ctxid}\n{file}",
    "Failed to import {ctxid}\n{file}",
    "Missing file {ctxid}\n{file}",
    "Content already exists {ctxid}.",
    "Previous content deletion {ctxid}\n{file}",
    "Failed to open existing project {ctxid}\n{file}",
    "Failed to save file {ctxid}\n{file}",
};

// Indexed by message id 0-16; ids 7, 8 and 9 hold empty texts, which getMessageText returns as
// empty strings.
const char* const messageTexts[] = {
    "Warning: The Audio File Library is located on a network drive. This might cause performance issues or errors during import/export operations.",
    "Warning: The Project Library and the Audio File Library should be located within the same folder for ease of copying between computers.",
    "Importing SYNC group content:\nYou are not adding songs to an existing session.\n\nAre you sure to import into a new session?",
    "Warning:\nThis is an export to synchronized units. Make sure you clearly label the hard disks and plug them into the proper Orvex unit.\nPlease note that export batch uses 'Force Overwrite' mode.",
    "This Auto-Playlist is exported to the #Playlist root folder and requires Orvex firmware 3427 or higher to work properly.",
    "Warning: Multiple files will be deleted without confirmation for every item. Playlists with reference to deleted songs will turn invalid.",
    "Are you sure you want to close the editor without saving?",
    "",
    "",
    "",
    "The source wave file is not in the Audio Library. For easy copying between computers use [Copy audio files to Audio Library].",
    "Export all audio content, song settings and playlists, overwriting existing content in the target location.",
    "Export only new content and any modified song settings and playlist files.",
    "Stacked mode: Tracks of multiple synchronized units are copied into one single Song.",
    "Redundant mode: One separate song is created for every synchronized unit.",
    "Should be selected, unless you are only interested in the wave files.",
    "The existing song on the target disk does not contain the expected number of channels.\nPlease select 'Force Overwrite' mode.",
};
} // namespace

juce::String deviceModelToKey (int model)
{
    // Keys are what files and settings store; StereoSongs and None give an empty key, which
    // deviceModelFromKey reads back as None.
    switch (model)
    {
        case DeviceModel::QuenB:
            return "Quen-B";
        case DeviceModel::QuenA:
            return "Quen-A";
        case DeviceModel::Orvex:
            return "Orvex";
        case DeviceModel::Zentrix:
            return "Zentrix";
        default:
            return {};
    }
}

juce::String deviceModelToDisplayName (int model)
{
    // One model shows a hyphenated name that differs from its key; every other code shows its key,
    // empty when it has none.
    return model == DeviceModel::Zentrix ? juce::String ("Zen-trix") : deviceModelToKey (model);
}

int deviceModelFromKey (const juce::String& key)
{
    // Matching is exact and case-sensitive, unlike projectTypeFromKey; any other text, the empty
    // one included, gives None.
    if (key == "Orvex")
        return DeviceModel::Orvex;
    if (key == "Zentrix")
        return DeviceModel::Zentrix;
    if (key == "Quen-A")
        return DeviceModel::QuenA;
    if (key == "Quen-B")
        return DeviceModel::QuenB;
    return DeviceModel::None;
}

juce::String deviceModelToLibraryFolderName (int model)
{
    // Unlike the key, StereoSongs has a folder of its own here, and these names drop the hyphen
    // that some keys carry.
    switch (model)
    {
        case DeviceModel::QuenB:
            return "QuenB";
        case DeviceModel::QuenA:
            return "QuenA";
        case DeviceModel::Orvex:
            return "Orvex";
        case DeviceModel::Zentrix:
            return "Zentrix";
        case DeviceModel::StereoSongs:
            return "Stereo Songs";
        default:
            return {};
    }
}

juce::String projectTypeToKey (int type)
{
    // Unknown codes, Undefined included, give "?", which projectTypeFromKey does not match and so
    // reads back as Undefined.
    switch (type)
    {
        case ProjectType::StereoSong:
            return "stereo";
        case ProjectType::MultitrackSong:
            return "multitrack";
        case ProjectType::StereoPlaylist:
            return "stereoplaylist";
        case ProjectType::MultitrackPlaylist:
            return "multitrackplaylist";
        case ProjectType::Playlist:
            return "playlist";
        default:
            return "?";
    }
}

juce::String projectTypeToDisplayName (int type)
{
    switch (type)
    {
        case ProjectType::StereoSong:
            return "stereo";
        case ProjectType::MultitrackSong:
            return "Multitrack";
        case ProjectType::StereoPlaylist:
            return "Stereo Playlist";
        case ProjectType::MultitrackPlaylist:
            return "Multitrack Playlist";
        case ProjectType::Playlist:
            return "Playlist";
        default:
            return "?";
    }
}

int projectTypeFromKey (const juce::String& key)
{
    // Each key is compared as a whole, ignoring case, so "Stereo" gives StereoSong and
    // "stereoplaylist" never matches the shorter "stereo"; the order of the tries does not change
    // the result.
    static const int order[] = { ProjectType::MultitrackSong,
                                 ProjectType::StereoSong,
                                 ProjectType::MultitrackPlaylist,
                                 ProjectType::StereoPlaylist,
                                 ProjectType::Playlist };
    for (auto type : order)
        if (key.equalsIgnoreCase (projectTypeToKey (type)))
            return type;
    return ProjectType::Undefined;
}

int sampleRateCodeToHz (int code)
{
    // NotSet, Other and any code without a rate give -1, which sampleRateCodeToText turns into
    // "?".
    switch (code)
    {
        case SampleRateCode::SR44100:
            return 44100;
        case SampleRateCode::SR48000:
            return 48000;
        case SampleRateCode::SR88200:
            return 88200;
        case SampleRateCode::SR96000:
            return 96000;
        default:
            return -1;
    }
}

int hzToSampleRateCode (int hz)
{
    // Any rate outside the four fixed ones, 0 included, gives Other rather than NotSet.
    switch (hz)
    {
        case 44100:
            return SampleRateCode::SR44100;
        case 48000:
            return SampleRateCode::SR48000;
        case 88200:
            return SampleRateCode::SR88200;
        case 96000:
            return SampleRateCode::SR96000;
        default:
            return SampleRateCode::Other;
    }
}

juce::String sampleRateCodeToText (int code)
{
    auto hz = sampleRateCodeToHz (code);
    return hz > 0 ? hzToText (hz) : juce::String ("?");
}

juce::String hzToText (int hz)
{
    // Whole kilohertz print without decimals, so 48000 gives "48 kHz"; other rates get one
    // decimal, so 44100 gives "44.1 kHz" and 88200 gives "88.2 kHz".
    if (hz % 1000 == 0)
        return juce::String (hz / 1000) + " kHz";
    return juce::String ((float) (hz / 1000.0), 1) + " kHz";
}

int resolutionCodeToBits (int code)
{
    // Mirrors sampleRateCodeToHz: NotSet and Other give -1, which resolutionCodeToText shows as
    // "?".
    switch (code)
    {
        case ResolutionCode::Bits16:
            return 16;
        case ResolutionCode::Bits24:
            return 24;
        case ResolutionCode::Bits32:
            return 32;
        default:
            return -1;
    }
}

int bitsToResolutionCode (int bits)
{
    // Any other bit depth, 0 included, gives Other.
    switch (bits)
    {
        case 16:
            return ResolutionCode::Bits16;
        case 24:
            return ResolutionCode::Bits24;
        case 32:
            return ResolutionCode::Bits32;
        default:
            return ResolutionCode::Other;
    }
}

juce::String resolutionCodeToText (int code)
{
    auto bits = resolutionCodeToBits (code);
    return bits > 0 ? bitsToText (bits) : juce::String ("?");
}

juce::String bitsToText (int bits) { return juce::String (bits) + "-bit"; }

juce::String startModeToKey (int mode)
{
    // An unknown mode gives a key that startModeFromKey does not match, so it reads back as
    // Undefined.
    switch (mode)
    {
        case StartMode::WaitForButtonPress:
            return "wait_for_button_press";
        case StartMode::WaitPeriod:
            return "wait_period";
        case StartMode::NoWait:
            return "no_wait";
        default:
            return "start_mode_undefined";
    }
}

int startModeFromKey (const juce::String& key)
{
    // Only exact, case-sensitive matches count.
    if (key == "no_wait")
        return StartMode::NoWait;
    if (key == "wait_for_button_press")
        return StartMode::WaitForButtonPress;
    if (key == "wait_period")
        return StartMode::WaitPeriod;
    return StartMode::Undefined;
}

juce::String syncUnitName (int index)
{
    // Debug builds stop on an index outside 0-4; release builds clamp it, so 7 gives "Slave3" and
    // -1 gives "Standalone".
    jassert (index >= 0 && index <= 4);
    return syncUnitNames[juce::jlimit (0, 4, index)];
}

int syncUnitFromName (const juce::String& name)
{
    // Exact and case-sensitive, so "master" gives -1.
    for (int i = 0; i < 5; ++i)
        if (name == syncUnitNames[i])
            return i;
    return -1;
}

int getModelChannelCount (int model)
{
    // The model's channel count regardless of rate; getMaxChannelCount narrows it by sample rate.
    switch (model)
    {
        case DeviceModel::QuenB:
        case DeviceModel::QuenA:
            return 16;
        case DeviceModel::Orvex:
            return 24;
        case DeviceModel::Zentrix:
            return 32;
        default:
            return 0;
    }
}

int getMaxChannelCount (int model, int sampleRateCode)
{
    switch (model)
    {
        case DeviceModel::QuenB:
        case DeviceModel::QuenA:
            return 16;
        case DeviceModel::Orvex:
            // Code 5 has no rate of its own (so no name); it counts with the base rates.
            if (sampleRateCode == SampleRateCode::SR44100
                || sampleRateCode == SampleRateCode::SR48000 || sampleRateCode == 5)
                return 24;
            // At the two higher rates the limit drops to 8 channels; NotSet, Other and any
            // unlisted code give 0.
            if (sampleRateCode == SampleRateCode::SR88200
                || sampleRateCode == SampleRateCode::SR96000)
                return 8;
            return 0;
        case DeviceModel::Zentrix:
            // Every code from SR44100 up to but not including Other (1-5) allows all 32 channels;
            // NotSet and Other give 0.
            return (sampleRateCode >= SampleRateCode::SR44100
                    && sampleRateCode < SampleRateCode::Other)
                       ? 32
                       : 0;
        default:
            return 0;
    }
}

bool isSampleRateSupported (int sampleRateCode, int model)
{
    // None, StereoSongs and any code outside 1-4 support no rate.
    if (model < DeviceModel::QuenB || model > DeviceModel::Zentrix)
        return false;
    // This model accepts every code, NotSet and Other included; the remaining models take only the
    // two base rates.
    if (model == DeviceModel::Orvex)
        return true;
    return sampleRateCode == SampleRateCode::SR44100 || sampleRateCode == SampleRateCode::SR48000;
}

bool isResolutionSupported (int resolutionCode, int model)
{
    // 32-bit is refused for every model; after that, any other code, NotSet and Other included,
    // passes for all models except the one limited to 24-bit.
    if (resolutionCode == ResolutionCode::Bits32)
        return false;
    if (model == DeviceModel::Zentrix)
        return resolutionCode == ResolutionCode::Bits24;
    return true;
}

bool modelSupportsMidiFile (int model)
{
    return model == DeviceModel::QuenB || model == DeviceModel::Orvex;
}

bool modelStoresSongAsSegments (int model)
{
    return model == DeviceModel::Orvex || model == DeviceModel::Zentrix;
}

juce::String composeErrorMessage (int code, int ctxid, const juce::String& filePath)
{
    // A code outside the table, such as 13 or -1, gives an empty string.
    if (code < 0 || code >= (int) std::size (errorTexts))
        return {};
    // Example: code 4, ctxid 26 and path "/x.wav" give "File reading error (0x1a)\n/x.wav"; the
    // path is substituted before the context.
    auto text = juce::String (errorTexts[code]).replace ("{file}", filePath);
    // The context prints as unpadded lower-case hex of its 32-bit pattern, so -1 shows as
    // 0xffffffff.
    auto context = "(0x" + juce::String::toHexString ((juce::uint32) ctxid) + ")";
    return text.replace ("{ctxid}", context);
}

juce::String getMessageText (int id)
{
    // Debug builds stop on a bad id; release builds return an empty string.
    jassert (id >= 0 && id < (int) std::size (messageTexts));
    if (id < 0 || id >= (int) std::size (messageTexts))
        return {};
    return juce::String::fromUTF8 (messageTexts[id]);
}

juce::String formatDuration (juce::int64 seconds)
{
    auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    // Minutes wrap at 60 because hours are added separately: 125 gives "02:05", and 3725 gives
    // "1:02:05" with unpadded hours.
    auto text = two ((seconds / 60) % 60) + ":" + two (seconds % 60);
    if (seconds >= 3600)
        text = juce::String (seconds / 3600) + ":" + text;
    return text;
}

juce::String toAsciiFileName (const juce::String& text)
{
    juce::String result;
    // Each character above 127 becomes one '_' though it takes two to four bytes in UTF-8, so the
    // input's UTF-8 size always suffices.
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        result += c > 127 ? (juce::juce_wchar) '_' : c;
    }
    return result;
}

juce::String getPathInside (const juce::File& file, const juce::File& folder)
{
    // A plain prefix test on the full paths: library scans ask this for every file they meet.
    if (folder == juce::File())
        return {};
    auto base = folder.getFullPathName();
    auto path = file.getFullPathName();
    // Appending a separator keeps a sibling such as "/a/bc" from matching the folder "/a/b"; a
    // folder given with a trailing separator is left as it is.
    if (! base.endsWithChar (juce::File::getSeparatorChar()))
        base += juce::File::getSeparatorChar();
    // A path equal to or shorter than the folder gives empty, and the comparison is
    // case-sensitive; for example, folder "/a/b" and file "/a/b/c/d.wav" give "c/d.wav".
    if (path.length() <= base.length() || ! path.startsWith (base))
        return {};
    return path.substring (base.length());
}
