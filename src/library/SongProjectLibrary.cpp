#include "SongProjectLibrary.h"
#include "LibraryPaths.h"
#include "diagnostics/PerfScope.h"

SongProjectLibrary::SongProjectLibrary (juce::CriticalSection& libraryLock)
    : GlobalProgressThread::Job (GlobalProgressThread::Job::songLibraryScanKey, false), lock (libraryLock)
{
}

SongProjectLibrary::~SongProjectLibrary()
{
    shutdown();
}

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

void SongProjectLibrary::started()
{
    perfStart ("SongProjectLibrary", this);
}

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
    running = false;
}

void SongProjectLibrary::finished()
{
    perfStop ("SongProjectLibrary", this);
    sendChangeMessage();
}

void SongProjectLibrary::_ScanLocation (SongProjectLibraryNode& node)
{
    juce::Array<juce::File> files, folders;
    {
        PerfScope perf ("SongProjectLibrary::_ScanLocation::findChildFiles", &node);
        LibraryPaths::listFolder (node.file, juce::String ("*") + LibraryPaths::songProjectExtension, files, folders);
    }

    for (auto& file : files)
    {
        if (cancelRequested)
            return;
        if (auto song = openSongProject (file, true))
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
