/*
 * Lays out the Home panel, with the explorer and details groups side by side and the refresh
 * button in the explorer's header. A click on that button, or the end of an export, refreshes
 * every collection. A change to the enabled devices only rebuilds the explorer's tree.
 */
#include "HomePanel.h"

HomePanel::HomePanel (AllProjectCollection& collection) : explorer (collection)
{
    setName ("Home");
    addAndMakeVisible (explorerGroup);
    addAndMakeVisible (detailsGroup);
    addAndMakeVisible (explorer);
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (inspectorPlaceholder);
    refreshButton.setComponentID ("refreshLibrary");
    refreshButton.addListener (this);
}

HomePanel::~HomePanel() { refreshButton.removeListener (this); }

void HomePanel::resized()
{
    auto area = getLocalBounds();
    // The two groups share the width minus a 10 px gap. A width of 810 gives two groups of 400,
    // one on each side of the gap.
    const auto groupWidth = (area.getWidth() - 10) / 2;
    explorerGroup.setBounds (area.removeFromLeft (groupWidth));
    area.removeFromLeft (10);
    detailsGroup.setBounds (area);

    // The content area is taken as relative to its group, so the group's position is added to
    // place the child in the panel.
    explorer.setBounds (explorerGroup.getContentArea() + explorerGroup.getPosition());
    inspectorPlaceholder.setBounds (detailsGroup.getContentArea() + detailsGroup.getPosition());
    refreshButton.setBounds (explorerGroup.getRight() - 28, explorerGroup.getY() + 2, 16, 16);
}

void HomePanel::enabledDeviceListChanged() { explorer.rebuildTree(); }

// An export can change what the library knows of its songs and playlists.
void HomePanel::exportOperationDone() { AllProjectCollection::refreshAll(); }

// This is the only button listened to, so the argument is not needed.
void HomePanel::buttonClicked (juce::Button*) { AllProjectCollection::refreshAll(); }
