/*
 * Builds a tree of a target's content by walking its folders recursively on a job-pool worker,
 * then sorts and announces it on the message thread. setRoot replaces the tree at once and arms a
 * 200 ms timer, and the timer queues the job only after any previous run has returned. run()
 * starts from a fresh root node, and scanFolder adds multitrack songs, playlists and stereo WAVs
 * beneath folder nodes created on demand. During the walk, song folders whose completion marker is
 * abandoned are deleted and live ones are skipped.
 */
#include "AllTargetCollection.h"
#include "TargetLayout.h"
#include "core/ChildFile.h"
#include "core/CompletionMarker.h"
#include "core/Vocabulary.h"

namespace
{
// One folder's entries grouped by kind: nothing is loaded until the whole listing has been read,
// so the set file can claim its WAVs before they would become stereo songs.
struct FolderListing
{
    juce::Array<juce::File> wavs, sets, plays, midis, folders;
};
} // namespace

AllTargetCollection::AllTargetCollection()
    : GlobalProgressThread::Job (GlobalProgressThread::Job::targetScanKey, false),
      rootNode (TargetTreeNode::createFolder ({}, {}))
{}

AllTargetCollection::~AllTargetCollection()
{
    stopTimer();
    shutdown();
}

void AllTargetCollection::shutdown()
{
    // Nothing of this collection may stay in the pool once it goes: not even its finished().
    cancelRequested = true;
    GlobalProgressThread::withdrawJob (this);
    // Polls every 5 ms until run() clears running; run() checks cancelRequested between entries,
    // so the wait lasts until it reaches the next check and unwinds.
    while (running)
        juce::Thread::sleep (5);
}

void AllTargetCollection::setRoot (const juce::String& path)
{
    // A queued scan of the old root is dropped and a running one unwinds; that scan adds to its
    // own scanRootNode, not to the node created here.
    GlobalProgressThread::removeJob (this);
    cancelRequested = true;
    {
        const juce::ScopedLock sl (lock);
        rootPath = path;
        // A relative path gives a node with an empty file, which run() also produces and never
        // scans.
        rootNode = TargetTreeNode::createFolder (
            juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(), {});
    }

    // startTimer restarts a running timer, so several calls within 200 ms lead to one scan.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        startTimer (200);
    else
    {
        stopTimer();
        // No scan follows, so listeners learn of the empty tree here.
        sendChangeMessage();
    }
}

juce::String AllTargetCollection::getRootPath() const
{
    const juce::ScopedLock sl (lock);
    return rootPath;
}

void AllTargetCollection::timerCallback()
{
    // A cancelled scan of the previous root may still be returning; the job can only be queued
    // again once it has.
    if (running)
        return;
    stopTimer();
    // Cleared only once no run is going: clearing it earlier would let the cancelled scan of the
    // old root carry on.
    cancelRequested = false;
    GlobalProgressThread::addJob (this);
}

void AllTargetCollection::scanNow()
{
    stopTimer();
    cancelRequested = false;
    // run() and finished() in order on the calling thread, with no timer and no pool.
    run();
    finished();
}

TargetTreeNode::Ptr AllTargetCollection::getRootNode() const
{
    const juce::ScopedLock sl (lock);
    return rootNode;
}

void AllTargetCollection::run()
{
    // Set before anything else, so timerCallback and shutdown see the scan as busy for its whole
    // length.
    running = true;
    juce::File root;
    {
        const juce::ScopedLock sl (lock);
        root = juce::File::isAbsolutePath (rootPath) ? juce::File (rootPath) : juce::File();
        // Each run starts from an empty node for the root. scanRoot and scanRootNode keep this
        // run's target even when setRoot replaces rootNode meanwhile.
        rootNode = TargetTreeNode::createFolder (root, root);
        scanRoot = root;
        scanRootNode = rootNode;
    }
    if (root != juce::File() && root.isDirectory())
        scanFolder (root);
    // Releases this run's reference, so a tree that setRoot has superseded lives only as long as
    // others hold it.
    scanRootNode = nullptr;
    running = false;
}

void AllTargetCollection::finished()
{
    {
        const juce::ScopedLock sl (lock);
        // Children are added in scan order and sorted only here, once the run has returned.
        rootNode->sortChildren();
    }
    sendChangeMessage();
}

