#pragma once

#include "ExtDriveSelectorComponent.h"

/** Picks the target: a directory (chosen with the desktop's folder chooser, titled "Directory
    Selection") or a removable drive (an ExtDriveSelectorComponent). One row: the caption, the
    two choices its owner names, then the chosen directory with a button to browse, or the drive
    combo box. A narrow owner (a batch slot) puts the directory or the drive box on a row of its
    own below (setFieldOnOwnRow), so the target shows whole. A directory too long for its field
    is shortened in the middle, keeping its start and its last folders; its tooltip holds it
    whole.

    The listener hears the new target folder whenever it changes: a directory chosen, a drive
    chosen, the other choice taken (its own last target), or the selected drive removed (an
    empty path, after selectedDriveRemoved).

    Threads: message thread only; the folder chooser runs asynchronously. */
class TargetSelector final : public juce::Component,
                             private ExtDriveSelectorComponent::Listener,
                             private juce::Button::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The target folder changed; empty when there is none. */
        virtual void targetLocationChanged (TargetSelector&, const juce::String& /*path*/) {}
        /** The selected drive was unplugged or unmounted (targetLocationChanged follows). */
        virtual void selectedDriveRemoved (TargetSelector&, const juce::File& /*root*/) {}
    };

    /** The chosen directory: shortened in the middle when wider than the label, the whole path
        in its text and its tooltip. */
    class PathLabel final : public juce::Label
    {
    public:
        PathLabel() = default;
        /** The text as drawn at the label's width. */
        juce::String getShownText() const;
        juce::String getTooltip() override { return getText(); }
        void paint (juce::Graphics& g) override;

        /** The text, or its start and end around "...", that fits `width` in this font. */
        static juce::String
        elideMiddle (const juce::String& text, const juce::Font& font, float width);

    private:
        JUCE_DECLARE_NON_COPYABLE (PathLabel)
    };

    static constexpr const char* chooserTitle = "Directory Selection";

    /** `caption` is "Target location:" or "Target:"; the two choices are, for example,
        "Directory location" and "External drive location". */
    TargetSelector (const juce::String& caption,
                    const juce::String& directoryChoice,
                    const juce::String& driveChoice,
                    PnPDetector& detector);
    ~TargetSelector() override;

    bool isDriveChoice() const noexcept { return driveChoice; }
    /** Takes one of the two choices as the user would (the listener hears the new target). */
    void chooseDirectoryMode();
    void chooseDriveMode();

    /** The current target folder: the directory, or the selected drive's root; empty for none. */
    juce::String getTargetLocation() const;
    /** Restores a stored target without telling the listener: a listed drive's root selects
        the drive choice, any other path the directory choice; a path stored as a drive
        (`isDrive`) keeps the drive choice with no drive selected while its drive is not
        listed, so a bare mount point never becomes a directory target. */
    void restoreTargetLocation (const juce::String& path, bool isDrive = false);

    /** Takes the directory as the chooser would give it (the listener hears it). */
    void setDirectory (const juce::File& directory);
    /** Opens the folder chooser; its answer arrives later through setDirectory. */
    void browseForDirectory();
    bool isChooserOpen() const noexcept { return chooser != nullptr; }

    /** Two rows: the caption and the choices above, the directory or the drive box below. */
    void setFieldOnOwnRow (bool ownRow);

    ExtDriveSelectorComponent& getDriveSelector() noexcept { return driveSelector; }

    /** A drive that was the target and went away, plugged in again: chosen again when the
        selector is on its drive choice with no drive chosen and lists the drive. True when it
        was chosen (the listeners are told). */
    bool takeBackDrive (const juce::File& root);
    juce::Button& getDirectoryButton() noexcept { return directoryButton; }
    juce::Button& getDriveButton() noexcept { return driveButton; }
    juce::Button& getBrowseButton() noexcept { return browseButton; }
    const PathLabel& getDirectoryLabel() const noexcept { return directoryLabel; }
    PathLabel& getDirectoryLabel() noexcept { return directoryLabel; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void resized() override;

private:
    void driveSelected (ExtDriveSelectorComponent&, const juce::File& root) override;
    void selectedDriveRemoved (ExtDriveSelectorComponent&, const juce::File& root) override;
    void buttonClicked (juce::Button* button) override;
    void setChoice (bool drive, bool notify);
    void tellLocation();

    juce::Label captionLabel;
    juce::ToggleButton directoryButton, driveButton;
    PathLabel directoryLabel;
    juce::TextButton browseButton { "..." };
    ExtDriveSelectorComponent driveSelector;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File directory;
    bool driveChoice = false, fieldOnOwnRow = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetSelector)
};
