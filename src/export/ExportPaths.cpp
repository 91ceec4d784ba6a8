#include "ExportPaths.h"
#include "DeviceNames.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace ExportPaths
{
namespace
{
    /** What one library folder holds that takes a name on the device: its sub-folders and its
        project files of one kind, folders first, each sorted by its name in the library. */
    struct LibraryEntry
    {
        juce::String fileName; // name in the library: the folder's, or the project file's
        bool isFolder = false;
    };

    juce::int64 changeStampOf (const juce::File& folder)
    {
        struct stat info;
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return -1;
        return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    }

    std::vector<LibraryEntry> readLibraryFolder (const juce::File& folder,
                                                 const juce::String& projectExtension)
    {
        std::vector<LibraryEntry> entries;
        auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return entries;
        while (auto* d = ::readdir (dir))
        {
            auto name = juce::String::fromUTF8 (d->d_name);
            if (name == "." || name == "..")
                continue;
            auto type = d->d_type;
            if (type == DT_UNKNOWN)
            {
                struct stat info;
                auto path = folder.getChildFile (name).getFullPathName();
                if (::lstat (path.toRawUTF8(), &info) != 0)
                    continue;
                type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : DT_LNK;
            }
            // Linked folders are no library folders (the library scan does not enter them).
            if (type == DT_DIR)
                entries.push_back ({ name, true });
            else if (type == DT_REG && name.endsWithIgnoreCase (projectExtension))
                entries.push_back ({ name, false });
        }
        ::closedir (dir);
        // Folders first: a new song that collides with a folder takes the counter itself, rather
        // than moving every song below that folder to a new place on the disk.
        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
            if (a.isFolder != b.isFolder)
                return a.isFolder;
            return a.fileName.compare (b.fileName) < 0;
        });
        return entries;
    }

    /** The sorted listing of a library folder, read again only when the folder has changed:
        planning a folder of many songs asks for each of them. */
    std::vector<LibraryEntry> listLibraryFolder (const juce::File& folder,
                                                 const juce::String& projectExtension)
    {
        struct Cached
        {
            juce::int64 stamp;
            std::vector<LibraryEntry> entries;
        };
        static std::mutex mutex;
        static std::map<juce::String, Cached> cache;

        const auto stamp = changeStampOf (folder);
        if (stamp < 0)
            return {};
        const auto key = folder.getFullPathName() + "\n" + projectExtension;
        {
            std::lock_guard<std::mutex> guard (mutex);
            auto found = cache.find (key);
            if (found != cache.end() && found->second.stamp == stamp)
                return found->second.entries;
        }
        auto entries = readLibraryFolder (folder, projectExtension);
        std::lock_guard<std::mutex> guard (mutex);
        if (cache.size() > 512)
            cache.clear();
        cache[key] = { stamp, entries };
        return entries;
    }

    juce::String projectExtensionOf (int projectType)
    {
        return projectType == ProjectType::StereoSong || projectType == ProjectType::MultitrackSong
                   ? LibraryPaths::songProjectExtension
                   : LibraryPaths::playlistProjectExtension;
    }

    /** The device name of one entry of a library folder (a sub-folder, or a project whose device
        name is `ownName`), chosen together with the names of everything else the folder holds
        that lands in the same device folder, ignoring case. The entries keep the order of the
        listing, so every caller (planning, export, playlists) gets the same name. */
    juce::String chooseName (const juce::File& entry,
                             const juce::String& ownName,
                             const juce::String& extension,
                             int projectType)
    {
        const auto projectExtension = projectExtensionOf (projectType);
        const auto listed = listLibraryFolder (entry.getParentDirectory(), projectExtension);
        const auto ownFileName = entry.getFileName();

        juce::Array<DeviceNames::Entry> names;
        int own = -1;
        for (auto& e : listed)
        {
            if (e.fileName == ownFileName)
            {
                own = names.size();
                names.add ({ ownName, extension });
            }
            else if (e.isFolder)
                names.add ({ DeviceNames::toDeviceName (e.fileName), {} });
            else
                names.add ({ DeviceNames::toDeviceName (
                                 e.fileName.dropLastCharacters (projectExtension.length())),
                             extension });
        }
        if (own < 0)
        {
            own = names.size();
            names.add ({ ownName, extension });
        }
        return DeviceNames::makeDistinct (names)[own];
    }

    /** The project's section folder when the project lies inside it, else an empty File. */
    juce::File sectionHolding (const juce::File& projectFile, int projectType)
    {
        if (projectFile == juce::File())
            return {};
        auto model = LibraryPaths::getDeviceModelOfFile (projectFile);
        auto section = LibraryPaths::getSectionFolder (model, projectType);
        return section != juce::File() && projectFile.isAChildOf (section) ? section : juce::File();
    }

    /** The device name of a song or playlist: its own name made a device name and, inside the
        library, kept apart from the other names of its folder. */
    juce::String itemName (const juce::File& projectFile,
                           int projectType,
                           const juce::String& name,
                           const juce::String& extension)
    {
        auto deviceName = DeviceNames::toDeviceName (name);
        if (sectionHolding (projectFile, projectType) == juce::File())
            return deviceName;
        return chooseName (projectFile, deviceName, extension, projectType);
    }
} // namespace

juce::String toDeviceName (const juce::String& name) { return DeviceNames::toDeviceName (name); }

juce::StringArray getLibraryFolders (const juce::File& projectFile, int projectType)
{
    juce::StringArray folders;
    auto section = sectionHolding (projectFile, projectType);
    if (section == juce::File())
        return folders;
    for (auto f = projectFile.getParentDirectory(); f != section && f.isAChildOf (section);
         f = f.getParentDirectory())
        folders.insert (0, chooseName (f, toDeviceName (f.getFileName()), {}, projectType));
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
    const bool stereo = song.songType == ProjectType::StereoSong;
    // A multitrack song is a folder, named in the same space as the library folders beside it.
    auto name = itemName (song.projectFile, song.songType, song.songName, stereo ? ".wav" : "");
    if (stereo)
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
    return folder.getChildFile (
        itemName (list.projectFile, list.projectType, list.playlistName, ".play") + ".play");
}
} // namespace ExportPaths
