/*
 * Shows the facts of one source item as caption and value lines, with where its import will write.
 * Every setter that changes the item, the choices or the explanation calls rebuild. rebuild clears
 * the lines and refills them by node type, decides whether the device-type combo shows, then lays
 * out and repaints. paint draws only from the lines array, and getValue reads it back. The
 * location lines come from the static helpers, which ask import job objects for their paths.
 */
#include "ImportItemDetails.h"
#include "core/Vocabulary.h"
#include "import/ImportJob_MTSong.h"
#include "import/ImportJob_Playlist.h"
#include "import/ImportJob_STSong.h"
#include "ui/MyLookAndFeel.h"

namespace
{
constexpr int captionWidth = 210;
constexpr const char* locationGroup = "Import location";

juce::String sizeText (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

juce::String dateText (juce::Time t)
{
    // A zero time, meaning none is known, shows "-".
    return t.toMilliseconds() == 0 ? juce::String ("-") : t.formatted ("%Y-%m-%d %H:%M:%S");
}

juce::String lengthText (double seconds)
{
    // Negative lengths clamp to 0 and the seconds truncate to whole seconds, so 125.9 becomes 125.
    return formatDuration ((juce::int64) juce::jlimit (0.0, 1.0e15, seconds));
}
} // namespace

ImportItemDetails::ImportItemDetails() { setName ("ImportItemDetails"); }

ImportItemDetails::~ImportItemDetails() = default;

void ImportItemDetails::setItem (TargetTreeNode::Ptr node)
{
    // Always rebuilds, even when the same node is passed again, so facts that changed on the node
    // are re-read.
    item = std::move (node);
    rebuild();
}

void ImportItemDetails::setChoices (const Choices& newChoices)
{
    choices = newChoices;
    rebuild();
}

void ImportItemDetails::setImportToProjectLibrary (bool shouldImport)
{
    // An unchanged state returns early, unlike setChoices, which always rebuilds.
    if (choices.importToProjectLibrary == shouldImport)
        return;
    choices.importToProjectLibrary = shouldImport;
    rebuild();
}

void ImportItemDetails::setExplanation (const juce::String& text)
{
    if (explanation == text)
        return;
    explanation = text;
    rebuild();
}

juce::String ImportItemDetails::getValue (const juce::String& caption) const
{
    // Linear search returning the first match. Captions include their trailing text exactly, such
    // as "Type: " with a space but "Audio Directory:" without one.
    for (auto& line : lines)
        if (line.caption == caption)
            return line.value;
    return {};
}

juce::ComboBox* ImportItemDetails::getDeviceTypeCombo() const
{
    // A combo that exists but is hidden, because the current item has no unknown model, is
    // reported as nullptr.
    return deviceTypeCombo != nullptr && deviceTypeCombo->isVisible() ? deviceTypeCombo.get()
                                                                      : nullptr;
}

juce::File ImportItemDetails::getAudioLocation (TargetTreeNode& node, const Choices& choices)
{
    if (node.nodeType == TargetTreeNode::multitrackNode)
        return ImportJob_MTSong::getAudioFolderFor (
            node, choices.sessionName, choices.audioDestination, choices.syncUnitMode);
    if (node.nodeType == TargetTreeNode::stereoNode)
        return ImportJob_STSong::getTargetWavFor (
            node, choices.sessionName, choices.audioDestination);
    // Folders, playlists and any other kind give a default File.
    return {};
}

juce::File ImportItemDetails::getProjectLocation (TargetTreeNode& node, const Choices& choices)
{
    // The job works it out when it is made; making one here keeps the two from drifting apart.
    TargetTreeNode::Ptr ptr (&node);
    // The note is restored after the job is built, so making a job only to read a path leaves the
    // node's note as it was.
    const auto note = node.note;
    juce::File file;
    if (node.nodeType == TargetTreeNode::multitrackNode)
    {
        ImportJob_MTSong::Options options;
        options.sessionMode = choices.syncUnitMode;
        ImportJob_MTSong job (ptr, choices.sessionName, choices.audioDestination, options);
        file = job.getProjectFile();
    }
    else if (node.nodeType == TargetTreeNode::stereoNode)
    {
        ImportJob_STSong job (ptr, choices.sessionName, choices.audioDestination, true);
        file = job.getProjectFile();
    }
    else if (node.nodeType == TargetTreeNode::playlistNode)
    {
        // For a playlist, the playlist file stands as the project location.
        ImportJob_Playlist job (choices.sessionName, ptr);
        file = job.getPlaylistFile();
    }
    node.note = note;
    return file;
}

void ImportItemDetails::addLine (const juce::String& caption, const juce::String& value)
{
    lines.add ({ caption, value, false, MyLookAndFeel::colourText });
}

void ImportItemDetails::addGroup (const juce::String& caption)
{
    // Group lines carry no value and use the accent colour, so paint draws them across the full
    // width.
    lines.add ({ caption, {}, true, MyLookAndFeel::getColour (MyLookAndFeel::accentText) });
}

void ImportItemDetails::rebuild()
{
    lines.clear();
    // Resetting comboLine here hides the combo unless the multitrack branch sets it again during
    // this pass.
    comboLine = -1;
    if (item != nullptr)
    {
        if (explanation.isNotEmpty())
            lines.add ({ explanation, {}, false, juce::Colours::white });
        switch (item->nodeType)
        {
            case TargetTreeNode::folderNode:
                addFolderLines (*item);
                break;
            case TargetTreeNode::multitrackNode:
                addMultitrackLines (*item);
                break;
            case TargetTreeNode::stereoNode:
                addStereoLines (*item);
                break;
            case TargetTreeNode::playlistNode:
                addPlaylistLines (*item);
                break;
            // Any other node type shows only the explanation, if there is one.
            default:
                break;
        }
    }
    if (deviceTypeCombo != nullptr)
        deviceTypeCombo->setVisible (comboLine >= 0);
    resized();
    repaint();
}

void ImportItemDetails::addFolderLines (TargetTreeNode& node)
{
    int files = 0, folders = 0;
    for (auto* child : node.children)
        ++(child->nodeType == TargetTreeNode::folderNode ? folders : files);
    addLine ("Type: ", "Folder");
    addLine ("File count: ", juce::String (files));
    addLine ("Sub-folder count: ", juce::String (folders));
    addLine ("Size: ", sizeText (node.getSizeOnDisk()));
}

void ImportItemDetails::addMultitrackLines (TargetTreeNode& node)
{
    addLine ("Type: ", "Multitrack Song");
    auto song = node.song;
    // A multitrack node without a song shows only its type.
    if (song == nullptr)
        return;
    if (song->syncDevice != 0)
    {
        if (node.modelKnown)
            addLine ("Target Device: ", deviceModelToDisplayName (node.model));
        else
        {
            // Records the index of the empty-valued line about to be added; resized overlays the
            // combo on that row.
            comboLine = lines.size();
            addLine ("Target Device: ", {});
            // Created once and reused on later rebuilds. Model values double as item ids, so
            // getSelectedId returns the chosen model.
            if (deviceTypeCombo == nullptr)
            {
                deviceTypeCombo = std::make_unique<juce::ComboBox>();
                deviceTypeCombo->setComponentID ("CMB_SELDEVTYP");
                for (int model : { DeviceModel::Orvex, DeviceModel::Zentrix })
                    deviceTypeCombo->addItem (deviceModelToDisplayName (model), model);
                deviceTypeCombo->setTextWhenNothingSelected ("Select the device type");
                addChildComponent (*deviceTypeCombo);
            }
            // The combo is reset to no selection on each rebuild, and the handler is reassigned so
            // it captures the current pass.
            deviceTypeCombo->setSelectedId (0, juce::dontSendNotification);
            deviceTypeCombo->onChange = [this] {
                auto model = deviceTypeCombo->getSelectedId();
                // Id 0 means nothing is selected, so it is ignored.
                if (item == nullptr || model == 0)
                    return;
                item->model = model;
                item->modelKnown = true;
                // With modelKnown now true, the rebuild shows the model name as text and hides the
                // combo.
                rebuild();
                if (onDeviceTypeChanged)
                    onDeviceTypeChanged();
            };
        }
    }
    addLine ("Sample rate: ", hzToText (song->samplingRate));
    addLine ("Resolution: ", bitsToText (song->resolution));
    addLine ("Track count: ", juce::String (song->channels.size()));
    addLine ("Length: ", lengthText (song->getDurationSeconds (false)));
    addLine ("Size (including related items): ", sizeText (node.getSizeOnDisk()));
    addLine ("Modification date: ", dateText (song->timestamp));
    if (song->midiFileName.isNotEmpty())
    {
        auto midi = song->getMidiFile();
        addLine ("MIDI file: ",
                 midi.existsAsFile() ? midi.getFileName() : juce::String ("Missing MIDI file"));
    }
    if (! song->markers.isEmpty())
    {
        addLine ("Markers: ", {});
        for (int i = 0; i < song->markers.size(); ++i)
            addLine ("  [" + juce::String (i + 1) + "]: ", juce::String (song->markers[i]));
    }
    addLocationLines (node);
}

void ImportItemDetails::addStereoLines (TargetTreeNode& node)
{
    addLine ("Type: ", "Stereo Song");
    // Without a stereo file only the size, date and location are shown.
    if (auto audio = node.stereoFile)
    {
        addLine ("Sample rate: ", hzToText (audio->getSampleRate()));
        addLine ("Resolution: ", bitsToText (audio->getBitsPerSample()));
        addLine ("Track count: ", juce::String (audio->getNumChannels()));
        addLine ("Length: ", audio->getLengthText());
    }
    addLine ("Size: ", sizeText (node.getSizeOnDisk()));
    addLine ("Modification date: ", dateText (node.file.getLastModificationTime()));
    addLocationLines (node);
}

void ImportItemDetails::addPlaylistLines (TargetTreeNode& node)
{
    addLine ("Type: ", "Playlist");
    addLocationLines (node);
}

void ImportItemDetails::addLocationLines (TargetTreeNode& node)
{
    const auto project = getProjectLocation (node, choices);
    // Playlists always show their project file; songs show it only when importing to the project
    // library.
    const bool withProject =
        choices.importToProjectLibrary || node.nodeType == TargetTreeNode::playlistNode;
    // Not shown gives "-", an empty file gives "Unknown", otherwise the full path.
    const auto projectText = ! withProject             ? juce::String ("-")
                             : project == juce::File() ? juce::String ("Unknown")
                                                       : project.getFullPathName();
    addGroup (locationGroup);
    if (node.nodeType == TargetTreeNode::multitrackNode)
        addLine ("Audio Directory:", getAudioLocation (node, choices).getFullPathName());
    else if (node.nodeType == TargetTreeNode::stereoNode)
        addLine ("Audio File:", getAudioLocation (node, choices).getFullPathName());
    addLine (node.nodeType == TargetTreeNode::playlistNode ? "Playlist Project:" : "Project:",
             projectText);
}

void ImportItemDetails::resized()
{
    if (deviceTypeCombo != nullptr && comboLine >= 0)
        deviceTypeCombo->setBounds (captionWidth,
                                    comboLine * lineHeight,
                                    juce::jmin (200, getWidth() - captionWidth),
                                    lineHeight - 2);
}

void ImportItemDetails::paint (juce::Graphics& g)
{
    g.setFont (MyLookAndFeel::getListFont());
    const int width = getWidth();
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines.getReference (i);
        const int y = i * lineHeight;
        g.setColour (line.colour);
        // Lines without a value span the full width in their own colour. This covers the
        // explanation, groups, "Markers: " and the empty "Target Device: " row that the combo
        // covers.
        if (line.isGroup || line.value.isEmpty())
        {
            g.drawText (line.caption, 0, y, width, lineHeight, juce::Justification::centredLeft);
            continue;
        }
        // Captions of valued lines are drawn in the text colour at 70% opacity. Values use the
        // line's colour and are cut off with an ellipsis when too long.
        g.setColour (MyLookAndFeel::colourText.withAlpha (0.7f));
        g.drawText (line.caption, 0, y, captionWidth, lineHeight, juce::Justification::centredLeft);
        g.setColour (line.colour);
        g.drawText (line.value,
                    captionWidth,
                    y,
                    width - captionWidth,
                    lineHeight,
                    juce::Justification::centredLeft,
                    true);
    }
}
