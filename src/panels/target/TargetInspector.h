#pragma once

#include "TargetExplorer.h"
#include "core/LatestRequestWorker.h"
#include "target/TargetNodeDetails.h"
#include "ui/PushButton.h"

/** The details of the node selected in a target explorer: a title and a column of caption and
    value rows (rate, resolution, channels, length, size on disk, modification date, MIDI file),
    with the buttons "Mixer" (multitrack songs) and "Edit" (playlists).

    Sizes and dates are read from the disk, so the details (TargetNodeDetails) are put together
    on the inspector's worker thread and shown when they arrive; a newer selection makes an older
    answer be dropped.

    Threads: message thread; describe() runs on the inspector's worker. */
class TargetInspector final : public juce::Component,
                              public TargetExplorer::Listener,
                              private juce::Button::Listener
{
public:
    using Row = TargetNodeDetails::Row;
    using Details = TargetNodeDetails;

    TargetInspector();
    ~TargetInspector() override;

    /** What the inspector shows for a node; reads the disk (sizes, dates, MIDI file). */
    static Details describe (const TargetTreeNode& node) { return Details::describe (node); }

    /** Shows the node's details once they are read (nullptr shows nothing). */
    void showNode (TargetTreeNode::Ptr node);
    const Details& getDetails() const noexcept { return details; }
    /** True while details asked for have not arrived. */
    bool isReading() const noexcept { return reading; }

    PushButton& getMixerButton() noexcept { return mixerButton; }
    PushButton& getEditButton() noexcept { return editButton; }

    void targetSelectionChanged (TargetExplorer&, TargetTreeNode* node) override;
    void targetContentDeleted (TargetExplorer&, int) override { showNode (nullptr); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override {}
    void apply (Details newDetails);

    LatestRequestWorker<TargetTreeNode::Ptr, Details> worker;
    bool reading = false;
    Details details;
    // The mixer panel and the playlist editor are not part of the program yet: the buttons are
    // shown where they belong, disabled.
    PushButton mixerButton { "Mixer", "Comes with the mixer." };
    PushButton editButton { "Edit", "Comes with the playlist editor." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetInspector)
};
