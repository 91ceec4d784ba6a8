#include "ExportPaths.h"
#include "DeviceNames.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace ExportPaths
{
juce::String getMidiDeviceName (const SongProject& song)
{
    return song.midiFile != juce::File() ? toDeviceName (song.midiFile.getFileName())
                                         : juce::String();
}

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
                auto path = childFileNamed (folder, name).getFullPathName();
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

    juce::String projectExtensionOf (int projectType)
    {
        return projectType == ProjectType::StereoSong || projectType == ProjectType::MultitrackSong
                   ? LibraryPaths::songProjectExtension
                   : LibraryPaths::playlistProjectExtension;
    }

    /** What follows an item's name on the device: a stereo song is a wav file, a playlist a
        .play file, a multitrack song a folder (like the library folders beside it). */
    juce::String itemExtensionOf (int projectType)
    {
        if (projectType == ProjectType::StereoSong)
            return ".wav";
        return projectType == ProjectType::MultitrackSong ? juce::String() : juce::String (".play");
    }

    /** The device names of one library folder's entries, chosen together. */
    struct FolderNames
    {
        std::map<juce::String, int> indexOf;    // library name → position
        juce::Array<DeviceNames::Entry> wanted; // the name each entry asks for
        juce::StringArray chosen;               // the name each entry gets
    };

    std::shared_ptr<const FolderNames> readFolderNames (const juce::File& folder, int projectType)
    {
        auto names = std::make_shared<FolderNames>();
        const auto projectExtension = projectExtensionOf (projectType);
        for (auto& e : readLibraryFolder (folder, projectExtension))
        {
            names->indexOf[e.fileName] = names->wanted.size();
            if (e.isFolder)
                names->wanted.add ({ DeviceNames::toDeviceName (e.fileName), {} });
            else
                names->wanted.add ({ DeviceNames::toDeviceName (
                                         e.fileName.dropLastCharacters (projectExtension.length())),
                                     itemExtensionOf (projectType) });
        }
        names->chosen = DeviceNames::makeDistinct (names->wanted);
        return names;
    }

    juce::int64 nowNs()
    {
        struct timespec now;
        ::clock_gettime (CLOCK_REALTIME, &now);
        return (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec;
    }

    /** The names of a library folder, worked out again only when the folder has changed:
        planning a folder of many songs asks for each of them. Null for a missing folder.
        The folder's time stamp comes from a clock that ticks coarsely, so two changes within
        one tick leave one stamp: a reading is trusted only when it was made well after the
        stamp, since any change after it then gives a later stamp. */
    std::shared_ptr<const FolderNames> namesOfLibraryFolder (const juce::File& folder,
                                                             int projectType)
    {
        constexpr juce::int64 clockTickNs = 100000000; // far above any file system's tick
        struct Cached
        {
            juce::int64 stamp, readAt;
            std::shared_ptr<const FolderNames> names;
        };
        static std::mutex mutex;
        static std::map<juce::String, Cached> cache;

        const auto stamp = changeStampOf (folder);
        if (stamp < 0)
            return {};
        const auto key = folder.getFullPathName() + "\n" + juce::String (projectType);
        {
            std::lock_guard<std::mutex> guard (mutex);
            auto found = cache.find (key);
            if (found != cache.end() && found->second.stamp == stamp
                && found->second.readAt - stamp > clockTickNs)
                return found->second.names;
        }
        const auto readAt = nowNs();
        auto names = readFolderNames (folder, projectType);
        std::lock_guard<std::mutex> guard (mutex);
        if (cache.size() > 512)
            cache.clear();
        cache[key] = { stamp, readAt, names };
        return names;
    }

    /** The device name of one entry of a library folder (a sub-folder, or a project whose device
        name is `ownName`), chosen together with the names of everything else the folder holds
        that lands in the same device folder, ignoring case. The entries keep the order of the
        listing, so every caller (planning, export, playlists) gets the same name. */
    juce::String chooseName (const juce::File& entry,
                             const juce::String& ownName,
                             bool isFolder,
                             int projectType)
    {
        auto names = namesOfLibraryFolder (entry.getParentDirectory(), projectType);
        juce::Array<DeviceNames::Entry> wanted;
        int own = -1;
        if (names != nullptr)
        {
            auto found = names->indexOf.find (entry.getFileName());
            if (found != names->indexOf.end())
            {
                own = found->second;
                if (names->wanted[own].name == ownName)
                    return names->chosen[own];
            }
            wanted = names->wanted;
        }
        // The project names itself otherwise than its file does, or is not saved yet: the
        // folder's names are chosen again with its own name.
        const DeviceNames::Entry mine { ownName,
                                        isFolder ? juce::String() : itemExtensionOf (projectType) };
        if (own >= 0)
            wanted.set (own, mine);
        else
        {
            own = wanted.size();
            wanted.add (mine);
        }
        return DeviceNames::makeDistinct (wanted)[own];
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
    juce::String itemName (const juce::File& projectFile, int projectType, const juce::String& name)
    {
        auto deviceName = DeviceNames::toDeviceName (name);
        if (sectionHolding (projectFile, projectType) == juce::File())
            return deviceName;
        return chooseName (projectFile, deviceName, false, projectType);
    }
} // namespace

juce::StringArray getLibraryFolders (const juce::File& projectFile, int projectType)
{
    juce::StringArray folders;
    auto section = sectionHolding (projectFile, projectType);
    if (section == juce::File())
        return folders;
    for (auto f = projectFile.getParentDirectory(); f != section && f.isAChildOf (section);
         f = f.getParentDirectory())
        folders.insert (0, chooseName (f, toDeviceName (f.getFileName()), true, projectType));
    return folders;
}

juce::File
getTargetFolder (const juce::File& root, int model, int projectType, const juce::File& projectFile)
{
    auto content = TargetLayout::getContentFolder (model, projectType);
    if (content.isEmpty() || root == juce::File())
        return {};
    auto folder = childFileNamed (root, content);
    for (auto& name : getLibraryFolders (projectFile, projectType))
        folder = childFileNamed (folder, name);
    return folder;
}

juce::File getSongTargetFile (const juce::File& root, int model, const SongProject& song)
{
    auto folder = getTargetFolder (root, model, song.songType, song.projectFile);
    if (folder == juce::File())
        return {};
    const bool stereo = song.songType == ProjectType::StereoSong;
    // A multitrack song is a folder, named in the same space as the library folders beside it.
    auto name = itemName (song.projectFile, song.songType, song.songName);
    if (stereo)
        return childFileNamed (folder, name + ".wav");
    auto songFolder = childFileNamed (folder, name);
    if (model == DeviceModel::QuenA || model == DeviceModel::QuenB)
        return childFileNamed (songFolder, TargetLayout::quenSetFileName);
    // The scan takes a folder for a song when its set file is named like the folder.
    return childFileNamed (songFolder, name + ".set");
}

juce::File getPlaylistTargetFile (const juce::File& root, int model, const PlaylistProject& list)
{
    auto folder = getTargetFolder (root, model, list.projectType, list.projectFile);
    if (folder == juce::File())
        return {};
    return childFileNamed (
        folder, itemName (list.projectFile, list.projectType, list.playlistName) + ".play");
}
} // namespace ExportPaths
