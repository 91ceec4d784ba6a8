#include "TargetInspector.h"
#include "core/Vocabulary.h"
#include "ui/MyLookAndFeel.h"

namespace
{
juce::String dateOf (const juce::File& file)
{
    const auto time = file.getLastModificationTime();
    return time.toMilliseconds() == 0 ? juce::String ("-")
                                      : time.toString (true, true, false, true);
}

juce::String sizeText (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

juce::String playlistTitle (int contentType)
{
    switch (contentType)
    {
        case ProjectType::StereoPlaylist:
            return "Stereo Playlist";
        case ProjectType::MultitrackPlaylist:
            return "Multitrack Playlist";
        default:
            return "Playlist";
    }
}

void describeMultitrack (const TargetTreeNode& node, TargetInspector::Details& d)
{
    const auto& song = *node.song;
    const auto model = node.model;
    d.title = deviceModelToDisplayName (model) + " Multitrack Song";
    d.offersMixer = true;
    const auto rateValid = song.samplingRate > 0
                           && isSampleRateSupported (hzToSampleRateCode (song.samplingRate), model);
    d.rows = { { "Type: ", "Multitrack" },
               { "Sample rate: ",
                 rateValid ? hzToText (song.samplingRate) : juce::String ("Invalid") },
               { "Resolution: ", bitsToText (song.resolution) },
               { "Channel count: ", juce::String (song.channels.size()) },
               { "Length: ", formatDuration ((juce::int64) song.getDurationSeconds (true)) },
               { "Size: ", sizeText (song.getSizeOnDisk()) },
               { "Modification date: ", dateOf (song.setFile) } };
    if (song.midiFileName.isNotEmpty())
    {
        const auto midi = song.getMidiFile();
        d.rows.push_back (
            { "MIDI file: ",
              midi.existsAsFile() ? song.midiFileName : juce::String ("Missing MIDI file") });
    }
}

void describeStereo (const TargetTreeNode& node, TargetInspector::Details& d)
{
    d.title = "Stereo Song";
    const auto& audio = *node.stereoFile;
    const auto seconds =
        audio.getSampleRate() > 0 ? audio.getLengthInSamples() / audio.getSampleRate() : 0;
    d.rows = { { "Type: ", "Stereo" },
               { "Sample rate: ", hzToText (audio.getSampleRate()) },
               { "Resolution:", bitsToText (audio.getBitsPerSample()) },
               { "Length: ", formatDuration (seconds) },
               { "Size: ", sizeText (node.file.getSize()) },
               { "Modification date: ", dateOf (node.file) } };
}

void describePlaylist (const TargetTreeNode& node, TargetInspector::Details& d)
{
    // A copy: its size cache is filled here, away from the message thread's playlist.
    auto playlist = node.playlist->clone();
    d.title = playlistTitle (playlist->contentType);
    d.offersEdit = true;
    double seconds = 0.0;
    for (auto* entry : playlist->entries)
        seconds += entry->durationSeconds;
    d.rows = { { "Type: ", deviceModelToDisplayName (playlist->targetDevice) },
               { "Length: ", formatDuration ((juce::int64) seconds) },
               { "Size: ", sizeText (playlist->getSizeOnDisk()) },
               { "Modification date: ", dateOf (node.file) } };
}
} // namespace

juce::String TargetInspector::Details::valueOf (const juce::String& caption) const
{
    for (auto& row : rows)
        if (row.caption == caption)
            return row.value;
    return {};
}

TargetInspector::TargetInspector()
{
    setComponentID ("TargetInspector");
    for (auto* button : { &mixerButton, &editButton })
    {
        button->setEnabled (false);
        addChildComponent (button);
    }
    mixerButton.setComponentID ("inspectorMixer");
    editButton.setComponentID ("inspectorEdit");
}

TargetInspector::~TargetInspector() { worker.removeAllJobs (true, 10000); }

TargetInspector::Details TargetInspector::describe (const TargetTreeNode& node)
{
    Details d;
    if (node.nodeType == TargetTreeNode::multitrackNode && node.song != nullptr)
        describeMultitrack (node, d);
    else if (node.nodeType == TargetTreeNode::stereoNode && node.stereoFile != nullptr)
        describeStereo (node, d);
    else if (node.nodeType == TargetTreeNode::playlistNode && node.playlist != nullptr)
        describePlaylist (node, d);
    else
    {
        d.title = node.file.getFileName().isNotEmpty() ? node.file.getFileName() : "Folder";
        d.rows = { { "Size: ", sizeText (node.getSizeOnDisk()) } };
    }
    if (node.missing)
        d.rows.push_back ({ "Missing: ", node.file.getFullPathName() });
    for (auto& message : node.messages)
        d.rows.push_back ({ "Error: ", message });
    return d;
}

void TargetInspector::showNode (TargetTreeNode::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto asked = ++generation;
    if (node == nullptr)
    {
        reading = false;
        apply ({});
        return;
    }
    reading = true;
    juce::Component::SafePointer<TargetInspector> safeThis (this);
    worker.addJob ([safeThis, node, asked] {
        auto described = describe (*node);
        juce::MessageManager::callAsync ([safeThis, asked, described] {
            if (safeThis == nullptr || asked != safeThis->generation)
                return;
            safeThis->reading = false;
            safeThis->apply (described);
        });
    });
}

void TargetInspector::targetSelectionChanged (TargetExplorer& explorer, TargetTreeNode* node)
{
    // Several selected items have no details of their own.
    showNode (explorer.getNumSelectedItems() == 1 ? TargetTreeNode::Ptr (node) : nullptr);
}

void TargetInspector::apply (Details newDetails)
{
    details = std::move (newDetails);
    mixerButton.setVisible (details.offersMixer);
    editButton.setVisible (details.offersEdit);
    resized();
    repaint();
}

void TargetInspector::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (6);
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (details.title, area.removeFromTop (28), juce::Justification::centredLeft, true);
    area.removeFromTop (4);
    g.setFont (juce::Font (14.0f));
    for (auto& row : details.rows)
    {
        auto line = area.removeFromTop (22);
        g.setColour (MyLookAndFeel::getNamedColour ("colGreyLabel"));
        g.drawText (row.caption, line.removeFromLeft (140), juce::Justification::centredLeft, true);
        g.setColour (MyLookAndFeel::colourText);
        g.drawText (row.value, line, juce::Justification::centredLeft, true);
    }
}

void TargetInspector::resized()
{
    const auto y = 6 + 32 + (int) details.rows.size() * 22 + 12;
    mixerButton.setBounds (6, y, 100, 26);
    editButton.setBounds (6, y, 100, 26);
}
