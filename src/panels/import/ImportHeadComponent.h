#pragma once

#include "SessionSelectorComponent.h"
#include "panels/target/TargetSelector.h"
#include "ui/AreaGroupComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The "Settings" area of the Import panel: where the device content is read ("Source:"), the
    session of the run, splitting at markers, where the audio goes, the largest file written, the
    selected size against the free space at the destination, and how songs of synchronised units
    come in ("Synched Unit Mode:").

    The source is stored in the setting "ImportPanelSelectedSource" whenever it changes; "Split at
    Markers" and "Max. File Size:" are written back to the settings when the head is destroyed.
    Threads: message thread only. */
class ImportHeadComponent final : public juce::Component,
                                  private juce::Button::Listener,
                                  private SessionSelectorComponent::Listener,
                                  private TargetSelector::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The source folder changed (chosen, typed or read from the settings). */
        virtual void importSourceChanged (ImportHeadComponent&) {}
        /** A choice the verdicts depend on changed: session, destination, unit mode. */
        virtual void importSettingsChanged (ImportHeadComponent&) {}
    };

    /** The source selector follows the detector's drives. */
    explicit ImportHeadComponent (PnPDetector& drives);
    ~ImportHeadComponent() override;

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    /** Source from "ImportPanelSelectedSource", destination reset to the Audio File Library. */
    void refreshFromSettings();

    juce::File getSourceFolder() const;
    /** Takes the directory as the source (as the folder chooser would) and stores it. */
    void setSourceFolder (const juce::String& path);
    TargetSelector& getSourceSelector() { return sourceSelector; }

    juce::String getSessionName() const { return sessionSelector.getSessionName(); }
    bool isNewSession() const { return sessionSelector.isNewSession(); }
    void saveCurrentSession() { sessionSelector.saveCurrentSession(); }
    void createDefaultSessionName() { sessionSelector.createDefaultSessionName(); }
    SessionSelectorComponent& getSessionSelector() { return sessionSelector; }

    /** The text of the destination selector. */
    juce::String getAudioDestination() const { return destinationLabel.getText(); }
    void setAudioDestination (const juce::String& path);
    bool getSplitAtMarkers() const { return splitAtMarkers.getToggleState(); }
    int getMaxFileSizeId() const { return maxFileSize.getSelectedId(); }
    /** 1 stacked, 2 redundant, 0 none chosen. */
    int getSyncUnitMode() const;
    void setSyncUnitMode (int mode);
    bool areSyncModeButtonsEnabled() const { return stackedButton.isEnabled(); }

    /** The chosen items' total size and whether synchronised content is among them. */
    void setSelection (juce::int64 totalBytes, bool syncContentSelected);
    juce::int64 getSelectedSize() const { return selectedSize; }
    juce::int64 getFreeSpace() const { return freeSpace; }
    /** Re-reads the free space at the destination. */
    void updateFreeSpace();

    /** The colour of the free-space value for a selection of `selected` bytes with `free` bytes
        free at the destination. */
    static juce::Colour getFreeSpaceColour (juce::int64 selected, juce::int64 free);

    juce::Label& getSelectedLabel() { return selectedValue; }
    juce::Label& getFreeSpaceLabel() { return freeSpaceValue; }
    juce::ToggleButton& getSplitAtMarkersButton() { return splitAtMarkers; }
    juce::ComboBox& getMaxFileSizeBox() { return maxFileSize; }
    juce::Button& getStackedButton() { return stackedButton; }
    juce::Button& getRedundantButton() { return redundantButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int rowHeight = 26;
    static constexpr int preferredHeight = AreaGroupComponent::titleHeight + 5 * rowHeight + 22;

private:
    void buttonClicked (juce::Button* button) override;
    void sessionSelectionChanged (SessionSelectorComponent&) override;
    void targetLocationChanged (TargetSelector&, const juce::String& path) override;
    void chooseDestination();
    void tellSourceChanged();
    void tellSettingsChanged();

    juce::Array<Listener*> listeners;
    AreaGroupComponent group { "Settings" };
    juce::OwnedArray<juce::Label> captions;
    TargetSelector sourceSelector;
    SessionSelectorComponent sessionSelector;
    juce::ToggleButton splitAtMarkers { "Split at Markers" };
    juce::Label destinationLabel;
    juce::TextButton destinationBrowse { "..." };
    juce::ComboBox maxFileSize;
    juce::Label selectedValue, freeSpaceValue;
    juce::TextButton stackedButton { "Stacked" }, redundantButton { "Redundant" };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::int64 selectedSize = 0;
    juce::int64 freeSpace = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportHeadComponent)
};
