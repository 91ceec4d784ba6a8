/*
 * Maps each device model and project type to the folder and settings file name its content uses,
 * and inspects what is actually on a device disk. The folder and name functions are pure lookups
 * on DeviceModel and ProjectType values, and getSegmentNumber parses the numbered segment names
 * that a set file's name leads to. The disk helpers use lstat and realpath, so a symbolic link is
 * seen as a link and cannot carry a path out of a folder. spellAsOnDisk matches path parts
 * ignoring letter case, as a FAT disk does.
 */
#include "TargetLayout.h"
#include "core/FatNames.h"
#include "core/SafeXml.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace TargetLayout
{
namespace
{
    // Adds a separator only when `a` lacks a trailing one, so "A" and "A/" joined with "B" both
    // give "A/B" where the separator is "/"; an empty `b` yields `a` with exactly one trailing
    // separator.
    juce::String joinFolders (const juce::String& a, const juce::String& b)
    {
        auto sep = juce::File::getSeparatorString();
        return (a.endsWith (sep) ? a : a + sep) + b;
    }

    /** The real path of the longest existing ancestor of the file, with the rest appended. */
    juce::String realPathOf (const juce::File& file)
    {
        juce::StringArray rest;
        auto existing = file;
        // The parent-equals-self test stops the climb at the filesystem root, so a path with no
        // existing part cannot loop forever.
        while (! existing.exists() && existing.getParentDirectory() != existing)
        {
            rest.insert (0, existing.getFileName());
            existing = existing.getParentDirectory();
        }
        char buffer[PATH_MAX];
        // realpath needs an existing path, which is why the walk above comes first; when it fails,
        // the unresolved path is used as it stands.
        juce::String path = ::realpath (existing.getFullPathName().toRawUTF8(), buffer) != nullptr
                                ? juce::String::fromUTF8 (buffer)
                                : existing.getFullPathName();
        for (auto& part : rest)
            path = joinFolders (path, part);
        return path;
    }
} // namespace

juce::String getContentFolder (int model, int projectType)
{
    const juce::String music (DeviceFolder::music), recording (DeviceFolder::recording);
    const juce::String multiTrack (DeviceFolder::multiTrack), playlists (DeviceFolder::playlists);

    if (model == DeviceModel::StereoSongs)
        return projectType == ProjectType::StereoSong ? music + juce::File::getSeparatorString()
                                                      : juce::String();

    const bool quen = model == DeviceModel::QuenB || model == DeviceModel::QuenA;
    const bool orvex = model == DeviceModel::Orvex;
    if (! quen && ! orvex && model != DeviceModel::Zentrix)
        return {};

    // A multitrack playlist, for example, goes into the recording folder's playlists folder on the
    // Quen models and into the multitrack folder's on Orvex; Zentrix has no playlist folders and
    // gets an empty string.
    switch (projectType)
    {
        case ProjectType::StereoSong:
            return music;
        case ProjectType::MultitrackSong:
            return quen ? recording : multiTrack;
        case ProjectType::StereoPlaylist:
            return quen || orvex ? joinFolders (music, playlists) : juce::String();
        case ProjectType::MultitrackPlaylist:
            return quen    ? joinFolders (recording, playlists)
                   : orvex ? joinFolders (multiTrack, playlists)
                           : juce::String();
        case ProjectType::Playlist:
            return quen ? joinFolders (recording, playlists) : orvex ? playlists : juce::String();
        default:
            return {};
    }
}

juce::String getSetFileName (int model, const juce::String& songName)
{
    if (model == DeviceModel::QuenB || model == DeviceModel::QuenA)
        return quenSetFileName;
    if (model == DeviceModel::Orvex || model == DeviceModel::Zentrix)
        return FatNames::toDeviceName (songName) + ".set";
    return {};
}

int getSegmentNumber (const juce::String& fileName, const juce::String& base)
{
    const juce::String suffix (").wav");
    // The length test leaves room for "(" plus four characters: base "Live" and "Live(0003).wav"
    // give 4 + 5 + 5 = 14, the digits "0003" and the number 3.
    if (base.isEmpty() || fileName.length() != base.length() + 5 + suffix.length()
        || ! fileName.startsWithIgnoreCase (base + "(") || ! fileName.endsWithIgnoreCase (suffix))
        return -1;
    const auto digits = fileName.substring (base.length() + 1, base.length() + 5);
    if (! digits.containsOnly ("0123456789"))
        return -1;
    return digits.getIntValue();
}

bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && LibraryPaths::toSafeFileName (name) == name;
}

EntryKind getEntryKind (const juce::File& file)
{
    struct stat info;
    // lstat does not follow a final symbolic link, so a link to a folder reports link, not folder;
    // a default File or a failing call reports missing.
    if (file == juce::File() || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return EntryKind::missing;
    if (S_ISLNK (info.st_mode))
        return EntryKind::link;
    if (S_ISREG (info.st_mode))
        return EntryKind::file;
    return S_ISDIR (info.st_mode) ? EntryKind::folder : EntryKind::other;
}

std::unique_ptr<juce::XmlElement> parseDeviceFile (const juce::File& file, juce::int64 maxBytes)
{
    return SafeXml::parseFile (file, maxBytes);
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    // The lexical test comes first; the resolved test then catches a link inside the folder whose
    // target lies outside it.
    if (! file.isAChildOf (folder))
        return false;
    auto realFolder = realPathOf (folder);
    auto realFile = realPathOf (file);
    // Comparing against the folder plus a separator keeps a sibling such as "/a/bc" from counting
    // as inside "/a/b".
    return realFile.startsWith (joinFolders (realFolder, {}));
}

juce::File spellAsOnDisk (const juce::File& root, const juce::File& file)
{
    if (! file.isAChildOf (root) || ! file.exists())
        return file;
    auto spelt = root;
    for (auto& part : juce::StringArray::fromTokens (file.getRelativePathFrom (root), "/", {}))
    {
        if (part.isEmpty())
            continue;
        juce::String match;
        int matches = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 spelt,
                 false,
                 "*",
                 juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            const auto name = entry.getFile().getFileName();
            // An exact match ends the search at once; otherwise each case-insensitive match is
            // counted, so "Live" and "LIVE" both present for a part "live" give 2, and the file
            // comes back unchanged.
            if (name == part)
            {
                match = name;
                matches = 1;
                break;
            }
            if (name.equalsIgnoreCase (part))
            {
                match = name;
                ++matches;
            }
        }
        if (matches != 1)
            return file;
        spelt = spelt.getChildFile (match);
    }
    return spelt;
}

bool holdsWavFile (const juce::File& folder)
{
    // The first entry is enough: the iterator stops looking there.
    juce::RangedDirectoryIterator entries (folder, false, "*.wav", juce::File::findFiles);
    // A default-constructed iterator is the end, so inequality means a first match was found.
    return entries != juce::RangedDirectoryIterator();
}
} // namespace TargetLayout
