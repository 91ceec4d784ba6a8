/*
 * Keeps one chosen path and sends every way of changing it through choose(). The browse button
 * opens an asynchronous FileChooser whose result comes back to choose(); a path typed in the
 * editable label comes through labelTextChanged; the revert button makes and chooses the default
 * folder. choose() runs the validator and stores any refusal reason in problem, which paint()
 * draws under the row; on success it calls setPath(), which tells the listeners synchronously. The
 * label is always written without notification, so updating it never re-enters labelTextChanged.
 */
#include "FileSelector.h"
#include "ui/MyLookAndFeel.h"

FileSelector::FileSelector (const juce::String& caption,
                            const juce::String& chooserPrompt,
                            const juce::String& defaultLocation,
                            bool onlyFolders)
    : prompt (chooserPrompt), defaultPath (defaultLocation), foldersOnly (onlyFolders)
{
    setName (caption);
    captionLabel.setText (caption, juce::dontSendNotification);
    addAndMakeVisible (captionLabel);

    // Opens for editing on a single or a double click; the third argument false means losing focus
    // commits the typed text instead of discarding it.
    pathLabel.setEditable (true, true, false);
    pathLabel.setColour (juce::Label::outlineColourId, MyLookAndFeel::colourMidGrey);
    pathLabel.addListener (this);
    addAndMakeVisible (pathLabel);

    browseButton.setTooltip ("Select the directory");
    browseButton.addListener (this);
    addAndMakeVisible (browseButton);

    if (defaultPath.isNotEmpty())
    {
        revertButton = std::make_unique<juce::TextButton> ("Revert to default location");
        revertButton->addListener (this);
        addAndMakeVisible (*revertButton);
    }

    validator = [] (const juce::File& f) {
        return f.isDirectory() ? juce::String()
                               : "The folder " + f.getFullPathName() + " does not exist.";
    };
}

FileSelector::~FileSelector()
{
    pathLabel.removeListener (this);
    browseButton.removeListener (this);
    if (revertButton != nullptr)
        revertButton->removeListener (this);
}

void FileSelector::setPath (const juce::String& newPath, juce::NotificationType notification)
{
    currentPath = newPath;
    pathLabel.setText (newPath, juce::dontSendNotification);
    if (notification == juce::dontSendNotification)
        return;
    // GCC 12 takes the listener list's iterator (a local, unlinked again when the loop ends) for
    // a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.fileSelectorChanged (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

bool FileSelector::choose (const juce::File& chosen)
{
    // An empty File, which labelTextChanged passes for a relative path, is refused before the
    // validator runs; with no validator set, any other file is accepted.
    problem = chosen == juce::File() ? juce::String ("Please give a full path.")
              : validator != nullptr ? validator (chosen)
                                     : juce::String();
    repaint();
    if (problem.isNotEmpty())
    {
        // The refused text in the label is replaced by the last taken path, so the label and
        // currentPath stay equal.
        pathLabel.setText (currentPath, juce::dontSendNotification);
        return false;
    }
    auto path = chosen.getFullPathName();
    // Choosing the current folder again clears the problem without notifying anyone.
    setPath (path, path != currentPath ? juce::sendNotificationSync : juce::dontSendNotification);
    return true;
}

void FileSelector::browse()
{
    auto start = juce::File::isAbsolutePath (currentPath) ? juce::File (currentPath) : juce::File();
    chooser = std::make_unique<juce::FileChooser> (prompt, start);
    auto chooserFlags = juce::FileBrowserComponent::openMode
                        | (foldersOnly ? juce::FileBrowserComponent::canSelectDirectories
                                       : juce::FileBrowserComponent::canSelectFiles);
    // The callback may run after this selector is deleted; the SafePointer turns that case into a
    // no-op.
    juce::Component::SafePointer<FileSelector> safe (this);
    chooser->launchAsync (chooserFlags, [safe] (const juce::FileChooser& fc) {
        if (safe == nullptr)
            return;
        auto result = fc.getResult();
        // A cancelled dialog gives an empty File, which is ignored, so cancelling neither changes
        // the path nor shows a problem.
        if (result != juce::File())
            safe->choose (result);
    });
}

void FileSelector::revertToDefault()
{
    // The default location is ours to make; a first run has none yet.
    juce::File folder (defaultPath);
    // The result of createDirectory is not checked: if the folder still does not exist, choose
    // refuses it and shows the reason.
    if (! folder.exists())
        folder.createDirectory();
    choose (folder);
}

void FileSelector::resized()
{
    auto area = getLocalBounds();
    auto row = area.removeFromTop (rowHeight);
    captionLabel.setBounds (row.removeFromLeft (captionWidth));
    // The revert button sits on the right of the line below the row; paint trims 174 pixels (its
    // 170 plus a 4-pixel gap) from the problem text so the two do not overlap.
    if (revertButton != nullptr)
        revertButton->setBounds (area.removeFromRight (170).withTrimmedTop (2));
    browseButton.setBounds (row.removeFromRight (30));
    row.removeFromRight (4);
    pathLabel.setBounds (row);
}

void FileSelector::paint (juce::Graphics& g)
{
    if (problem.isEmpty())
        return;
    g.setColour (MyLookAndFeel::getColour (MyLookAndFeel::errorText));
    g.setFont (MyLookAndFeel::getSmallFont());
    auto line = getLocalBounds().withTrimmedTop (rowHeight);
    if (revertButton != nullptr)
        line.removeFromRight (174);
    g.drawFittedText (problem, line, juce::Justification::centredLeft, 1);
}

void FileSelector::labelTextChanged (juce::Label*)
{
    // A typed path is taken when it names a folder the validator accepts; otherwise the label
    // shows the current path again and the reason is shown.
    auto typed = pathLabel.getText().trim();
    if (typed == currentPath)
        return;
    // A relative path becomes an empty File, which choose refuses with the full-path message.
    choose (juce::File::isAbsolutePath (typed) ? juce::File (typed) : juce::File());
}

void FileSelector::buttonClicked (juce::Button* button)
{
    if (button == &browseButton)
        browse();
    else if (button == revertButton.get())
        revertToDefault();
}
