/*
 * Works out what a path inside the Project Library says about itself. The first folder name gives
 * the device model, and the first or second folder name gives the project type; both are read from
 * the path relative to the library. It also builds the section folders, turns stored path text
 * into absolute Files, and makes names stay a single file name. listFolder does the library's
 * folder listing, relying on the entry types that readdir reports and calling lstat only when the
 * type is unknown. Hidden files and save temporaries are recognised so that scans can leave them
 * out, and the makeUnique functions find a free "(n)" name.
 */
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace LibraryPaths
{
namespace
{
    juce::String relativePath (const juce::File& file)
    {
        return getPathInside (file, getProjectLibraryFolder());
    }

    // Splits the relative path at the separator. The last part is the file itself, so for
    // "A/B/song.songprj", level 0 gives "A", level 1 gives "B", and level 2 or above gives an
    // empty string.
    juce::String folderAt (const juce::String& relative, int level)
    {
        auto parts = juce::StringArray::fromTokens (relative, juce::File::getSeparatorString(), {});
        // The last part is the file itself; only folders count.
        return level < parts.size() - 1 ? parts[level] : juce::String();
    }

    int modelOfFolderName (const juce::String& name)
    {
        // The range runs through StereoSongs, while getDeviceFolder accepts codes only up to
        // Zentrix. The match ignores case and must cover the whole folder name; a name that
        // matches no model gives None.
        for (int model = DeviceModel::QuenB; model <= DeviceModel::StereoSongs; ++model)
            if (name.equalsIgnoreCase (deviceModelToLibraryFolderName (model)))
                return model;
        return DeviceModel::None;
    }

    juce::String replaceChars (const juce::String& name)
    {
        juce::String result;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();
            // Control characters below 32 and both kinds of slash would split the name or hide
            // part of it; each becomes '_', so "a/b" becomes "a_b". An empty name stays empty.
            bool bad = c < 32 || c == '/' || c == '\\';
            result += bad ? (juce::juce_wchar) '_' : c;
        }
        // A name that is exactly "." or ".." would refer to the folder itself or its parent, so it
        // becomes "_".
        if (result == "." || result == "..")
            return "_";
        return result;
    }
} // namespace

juce::File getProjectLibraryFolder()
{
    return fileFromStoredPath (Settings::getProjectLibraryPath());
}

juce::File getDeviceFolder (int deviceModel)
{
    auto lib = getProjectLibraryFolder();
    // Any code outside QuenB..Zentrix falls back to the Project Library folder itself.
    if (deviceModel >= DeviceModel::QuenB && deviceModel <= DeviceModel::Zentrix)
        return childFileNamed (lib, deviceModelToLibraryFolderName (deviceModel));
    return lib;
}

juce::File getStereoSongsFolder()
{
    return childFileNamed (getProjectLibraryFolder(), stereoSongsFolderName);
}

juce::File getSectionFolder (int deviceModel, int projectType)
{
    // Stereo songs have one shared folder, so the device model is ignored for StereoSong. Every
    // other section lives inside the device folder.
    switch (projectType)
    {
        case ProjectType::StereoSong:
            return getStereoSongsFolder();
        case ProjectType::MultitrackSong:
            return getDeviceFolder (deviceModel).getChildFile (multitrackSongsFolderName);
        case ProjectType::StereoPlaylist:
            return getDeviceFolder (deviceModel).getChildFile (stereoPlaylistsFolderName);
        case ProjectType::MultitrackPlaylist:
            return getDeviceFolder (deviceModel).getChildFile (multitrackPlaylistsFolderName);
        case ProjectType::Playlist:
            return getDeviceFolder (deviceModel).getChildFile (playlistsFolderName);
        default:
            return {};
    }
}

juce::String getFirstFolderName (const juce::File& file)
{
    return folderAt (relativePath (file), 0);
}

int getDeviceModelOfFile (const juce::File& file)
{
    return modelOfFolderName (getFirstFolderName (file));
}

