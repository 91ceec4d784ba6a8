#pragma once

#include "BusyIndicator.h"
#include "FocustHighlighter.h"
#include "HeadButton.h"
#include "LibraryUpgradePresenter.h"
#include "core/GlobalProgressThread.h"
#include "library/AllProjectCollection.h"
#include "panels/HeadPanel.h"
#include "ui/AppContext.h"
#include "ui/PopupManager.h"
#include <juce_gui_extra/juce_gui_extra.h>

/** The main window's content: the head band with its six buttons, the six panels they switch,
    the shared "BackgroundThread" and the start-up checks.
    Threads: message thread only; "BackgroundThread" runs the time-slice clients of others. */
class MainContentComponent final : public juce::Component,
                                   public juce::Button::Listener,
                                   public FolderStructureUpgrader_To_2_0::Listener,
                                   private juce::Timer
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    /** The one main content, or nullptr while it does not exist. */
    static MainContentComponent* getInstance();

    enum PanelIndex
    {
        homePanel = 0,
        exportPanel,
        importPanel,
        editTargetPanel,
        settingsPanel,
        supportPanel,
        numPanels
    };

    static juce::StringArray getHeadButtonTexts();
    /** The component IDs of the head buttons ("headButton:Home") and of their panels
        ("panel:Home"); the names of both are the button texts. */
    static juce::String getHeadButtonComponentID (int index);
    static juce::String getPanelComponentID (int index);

    HeadButton& getHeadButton (int index) { return *headButtons[index]; }
    HeadPanel& getPanel (int index) { return *panels[index]; }
    int getSelectedPanelIndex() const;

    /** Opens the User Manual page in the web browser, as the Support panel's button does. */
    void openUserManual();

    /** Presses the "Settings" head button as if it was clicked. */
    static void goToSettingsPanel();

    juce::TimeSliceThread& getSharedBackgroundThread() { return backgroundThread; }
    PopupManager& getPopupManager() { return popupManager; }
    /** What the panels share, built once here. */
    AppContext& getContext() { return context; }

    /** True where a Ctrl-click asks for the settings reset: the top right of the head band. */
    bool isInResetArea (juce::Point<int> position) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    /** Called when the library upgrade has finished, or at once when there is nothing to do. */
    void upgradeFinished();
    void libraryUpgradeFinished() override { upgradeFinished(); }

private:
    void timerCallback() override;
    void askForSettingsReset();
    void startLibraryUpgrade();
    void showWelcomeWizard();
    void restartLibraryScans();
    void setUpDone();

    PopupManager popupManager { *this }; // first: the popups cover everything made after it
    GlobalProgressThread globalProgressThread;
    BusyIndicator busyIndicator { globalProgressThread };
    AllProjectCollection projectCollection;
    juce::TimeSliceThread backgroundThread { "BackgroundThread" };
    AppContext context; // what every panel shares; refers to the members above
    juce::Image logo;
    juce::OwnedArray<HeadButton> headButtons;
    juce::OwnedArray<HeadPanel> panels;
    juce::TooltipWindow tooltipWindow { this };
    FocustHighlighter focusHighlighter;
    LibraryUpgradePresenter upgradePresenter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
