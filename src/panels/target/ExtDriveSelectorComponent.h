#pragma once

#include "platform/PnPDetector.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box of the removable drives the drive detector offers as targets (present, not marked
    as fixed by the user). The list follows the detector: drives that arrive are added, drives
    that leave are taken out. When the selected drive leaves, the selection falls back to none
    (the prompt, or "No removable drive" when none is left) and the listener is told, once that
    the drive was removed and once the empty selection; a drive plugged back in is selectable
    again.
    Threads: message thread only. */
class ExtDriveSelectorComponent final : public juce::Component,
                                        private PnPDetector::Listener,
                                        private juce::ComboBox::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The user chose a drive, or the selection fell back to none (an empty File). */
        virtual void driveSelected (ExtDriveSelectorComponent&, const juce::File& /*root*/) {}
        /** The selected drive was unplugged or unmounted. */
        virtual void selectedDriveRemoved (ExtDriveSelectorComponent&, const juce::File& /*root*/)
        {}
    };

    static constexpr const char* promptText = "Select removable drive";
    static constexpr const char* noDriveText = "No removable drive";

    /** Lists the detector's drives now and follows its changes (the detector must outlive this
        component; the program passes the shared one). */
    explicit ExtDriveSelectorComponent (PnPDetector& detector);
    ~ExtDriveSelectorComponent() override;

    /** Asks the detector for a fresh look at the drives (deferred: never blocks). */
    void refreshDrives();

    /** The roots listed, in list order. */
    const juce::Array<juce::File>& getDriveRoots() const noexcept { return roots; }
    /** The selected drive's root, or an empty File. */
    juce::File getSelectedDrive() const;
    /** Selects the drive when it is listed (without telling the listener); false otherwise. */
    bool setSelectedDrive (const juce::File& root);
    /** Selects the listed drive at the index as the user would (the listener is told). */
    void chooseDrive (int index);

    juce::ComboBox& getComboBox() noexcept { return combo; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void resized() override;

private:
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>& drives) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void fillList (const juce::OwnedArray<PnPDetector::DriveEntry>& drives);
    void tell (const std::function<void (Listener&)>& call);

    PnPDetector& detector;
    juce::ComboBox combo;
    juce::Array<juce::File> roots;
    juce::File selected;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtDriveSelectorComponent)
};
