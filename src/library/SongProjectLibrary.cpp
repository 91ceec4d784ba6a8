#include "SongProjectLibrary.h"
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/CompletionMarker.h"
#include "core/Settings.h"
#include "diagnostics/PerfScope.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

SongProjectLibrary::SongProjectLibrary (juce::CriticalSection& libraryLock)
    : GlobalProgressThread::Job (GlobalProgressThread::Job::songLibraryScanKey, false),
      lock (libraryLock)
{}

SongProjectLibrary::~SongProjectLibrary() { shutdown(); }

void SongProjectLibrary::startScan()
{
    cancelRequested = false;
    GlobalProgressThread::addJob (this);
}

void SongProjectLibrary::scanNow()
{
    cancelRequested = false;
    started();
    run();
    finished();
}

void SongProjectLibrary::shutdown()
{
    // Nothing of this library may stay in the pool once it goes: not even its finished().
    GlobalProgressThread::removeJobsWithKey (getKey());
    cancelRequested = true;
    GlobalProgressThread::withdrawJob (this);
    while (running)
        juce::Thread::sleep (5);
}

void SongProjectLibrary::started() { perfStart ("SongProjectLibrary", this); }

void SongProjectLibrary::run()
{
    running = true;
    auto folder = LibraryPaths::getProjectLibraryFolder();
    SongProjectLibraryNode::Ptr newRoot = new SongProjectLibraryNode (folder);
    {
        const juce::ScopedLock sl (lock);
        root = newRoot;
    }
    // The Audio File Library is walked first: the walk tells which song folders hold no
    // completion marker, and the songs read next need no look of their own into those.
    auto audioLib = LibraryPaths::fileFromStoredPath (Settings::getEffectiveAudioLibraryPath());
    const bool walk = audioLib != juce::File() && audioLib.isDirectory();
    UnmarkedAudioFolders unmarked;
    juce::Array<juce::File> marked;
    if (walk && ! cancelRequested)
        _SurveyAudioFolders (audioLib, unmarked, marked);
    if (folder.isDirectory())
        _ScanLocation (*newRoot, walk ? &unmarked : nullptr);
    // The songs above removed the unfinished ones they name. What is left are songs whose
    // import died before their project was saved: a marker and no project.
    for (auto& m : marked)
    {
        if (cancelRequested)
            break;
        _RemoveUnfinishedAudioFolder (AT_FDCWD, m, m.getFullPathName().toRawUTF8());
    }
    running = false;
}

void SongProjectLibrary::finished()
{
    perfStop ("SongProjectLibrary", this);
    sendChangeMessage();
}

namespace
{
/** The sub-folders of one folder of the Audio File Library, and whether it holds a completion
    marker, read from the folder's listing alone: an Audio File Library holds thousands of song
    folders with tens of thousands of wav files, and each folder costs an open, the reads of its
    listing and a close, with no stat() per entry and no walk of the whole path. */
struct AudioFolderListing
{
    int fd = -1; // the folder, kept open while its sub-folders are opened through it
    bool hasMarker = false;
    std::vector<std::string> subFolders;

