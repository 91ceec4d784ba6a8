#pragma once

#include <juce_core/juce_core.h>

/** The codes every part of the program speaks in: device models, project types, sample rates,
    resolutions, playlist start modes, synchronised units, file results and error codes, with their
    key strings (stored in files and settings) and display strings (shown to the user).
    Everything here is pure and may be called from any thread. */
namespace DeviceModel
{
enum : int
{
    None = 0,
    QuenB = 1,
    QuenA = 2,
    Orvex = 3,
    Zentrix = 4,
    StereoSongs = 5
};
}

namespace ProjectType
{
enum : int
{
    Undefined = 0,
    StereoSong = 1,
    MultitrackSong = 2,
    StereoPlaylist = 3,
    MultitrackPlaylist = 4,
    Playlist = 5
};
}

namespace SampleRateCode
{
enum : int
{
    NotSet = 0,
    SR44100 = 1,
    SR48000 = 2,
    SR88200 = 3,
    SR96000 = 4,
    Other = 6
};
}

namespace ResolutionCode
{
enum : int
{
    NotSet = 0,
    Bits16 = 1,
    Bits24 = 2,
    Bits32 = 3,
    Other = 4
};
}

namespace StartMode
{
enum : int
{
    Undefined = 0,
    WaitForButtonPress = 1,
    WaitPeriod = 2,
    NoWait = 3
};
}

namespace FileResult
{
enum : int
{
    Success = 0,
    DirectoryNotCreated = 1,
    FileNotSaved = 2,
    FileNotFound = 3
};
}

namespace ErrorCode
{
enum : int
{
    NoError = 0,
    OperationCanceled = 1,
    FileCreationError = 2,
    FileAlreadyExists = 3,
    FileReadingError = 4,
    FileWritingError = 5,
    InvalidAudioFile = 6,
    FailedToImport = 7,
    MissingFile = 8,
    ContentAlreadyExists = 9,
    PreviousContentDeletion = 10,
    FailedToOpenExistingProject = 11,
    FailedToSaveFile = 12
};
}

/** Drag source identifiers attached to drags as their description. */
namespace DragSource
{
inline constexpr const char* audioFileBrowser = "AUDIOFILEBROWSER";
inline constexpr const char* playlistContent = "PLAYLISTCONTENT";
inline constexpr const char* trackList = "TRACKLIST";
} // namespace DragSource

/** Folder names on a device disk. */
namespace DeviceFolder
{
inline constexpr const char* multiTrack = "MultiTrack";
inline constexpr const char* music = "Music";
inline constexpr const char* recording = "Recording";
inline constexpr const char* playlists = "#PLAYLISTS";
} // namespace DeviceFolder

juce::String deviceModelToKey (int model);
juce::String deviceModelToDisplayName (int model);
int deviceModelFromKey (const juce::String& key);
/** The model's folder below the Project Library root; empty for none. */
juce::String deviceModelToLibraryFolderName (int model);

juce::String projectTypeToKey (int type);
juce::String projectTypeToDisplayName (int type);
int projectTypeFromKey (const juce::String& key);

int sampleRateCodeToHz (int code);
int hzToSampleRateCode (int hz);
juce::String sampleRateCodeToText (int code);
juce::String hzToText (int hz);

int resolutionCodeToBits (int code);
int bitsToResolutionCode (int bits);
juce::String resolutionCodeToText (int code);
juce::String bitsToText (int bits);

juce::String startModeToKey (int mode);
int startModeFromKey (const juce::String& key);

/** Names of the synchronised units: 0 "Standalone", 1 "Master", 2-4 "Slave1".."Slave3". */
juce::String syncUnitName (int index);
/** The index whose name equals the text, or -1. */
int syncUnitFromName (const juce::String& name);

int getModelChannelCount (int model);
int getMaxChannelCount (int model, int sampleRateCode);
bool isSampleRateSupported (int sampleRateCode, int model);
bool isResolutionSupported (int resolutionCode, int model);
bool modelSupportsMidiFile (int model);
bool modelStoresSongAsSegments (int model);

/** The composed error text of the table, or an empty string for a code outside 0-12. */
juce::String composeErrorMessage (int code, int ctxid, const juce::String& filePath);
/** Long warning and help texts, ids 0-16. */
juce::String getMessageText (int id);

/** Whole seconds as mm:ss, or h:mm:ss from one hour on. */
juce::String formatDuration (juce::int64 seconds);
/** A copy with every character above code 127 replaced by '_'. */
juce::String toAsciiFileName (const juce::String& text);
/** The file's path relative to the folder when it lies inside it, else empty. */
juce::String getPathInside (const juce::File& file, const juce::File& folder);
