#pragma once

#include "SongProjectLibraryNode.h"
#include "core/GlobalProgressThread.h"

/** The song library: scans the Project Library's ".songprj" files into a tree of nodes, and
    removes unfinished songs (a completion marker that no live process holds in their audio
    folder) on the way, with or without a project file.
    Threads: run() on a worker of the job pool (or on the caller's thread for a synchronous scan);
    everything else on the message thread. The shared library lock guards `root` and the nodes
    appended during a scan. */
class SongProjectLibrary final : public GlobalProgressThread::Job, public juce::ChangeBroadcaster
{
public:
    explicit SongProjectLibrary (juce::CriticalSection& libraryLock);
    ~SongProjectLibrary() override;

    /** Queues a scan on the job pool. */
    void startScan();
    /** Scans on this thread and sends the change message (the command-line companion, tests). */
    void scanNow();
    /** Cancels a scan and waits until its run has returned. */
    void shutdown();

    /** The current tree; read it under the library lock. */
    SongProjectLibraryNode::Ptr getRoot() const { return root; }

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { cancelRequested = true; }

private:
    void _ScanLocation (SongProjectLibraryNode& node);
    /** Deletes the folders below the Audio File Library that hold a completion marker no live
        process holds: the audio of imports that died before their project was saved. */
    void _RemoveUnfinishedAudioFolders (const juce::File& audioLibrary);
    /** The same for the folder `name` in the open folder parentFd, and below it. */
    void _RemoveUnfinishedAudioFolder (int parentFd, const juce::File& folder, const char* name);

    juce::CriticalSection& lock;
    SongProjectLibraryNode::Ptr root;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongProjectLibrary)
};