int getDeviceModelOfLegacyFile (const juce::File& file)
{
    auto relative = relativePath (file);
    // Drops eight characters: the seven of "SongLib" and the one that follows them. Matching after
    // that is by prefix, so the first model in the loop whose folder name starts the path wins.
    if (relative.startsWithIgnoreCase ("SongLib"))
        relative = relative.substring (8);
    for (int model = DeviceModel::QuenB; model <= DeviceModel::StereoSongs; ++model)
        if (relative.startsWithIgnoreCase (deviceModelToLibraryFolderName (model)))
            return model;
    return DeviceModel::None;
}

int getProjectTypeOfFile (const juce::File& file)
{
    auto relative = relativePath (file);
    // Stereo songs are recognised by the first folder. All other types are recognised by the
    // second folder, whatever the first one is: "<device>/Playlists/x.playlistprj" gives Playlist.
    if (folderAt (relative, 0).equalsIgnoreCase (stereoSongsFolderName))
        return ProjectType::StereoSong;
    auto second = folderAt (relative, 1);
    if (second.equalsIgnoreCase (multitrackSongsFolderName))
        return ProjectType::MultitrackSong;
    if (second.equalsIgnoreCase (multitrackPlaylistsFolderName))
        return ProjectType::MultitrackPlaylist;
    if (second.equalsIgnoreCase (stereoPlaylistsFolderName))
        return ProjectType::StereoPlaylist;
    if (second.equalsIgnoreCase (playlistsFolderName))
        return ProjectType::Playlist;
    return ProjectType::Undefined;
}

bool isInSameSection (const juce::File& a, const juce::File& b)
{
    auto first = getFirstFolderName (a);
    // An empty first folder never counts as a shared section. That covers a file directly in the
    // library, or a path for which no folder name was found. This comparison is case-sensitive,
    // unlike the model and type lookups.
    return first.isNotEmpty() && first == getFirstFolderName (b);
}

juce::File fileFromStoredPath (const juce::String& path)
{
    // A relative path, or one holding a NUL character, is rejected, so an empty stored setting
    // also gives an empty File.
    if (! path.startsWithChar ('/') || path.containsChar (0))
        return {};
    // Most stored paths are already clean; only those with "." or ".." parts or doubled
    // separators are taken apart.
    if (! path.contains ("/.") && ! path.contains ("//"))
        return juce::File (path.length() > 1 ? path.trimCharactersAtEnd ("/") : path);
    // Only reached for paths with "/." or "//"; "/." also catches hidden names such as "/a/.x",
    // which come out unchanged. Example: "/a/b/../c/./d" keeps a, b, drops b at "..", then adds c
    // and d, giving "/a/c/d". A ".." above the root is dropped, so "/../x" gives "/x".
    juce::StringArray parts;
    for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            if (! parts.isEmpty())
                parts.remove (parts.size() - 1);
            continue;
        }
        parts.add (part);
    }
    return juce::File ("/" + parts.joinIntoString ("/"));
}

// statFile uses stat, not lstat, so a symbolic link to a regular file counts as a regular file.
bool isRegularFile (const juce::File& file) { return statFile (file).isRegular; }

