#pragma once

#include <juce_core/juce_core.h>

/** The Project Library's folder layout and what a path inside it tells: the device model and the
    kind of project. Also the rules that keep names and locations read from files inside the folders
    they belong to. Pure functions; any thread. */
namespace LibraryPaths
{
inline constexpr const char* stereoSongsFolderName = "Stereo Songs";
inline constexpr const char* multitrackSongsFolderName = "Multitrack Songs";
inline constexpr const char* stereoPlaylistsFolderName = "Stereo Playlists";
inline constexpr const char* multitrackPlaylistsFolderName = "Multitrack Playlists";
inline constexpr const char* playlistsFolderName = "Playlists";
inline constexpr const char* songProjectExtension = ".songprj";
inline constexpr const char* playlistProjectExtension = ".playlistprj";
inline constexpr const char* completionMarkerName = "_marker_.tmp";

juce::File getProjectLibraryFolder();

/** <Project Library>/<device folder>; the Project Library itself for other codes. */
juce::File getDeviceFolder (int deviceModel);
juce::File getStereoSongsFolder();
/** The folder of a library section; an empty File for other project types. */
juce::File getSectionFolder (int deviceModel, int projectType);

int getDeviceModelOfFile (const juce::File& file);
int getDeviceModelOfLegacyFile (const juce::File& file);
int getProjectTypeOfFile (const juce::File& file);
bool isInSameSection (const juce::File& a, const juce::File& b);

/** The first folder name of the file's path relative to the Project Library. */
juce::String getFirstFolderName (const juce::File& file);

/** A file from a path stored in a project or device file: absolute paths only, with "." and
    ".." resolved, so that a folder test on the result is honest. Anything else gives an
    empty File. */
juce::File fileFromStoredPath (const juce::String& path);

/** True for an existing regular file (not a device, pipe or folder). */
bool isRegularFile (const juce::File& file);

/** What one stat() tells about a file. The modification time has millisecond precision, so
    a file rewritten within the same second is still seen to have changed. */
struct FileFacts
{
    bool exists = false;
    bool isRegular = false;
    juce::int64 modifiedMs = 0;
};
FileFacts statFile (const juce::File& file);
/** The modification time of a regular file in milliseconds, 0 for anything else. */
juce::int64 getModificationMs (const juce::File& file);

/** A name that stays one file name inside its folder: '/', '\\' and control characters become
    '_', and the names "." and ".." become "_". Names written to a device disk follow the FAT
    rule of FatNames instead. */
juce::String toSafeFileName (const juce::String& name);

/** Lists the folder's files matching the pattern, then its sub-folders, neither recursive,
    in the order the file system returns them. Symbolic links to folders are left out, so a
    link loop cannot make a scan endless. */
void listFolder (const juce::File& folder,
                 const juce::String& filePattern,
                 juce::Array<juce::File>& files,
                 juce::Array<juce::File>& folders);

/** The file a writer's save temporary stands for: "Name_temp1a2b3c4d.ext", or the same hidden
    behind a leading dot, is written beside "Name.ext" and renamed over it (the hexadecimal part is
    one to eight digits). An empty File for any other name. */
juce::File getSaveTemporaryTarget (const juce::File& file);
/** True for a file the library scans leave out: a hidden file (its name begins with a dot), or
    the save temporary of a file that is there (a temporary alone is the only copy of a file's
    first save and is kept). */
bool isLeftOutOfScans (const juce::File& file);
/** The folder itself when nothing of that name exists, else name(1), name(2), ... */
juce::File makeUniqueFolder (const juce::File& folder);
/** The file itself when nothing of that name exists, else base(1).ext, base(2).ext, ... */
juce::File makeUniqueFile (const juce::File& file);
} // namespace LibraryPaths
