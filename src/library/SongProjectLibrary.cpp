#include "SongProjectLibrary.h"
#include "LibraryPaths.h"
#include "core/ChildFile.h"
#include "core/CompletionMarker.h"
#include "core/Settings.h"
#include "diagnostics/PerfScope.h"
#include <dirent.h>
#include <thread>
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

void SongProjectLibrary::_RemoveUnfinishedAudioFolders (const juce::File& folder)
{
    // Only folders matter here, and an Audio File Library holds tens of thousands of wav
    // files: the entries' types come from the directory listing itself, without a stat each.
    juce::Array<juce::File> folders;
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (dir))
        {
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            if (name == "." || name == "..")
                continue;
            auto child = childFileNamed (folder, name);
            // Links to folders are left out, as in every library scan.
            if (entry->d_type == DT_DIR || (child.isDirectory() && ! child.isSymbolicLink()))
                folders.add (child);
        }
        ::closedir (dir);
    }
    for (auto& sub : folders)
    {
        if (cancelRequested)
            return;
        // A folder a live import is filling is left alone, and so is everything below it.
        if (CompletionMarker::removeAbandonedFolder (sub) == CompletionMarker::Cleanup::noMarker)
            _RemoveUnfinishedAudioFolders (sub);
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
