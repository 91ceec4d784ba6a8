/*
 * Builds the import panel's "Settings" head and keeps its labels, buttons and stored settings in
 * step. Edits from the source selector, session selector, destination label, browse button and
 * sync-mode buttons all end in one of two notifications: tellSourceChanged or tellSettingsChanged.
 * setSelection and updateFreeSpace share selectedSize and freeSpace, which decide the text and
 * colour of the free-space value. The split-at-markers and max-size choices are read from the
 * settings on construction and written back on destruction. resized lays out a full-width source
 * row above two columns of caption-and-value rows.
 */
#include "ImportHeadComponent.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "platform/PnPDetector.h"
#include "ui/GreyedReason.h"
#include "ui/MyLookAndFeel.h"

namespace
{
constexpr juce::int64 mib = 1024 * 1024;
constexpr int captionWidth = 170;
constexpr int browseWidth = 28;
const char* const noSyncContentText =
    "Available once a song of synched units is selected in the source.";

enum Caption
{
    sessionCaption,
    destinationCaption,
    maxSizeCaption,
    selectedCaption,
    freeSpaceCaption,
    syncModeCaption,
    numCaptions
};

const char* const captionTexts[] = {
    "Session:",  "Audio Content Destination:", "Max. File Size:",
    "Selected:", "Free Space at Destination:", "Synched Unit Mode:"
};
// Keeps the caption table and the enum the same length, so indexing captionTexts by a Caption can
// never run past the array.
static_assert (std::size (captionTexts) == numCaptions);

void styleValueLabel (juce::Label& label, bool editable)
{
    // Only a double-click starts editing, and only when editable is true; losing focus does not
    // discard the edit.
    label.setEditable (false, editable, false);
    label.setColour (juce::Label::textColourId, MyLookAndFeel::colourText);
    if (editable)
    {
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff2a2a2a));
        label.setColour (juce::Label::outlineColourId, juce::Colour (0xff5a5a5a));
    }
}
} // namespace

ImportHeadComponent::ImportHeadComponent (PnPDetector& drives)
    : sourceSelector ("Source:", "Import from a directory", "Import from an external drive", drives)
{
    setName ("ImportHead");
    addAndMakeVisible (group);
    for (int i = 0; i < numCaptions; ++i)
    {
        auto* caption = captions.add (new juce::Label ({}, captionTexts[i]));
        caption->setColour (juce::Label::textColourId, MyLookAndFeel::colourText);
        addAndMakeVisible (caption);
    }
    // The destination is required: its caption carries the mark.
    captions[destinationCaption]->setText (juce::String (captionTexts[destinationCaption]) + " *",
                                           juce::dontSendNotification);

    sourceSelector.setName ("sourceSelector");
    sourceSelector.addListener (this);
    addAndMakeVisible (sourceSelector);

    sessionSelector.addListener (this);
    addAndMakeVisible (sessionSelector);

    splitAtMarkers.setName ("splitAtMarkers");
    splitAtMarkers.setToggleState (Settings::getImportSplitAtMarkers(), juce::dontSendNotification);
    addAndMakeVisible (splitAtMarkers);

    destinationLabel.setName ("audioDestination");
    styleValueLabel (destinationLabel, true);
    destinationLabel.onTextChange = [this] {
        updateFreeSpace();
        tellSettingsChanged();
    };
    addAndMakeVisible (destinationLabel);
    destinationBrowse.setName ("destinationBrowse");
    destinationBrowse.addListener (this);
    addAndMakeVisible (destinationBrowse);

    maxFileSize.setName ("maxFileSize");
    maxFileSize.addItem ("No Splitting", 1);
    maxFileSize.addItem ("1 Gb", 2);
    maxFileSize.addItem ("2 Gb", 3);
    maxFileSize.addItem ("4 Gb", 4);
    auto sizeId = Settings::getImportFileSplitSize();
    // A stored id outside 1..4 falls back to id 1, "No Splitting", so a bad setting never leaves
    // the box empty.
    maxFileSize.setSelectedId (sizeId >= 1 && sizeId <= 4 ? sizeId : 1, juce::dontSendNotification);
    addAndMakeVisible (maxFileSize);

    for (auto* value : { &selectedValue, &freeSpaceValue })
    {
        styleValueLabel (*value, false);
        value->setText ("-", juce::dontSendNotification);
        addAndMakeVisible (value);
    }
    selectedValue.setName ("selectedSize");
    freeSpaceValue.setName ("freeSpace");

    stackedButton.setName ("syncModeStacked");
    redundantButton.setName ("syncModeRedundant");
    stackedButton.setTooltip (getMessageText (13));
    redundantButton.setTooltip (getMessageText (14));
    for (auto* button : { &stackedButton, &redundantButton })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (1);
        // Both mode buttons start disabled with the reason shown; only setSelection with
        // synchronised content enables them.
        GreyedReason::setEnabled (*button, false, noSyncContentText);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // No listener can be registered yet, so the settings notification this sends reaches no one;
    // it only fills the label and the free space.
    setAudioDestination (Settings::getEffectiveAudioLibraryPath());
}

