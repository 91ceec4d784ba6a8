#pragma once

#include "FileSelector.h"
#include "platform/PnPDetector.h"
#include "ui/BasePopupComponent.h"

/** The first-run popup "Initial Setup": page 1 asks which devices are managed and where the two
    libraries are, page 2 which drives are the computer's fixed drives (never offered as device
    disks). "Finish" stores the pages and marks the settings current, so the next start goes
    straight to the Home panel. The library locations are stored as soon as they are chosen.
    Threads: message thread only. */
class WelcomeWizard final : public BasePopupComponent
{
public:
    class BasePage : public juce::Component
    {
    public:
        /** Stores what the page shows. */
        virtual void apply() = 0;
    };
    class Page1;
    class Page2;

    /** The drives come from the detector (followed while the wizard is open) when there is one;
        `checkLibraryStructure` runs after a new Project Library was stored. */
    WelcomeWizard (PnPDetector* driveDetector,
                   std::function<void()> checkLibraryStructure,
                   bool deleteOnClose);
    ~WelcomeWizard() override;

    void showPage (int index);
    int getCurrentPage() const noexcept { return currentPage; }
    Page1& getPage1();
    Page2& getPage2();

    /** Every page stores itself, then the settings are marked current. */
    void applyAll();

    void popupButtonClicked (int buttonId) override;

    static constexpr int prevId = 0;
    static constexpr int nextId = 1;
    static constexpr int finishId = 2;
    static constexpr int preferredHeight = 400;

protected:
    int getFrameHeight (int frameWidth, int ownerHeight) const override;
    void resizeContent (juce::Rectangle<int> area) override;

private:
    juce::OwnedArray<BasePage> pages;
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeWizard)
};

/** Devices and library locations. */
class WelcomeWizard::Page1 final : public WelcomeWizard::BasePage, private FileSelector::Listener
{
public:
    explicit Page1 (std::function<void()> checkLibraryStructure);
    ~Page1() override;

    void apply() override;
    juce::ToggleButton* getDeviceToggle (int model) const;
    FileSelector& getProjectSelector() { return projectSelector; }
    FileSelector& getAudioSelector() { return audioSelector; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void fileSelectorChanged (FileSelector& selector) override;

    std::function<void()> checkLibraryStructure;
    juce::OwnedArray<juce::ToggleButton> deviceToggles;
    juce::Label projectCaption, audioCaption;
    FileSelector projectSelector;
    FileSelector audioSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page1)
};

/** The fixed drives. On a first run (no fixed-drive list yet) a drive is proposed as fixed when
    its file system is known and is not FAT32, as device disks are FAT32; otherwise the stored
    choices are shown and kept. */
class WelcomeWizard::Page2 final : public WelcomeWizard::BasePage, private PnPDetector::Listener
{
public:
    explicit Page2 (PnPDetector* driveDetector);
    ~Page2() override;

    /** Shows one toggle per present drive; toggles of drives already shown keep their state. */
    void setDrives (const juce::OwnedArray<PnPDetector::DriveEntry>& drives);
    void apply() override;

    juce::ToggleButton* getDriveToggle (const juce::String& root) const;
    int getNumDriveToggles() const { return driveToggles.size(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>& drives) override
    {
        setDrives (drives);
    }

    PnPDetector* detector;
    const bool listDefinedAtStart;
    juce::OwnedArray<juce::ToggleButton> driveToggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page2)
};
