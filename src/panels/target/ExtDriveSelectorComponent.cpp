/*
 * Keeps a combo box in step with the drive detector's candidate targets. fillList rebuilds the
 * items and the parallel `roots` array when the component is built and on every detector change,
 * and comboBoxChanged maps the chosen item back to a root. Item ids are the list index plus one,
 * because id 0 means no selection in a combo box. The chosen root is kept in `selected` and
 * selected again after each refill. When it is no longer listed, it falls back to an empty File
 * and listeners are told through tell.
 */
#include "ExtDriveSelectorComponent.h"

ExtDriveSelectorComponent::ExtDriveSelectorComponent (PnPDetector& driveDetector)
    : detector (driveDetector)
{
    combo.setComponentID ("driveCombo");
    combo.setName ("Removable drive");
    combo.setTextWhenNothingSelected (promptText);
    combo.setTextWhenNoChoicesAvailable (noDriveText);
    combo.addListener (this);
    addAndMakeVisible (combo);
    detector.addListener (this);
    // Lists the drives before any change arrives; `selected` is still empty here, so nothing is
    // preselected.
    fillList (detector.getDrives());
}

ExtDriveSelectorComponent::~ExtDriveSelectorComponent()
{
    detector.removeListener (this);
    combo.removeListener (this);
}

void ExtDriveSelectorComponent::refreshDrives() { detector.refresh (true); }

juce::File ExtDriveSelectorComponent::getSelectedDrive() const { return selected; }

bool ExtDriveSelectorComponent::setSelectedDrive (const juce::File& root)
{
    // Example: with roots {E:, F:}, the root F: gives index 1 and combo id 2 is selected; an
    // unlisted root gives -1 and false.
    const auto index = roots.indexOf (root);
    if (index < 0)
        return false;
    selected = root;
    // dontSendNotification keeps comboBoxChanged from running, so listeners are not told.
    combo.setSelectedId (index + 1, juce::dontSendNotification);
    return true;
}

void ExtDriveSelectorComponent::chooseDrive (int index)
{
    // Out-of-range indices are ignored; sendNotificationSync runs comboBoxChanged before this
    // returns, and it tells listeners unless that drive was already selected.
    if (juce::isPositiveAndBelow (index, roots.size()))
        combo.setSelectedId (index + 1, juce::sendNotificationSync);
}

void ExtDriveSelectorComponent::resized() { combo.setBounds (getLocalBounds()); }

void ExtDriveSelectorComponent::drivesChanged (
    const juce::OwnedArray<PnPDetector::DriveEntry>& drives)
{
    // The selection before the refill; fillList empties `selected` when its root is no longer
    // listed.
    const auto previous = selected;
    fillList (drives);
    // Nothing is told when nothing was selected, or when the selected drive is still listed.
    if (previous == juce::File() || selected != juce::File())
        return;
    // The selected drive has gone: the selection falls back to none.
    tell ([this, previous] (Listener& l) { l.selectedDriveRemoved (*this, previous); });
    // The removal is told first, then the empty selection.
    tell ([this] (Listener& l) { l.driveSelected (*this, {}); });
}

void ExtDriveSelectorComponent::fillList (const juce::OwnedArray<PnPDetector::DriveEntry>& drives)
{
    // Clearing without notification keeps comboBoxChanged from emptying `selected` before it is
    // applied again below.
    combo.clear (juce::dontSendNotification);
    roots.clear();
    for (auto* drive : drives)
    {
        // A drive that is not a candidate gets neither an item nor a root, so the item ids and
        // `roots` stay in step.
        if (! PnPDetector::isCandidateTarget (*drive))
            continue;
        roots.add (drive->root);
        auto text = drive->displayName;
        // Example: displayName "USB" with fileSystem "FAT32" shows "USB (FAT32)".
        if (drive->fileSystem.isNotEmpty())
            text << " (" << drive->fileSystem << ")";
        // The id is the new size, which is the index plus one: the first listed drive gets id 1.
        combo.addItem (text, roots.size());
    }
    // Selects the previous root again at its new position; when it is gone, `selected` becomes
    // empty and the combo shows its prompt or its no-choice text.
    if (! setSelectedDrive (selected))
        selected = juce::File();
}

void ExtDriveSelectorComponent::comboBoxChanged (juce::ComboBox*)
{
    // Id 0 (nothing selected) gives -1, which maps to an empty File.
    const auto index = combo.getSelectedId() - 1;
    const auto root = juce::isPositiveAndBelow (index, roots.size()) ? roots[index] : juce::File();
    // Choosing the root that is already selected tells nobody.
    if (root == selected)
        return;
    selected = root;
    tell ([this, root] (Listener& l) { l.driveSelected (*this, root); });
}

// Every notification of this class passes through here.
void ExtDriveSelectorComponent::tell (const std::function<void (Listener&)>& call)
{
    // GCC 12 takes the list's iterator (a local, unlinked again when the call ends) for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call (call);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
