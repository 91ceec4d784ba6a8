/*
 * Scans the library folder for playlist files and builds a tree of nodes from them. The scan runs
 * either as a job on the shared progress pool or directly on the calling thread. run() publishes a
 * fresh root under the library lock and then fills it depth-first, appending each child under that
 * lock, so readers holding it see a tree that grows but stays consistent. shutdown() and
 * signalStop() set cancelRequested, which is checked before each file and folder. The running flag
 * lets shutdown() wait until run() has returned, and finished() broadcasts one change message per
 * completed scan.
 */
#include "PlaylistProjectLibrary.h"
#include "LibraryPaths.h"

PlaylistProjectLibrary::PlaylistProjectLibrary (juce::CriticalSection& libraryLock)
    : GlobalProgressThread::Job (GlobalProgressThread::Job::playlistLibraryScanKey, false),
      lock (libraryLock)
{}

PlaylistProjectLibrary::~PlaylistProjectLibrary() { shutdown(); }

void PlaylistProjectLibrary::startScan()
{
    // Cleared before queuing, so a cancel left over from an earlier shutdown() or signalStop()
    // does not end the new scan at once.
    cancelRequested = false;
    GlobalProgressThread::addJob (this);
}

void PlaylistProjectLibrary::scanNow()
{
    cancelRequested = false;
    // Follows the same started, run, finished sequence the pool would, so listeners get the change
    // message just as after a pooled scan.
    started();
    run();
    finished();
}

void PlaylistProjectLibrary::shutdown()
{
    // Nothing of this library may stay in the pool once it goes: not even its finished().
    GlobalProgressThread::removeJobsWithKey (getKey());
    // Set after the queued jobs are removed, so a run() already in progress stops at its next
    // check in scanLocation().
    cancelRequested = true;
    GlobalProgressThread::withdrawJob (this);
    // Polls in 5 ms steps until run() clears the flag; the destructor calls shutdown(), so no scan
    // still touches the members when they go.
    while (running)
        juce::Thread::sleep (5);
}

void PlaylistProjectLibrary::started() {}

void PlaylistProjectLibrary::run()
{
    running = true;
    auto folder = LibraryPaths::getProjectLibraryFolder();
    // The new root replaces the old one before it is filled, so a reader taking the lock meanwhile
    // sees an empty or partly filled tree, not the previous one.
    PlaylistProjectLibraryNode::Ptr newRoot = new PlaylistProjectLibraryNode (folder);
    {
        const juce::ScopedLock sl (lock);
        root = newRoot;
    }
    // The node constructor has already tried to create the folder; if it is still no directory,
    // the root stays empty.
    if (folder.isDirectory())
        scanLocation (*newRoot);
    running = false;
}

void PlaylistProjectLibrary::finished() { sendChangeMessage(); }

void PlaylistProjectLibrary::scanLocation (PlaylistProjectLibraryNode& node)
{
    juce::Array<juce::File> files, folders;
    LibraryPaths::listFolder (
        node.file, juce::String ("*") + LibraryPaths::playlistProjectExtension, files, folders);
    // A writer's leftover temporary is no second playlist.
    files.removeIf ([] (const juce::File& f) { return LibraryPaths::isLeftOutOfScans (f); });

    for (auto& file : files)
    {
        if (cancelRequested)
            return;
        // Loaded with showErrors false, so a broken file puts no message in front of the user
        // during a scan.
        auto playlist = std::make_unique<PlaylistProject> (file, false);
        // An empty projectFile marks a playlist that could not be opened; it gets no node.
        if (playlist->projectFile == juce::File())
            continue; // vanished since it was listed
        PlaylistProjectLibraryNode::Ptr child =
            new PlaylistProjectLibraryNode (std::move (playlist));
        // Only the append is locked; the file is read outside the lock, so readers are not held up
        // by disk access.
        const juce::ScopedLock sl (lock);
        node.children.add (child);
    }

    for (auto& folder : folders)
    {
        if (cancelRequested)
            return;
        if (folder.getFileName() == "PlaylistLib")
            continue;
        PlaylistProjectLibraryNode::Ptr child = new PlaylistProjectLibraryNode (folder);
        // The subfolder is filled before it is attached, so readers see it only once scanned;
        // after a cancel it is still attached with what it had so far.
        scanLocation (*child);
        const juce::ScopedLock sl (lock);
        node.children.add (child);
    }
}