ImportHeadComponent::~ImportHeadComponent()
{
    // Without a properties holder the settings are not written, so the head can be destroyed
    // safely when no settings store exists.
    if (Settings::getPropertiesHolder() != nullptr)
    {
        Settings::setImportSplitAtMarkers (splitAtMarkers.getToggleState());
        Settings::setImportFileSplitSize (maxFileSize.getSelectedId());
    }
    sessionSelector.removeListener (this);
    sourceSelector.removeListener (this);
    for (auto* button : { &stackedButton, &redundantButton, &destinationBrowse })
        button->removeListener (this);
}

void ImportHeadComponent::refreshFromSettings()
{
    sourceSelector.restoreTargetLocation (Settings::getImportPanelSelectedSource());
    setAudioDestination (Settings::getEffectiveAudioLibraryPath());
    tellSourceChanged();
}

juce::File ImportHeadComponent::getSourceFolder() const
{
    auto location = sourceSelector.getTargetLocation();
    // A relative or empty location yields a default File, which callers can compare against
    // juce::File() to mean "no source".
    return juce::File::isAbsolutePath (location) ? juce::File (location) : juce::File();
}

void ImportHeadComponent::setSourceFolder (const juce::String& path)
{
    // A relative path is ignored silently and no notification is sent.
    if (juce::File::isAbsolutePath (path))
        sourceSelector.setDirectory (juce::File (path)); // tells targetLocationChanged
}

void ImportHeadComponent::targetLocationChanged (TargetSelector&, const juce::String& path)
{
    if (Settings::getPropertiesHolder() != nullptr)
        Settings::setImportPanelSelectedSource (path);
    tellSourceChanged();
}

void ImportHeadComponent::setAudioDestination (const juce::String& path)
{
    // With dontSendNotification the label's onTextChange does not run, so the free space and the
    // notification are done here explicitly, once.
    destinationLabel.setText (path, juce::dontSendNotification);
    updateFreeSpace();
    tellSettingsChanged();
}

// The radio group keeps at most one button down; if both were somehow set, stacked wins.
int ImportHeadComponent::getSyncUnitMode() const
{
    if (stackedButton.getToggleState())
        return 1;
    if (redundantButton.getToggleState())
        return 2;
    return 0;
}

void ImportHeadComponent::setSyncUnitMode (int mode)
{
    // Any mode other than 1 or 2 clears both buttons. No click is sent, so listeners are not told
    // of this change.
    stackedButton.setToggleState (mode == 1, juce::dontSendNotification);
    redundantButton.setToggleState (mode == 2, juce::dontSendNotification);
}

void ImportHeadComponent::setSelection (juce::int64 totalBytes, bool syncContentSelected)
{
    selectedSize = totalBytes;
    // Without synchronised content the mode is cleared before the buttons are greyed, so no stale
    // mode stays chosen while it cannot be changed.
    if (! syncContentSelected)
        setSyncUnitMode (0);
    for (auto* button : { &stackedButton, &redundantButton })
        GreyedReason::setEnabled (*button, syncContentSelected, noSyncContentText);
    // A total of zero or less shows "-" instead of a size.
    selectedValue.setText (totalBytes > 0 ? juce::File::descriptionOfSizeInBytes (totalBytes)
                                          : juce::String ("-"),
                           juce::dontSendNotification);
    updateFreeSpace();
}

void ImportHeadComponent::updateFreeSpace()
{
    auto folder = LibraryPaths::fileFromStoredPath (getAudioDestination().trim());
    // A blank or missing destination counts as 0 bytes free and shows "-". With a non-empty
    // selection that gives the error colour.
    freeSpace = folder != juce::File() && folder.isDirectory() ? folder.getBytesFreeOnVolume() : 0;
    freeSpaceValue.setText (folder.isDirectory() ? juce::File::descriptionOfSizeInBytes (freeSpace)
                                                 : juce::String ("-"),
                            juce::dontSendNotification);
    freeSpaceValue.setColour (juce::Label::textColourId,
                              getFreeSpaceColour (selectedSize, freeSpace));
}

