#include "PanelExternalEditComponent.h"
#include "core/Settings.h"

PanelExternalEditComponent::PanelExternalEditComponent (AppContext& context)
    : detector (*context.drives),
      selector ("Target location:", "Directory location", "External drive location", detector)
{
    setName ("Edit Target");
    addAndMakeVisible (explorerGroup);
    addAndMakeVisible (detailsGroup);
    addAndMakeVisible (selector);
    addAndMakeVisible (explorer);
    addAndMakeVisible (inspector);
    selector.setComponentID ("TargetSelector");

    if (Settings::getPropertiesHolder() != nullptr)
        selector.restoreTargetLocation (Settings::getInSituPanelSelectedTargetLocation());
    selector.addListener (this);
    explorer.addListener (&inspector);
    detector.addListener (this);
}

PanelExternalEditComponent::~PanelExternalEditComponent()
{
    detector.removeListener (this);
    explorer.removeListener (&inspector);
    selector.removeListener (this);
    collection.shutdown();
}

void PanelExternalEditComponent::panelShown()
{
    // The content may have changed while the panel was hidden (an export, another program):
    // every showing scans the target again.
    const auto location = selector.getTargetLocation();
    targetWasAvailable = location.isNotEmpty() && juce::File (location).isDirectory();
    explorer.setTargetRoot (location);
    selector.getDriveSelector().refreshDrives();
}

void PanelExternalEditComponent::resized()
{
    auto area = getLocalBounds();
    const auto explorerWidth = (area.getWidth() - 10) * 3 / 5;
    explorerGroup.setBounds (area.removeFromLeft (explorerWidth));
    area.removeFromLeft (10);
    detailsGroup.setBounds (area);

    auto content = explorerGroup.getContentArea() + explorerGroup.getPosition();
    selector.setBounds (content.removeFromTop (30));
    content.removeFromTop (6);
    explorer.setBounds (content);
    inspector.setBounds (detailsGroup.getContentArea() + detailsGroup.getPosition());
}

void PanelExternalEditComponent::targetLocationChanged (TargetSelector&, const juce::String& path)
{
    if (path.isNotEmpty())
    {
        // Kept for the next run; a drive that went away leaves the stored choice as it was.
        if (Settings::getPropertiesHolder() != nullptr)
            Settings::setInSituPanelSelectedTargetLocation (path);
        explorer.setNotice ({});
    }
    targetWasAvailable = path.isNotEmpty() && juce::File (path).isDirectory();
    inspector.showNode (nullptr);
    explorer.setTargetRoot (path);
}

void PanelExternalEditComponent::selectedDriveRemoved (TargetSelector&, const juce::File& root)
{
    explorer.setNotice ("The drive " + root.getFullPathName()
                        + " was removed or unmounted. Plug it in again to select it.");
}

void PanelExternalEditComponent::drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&)
{
    // A drive target is followed by the drive selector; a directory may lie on a drive that
    // came or went.
    if (selector.isDriveChoice())
        return;
    const auto location = selector.getTargetLocation();
    if (location.isEmpty())
        return;
    const auto available = juce::File (location).isDirectory();
    if (available == targetWasAvailable)
        return;
    targetWasAvailable = available;
    explorer.setNotice (available ? juce::String()
                                  : "The target location " + location + " is no longer available.");
    inspector.showNode (nullptr);
    explorer.setTargetRoot (location);
}

void PanelExternalEditComponent::enabledDeviceListChanged() { explorer.rebuildTree(); }

void PanelExternalEditComponent::fixedHardDriveListChanged() { detector.refresh (true); }

void PanelExternalEditComponent::exportOperationDone() { explorer.rescan(); }
