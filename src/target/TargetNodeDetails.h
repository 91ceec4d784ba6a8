#pragma once

#include "TargetTreeNode.h"
#include <vector>

/** What a node of a device disk's content tree tells of itself, as caption and value rows: the
    rate, resolution, channels, length, size on disk, modification date and MIDI file of a song,
    what a stereo file or a playlist holds, the size of a folder, and the node's errors.

    describe() reads the disk (sizes, dates, the MIDI file), so it belongs on a worker thread;
    it reads the node and never changes it. Threads: any. */
struct TargetNodeDetails
{
    struct Row
    {
        juce::String caption, value;
    };

    juce::String title;
    std::vector<Row> rows;
    bool offersMixer = false, offersEdit = false;

    /** The value of the first row with this caption; empty when there is none. */
    juce::String valueOf (const juce::String& caption) const;

    /** The details of the node, read from the disk now. */
    static TargetNodeDetails describe (const TargetTreeNode& node);
};