juce::Colour ImportHeadComponent::getFreeSpaceColour (juce::int64 selected, juce::int64 free)
{
    // Worked example with 1000 MiB free: 700 MiB selected is below 800, so goodText; 900 MiB is
    // below 990, so the fixed middle colour; 995 MiB gives errorText. An empty selection stays
    // white.
    if (selected <= 0)
        return juce::Colours::white;
    if (selected < free - 200 * mib)
        return MyLookAndFeel::getColour (MyLookAndFeel::goodText);
    if (selected < free - 10 * mib)
        return juce::Colour (25, 240, 107);
    return MyLookAndFeel::getColour (MyLookAndFeel::errorText);
}

void ImportHeadComponent::chooseDestination()
{
    auto start = LibraryPaths::fileFromStoredPath (getAudioDestination().trim());
    // The chooser is held in a member so it outlives this call while the async dialog is open. The
    // dialog starts at the current destination, or at the home folder when that is not a
    // directory.
    chooser = std::make_unique<juce::FileChooser> (
        "Please select the import location for audio files.",
        start.isDirectory() ? start
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    chooser->launchAsync (juce::FileBrowserComponent::openMode
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis = juce::Component::SafePointer<ImportHeadComponent> (this)] (
                              const juce::FileChooser& fc) {
                              auto result = fc.getResult();
                              if (safeThis != nullptr && result != juce::File())
                                  safeThis->setAudioDestination (result.getFullPathName());
                          });
}

void ImportHeadComponent::buttonClicked (juce::Button* button)
{
    // Clicks on the mode buttons count as settings changes because the import verdicts depend on
    // the unit mode.
    if (button == &destinationBrowse)
        chooseDestination();
    else if (button == &stackedButton || button == &redundantButton)
        tellSettingsChanged();
}

void ImportHeadComponent::sessionSelectionChanged (SessionSelectorComponent&)
{
    tellSettingsChanged();
}

// A plain array walked over a copy: a listener may remove itself while told.
void ImportHeadComponent::tellSourceChanged()
{
    for (auto* l : juce::Array<Listener*> (listeners))
        if (listeners.contains (l))
            l->importSourceChanged (*this);
}

// Walks a copy for the same reason; a listener added during the walk is told only from the next
// call.
void ImportHeadComponent::tellSettingsChanged()
{
    for (auto* l : juce::Array<Listener*> (listeners))
        if (listeners.contains (l))
            l->importSettingsChanged (*this);
}

// Draws nothing itself; the group component draws the frame and title.
void ImportHeadComponent::paint (juce::Graphics&) {}

void ImportHeadComponent::resized()
{
    group.setBounds (getLocalBounds());
    auto area = group.getContentArea();
    // The source row spans the whole width and is 4 px taller than the other rows.
    sourceSelector.setBounds (area.removeFromTop (rowHeight + 4));
    area.removeFromTop (2);
    // The rest splits into halves, the left one losing 12 px as a gap; a 1000 px area gives a 488
    // px left column and a 500 px right column.
    auto left = area.removeFromLeft (area.getWidth() / 2).withTrimmedRight (12);
    auto right = area;

    // Takes one rowHeight strip, gives the first 170 px to the caption, and returns the rest inset
    // by 2 px top and bottom.
    auto row = [] (juce::Rectangle<int>& column, juce::Label* caption) {
        auto r = column.removeFromTop (rowHeight);
        if (caption != nullptr)
            caption->setBounds (r.removeFromLeft (captionWidth));
        else
            r.removeFromLeft (captionWidth);
        return r.reduced (0, 2);
    };

    auto r = row (left, captions[sessionCaption]);
    // With a 488 px left column the row keeps 318 px: 220 for the session box, a 10 px gap, and 88
    // for "Split at Markers".
    sessionSelector.setBounds (r.removeFromLeft (juce::jmin (220, r.getWidth())));
    r.removeFromLeft (10);
    splitAtMarkers.setBounds (r);

    r = row (left, captions[destinationCaption]);
    destinationBrowse.setBounds (r.removeFromRight (browseWidth));
    // The browse button keeps 28 px on the right, and the label stops 2 px short of it.
    destinationLabel.setBounds (r.withTrimmedRight (2));

    r = row (left, captions[maxSizeCaption]);
    maxFileSize.setBounds (r.removeFromLeft (juce::jmin (140, r.getWidth())));

    selectedValue.setBounds (row (right, captions[selectedCaption]));
    freeSpaceValue.setBounds (row (right, captions[freeSpaceCaption]));
    r = row (right, captions[syncModeCaption]);
    // Two 90 px buttons with a 6 px gap; any extra width stays empty.
    stackedButton.setBounds (r.removeFromLeft (90));
    r.removeFromLeft (6);
    redundantButton.setBounds (r.removeFromLeft (90));
}
