#include "SongProjectLibrary.h"
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/CompletionMarker.h"
#include "core/Settings.h"
#include "diagnostics/PerfScope.h"
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    GlobalProgressThread::removeJobsWithKey (getKey());
    cancelRequested = true;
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
    if (folder.isDirectory())
        _ScanLocation (*newRoot);
    // Songs whose import died before their project was saved have an audio folder with a
    // marker and no project: only a walk of the Audio File Library finds them.
    auto audioLib = LibraryPaths::fileFromStoredPath (Settings::getEffectiveAudioLibraryPath());
    if (! cancelRequested && audioLib != juce::File() && audioLib.isDirectory())
        _RemoveUnfinishedAudioFolders (audioLib);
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
} // namespace

void SongProjectLibrary::_RemoveUnfinishedAudioFolders (const juce::File& audioLibrary)
{
    AudioFolderListing top;
    if (! top.read (AT_FDCWD, audioLibrary.getFullPathName().toRawUTF8(), true))
        return;
    // The song folders are many and independent: they are shared out over a few threads.
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i; (i = next++) < top.subFolders.size() && ! cancelRequested;)
            _RemoveUnfinishedAudioFolder (
                top.fd,
                childFileNamed (audioLibrary, juce::String::fromUTF8 (top.subFolders[i].c_str())),
                top.subFolders[i].c_str());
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

void SongProjectLibrary::_ScanLocation (SongProjectLibraryNode& node)
{
    juce::Array<juce::File> files, folders;
    {
        PerfScope perf ("SongProjectLibrary::_ScanLocation::findChildFiles", &node);
        LibraryPaths::listFolder (
            node.file, juce::String ("*") + LibraryPaths::songProjectExtension, files, folders);
    }

    // Reading and parsing the project files is most of a scan's work: the files of a folder are
    // shared out over the processor's cores, and their nodes appended in the listed order.
    std::vector<std::unique_ptr<SongProject>> songs ((size_t) files.size());
    std::atomic<int> next { 0 };
    auto openFiles = [&] {
        for (int i; (i = next++) < files.size() && ! cancelRequested;)
            songs[(size_t) i] = openSongProject (files.getReference (i), true);
    };
    std::vector<std::thread> helpers;
    auto extraThreads =
        juce::jmin ((int) std::thread::hardware_concurrency() - 1, files.size() / 16, 7);
    for (int i = 0; i < extraThreads; ++i)
        helpers.emplace_back (openFiles);
    openFiles();
    for (auto& t : helpers)
        t.join();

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
        _ScanLocation (*child);
        const juce::ScopedLock sl (lock);
        node.children.add (child);
    }
}
