#pragma once

#include "ui/AreaGroupComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The Export panel's head: the group "Settings" with the device model to export for, the
    target, the byte totals of the plan, the export mode and the tick boxes "Verify after
    copying" and "Dither when reducing resolution".

    The head restores its target from "ExportPanelSelectedTargetLocation" (with whether it is a
    drive's root) and its model from "ExportPanelSelectedDeviceType" when built, and stores a new
    choice there before it tells its listener. The tick boxes show their settings when the head
    is built and store a change at once; the export reads them when it starts, so the head tells
    nobody. The totals are given by the panel; the head only shows them, coloured by how much
    room the target keeps.
    Threads: message thread only. */
class ExportHeadComponent final : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void exportTargetChanged (ExportHeadComponent&) {}
        virtual void exportModelChanged (ExportHeadComponent&) {}
        virtual void exportModeChanged (ExportHeadComponent&) {}
    };

    /** The target selector is made by the owner (it needs the drive detector); the head places
        it in its "Target:" row and does not own it. */
    explicit ExportHeadComponent (juce::Component* targetSelector = nullptr);
    ~ExportHeadComponent() override;

    /** Stored beside "ExportPanelSelectedTargetLocation": a drive's mount point without its
        drive is an empty folder of the computer's own disk, never a directory target. */
    static constexpr const char* targetIsDriveKey = "ExportPanelSelectedTargetIsDrive";

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The chosen target folder (empty: none). */
    const juce::String& getTargetLocation() const { return targetLocation; }
    /** A new target from the selector: stored (with whether it is a drive's root), then the
        listener is told. */
    void setTargetLocation (const juce::String& location, bool isDrive = false);
    /** No target for now, the listener told, but the stored one kept for the next start: its
        drive is not plugged in. */
    void setTargetAbsent();
    /** Whether the stored target was a drive's root when it was chosen. */
    static bool isStoredTargetADrive();
    /** The chosen device model code (0 when no device is enabled). */
    int getModel() const;
    /** 1 Quick Export, 2 Force Overwrite. */
    int getMode() const;

    /** Builds the model combo again from the enabled devices, keeping the choice when it is
        still enabled. */
    void refreshModels();

    /** Shows the totals; a negative value (or, for the selection and the bytes to copy, a value
        that is not positive) shows "-". */
    void setTotals (juce::int64 selectedBytes, juce::int64 toCopyBytes, juce::int64 freeBytes);

    enum class Room
    {
        normal,  // more than 200 MiB to spare
        warning, // more than 10 MiB
        error    // less
    };
    /** How a shown free space compares with the bytes to copy. */
    static Room getRoom (juce::int64 shownBytes, juce::int64 toCopyBytes);
    static juce::Colour getRoomColour (Room room);
    /** "-" or the size in the framework's short description. */
    static juce::String describeBytes (juce::int64 bytes);

    juce::ComboBox& getModelCombo() { return modelCombo; }
    juce::ComboBox& getModeCombo() { return modeCombo; }
    juce::ToggleButton& getVerifyTick() { return verifyTick; }
    juce::ToggleButton& getDitherTick() { return ditherTick; }
    juce::Label& getSelectedValue() { return selectedValue; }
    juce::Label& getToCopyValue() { return toCopyValue; }
    juce::Label& getFreeValue() { return freeValue; }
    juce::Label& getFreeAfterValue() { return freeAfterValue; }

    /** The height the head needs. */
    static constexpr int preferredHeight = AreaGroupComponent::titleHeight + 16 + 6 * 26;

    void resized() override;

private:
    void modelChosen();
    void modeChosen();
    void updateModeTooltip();
    void tell (const std::function<void (Listener&)>& call);

    AreaGroupComponent group { "Settings" };
    juce::OwnedArray<juce::Label> captions;
    juce::ComboBox modelCombo, modeCombo;
    juce::ToggleButton verifyTick { "Verify after copying" };
    juce::ToggleButton ditherTick { "Dither when reducing resolution" };
    juce::Component* targetSelector;
    juce::Label selectedValue, toCopyValue, freeValue, freeAfterValue;
    juce::String targetLocation;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportHeadComponent)
};
