#pragma once

#include "TargetTreeNode.h"
#include "core/GlobalProgressThread.h"
#include <juce_events/juce_events.h>

/** The content of one target (a folder or a device disk) as a tree of folders, songs and
    playlists, scanned as a background job. Removes the left-overs of interrupted exports (song
    folders that still hold a completion marker no live process holds) on the way; a folder that
    another process is still filling is skipped.

    Threads: run() on a worker of the job pool (or on the caller's thread for scanNow); setRoot,
    the timer, finished(), refreshNode and the change messages on the message thread. `lock`
    guards replacing the root node and every change of a folder's children; readers on the
    message thread take it too. `rootPath` is guarded by the same lock. */
class AllTargetCollection final : public GlobalProgressThread::Job,
                                  public juce::ChangeBroadcaster,
                                  private juce::Timer
{
public:
    AllTargetCollection();
    ~AllTargetCollection() override;

    /** Drops the current tree and, when the path exists, scans it 200 ms later (repeated calls in
        quick succession give one scan). A missing path gives an empty tree at once. */
    void setRoot (const juce::String& path);
    juce::String getRootPath() const;

    /** Scans on this thread, sorts the tree and sends the change message (the command-line
        companion, tests and benchmarks). */
    void scanNow();
    /** Cancels a scan and waits until its run has returned. */
    void shutdown();

    /** The current tree; read it under getLock(). */
    TargetTreeNode::Ptr getRootNode() const;
    juce::CriticalSection& getLock() { return lock; }

    TargetTreeNode::Ptr findNodeForFile (const juce::File& file) const;
    TargetTreeNode::Ptr
    findNodeByLibraryPath (const juce::String& path, const juce::String& name, int type) const;
    /** Re-reads the node of the file and sends a change message; false when there is none. */
    bool refreshNode (const juce::File& file);
    juce::int64 getSizeOnDisk() const;

    void run() override;
    void finished() override;
    void signalStop() override { cancelRequested = true; }

    /** Adds a node to the current tree below the folder nodes of its path, creating them as
        needed. */
    void addNode (TargetTreeNode::Ptr node);

private:
    void timerCallback() override;
    void scanFolder (const juce::File& folder);
    /** Deletes an unfinished song folder that no live process is filling; never the root, never
        through a link. True when the folder is not to be scanned (it was unfinished). */
    bool deleteUnfinishedFolder (const juce::File& folder);
    void addNodeToTree (TargetTreeNode& tree, TargetTreeNode::Ptr node);
    TargetTreeNode::Ptr getOrCreateFolderNode (TargetTreeNode& tree, const juce::File& folder);

    mutable juce::CriticalSection lock;
    juce::String rootPath;
    // The root folder and tree of the running scan (job thread only): a scan cancelled by
    // setRoot finishes into its own tree, never into the next one.
    juce::File scanRoot;
    TargetTreeNode::Ptr scanRootNode;
    TargetTreeNode::Ptr rootNode;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllTargetCollection)
};
