#include "PanelExternalEditComponent.h"
#include "core/Settings.h"

namespace
{
/** Whether the stored target location is a drive's (a directory is restored as a directory, a
    drive that is not plugged in as the drive choice waiting for it). */
constexpr const char* targetIsDriveKey = "InSituPanelTargetIsDrive";

juce::String lostDriveNotice (const juce::File& root)
{
    return "The drive " + root.getFullPathName()
           + " is not plugged in or not mounted. Plug it in again to see its content.";
}
} // namespace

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
    {
        const auto stored = Settings::getInSituPanelSelectedTargetLocation();
        const auto storedDrive = Settings::getUserSettings().getBoolValue (targetIsDriveKey, false);
        selector.restoreTargetLocation (stored, storedDrive);
        if (storedDrive && juce::File::isAbsolutePath (stored)
            && selector.getTargetLocation().isEmpty())
        {
            lostDrive = juce::File (stored);
            explorer.setNotice (lostDriveNotice (lostDrive));
        }
    }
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
        {
            Settings::setInSituPanelSelectedTargetLocation (path);
            Settings::getUserSettings().setValue (targetIsDriveKey, selector.isDriveChoice());
        }
        lostDrive = juce::File();
        explorer.setNotice ({});
    }
    targetWasAvailable = path.isNotEmpty() && juce::File (path).isDirectory();
    inspector.showNode (nullptr);
    explorer.setTargetRoot (path);
}

void PanelExternalEditComponent::selectedDriveRemoved (TargetSelector&, const juce::File& root)
{
    lostDrive = root;
    explorer.setNotice ("The drive " + root.getFullPathName()
                        + " was removed or unmounted. Plug it in again to select it.");
}

void PanelExternalEditComponent::drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&)
{
    // A drive target is followed by the drive selector, and taken back when it is plugged in
    // again (looked at once every listener was told, so the selector lists it by then); a
    // directory may lie on a drive that came or went.
    if (selector.isDriveChoice())
    {
        juce::Component::SafePointer<PanelExternalEditComponent> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr && self->selector.takeBackDrive (self->lostDrive))
                self->lostDrive = juce::File();
        });
        return;
    }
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
