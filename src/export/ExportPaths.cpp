#include "ExportPaths.h"
#include "DeviceNames.h"
#include "ExportPreviousContent.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/NumberText.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "library/SongProjectReader.h"
#include "target/TargetLayout.h"
#include <ctime>
#include <dirent.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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

    /** When a folder last changed, and which folder it is: a disk put in at the same place is
        another folder. */
    struct ChangeStamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        juce::int64 changedNs = -1;

        bool operator== (const ChangeStamp&) const = default;
    };

    ChangeStamp changeStampOf (const juce::File& folder)
    {
        struct stat info;
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return {};
        return { info.st_dev,
                 info.st_ino,
                 (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
    }

    juce::int64 nowNs()
    {
        struct timespec now;
        ::clock_gettime (CLOCK_REALTIME, &now);
        return (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec;
    }

    /** What `read` makes of a folder, read again only when the folder has changed: planning a
        folder of many songs asks for each of them. Null for a missing folder. The folder's time
        stamp comes from a clock that ticks coarsely (FAT: two seconds), so two changes within one
        tick leave one stamp: a reading is trusted only when it was made more than `tickNs` after
        the stamp, since any change after it then gives a later stamp. */
    template <typename Content>
    std::shared_ptr<const Content> readCached (const juce::File& folder,
                                               const juce::String& key,
                                               juce::int64 tickNs,
                                               std::function<std::shared_ptr<const Content>()> read)
    {
        struct Cached
        {
            ChangeStamp stamp;
            juce::int64 readAt;
            std::shared_ptr<const Content> content;
        };
        static std::mutex mutex;
        static std::map<juce::String, Cached> cache;

        const auto stamp = changeStampOf (folder);
        if (stamp.changedNs < 0)
            return {};
        {
            std::lock_guard<std::mutex> guard (mutex);
            auto found = cache.find (key);
            if (found != cache.end() && found->second.stamp == stamp
                && found->second.readAt - stamp.changedNs > tickNs)
                return found->second.content;
        }
        const auto readAt = nowNs();
        auto content = read();
        std::lock_guard<std::mutex> guard (mutex);
        if (cache.size() > 512)
            cache.clear();
        cache[key] = { stamp, readAt, content };
        return content;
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
        std::vector<LibraryEntry> entries;      // in the listing's order
        juce::Array<DeviceNames::Entry> wanted; // the name each entry asks for
        juce::StringArray chosen;               // the name each entry gets
    };

    std::shared_ptr<const FolderNames> readFolderNames (const juce::File& folder, int projectType)
    {
        auto names = std::make_shared<FolderNames>();
        const auto projectExtension = projectExtensionOf (projectType);
        names->entries = readLibraryFolder (folder, projectExtension);
        for (auto& e : names->entries)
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

    /** The names of a library folder, worked out again only when the folder has changed. */
    std::shared_ptr<const FolderNames> namesOfLibraryFolder (const juce::File& folder,
                                                             int projectType)
    {
        constexpr juce::int64 clockTickNs = 100000000; // far above a local file system's tick
        return readCached<FolderNames> (folder,
                                        "library\n" + folder.getFullPathName() + "\n"
                                            + juce::String (projectType),
                                        clockTickNs,
                                        [&] { return readFolderNames (folder, projectType); });
    }

    /** The multitrack songs a folder of the target holds, by their folder's name as FAT compares
        it (DeviceNames::foldedName): who each one's set file says it is. Folders without a
        readable set file naming a song are left out: nothing says whose they are. */
    struct SongsOnDisk
    {
        std::map<juce::String, ExportPreviousContent::SongOnDisk> byName;
    };

    std::shared_ptr<const SongsOnDisk> readSongsOnDisk (const juce::File& folder, int model)
    {
        auto songs = std::make_shared<SongsOnDisk>();
        const bool quen = model == DeviceModel::QuenA || model == DeviceModel::QuenB;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        {
            const auto songFolder = entry.getFile();
            if (TargetLayout::getEntryKind (songFolder) != TargetLayout::EntryKind::folder)
                continue;
            const auto name = songFolder.getFileName();
            auto song = ExportPreviousContent::readSongOnDisk (
                childFileNamed (songFolder, quen ? TargetLayout::quenSetFileName : name + ".set"));
            if (song.songName.isNotEmpty())
                songs->byName[DeviceNames::foldedName (name)] = song;
        }
        return songs;
    }

    std::shared_ptr<const SongsOnDisk> songsOnDisk (const juce::File& folder, int model)
    {
        constexpr juce::int64 fatClockTickNs = 3000000000; // FAT keeps two-second time stamps
        return readCached<SongsOnDisk> (folder,
                                        "disk\n" + folder.getFullPathName() + "\n"
                                            + juce::String (model),
                                        fatClockTickNs,
                                        [&] { return readSongsOnDisk (folder, model); });
    }

    /** Who a song of the library is: what its set file on a disk would say. */
    using SongIdentity = ExportPreviousContent::SongOnDisk;

    /** Read from the project file, and kept while the file is unchanged. */
    SongIdentity identityOfProject (const juce::File& file)
    {
        struct Known
        {
            juce::int64 changedNs, size;
            SongIdentity identity;
        };
        static std::mutex mutex;
        static std::map<juce::String, Known> known;

        struct stat info;
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};
        const auto changedNs =
            (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
        const auto key = file.getFullPathName();
        {
            std::lock_guard<std::mutex> guard (mutex);
            auto found = known.find (key);
            if (found != known.end() && found->second.changedNs == changedNs
                && found->second.size == (juce::int64) info.st_size)
                return found->second.identity;
        }
        SongIdentity identity;
        SongProjectReader reader;
        if (reader.read (file))
            for (const auto& item : reader.topLevel)
            {
                if (item.tag == SongProjectReader::songName)
                    identity.songName = item.toString();
                else if (item.tag == SongProjectReader::timestamp)
                    identity.timestamp = NumberText::toInt64 (item.toString());
            }
        std::lock_guard<std::mutex> guard (mutex);
        if (known.size() > 4096)
            known.clear();
        known[key] = { changedNs, (juce::int64) info.st_size, identity };
        return identity;
    }

    /** Device names for the entries of one library folder, `own` among them, in the device
        folder that already holds `onDisk`: a name in use there by a song keeps that song. An
        entry whose song is on the disk under the name it asks for is named before the other
        projects, and a name that would land on another song's folder is not given (the entry
        takes a counter suffix instead). Folders stay first, as without a disk. */
    juce::StringArray chooseWithDisk (const FolderNames* names,
                                      const juce::File& libraryFolder,
                                      const juce::Array<DeviceNames::Entry>& wanted,
                                      int own,
                                      const SongIdentity& ownIdentity,
                                      const SongsOnDisk& onDisk)
    {
        const auto count = wanted.size();
        auto isFolder = [&] (int i) {
            return i != own && names != nullptr && (size_t) i < names->entries.size()
                   && names->entries[(size_t) i].isFolder;
        };
        std::vector<std::optional<SongIdentity>> identities ((size_t) count);
        auto identityOf = [&] (int i) -> const SongIdentity& {
            auto& identity = identities[(size_t) i];
            if (! identity)
                identity = i == own ? ownIdentity
                                    : identityOfProject (childFileNamed (
                                        libraryFolder, names->entries[(size_t) i].fileName));
            return *identity;
        };
        /** The song on the disk under `name` when it is not entry i's own song. */
        auto takenFrom = [&] (int i, const juce::String& name) {
            auto found = onDisk.byName.find (DeviceNames::foldedName (name));
            if (found == onDisk.byName.end())
                return false;
            const auto& identity = identityOf (i);
            return ExportPreviousContent::isAnotherSong (
                found->second, identity.songName, identity.timestamp);
        };

        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            if (isFolder (i))
                order.push_back (i);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < count; ++i)
                if (! isFolder (i))
                {
                    const bool holds =
                        onDisk.byName.count (DeviceNames::foldedName (wanted[i].name))
                        && ! takenFrom (i, wanted[i].name);
                    if (holds == (pass == 0))
                        order.push_back (i);
                }
        juce::Array<DeviceNames::Entry> ordered;
        for (auto i : order)
            ordered.add (wanted[i]);

        juce::StringArray taken;
        for (;;)
        {
            const auto chosen = DeviceNames::makeDistinct (ordered, taken);
            bool clash = false;
            for (size_t p = 0; p < order.size(); ++p)
                if (! isFolder (order[p]) && takenFrom (order[p], chosen[(int) p]))
                {
                    taken.add (chosen[(int) p]);
                    clash = true;
                }
            if (! clash)
            {
                juce::StringArray byEntry;
                byEntry.ensureStorageAllocated (count);
                for (int i = 0; i < count; ++i)
                    byEntry.add ({});
                for (size_t p = 0; p < order.size(); ++p)
                    byEntry.set (order[p], chosen[(int) p]);
                return byEntry;
            }
        }
    }

    /** The device name of one entry of a library folder (a sub-folder, or a project whose device
        name is `ownName`), chosen together with the names of everything else the folder holds
        that lands in the same device folder, ignoring case. The entries keep the order of the
        listing, so every caller (planning, export, playlists) gets the same name. With the songs
        already in the device folder (`onDisk`, for a multitrack song who is `ownIdentity`), a
        name in use there keeps its song (chooseWithDisk). */
    juce::String chooseName (const juce::File& entry,
                             const juce::String& ownName,
                             bool isFolder,
                             int projectType,
                             const SongsOnDisk* onDisk = nullptr,
                             const SongIdentity& ownIdentity = {})
    {
        auto names = namesOfLibraryFolder (entry.getParentDirectory(), projectType);
        juce::Array<DeviceNames::Entry> wanted;
        int own = -1;
        bool namedAsListed = false;
        if (names != nullptr)
        {
            auto found = names->indexOf.find (entry.getFileName());
            if (found != names->indexOf.end())
            {
                own = found->second;
                namedAsListed = names->wanted[own].name == ownName;
            }
            wanted = names->wanted;
        }
        if (namedAsListed && onDisk == nullptr)
            return names->chosen[own];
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
        if (onDisk != nullptr)
            return chooseWithDisk (
                names.get(), entry.getParentDirectory(), wanted, own, ownIdentity, *onDisk)[own];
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

    /** The device name of a multitrack song's folder in `targetFolder`: as itemName, and never
        the name of a folder there that holds another song (which keeps it: the newcomer takes a
        counter suffix). A stereo song's wav file or a playlist says nothing of whose it is. */
    juce::String
    multitrackSongName (const juce::File& targetFolder, int model, const SongProject& song)
    {
        const auto onDisk = songsOnDisk (targetFolder, model);
        if (onDisk == nullptr || onDisk->byName.empty())
            return itemName (song.projectFile, song.songType, song.songName);
        const SongIdentity identity { song.songName, song.timestamp.toMilliseconds() };
        const auto deviceName = DeviceNames::toDeviceName (song.songName);
        if (sectionHolding (song.projectFile, song.songType) == juce::File())
            return chooseWithDisk (nullptr,
                                   {},
                                   juce::Array<DeviceNames::Entry> {
                                       DeviceNames::Entry { deviceName, juce::String() } },
                                   0,
                                   identity,
                                   *onDisk)[0];
        return chooseName (
            song.projectFile, deviceName, false, song.songType, onDisk.get(), identity);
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
    if (stereo)
        return childFileNamed (folder,
                               itemName (song.projectFile, song.songType, song.songName) + ".wav");
    // A multitrack song is a folder, named in the same space as the library folders beside it.
    const auto name = multitrackSongName (folder, model, song);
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
