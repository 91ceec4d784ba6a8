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

    /** Hands every song to `visitor` as soon as it is read, on the scanning thread that read it
        (several at once), before it goes into the tree. A listing that only reports on the songs
        checks each there, then lets go of its tracks, so a library of thousands of songs is
        never held whole. Set it before a scan, on the thread that starts it. */
    void setSongVisitor (std::function<void (SongProject&)> visitor)
    {
        songVisitor = std::move (visitor);
    }

    /** The current tree; read it under the library lock. */
    SongProjectLibraryNode::Ptr getRoot() const { return root; }

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { cancelRequested = true; }

private:
    void _ScanLocation (SongProjectLibraryNode& node, const UnmarkedAudioFolders* unmarked);
    /** Lists the folders below the Audio File Library: those without a completion marker go
        into `unmarked`, those with one into `marked` (and are not entered). */
    void _SurveyAudioFolders (const juce::File& audioLibrary,
                              UnmarkedAudioFolders& unmarked,
                              juce::Array<juce::File>& marked);
    /** Deletes the folder `name` in the open folder parentFd (AT_FDCWD: `name` is a path) when it
        holds a completion marker no live process holds: the audio of an import that died before
        its project was saved. A folder without one is entered, and the same is done below it. */
    void _RemoveUnfinishedAudioFolder (int parentFd, const juce::File& folder, const char* name);

    juce::CriticalSection& lock;
    SongProjectLibraryNode::Ptr root;
    std::function<void (SongProject&)> songVisitor;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongProjectLibrary)
};
