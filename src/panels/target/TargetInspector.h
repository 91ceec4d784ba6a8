#pragma once

#include "TargetExplorer.h"
#include "ui/PushButton.h"

/** The details of the node selected in a target explorer: a title and a column of caption and
    value rows (rate, resolution, channels, length, size on disk, modification date, MIDI file),
    with the buttons "Mixer" (multitrack songs) and "Edit" (playlists).

    Sizes and dates are read from the disk, so the details are put together on a worker thread
    and shown when they arrive; a newer selection makes an older answer be dropped.

    Threads: message thread, except describe(), which runs on the inspector's worker. */
class TargetInspector final : public juce::Component,
                              public TargetExplorer::Listener,
                              private juce::Button::Listener
{
public:
    struct Row
    {
        juce::String caption, value;
    };

    struct Details
    {
        juce::String title;
        std::vector<Row> rows;
        bool offersMixer = false, offersEdit = false;

        /** The value of the first row with this caption; empty when there is none. */
        juce::String valueOf (const juce::String& caption) const;
    };

    TargetInspector();
    ~TargetInspector() override;

    /** What the inspector shows for a node; reads the disk (sizes, dates, MIDI file). */
    static Details describe (const TargetTreeNode& node);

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

    juce::ThreadPool worker { 1 };
    int generation = 0;
    bool reading = false;
    Details details;
    // The mixer panel and the playlist editor are not part of the program yet: the buttons are
    // shown where they belong, disabled.
    PushButton mixerButton { "Mixer", "Not available yet" };
    PushButton editButton { "Edit", "Not available yet" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetInspector)
};
