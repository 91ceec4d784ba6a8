/*
 * Shows the details of the one selected target node. The worker builds them with describe() off
 * the message thread, and apply() stores them, shows the buttons they offer, lays out and
 * repaints. reading goes true when a request goes out and false when its answer is applied. A null
 * node instead drops the worker's pending request and applies empty details at once.
 */
#include "TargetInspector.h"
#include "ui/MyLookAndFeel.h"

TargetInspector::TargetInspector()
    : worker (
        "TargetInspector",
        [] (const TargetTreeNode::Ptr& node) { return describe (*node); },
        [this] (Details described) {
            reading = false;
            apply (std::move (described));
        })
{
    setComponentID ("TargetInspector");
    // Both buttons start disabled and hidden. apply() only changes their visibility, and nothing
    // here enables them.
    for (auto* button : { &mixerButton, &editButton })
    {
        button->setEnabled (false);
        addChildComponent (button);
    }
    mixerButton.setComponentID ("inspectorMixer");
    editButton.setComponentID ("inspectorEdit");
}

TargetInspector::~TargetInspector() = default;

void TargetInspector::showNode (TargetTreeNode::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (node == nullptr)
    {
        worker.forget();
        reading = false;
        apply ({});
        return;
    }
    reading = true;
    worker.request (std::move (node));
}

void TargetInspector::targetSelectionChanged (TargetExplorer& explorer, TargetTreeNode* node)
{
    // Several selected items have no details of their own.
    showNode (explorer.getNumSelectedItems() == 1 ? TargetTreeNode::Ptr (node) : nullptr);
}

void TargetInspector::apply (Details newDetails)
{
    details = std::move (newDetails);
    mixerButton.setVisible (details.offersMixer);
    editButton.setVisible (details.offersEdit);
    // resized() is called directly because the button row's height depends on the number of detail
    // rows, which may just have changed.
    resized();
    repaint();
}

void TargetInspector::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (6);
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (details.title, area.removeFromTop (28), juce::Justification::centredLeft, true);
    area.removeFromTop (4);
    g.setFont (juce::Font (14.0f));
    for (auto& row : details.rows)
    {
        auto line = area.removeFromTop (22);
        g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::greyLabel));
        // Captions get a fixed 140-wide column, and the value takes the rest of the line.
        g.drawText (row.caption, line.removeFromLeft (140), juce::Justification::centredLeft, true);
        g.setColour (MyLookAndFeel::colourText);
        g.drawText (row.value, line, juce::Justification::centredLeft, true);
    }
}

void TargetInspector::resized()
{
    // The buttons go below the 6 margin, the 32 of title and gap (28 + 4), 22 per row, and 12
    // more. With three rows they sit at y 116. Both share one spot.
    const auto y = 6 + 32 + (int) details.rows.size() * 22 + 12;
    mixerButton.setBounds (6, y, 100, 26);
    editButton.setBounds (6, y, 100, 26);
}