    AudioFolderListing() = default;
    ~AudioFolderListing()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Opens `name` inside the folder `parentFd` (or the path itself when parentFd is
        AT_FDCWD) and lists it. A link is followed only when asked (the library folder itself
        may be one; a link inside it is never entered). False when it cannot be listed. */
    bool read (int parentFd, const char* name, bool followLink = false)
    {
        fd = ::openat (
            parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return false;
        std::vector<char> buffer (32768);
        for (;;)
        {
            const auto got = ::getdents64 (fd, buffer.data(), buffer.size());
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            for (ssize_t offset = 0; offset < got;)
            {
                const auto* entry = reinterpret_cast<const dirent64*> (buffer.data() + offset);
                offset += entry->d_reclen;
                add (entry->d_name, entry->d_type);
            }
        }
    }

    JUCE_DECLARE_NON_COPYABLE (AudioFolderListing)

private:
    void add (const char* entry, unsigned char type)
    {
        if (std::strcmp (entry, ".") == 0 || std::strcmp (entry, "..") == 0)
            return;
        if (type == DT_UNKNOWN)
        {
            // Links to folders are left out, as in every library scan.
            struct stat info;
            if (::fstatat (fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISDIR (info.st_mode) ? DT_DIR : DT_REG;
        }
        // Whatever the marker's name is given to, the marker's own checks judge it.
        if (std::strcmp (entry, CompletionMarker::fileName) == 0)
            hasMarker = true;
        if (type == DT_DIR)
            subFolders.emplace_back (entry);
    }
};

/** On file systems whose folders count their sub-folders in their links (two, plus one for each
    sub-folder), a folder with two links has no sub-folder: whether it holds a completion marker
    is then one lookup of the marker's name, with no listing read. Elsewhere (network and FUSE
    file systems, btrfs, FAT) every folder is listed. */
struct LeafFolderTest
{
    enum Answer
    {
        notALeaf, // or not known: list the folder
        marker,
        noMarker
    };

    bool linksCountSubFolders = false;
    dev_t device = 0;

    static LeafFolderTest forFolder (int fd)
    {
        LeafFolderTest test;
        struct statfs fs;
        struct stat info;
        if (::fstatfs (fd, &fs) != 0 || ::fstat (fd, &info) != 0)
            return test;
        switch (fs.f_type)
        {
            case EXT4_SUPER_MAGIC: // ext2 and ext3 too
            case XFS_SUPER_MAGIC:
            case TMPFS_MAGIC:
                test.linksCountSubFolders = true;
                test.device = info.st_dev;
                break;
            default:
                break;
        }
        return test;
    }

    /** The folder `name` in parentFd, when it is a folder without sub-folders on the same file
        system: whether the marker's name is in it. */
    Answer findMarkerInLeaf (int parentFd, const char* name) const
    {
        if (! linksCountSubFolders)
            return notALeaf;
        struct stat info;
        if (::fstatat (parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISDIR (info.st_mode)
            || info.st_nlink != 2 || info.st_dev != device)
            return notALeaf;
        const auto markerPath = std::string (name) + "/" + CompletionMarker::fileName;
        if (::fstatat (parentFd, markerPath.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return marker;
        return errno == ENOENT ? noMarker : notALeaf;
    }
};
} // namespace

void SongProjectLibrary::_SurveyAudioFolders (const juce::File& audioLibrary,
                                              UnmarkedAudioFolders& unmarked,
                                              juce::Array<juce::File>& marked)
{
    AudioFolderListing top;
    if (! top.read (AT_FDCWD, audioLibrary.getFullPathName().toRawUTF8(), true))
        return;
    std::mutex found;
    auto add = [&] (const std::string& path, bool hasMarker) {
        const std::scoped_lock sl (found);
        if (hasMarker)
            marked.add (juce::File (juce::String::fromUTF8 (path.c_str())));
        else
            unmarked.paths.insert (path);
    };
    const auto leaves = LeafFolderTest::forFolder (top.fd);
    // Below one folder of the Audio File Library, depth first; a folder that cannot be listed is
    // in neither list (its songs look for their marker themselves).
    std::function<void (int, const std::string&, const char*)> survey =
        [&] (int parentFd, const std::string& path, const char* name) {
            // Most song folders hold wav files only: where the folder itself can tell, the
            // marker is looked up by its name instead of reading the whole listing.
            if (const auto marker = leaves.findMarkerInLeaf (parentFd, name);
                marker != LeafFolderTest::notALeaf)
            {
                add (path, marker == LeafFolderTest::marker);
                return;
            }
            AudioFolderListing listing;
            if (! listing.read (parentFd, name))
                return;
            add (path, listing.hasMarker);
            if (listing.hasMarker)
                return;
            for (auto& sub : listing.subFolders)
            {
                if (cancelRequested)
                    return;
                survey (listing.fd, path + "/" + sub, sub.c_str());
            }
        };
    // The song folders are many and independent: they are shared out over a few threads.
    const auto base = audioLibrary.getFullPathName().toStdString();
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i; (i = next++) < top.subFolders.size() && ! cancelRequested;)
            survey (top.fd, base + "/" + top.subFolders[i], top.subFolders[i].c_str());
    };
    std::vector<std::thread> helpers;
    const auto extraThreads = juce::jmin (
        (int) std::thread::hardware_concurrency() - 1, (int) top.subFolders.size() / 64, 3);
    for (int i = 0; i < extraThreads; ++i)
        helpers.emplace_back (work);
    work();
    for (auto& t : helpers)
        t.join();
}

void SongProjectLibrary::_RemoveUnfinishedAudioFolder (int parentFd,
                                                       const juce::File& folder,
                                                       const char* name)
{
    AudioFolderListing listing;
    if (! listing.read (parentFd, name))
        return;
    // A folder a live import is filling is left alone, and so is everything below it; a dead
    // run's folder goes with everything in it.
    if (listing.hasMarker
        && CompletionMarker::removeAbandonedFolder (folder) != CompletionMarker::Cleanup::noMarker)
        return;
    for (auto& sub : listing.subFolders)
    {
        if (cancelRequested)
            return;
        _RemoveUnfinishedAudioFolder (
            listing.fd, childFileNamed (folder, juce::String::fromUTF8 (sub.c_str())), sub.c_str());
    }
}

void SongProjectLibrary::_ScanLocation (SongProjectLibraryNode& node,
                                        const UnmarkedAudioFolders* unmarked)
{
    juce::Array<juce::File> files, folders;
    {
        PerfScope perf ("SongProjectLibrary::_ScanLocation::findChildFiles", &node);
        LibraryPaths::listFolder (
            node.file, juce::String ("*") + LibraryPaths::songProjectExtension, files, folders);
    }
    // A writer's leftover temporary is no second song.
    files.removeIf ([] (const juce::File& f) { return LibraryPaths::isLeftOutOfScans (f); });

    // Reading and parsing the project files is most of a scan's work: the files of a folder are
    // shared out over the processor's cores, and their nodes appended in the listed order.
    // The files are opened by their names in the folder, held open meanwhile: the system
    // walks the folder's path once, not once per file.
    const int folderFd = files.isEmpty() ? -1
                                         : ::open (node.file.getFullPathName().toRawUTF8(),
                                                   O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::unique_ptr<SongProject>> songs ((size_t) files.size());
    std::atomic<int> next { 0 };
    auto openFiles = [&] {
        for (int i; (i = next++) < files.size() && ! cancelRequested;)
        {
            auto& song = songs[(size_t) i];
            song = openSongProjectInScan (files.getReference (i), folderFd, unmarked);
            if (song != nullptr && songVisitor)
                songVisitor (*song);
        }
    };
    std::vector<std::thread> helpers;
    auto extraThreads =
        juce::jmin ((int) std::thread::hardware_concurrency() - 1, files.size() / 16, 7);
    for (int i = 0; i < extraThreads; ++i)
        helpers.emplace_back (openFiles);
    openFiles();
    for (auto& t : helpers)
        t.join();
    if (folderFd >= 0)
        ::close (folderFd);

    for (auto& song : songs)
    {
        if (cancelRequested)
            return;
        if (song != nullptr)
        {
            SongProjectLibraryNode::Ptr child = new SongProjectLibraryNode (std::move (song));
            const juce::ScopedLock sl (lock);
            node.children.add (child);
        }
    }

    for (auto& folder : folders)
    {
        if (cancelRequested)
            return;
        if (folder.getFileName() == "SongLib")
            continue;
        SongProjectLibraryNode::Ptr child = new SongProjectLibraryNode (folder);
        _ScanLocation (*child, unmarked);
        const juce::ScopedLock sl (lock);
        node.children.add (child);
    }
}
