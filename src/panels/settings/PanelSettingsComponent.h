#pragma once

#include "FileSelector.h"
#include "core/GlobalNotifier.h"
#include "panels/HeadPanel.h"
#include "platform/PnPDetector.h"
#include "ui/AppContext.h"
#include "ui/AreaGroupComponent.h"

/** The Settings panel: which device models are managed, the two library locations, which drives
    are the computer's own fixed drives, and the audio output device. Device choices are stored
    when the panel is left; the others at once.
    Threads: message thread only. */
class PanelSettingsComponent final : public HeadPanel
{
public:
    /** What the panel needs from the application; every part may be left empty (tests). */
    class ViewPane;

    /** Takes from the context: the audio device opener and selector, the library structure
        check and the drive detector (without one the drives come through setDrives()). */
    explicit PanelSettingsComponent (AppContext& context);
    ~PanelSettingsComponent() override;

    ViewPane& getViewPane() { return *pane; }

    void panelShown() override;
    void panelHidden() override;
    void resized() override;

    /** Why a folder cannot be a library: missing, a file, not writable, or the other library or
        a folder inside it. Empty when it can. */
    static juce::String checkLibraryLocation (const juce::File& folder,
                                              const juce::File& otherLibrary,
                                              const juce::String& otherName);

    /** Whether two folders have the same parent, as the same-folder advice sees it. */
    static bool haveSameParent (const juce::String& a, const juce::String& b);

    /** The devices the panel and the wizard offer, top to bottom: Zentrix, Orvex, Quen-B. */
    static std::vector<std::pair<int, juce::String>> getOfferedDevices();

private:
    AppContext& context;
    juce::Viewport viewport;
    std::unique_ptr<ViewPane> pane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSettingsComponent)
};

/** The panel's content: four groups, each 500 pixels wide, one below the other. */
class PanelSettingsComponent::ViewPane final : public juce::Component,
                                               public juce::Button::Listener,
                                               public FileSelector::Listener,
                                               public juce::ComponentListener,
                                               public GlobalNotifierListener,
                                               public PnPDetector::Listener
{
public:
    explicit ViewPane (AppContext& context);
    ~ViewPane() override;

    /** Shown: the device toggles follow the settings, the audio selector is made or refreshed. */
    void loadDevices();
    /** Hidden: the device toggles are stored. */
    void storeDevices();
    void refreshAudioSelector();

    /** Rebuilds the "Fixed Drives" group from the present drives. */
    void setDrives (const juce::OwnedArray<PnPDetector::DriveEntry>& drives);
    /** Reloads both library selectors from the settings and updates the warning. */
    void loadLocations();

    juce::ToggleButton* getDeviceToggle (int model) const;
    juce::ToggleButton* getDriveToggle (const juce::String& root) const;
    int getNumDriveToggles() const { return driveToggles.size(); }
    FileSelector& getProjectSelector() { return projectSelector; }
    FileSelector& getAudioSelector() { return audioSelector; }
    const juce::Label& getWarningLabel() const { return warning; }

    /** The height the content needs. */
    int getContentHeight() const;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void fileSelectorChanged (FileSelector& selector) override;
    void settingsPathChanged() override { loadLocations(); }
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>& drives) override
    {
        setDrives (drives);
    }

    static constexpr int groupWidth = 500;
    static constexpr int audioHeight = 230;

private:
    void updateWarning();
    int layoutGroups (bool apply);

    AppContext& context;
    AreaGroupComponent devicesGroup { "Devices" };
    AreaGroupComponent locationsGroup { "Default File Location" };
    AreaGroupComponent drivesGroup { "Fixed Drives" };
    AreaGroupComponent audioGroup { "Audio Settings" };

    juce::Label devicesText;
    juce::OwnedArray<juce::ToggleButton> deviceToggles;
    FileSelector projectSelector;
    FileSelector audioSelector;
    juce::Label warning;
    juce::OwnedArray<juce::ToggleButton> driveToggles;
    juce::Viewport audioViewport;
    std::unique_ptr<juce::Component> audioSelectorComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPane)
};
