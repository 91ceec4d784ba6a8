/*
 * Lets the user pick a target folder, either a directory or a removable drive. It keeps the stored
 * directory and the drive selector's own selection apart, so switching modes returns to each one's
 * last target. setChoice is the one place that flips the mode: it syncs the two radio toggles,
 * shows only the chosen mode's field, refreshes the drive list on the drive side, and tells
 * listeners only when asked. Button clicks, the folder chooser's answer and a drive chosen in
 * drive mode end in tellLocation, which sends getTargetLocation() to every listener.
 */
#include "TargetSelector.h"
#include "ui/MyLookAndFeel.h"

namespace
{
// The two choice toggles share this radio group, so the buttons keep exactly one of them on.
constexpr int choiceRadioGroup = 7301;
}

juce::String TargetSelector::PathLabel::elideMiddle (const juce::String& text,
                                                     const juce::Font& font,
                                                     float width)
{
    // Text that already fits is returned whole, without dots.
    if (font.getStringWidthFloat (text) <= width)
        return text;
    // The most characters kept, split between the start and the end (the end, which names the
    // folder itself, gets the odd one).
    const juce::String dots ("...");
    // A binary search finds the largest number of kept characters whose elided form fits. low is
    // always a count known to fit or 0. When even the dots alone are too wide, just "..." is
    // returned.
    int low = 0, high = text.length();
    auto elided = [&] (int kept) {
        // The head gets half, rounded down, and the tail the rest: with 7 kept, the head has 3
        // characters and the tail 4.
        const auto head = kept / 2;
        return text.substring (0, head) + dots + text.substring (text.length() - (kept - head));
    };
    while (low < high)
    {
        // Rounding mid up makes each step move. With low 3 and high 4, mid is 4, whereas rounding
        // down would set low to 3 again forever.
        const auto mid = (low + high + 1) / 2;
        if (font.getStringWidthFloat (elided (mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return elided (low);
}

juce::String TargetSelector::PathLabel::getShownText() const
{
    // Our look and feel draws a label in its own font inside its own border.
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    return elideMiddle (getText(), getFont(), (float) area.getWidth());
}

void TargetSelector::PathLabel::paint (juce::Graphics& g)
{
    // As the look and feel draws a label, with the text shortened to fit.
    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    g.fillAll (findColour (backgroundColourId));
    g.setColour (findColour (textColourId).withAlpha (alpha));
    g.setFont (getFont());
    // drawText must not add its own ellipsis: getShownText has already fitted the text to this
    // same bordered area.
    g.drawText (getShownText(),
                getBorderSize().subtractedFrom (getLocalBounds()),
                juce::Justification::centredLeft,
                false);
    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}

TargetSelector::TargetSelector (const juce::String& caption,
                                const juce::String& directoryChoiceText,
                                const juce::String& driveChoiceText,
                                PnPDetector& detector)
    : driveSelector (detector)
{
    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    addAndMakeVisible (captionLabel);

    for (auto* button : { &directoryButton, &driveButton })
    {
        button->setRadioGroupId (choiceRadioGroup);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (button);
    }
    directoryButton.setButtonText (directoryChoiceText);
    directoryButton.setName (directoryChoiceText);
    directoryButton.setComponentID ("directoryChoice");
    // The directory choice starts on, which matches driveChoice starting false. No listener hears
    // this starting state.
    directoryButton.setToggleState (true, juce::dontSendNotification);
    driveButton.setButtonText (driveChoiceText);
    driveButton.setName (driveChoiceText);
    driveButton.setComponentID ("driveChoice");

    directoryLabel.setComponentID ("targetDirectory");
    directoryLabel.setColour (juce::Label::outlineColourId, MyLookAndFeel::colourMidGrey);
    addAndMakeVisible (directoryLabel);
    browseButton.setComponentID ("browseDirectory");
    browseButton.setName ("Browse");
    browseButton.setTooltip ("Choose the target directory");
    browseButton.addListener (this);
    addAndMakeVisible (browseButton);

    driveSelector.addListener (this);
    // The drive box is added hidden and only shows once setChoice takes the drive mode.
    addChildComponent (driveSelector);
}

TargetSelector::~TargetSelector()
{
    driveSelector.removeListener (this);
    browseButton.removeListener (this);
    directoryButton.removeListener (this);
    driveButton.removeListener (this);
}

void TargetSelector::setFieldOnOwnRow (bool ownRow)
{
    fieldOnOwnRow = ownRow;
    // Lays out again at once, so the field moves to its new row immediately.
    resized();
}

void TargetSelector::chooseDirectoryMode() { setChoice (false, true); }

void TargetSelector::chooseDriveMode() { setChoice (true, true); }

void TargetSelector::setChoice (bool drive, bool notify)
{
    driveChoice = drive;
    // The toggles are set without notification, so buttonClicked is not re-entered while the mode
    // changes.
    directoryButton.setToggleState (! drive, juce::dontSendNotification);
    driveButton.setToggleState (drive, juce::dontSendNotification);
    directoryLabel.setVisible (! drive);
    browseButton.setVisible (! drive);
    driveSelector.setVisible (drive);
    // The drive list is refreshed each time the drive mode is taken.
    if (drive)
        driveSelector.refreshDrives();
    if (notify)
        tellLocation();
}

juce::String TargetSelector::getTargetLocation() const
{
    // In drive mode, the stored directory is ignored. A default File from the selector, meaning no
    // drive chosen, gives an empty path.
    if (driveChoice)
        return driveSelector.getSelectedDrive() == juce::File()
                   ? juce::String()
                   : driveSelector.getSelectedDrive().getFullPathName();
    // Before any directory is chosen, this gives an empty path.
    return directory == juce::File() ? juce::String() : directory.getFullPathName();
}

void TargetSelector::restoreTargetLocation (const juce::String& path, bool isDrive)
{
    // A relative or empty path is ignored and leaves the current choice untouched.
    if (! juce::File::isAbsolutePath (path))
        return;
    const juce::File location (path);
    // The drive selector gets the first try. A path it accepts, or any path stored as a drive,
    // takes the drive mode. Only the remaining paths become the directory.
    if (driveSelector.setSelectedDrive (location) || isDrive)
    {
        // notify is false here, so restoring a stored target is not reported to listeners.
        setChoice (true, false);
        return;
    }
    // The path is kept as the directory without checking that it exists.
    directory = location;
    directoryLabel.setText (path, juce::dontSendNotification);
    setChoice (false, false);
}

bool TargetSelector::takeBackDrive (const juce::File& root)
{
    // This acts only in drive mode with no drive currently selected. An empty root, or a root not
    // among the listed drives, leaves everything as it was.
    if (root == juce::File() || ! driveChoice || driveSelector.getSelectedDrive() != juce::File())
        return false;
    const auto index = driveSelector.getDriveRoots().indexOf (root);
    if (index < 0)
        return false;
    driveSelector.chooseDrive (index);
    return true;
}

void TargetSelector::setDirectory (const juce::File& newDirectory)
{
    directory = newDirectory;
    directoryLabel.setText (newDirectory.getFullPathName(), juce::dontSendNotification);
    // Setting a directory always switches to the directory mode and tells listeners, even when the
    // directory is unchanged.
    setChoice (false, true);
}

void TargetSelector::browseForDirectory()
{
    // Only one chooser can be open at a time, so a call while one is open does nothing.
    if (chooser != nullptr)
        return;
    // The chooser opens in the current directory, or in the home folder when none is set yet.
    const auto start = directory != juce::File()
                           ? directory
                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, start);
    // The SafePointer lets the callbacks notice if the selector was deleted before the
    // asynchronous answer arrived.
    juce::Component::SafePointer<TargetSelector> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis] (const juce::FileChooser& fc) {
                              if (safeThis == nullptr)
                                  return;
                              const auto result = fc.getResult();
                              // The chooser is still running this callback: it goes once the
                              // callback returned.
                              juce::MessageManager::callAsync ([safeThis] {
                                  if (safeThis != nullptr)
                                      safeThis->chooser = nullptr;
                              });
                              // A cancelled chooser gives an empty File, which changes nothing.
                              if (result != juce::File())
                                  safeThis->setDirectory (result);
                          });
}

void TargetSelector::resized()
{
    auto area = getLocalBounds();
    // With the field on its own row, the top half holds the caption and choices and the bottom
    // half the field. Otherwise all of them share one row.
    auto choices = fieldOnOwnRow ? area.removeFromTop (area.getHeight() / 2) : area;
    captionLabel.setBounds (choices.removeFromLeft (120));
    // Each toggle is as wide as its text in a 15-point font plus 34. Text 80 wide gives a 114-wide
    // toggle.
    auto textWidth = [] (juce::Button& b) {
        return juce::Font (15.0f).getStringWidth (b.getButtonText()) + 34;
    };
    directoryButton.setBounds (choices.removeFromLeft (textWidth (directoryButton)));
    driveButton.setBounds (choices.removeFromLeft (textWidth (driveButton)));
    choices.removeFromLeft (6);
    auto field = (fieldOnOwnRow ? area : choices).reduced (0, 3);
    // The drive box and the label-plus-browse pair take the same field, and setChoice keeps only
    // one of them visible.
    driveSelector.setBounds (field);
    // The browse button takes 30 at the right, with a 4 gap before the label.
    browseButton.setBounds (field.removeFromRight (30));
    field.removeFromRight (4);
    directoryLabel.setBounds (field);
}

void TargetSelector::driveSelected (ExtDriveSelectorComponent&, const juce::File&)
{
    // A drive picked while the directory mode is shown is not reported.
    if (driveChoice)
        tellLocation();
}

void TargetSelector::selectedDriveRemoved (ExtDriveSelectorComponent&, const juce::File& root)
{
    // A drive removed while in directory mode is not reported.
    if (! driveChoice)
        return;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this, root] (Listener& l) { l.selectedDriveRemoved (*this, root); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void TargetSelector::buttonClicked (juce::Button* button)
{
    if (button == &browseButton)
        browseForDirectory();
    else if (button == &directoryButton && directoryButton.getToggleState() && driveChoice)
    {
        chooseDirectoryMode();
        // With no directory ever chosen, the chooser opens right after the switch. By then the
        // listeners have already heard an empty location.
        if (directory == juce::File())
            browseForDirectory();
    }
    else if (button == &driveButton && driveButton.getToggleState() && ! driveChoice)
        chooseDriveMode();
}

void TargetSelector::tellLocation()
{
    // The location is read once and captured by value for every listener.
    const auto location = getTargetLocation();
    // GCC 12 takes the list's iterator (a local, unlinked again when the call ends) for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this, location] (Listener& l) { l.targetLocationChanged (*this, location); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