//==============================================================================
void AllTargetCollection::scanFolder (const juce::File& folder)
{
    // A folder holding the completion marker is unfinished: a live process (an export from
    // another window or program) is still filling it, or a run died there. Neither is content.
    if (folder != scanRoot)
        switch (CompletionMarker::getState (folder))
        {
            case HeldFileLock::State::live:
                return;
            case HeldFileLock::State::abandoned:
                if (deleteUnfinishedFolder (folder))
                    return;
                // deleteUnfinishedFolder returned false: the folder may not be deleted, or its
                // marker was gone when checked under its lock, so it is scanned as content.
                break;
            case HeldFileLock::State::absent:
                break;
        }

    FolderListing list;
    for (const auto& entry : juce::RangedDirectoryIterator (folder,
                                                            false,
                                                            "*",
                                                            juce::File::findFilesAndDirectories
                                                                | juce::File::ignoreHiddenFiles))
    {
        if (cancelRequested)
            return;
        auto f = entry.getFile();
        // Links could lead anywhere, even out of the target or round in a loop: the device
        // writes none, so they are not content. Nor are devices, pipes or sockets.
        auto kind = TargetLayout::getEntryKind (f);
        // Subfolders are only collected here; they are scanned after this folder's own songs and
        // playlists.
        if (kind == TargetLayout::EntryKind::folder)
            list.folders.add (f);
        if (kind != TargetLayout::EntryKind::file)
            continue;
        auto ext = f.getFileExtension();
        // ".wav", ".set" and ".play" must match exactly, while ".mid" is a case-insensitive prefix
        // that also takes ".midi" and ".MID".
        if (ext == ".wav")
            list.wavs.add (f);
        else if (ext == ".set")
            list.sets.add (f);
        else if (ext == ".play")
            list.plays.add (f);
        else if (ext.startsWithIgnoreCase (".mid"))
            list.midis.add (f);
    }

    // A folder is a multitrack song only with exactly one set file carrying the fixed name or the
    // folder's own name: Intro/Intro.set qualifies, while Intro/Other.set, or two set files, do
    // not.
    if (list.sets.size() == 1)
    {
        auto setFile = list.sets.getFirst();
        if (setFile.getFileName() == TargetLayout::quenSetFileName
            || setFile.getFileNameWithoutExtension() == folder.getFileName())
        {
            juce::StringArray messages;
            if (auto song = TargetMTSong::load (setFile, messages))
            {
                addNodeToTree (*scanRootNode,
                               TargetTreeNode::createMultitrack (scanRoot, song, messages));
                // The song's own WAVs leave the list so they do not appear a second time as stereo
                // songs.
                for (auto& wav : song->getAudioFileList())
                    list.wavs.removeAllInstancesOf (wav);
            }
        }
    }

    for (auto& play : list.plays)
        if (auto playlist = TargetPlaylist::load (play, scanRoot))
            addNodeToTree (*scanRootNode, TargetTreeNode::createPlaylist (scanRoot, playlist));

    for (auto& wav : list.wavs)
    {
        if (cancelRequested)
            return;
        auto audio = AudioFile::Load (wav);
        // A WAV with more than two channels is not listed at all.
        if (audio->getNumChannels() <= 2)
            addNodeToTree (*scanRootNode, TargetTreeNode::createStereo (scanRoot, audio));
    }

    for (auto& sub : list.folders)
    {
        if (cancelRequested)
            return;
        scanFolder (sub);
    }
}

bool AllTargetCollection::deleteUnfinishedFolder (const juce::File& folder)
{
    // The target itself is never deleted, and nothing reached through a link: only a real
    // folder inside the target.
    if (folder == scanRoot || folder.isSymbolicLink()
        || ! TargetLayout::isInsideFolder (folder, scanRoot))
        return false;
    // The marker decides again under its lock: the writer may have come back meanwhile. A
    // folder that is still unfinished is not content, even when it could not be deleted.
    return CompletionMarker::removeAbandonedFolder (folder) != CompletionMarker::Cleanup::noMarker;
}

void AllTargetCollection::addNode (TargetTreeNode::Ptr node)
{
    auto tree = getRootNode();
    addNodeToTree (*tree, node);
}

void AllTargetCollection::addNodeToTree (TargetTreeNode& tree, TargetTreeNode::Ptr node)
{
    auto parentNode = getOrCreateFolderNode (tree, node->getHoldingFolder());
    const juce::ScopedLock sl (lock);
    // The node's parent is a raw pointer; the parent's children array holds the reference.
    node->parent = parentNode.get();
    parentNode->children.add (node);
}

TargetTreeNode::Ptr AllTargetCollection::getOrCreateFolderNode (TargetTreeNode& tree,
                                                                const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    TargetTreeNode::Ptr current = &tree;
    // Splits the folder's path inside the tree's folder on both separators: tree /T and folder
    // /T/A/B give A and B. A folder equal to the tree's own gives no parts, and the tree itself is
    // returned.
    auto parts = juce::StringArray::fromTokens (getPathInside (folder, current->file), "/\\", {});
    parts.removeEmptyStrings();
    for (auto& part : parts)
    {
        auto path = childFileNamed (current->file, part);
        TargetTreeNode::Ptr next;
        // If two folder children match, the last one wins.
        for (auto* child : current->children)
            if (child->nodeType == TargetTreeNode::folderNode && child->file == path)
                next = child;
        if (next == nullptr)
        {
            // The new folder inherits the current node's root, so every node knows its target.
            next = TargetTreeNode::createFolder (current->root, path);
            next->parent = current.get();
            current->children.add (next);
        }
        current = next;
    }
    return current;
}

//==============================================================================
TargetTreeNode::Ptr AllTargetCollection::findNodeForFile (const juce::File& file) const
{
    const juce::ScopedLock sl (lock);
    return rootNode->findNodeForFile (file);
}

TargetTreeNode::Ptr AllTargetCollection::findNodeByLibraryPath (const juce::String& path,
                                                                const juce::String& name,
                                                                int type) const
{
    const juce::ScopedLock sl (lock);
    return rootNode->findNodeByLibraryPath (path, name, type);
}

bool AllTargetCollection::refreshNode (const juce::File& file)
{
    auto node = findNodeForFile (file);
    if (node == nullptr)
        return false;
    // The node is found under the lock but reloaded outside it, without a rescan.
    node->reload();
    sendChangeMessage();
    return true;
}

juce::int64 AllTargetCollection::getSizeOnDisk() const
{
    const juce::ScopedLock sl (lock);
    return rootNode->getSizeOnDisk();
}
