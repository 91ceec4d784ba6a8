#pragma once

#include "SongProjectLibraryNode.h"
#include "core/GlobalProgressThread.h"

/** The song library: scans the Project Library's ".songprj" files into a tree of nodes.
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

    juce::CriticalSection& lock;
    SongProjectLibraryNode::Ptr root;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongProjectLibrary)
};