FileFacts statFile (const juce::File& file)
{
    FileFacts facts;
    struct stat info;
    // An empty File, or any stat failure, leaves every fact false and the time at 0.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return facts;
    facts.exists = true;
    facts.isRegular = S_ISREG (info.st_mode);
    // Seconds and nanoseconds are combined into milliseconds. Example: tv_sec 2 and tv_nsec
    // 345678901 give 2000 + 345 = 2345.
    facts.modifiedMs = (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
    return facts;
}

juce::int64 getModificationMs (const juce::File& file)
{
    auto facts = statFile (file);
    return facts.isRegular ? facts.modifiedMs : 0;
}

juce::String toSafeFileName (const juce::String& name) { return replaceChars (name); }

void listFolder (const juce::File& folder,
                 const juce::String& filePattern,
                 juce::Array<juce::File>& files,
                 juce::Array<juce::File>& folders)
{
    // One pass over the folder, told apart by the entry types the directory itself records:
    // a large library is listed without a stat() per entry. Only links and entries of
    // unknown type are looked at more closely.
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    // A folder that cannot be opened adds nothing to either array.
    if (dir == nullptr)
        return;
    const auto parent = folder.getFullPathName().trimCharactersAtEnd ("/") + "/";
    const auto pattern = filePattern.toStdString();
    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;
        auto type = entry->d_type;
        // FNM_CASEFOLD makes the pattern match ignore case, the same way the extension tests
        // elsewhere do.
        const bool matches = ::fnmatch (pattern.c_str(), name, FNM_CASEFOLD) == 0;
        // A folder, or a known non-link entry whose name does not match, is settled without a stat
        // call: a folder goes to folders, and anything else is skipped.
        if (type == DT_DIR || (type != DT_UNKNOWN && type != DT_LNK && ! matches))
        {
            if (type == DT_DIR)
                folders.add (juce::File (parent + juce::String::fromUTF8 (name)));
            continue;
        }
        if (type == DT_LNK && ! matches)
            continue; // a link is never listed as a folder, and this one is no project file
        const juce::File file (parent + juce::String::fromUTF8 (name));
        // With an unknown entry type, lstat decides. A real folder is listed as a folder, while a
        // link is not treated as one here.
        if (type == DT_UNKNOWN)
        {
            struct stat info;
            if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            {
                folders.add (file);
                continue;
            }
        }
        // A file, or a link to anything but a folder, whose name matches.
        if (matches && ! (type != DT_REG && file.isDirectory()))
            files.add (file);
    }
    ::closedir (dir);
}

juce::File getSaveTemporaryTarget (const juce::File& file)
{
    auto base = file.getFileNameWithoutExtension();
    if (base.startsWithChar ('.'))
        base = base.substring (1);
    // Finds the last "_temp" after an optional leading dot. For ".Song_temp1a2b.songprj" the mark
    // is at 4, the digits are "1a2b", and the result is "Song.songprj" in the same folder. If
    // "_temp" is missing or starts the name, the mark is at or below 0, and that rejects the name.
    // Uppercase hexadecimal digits are also rejected.
    const auto mark = base.lastIndexOf ("_temp");
    const auto digits = base.substring (mark + 5);
    if (mark <= 0 || digits.isEmpty() || digits.length() > 8
        || ! digits.containsOnly ("0123456789abcdef"))
        return {};
    return childFileNamed (file.getParentDirectory(),
                           base.substring (0, mark) + file.getFileExtension());
}

bool isLeftOutOfScans (const juce::File& file)
{
    if (file.getFileName().startsWithChar ('.'))
        return true;
    const auto target = getSaveTemporaryTarget (file);
    // A temporary whose target is missing is still scanned, because it holds the only copy.
    return target != juce::File() && target.exists();
}

juce::File makeUniqueFolder (const juce::File& folder)
{
    if (! folder.exists())
        return folder;
    auto parent = folder.getParentDirectory();
    auto name = folder.getFileName();
    // Counts up from 1 until a name is free, so "Folder" becomes "Folder(1)", then "Folder(2)".
    // The name is only known to be free at the moment of the check.
    for (int i = 1;; ++i)
    {
        auto candidate = childFileNamed (parent, name + "(" + juce::String (i) + ")");
        if (! candidate.exists())
            return candidate;
    }
}

juce::File makeUniqueFile (const juce::File& file)
{
    if (! file.exists())
        return file;
    auto parent = file.getParentDirectory();
    auto base = file.getFileNameWithoutExtension();
    auto ext = file.getFileExtension();
    for (int i = 1;; ++i)
    {
        // The counter goes before the extension: "Song.songprj" becomes "Song(1).songprj".
        auto candidate = childFileNamed (parent, base + "(" + juce::String (i) + ")" + ext);
        if (! candidate.exists())
            return candidate;
    }
}
} // namespace LibraryPaths
