#include "ExportPaths.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "target/TargetLayout.h"

namespace ExportPaths
{
juce::String toDeviceName (const juce::String& name)
{
    auto safe = LibraryPaths::toSafeDeviceFileName (name);
    // FAT silently drops trailing dots and spaces: "Live." would be written as "Live" while the
    // set file or playlist still says "Live.".
    int end = safe.length();
    while (end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' '))
        --end;
    if (end < safe.length())
        safe = safe.substring (0, end) + juce::String::repeatedString ("_", safe.length() - end);
    return safe.isEmpty() ? juce::String ("_") : safe;
}

juce::StringArray getLibraryFolders (const juce::File& projectFile, int projectType)
{
    juce::StringArray folders;
    if (projectFile == juce::File())
        return folders;
    auto model = LibraryPaths::getDeviceModelOfFile (projectFile);
    auto section = LibraryPaths::getSectionFolder (model, projectType);
    if (section == juce::File() || ! projectFile.isAChildOf (section))
        return folders;
    for (auto f = projectFile.getParentDirectory(); f != section && f.isAChildOf (section);
         f = f.getParentDirectory())
        folders.insert (0, toDeviceName (f.getFileName()));
    return folders;
}

juce::File
getTargetFolder (const juce::File& root, int model, int projectType, const juce::File& projectFile)
{
    auto content = TargetLayout::getContentFolder (model, projectType);
    if (content.isEmpty() || root == juce::File())
        return {};
    auto folder = root.getChildFile (content);
    for (auto& name : getLibraryFolders (projectFile, projectType))
        folder = folder.getChildFile (name);
    return folder;
}

juce::File getSongTargetFile (const juce::File& root, int model, const SongProject& song)
{
    auto folder = getTargetFolder (root, model, song.songType, song.projectFile);
    if (folder == juce::File())
        return {};
    auto name = toDeviceName (song.songName);
    if (song.songType == ProjectType::StereoSong)
        return folder.getChildFile (name + ".wav");
    auto songFolder = folder.getChildFile (name);
    if (model == DeviceModel::QuenA || model == DeviceModel::QuenB)
        return songFolder.getChildFile (TargetLayout::quenSetFileName);
    // The scan takes a folder for a song when its set file is named like the folder.
    return songFolder.getChildFile (name + ".set");
}

juce::File getPlaylistTargetFile (const juce::File& root, int model, const PlaylistProject& list)
{
    auto folder = getTargetFolder (root, model, list.projectType, list.projectFile);
    if (folder == juce::File())
        return {};
    return folder.getChildFile (toDeviceName (list.playlistName) + ".play");
}
} // namespace ExportPaths
