#pragma once

#include "ProjectExplorer.h"
#include "ProjectInspector.h"
#include "core/GlobalNotifier.h"
#include "panels/HeadPanel.h"
#include "ui/AppContext.h"
#include "ui/AreaGroupComponent.h"
#include "ui/PushButton.h"

/** The Home panel: the project explorer of the whole Project Library on the left ("Project
    Explorer", with a small refresh button in its header) and the details of the selection on the
    right ("Details"), with a splitter between them. The splitter's place and the rows the user
    closed are kept in the settings, so the panel comes back as it was left. Rebuilds the explorer
    when the enabled devices change.
    Threads: message thread only. */
class HomePanel final : public HeadPanel,
                        private GlobalNotifierListener,
                        private ProjectExplorer::Listener,
                        private juce::Button::Listener
{
public:
    /** Needs the context's projects. */
    explicit HomePanel (AppContext& context);
    ~HomePanel() override;

    ProjectExplorer& getExplorer() { return explorer; }
    ProjectInspector& getInspector() { return inspector; }
    PushButton& getRefreshButton() { return refreshButton; }
    juce::Component& getSplitter() { return splitter; }

    /** The refresh button's icon: a circular arrow, drawn at the given size. */
    static juce::Image createRefreshIcon (int size, juce::Colour colour);

    void resized() override;

    static constexpr int splitterWidth = 10;

private:
    /** The bar between the groups; its moves are remembered. */
    struct Splitter final : public juce::StretchableLayoutResizerBar
    {
        Splitter (juce::StretchableLayoutManager* layoutToUse, HomePanel& owner)
            : juce::StretchableLayoutResizerBar (layoutToUse, 1, true), panel (owner)
        {}
        void hasBeenMoved() override;
        HomePanel& panel;
    };

    void enabledDeviceListChanged() override;
    void explorerOpennessChanged (ProjectExplorer&) override;
    void exportOperationDone() override;
    void buttonClicked (juce::Button*) override;

    AreaGroupComponent explorerGroup { "Project Explorer" };
    AreaGroupComponent detailsGroup { "Details" };
    ProjectExplorer explorer;
    ProjectInspector inspector;
    PushButton refreshButton { "", "Refresh the Project Library" };
    juce::StretchableLayoutManager layout;
    Splitter splitter { &layout, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePanel)
};
