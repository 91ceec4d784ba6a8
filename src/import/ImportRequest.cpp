/*
 * Turns the user's selection into import jobs. collectItems flattens selected folders into their
 * song, stereo and playlist nodes. makeJob picks the job class by node type and hands it the
 * request's settings. isOnSource and getRefusal keep items inside the source folder.
 */
#include "ImportRequest.h"
#include "ImportJob_MTSong.h"
#include "ImportJob_Playlist.h"
#include "ImportJob_STSong.h"
#include "library/LibraryPaths.h"
#include "target/TargetLayout.h"

bool ImportRequest::isOnSource (const juce::File& file) const
{
    // An empty source makes every file count as off the source.
    return source != juce::File() && TargetLayout::isInsideFolder (file, source);
}

juce::String ImportRequest::getRefusal (const TargetTreeNode& node) const
{
    if (! isOnSource (node.file))
        return "not a song, stereo wav or playlist on the source: " + node.file.getFullPathName();
    return {};
}

namespace
{
// Folders are walked recursively but never added themselves; nodes of other types are skipped;
// addIfNotAlreadyThere keeps an item selected both directly and through its folder at its first
// position.
void addItems (TargetTreeNode* node, juce::Array<TargetTreeNode::Ptr>& items)
{
    if (node == nullptr)
        return;
    if (node->nodeType == TargetTreeNode::folderNode)
    {
        for (auto* child : node->children)
            addItems (child, items);
        return;
    }
    if (node->nodeType == TargetTreeNode::multitrackNode
        || node->nodeType == TargetTreeNode::stereoNode
        || node->nodeType == TargetTreeNode::playlistNode)
        items.addIfNotAlreadyThere (node);
}
} // namespace

juce::Array<TargetTreeNode::Ptr>
ImportRequest::collectItems (const juce::ReferenceCountedArray<TargetTreeNode>& selection)
{
    juce::Array<TargetTreeNode::Ptr> items;
    for (auto* node : selection)
        addItems (node, items);
    return items;
}

bool ImportRequest::hasPlainSessionName() const
{
    // A name that toSafeFileName would change is not plain.
    return sessionName.isNotEmpty() && LibraryPaths::toSafeFileName (sessionName) == sessionName;
}

std::unique_ptr<ImportJob> ImportRequest::makeJob (const TargetTreeNode::Ptr& node) const
{
    // The node must be non-null: it is dereferenced without a check.
    switch (node->nodeType)
    {
        case TargetTreeNode::multitrackNode:
        {
            ImportJob_MTSong::Options options;
            options.sessionMode = syncUnitMode;
            options.createProject = createProjects;
            options.maxFileSizeOption = maxFileSizeOption;
            options.splitAtMarkers = splitAtMarkers;
            return std::make_unique<ImportJob_MTSong> (
                node, sessionName, audioDestination, options);
        }
        case TargetTreeNode::stereoNode:
            return std::make_unique<ImportJob_STSong> (
                node, sessionName, audioDestination, createProjects);
        case TargetTreeNode::playlistNode:
            // A playlist job takes neither the audio destination nor the project choice.
            return std::make_unique<ImportJob_Playlist> (sessionName, node);
        default:
            return nullptr;
    }
}
