#pragma once

#include "ImportJob_MTSong.h"
#include "target/TargetTreeNode.h"

/** One import run as its user asked for it: the source folder, the session the audio goes in,
    the audio destination, how multitrack songs are taken apart, and the chosen items of the
    source's scanned content. The Import panel and the command line both build one; it makes the
    run's jobs, so that the two never build a job differently.

    Threads: any; it holds values and shared, read-only nodes. */
struct ImportRequest
{
    juce::File source;
    juce::String sessionName;
    juce::File audioDestination;
    int syncUnitMode = ImportJob_MTSong::unitModeNotChosen; // or stackedUnits, separateUnits
    bool createProjects = true;  // a project for each song in the Project Library
    int maxFileSizeOption = 1;   // the largest wav file written (1..4)
    bool splitAtMarkers = false; // a multitrack song is split at its markers
    juce::Array<TargetTreeNode::Ptr> items;

    /** True when the file is content of the source folder: nothing outside it is ever read. */
    bool isOnSource (const juce::File& file) const;
    /** Why the item is not taken (empty: it is). */
    juce::String getRefusal (const TargetTreeNode& node) const;
    /** The items a selection brings in: each selected song, stereo wav and playlist, and every
        one inside a selected folder, each once, in selection order (a folder's in tree order). */
    static juce::Array<TargetTreeNode::Ptr>
    collectItems (const juce::ReferenceCountedArray<TargetTreeNode>& selection);
    /** The job of one item; nullptr for a folder. */
    std::unique_ptr<ImportJob> makeJob (const TargetTreeNode::Ptr& node) const;
    /** True when the session is one plain folder name. */
    bool hasPlainSessionName() const;
};
