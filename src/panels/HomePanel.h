#pragma once

#include "HeadPanel.h"
#include "ProjectExplorer.h"
#include "core/GlobalNotifier.h"
#include "ui/AreaGroupComponent.h"
#include "ui/PushButton.h"

/** The Home panel: the project explorer of the whole Project Library on the left ("Project
    Explorer", with a small refresh button in its header) and the details of the selection on the
    right ("Details"). Rebuilds the explorer when the enabled devices change.
    Threads: message thread only. */
class HomePanel final : public HeadPanel,
                        private GlobalNotifierListener,
                        private juce::Button::Listener
{
public:
    explicit HomePanel (AllProjectCollection& collection);
    ~HomePanel() override;

    ProjectExplorer& getExplorer() { return explorer; }
    PushButton& getRefreshButton() { return refreshButton; }

    void resized() override;

private:
    void enabledDeviceListChanged() override;
    void exportOperationDone() override;
    void buttonClicked (juce::Button*) override;

    AreaGroupComponent explorerGroup { "Project Explorer" };
    AreaGroupComponent detailsGroup { "Details" };
    ProjectExplorer explorer;
    PushButton refreshButton { "", "Refresh the Project Library" };
    PlaceholderPanel inspectorPlaceholder { "Details of the selection" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePanel)
};
