#pragma once

#include "PlaylistProjectLibraryNode.h"
#include "core/GlobalProgressThread.h"

/** The playlist library: scans the Project Library's ".playlistprj" files into a tree of nodes.
    Threads: run() on a worker of the job pool (or on the caller's thread for a synchronous scan);
    everything else on the message thread. The shared library lock guards `root` and the nodes
    appended during a scan. */
class PlaylistProjectLibrary final : public GlobalProgressThread::Job,
                                     public juce::ChangeBroadcaster
{
public:
    explicit PlaylistProjectLibrary (juce::CriticalSection& libraryLock);
    ~PlaylistProjectLibrary() override;

    /** Queues a scan on the job pool. */
    void startScan();
    /** Scans on this thread and sends the change message (the command-line companion, tests). */
    void scanNow();
    /** Cancels a scan and waits until its run has returned. */
    void shutdown();

    /** The current tree; read it under the library lock. */
    PlaylistProjectLibraryNode::Ptr getRoot() const { return root; }

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { cancelRequested = true; }

private:
    void scanLocation (PlaylistProjectLibraryNode& node);

    juce::CriticalSection& lock;
    PlaylistProjectLibraryNode::Ptr root;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistProjectLibrary)
};
