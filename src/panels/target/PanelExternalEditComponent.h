#pragma once

#include "TargetInspector.h"
#include "TargetSelector.h"
#include "core/GlobalNotifier.h"
#include "panels/HeadPanel.h"
#include "ui/AppContext.h"
#include "ui/AreaGroupComponent.h"

/** The Edit Target panel: the content of a target browsed and deleted in place. On the left the
    group "Target Explorer" holds the target selector ("Directory location" or "External drive
    location") above the target explorer; on the right the group "Details" holds the inspector
    of the selected item.

    The chosen target is stored under "InSituPanelSelectedTargetLocation" and restored when the
    panel is built. A target that goes away (its drive unplugged or unmounted, its folder gone)
    empties the explorer with a notice saying so; the panel keeps working, and the target comes
    back when it is plugged in again (a directory target is scanned again, a drive is offered
    again).

    Threads: message thread only; the scan runs as a background job of the target collection. */
class PanelExternalEditComponent final : public HeadPanel,
                                         private TargetSelector::Listener,
                                         private PnPDetector::Listener,
                                         private GlobalNotifierListener
{
public:
    /** Needs the context's drive detector for the drive list. */
    explicit PanelExternalEditComponent (AppContext& context);
    ~PanelExternalEditComponent() override;

    TargetSelector& getSelector() noexcept { return selector; }
    TargetExplorer& getExplorer() noexcept { return explorer; }
    TargetInspector& getInspector() noexcept { return inspector; }
    AllTargetCollection& getCollection() noexcept { return collection; }

    void panelShown() override;
    void resized() override;

private:
    void targetLocationChanged (TargetSelector&, const juce::String& path) override;
    void selectedDriveRemoved (TargetSelector&, const juce::File& root) override;
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>& drives) override;
    void enabledDeviceListChanged() override;
    void fixedHardDriveListChanged() override;
    void exportOperationDone() override;

    PnPDetector& detector;
    AllTargetCollection collection;
    AreaGroupComponent explorerGroup { "Target Explorer" };
    AreaGroupComponent detailsGroup { "Details" };
    TargetSelector selector;
    TargetExplorer explorer { collection };
    TargetInspector inspector;
    bool targetWasAvailable = false;
    /** The drive target that is not plugged in (at start, or unplugged since): chosen again
        when it is back. */
    juce::File lostDrive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelExternalEditComponent)
};
