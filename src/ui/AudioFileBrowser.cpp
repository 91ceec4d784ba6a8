/*
 * Lists one folder for choosing WAV audio: an up row, the subfolders, then the wav files, with one
 * extra row per channel for files that have more than one. refresh rebuilds the rows from disk
 * each time the folder is set, and a WAV reader supplies each file's channel count and length.
 * Selected audio rows become a drag description of "path|channel" fields. Listeners hear of folder
 * changes and selection changes.
 */
#include "AudioFileBrowser.h"

#include "MyLookAndFeel.h"
#include "core/Vocabulary.h"
#include "platform/DriveQueries.h"

namespace
{
// These column IDs link the header columns to the widths that paintListBoxItem reads.
constexpr int nameColumn = 1;
constexpr int lengthColumn = 2;

bool byName (const juce::File& a, const juce::File& b)
{
    // With a natural compare, "Take 2" sorts before "Take 10".
    return a.getFileName().compareNatural (b.getFileName()) < 0;
}
} // namespace

AudioFileBrowser::AudioFileBrowser()
{
    // Only the WAV format is registered, so any other file gets no reader.
    formats.registerFormat (new juce::WavAudioFormat(), true);

    addAndMakeVisible (caption);
    pathEditor.setName ("AudioFilesLocation");
    pathEditor.onReturnKey = [this] { setFolder (juce::File (pathEditor.getText().trim())); };
    addAndMakeVisible (pathEditor);
    browseButton.addListener (this);
    addAndMakeVisible (browseButton);

    warning.setText ("Warning: Network drive!", juce::dontSendNotification);
    warning.setColour (juce::Label::textColourId,
                       MyLookAndFeel::getColour (MyLookAndFeel::accentText));
    warning.setTooltip (getMessageText (0));
    addChildComponent (warning);

    // The name column is not resizable, because resized() sets it to fill whatever the length
    // column leaves.
    header.addColumn ("File Name", nameColumn, 220, 60, -1, juce::TableHeaderComponent::visible);
    header.addColumn ("Length",
                      lengthColumn,
                      80,
                      40,
                      -1,
                      juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
    header.addListener (this);
    addAndMakeVisible (header);

    list.setMultipleSelectionEnabled (true);
    list.setRowHeight (20);
    list.setColour (juce::ListBox::backgroundColourId, MyLookAndFeel::colourBackground);
    addAndMakeVisible (list);
    addAndMakeVisible (countLabel);
}

AudioFileBrowser::~AudioFileBrowser()
{
    header.removeListener (this);
    browseButton.removeListener (this);
    list.setModel (nullptr);
}

void AudioFileBrowser::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    pathEditor.setText (folder.getFullPathName(), false);
    // Even a folder that does not exist is stored and shown; refresh then lists nothing, and
    // paintOverChildren reports it.
    refresh();
}

void AudioFileBrowser::refresh()
{
    items.clear();
    // The warning is hidden when there is no folder at all.
    warning.setVisible (folder != juce::File() && isRemoteDrive (folder));

    if (folder.isDirectory())
    {
        // A filesystem root is its own parent, so it gets no up row.
        if (folder.getParentDirectory() != folder)
            items.push_back ({ AudioFileBrowserItem::Kind::up, folder.getParentDirectory() });

        juce::Array<juce::File> folders, wavFiles;
        // The listing is not recursive and does not follow symlinks; the ".wav" match ignores
        // case.
        for (const auto& child : folder.findChildFiles (
                 juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            if (child.isDirectory())
                folders.add (child);
            else if (child.getFileExtension().equalsIgnoreCase (".wav"))
                wavFiles.add (child);
        }
        std::sort (folders.begin(), folders.end(), byName);
        std::sort (wavFiles.begin(), wavFiles.end(), byName);
        for (const auto& f : folders)
            items.push_back ({ AudioFileBrowserItem::Kind::folder, f });
        for (const auto& f : wavFiles)
            _AddWavFile (f);
    }

    list.deselectAllRows();
    list.updateContent();
    list.repaint();
    countLabel.setText (formatSelectionCount (0));
    repaint();

    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (
        checker, [this] (Listener& l) { l.audioFileBrowserFolderChanged (*this, folder); });
}

void AudioFileBrowser::_AddWavFile (const juce::File& file)
{
    AudioFileBrowserItem item { AudioFileBrowserItem::Kind::file, file };
    // A file that cannot be read is still listed, with the item's default channel count and
    // length.
    if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
    {
        item.numChannels = (int) reader->numChannels;
        if (reader->sampleRate > 0.0)
            item.seconds = (double) reader->lengthInSamples / reader->sampleRate;
    }
    items.push_back (item);
    // A stereo file adds three rows: the file row, then channel rows 0 and 1. A mono file adds
    // only its file row.
    if (item.numChannels > 1)
        for (int c = 0; c < item.numChannels; ++c)
        {
            auto channelRow = item;
            channelRow.kind = AudioFileBrowserItem::Kind::channel;
            channelRow.channel = c;
            items.push_back (channelRow);
        }
}

int AudioFileBrowser::findRow (const juce::File& file, int channel) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].file == file && items[i].channel == channel
            && items[i].kind != AudioFileBrowserItem::Kind::up)
            return (int) i;
    return -1;
}

juce::var AudioFileBrowser::getDragDescription (const juce::SparseSet<int>& rows) const
{
    // One entry per file, in row order, with the union of its selected channels: a selected file
    // row stands for all of its channels.
    juce::Array<juce::File> files;
    juce::Array<juce::BigInteger> channels;
    for (int r = 0; r < getNumItems(); ++r)
    {
        const auto& item = items[(size_t) r];
        if (! rows.contains (r) || ! item.isAudio() || item.numChannels <= 0)
            continue;
        int index = files.indexOf (item.file);
        if (index < 0)
        {
            index = files.size();
            files.add (item.file);
            // This is an empty channel set, paired by index with the file just added.
            channels.add ({});
        }
        if (item.kind == AudioFileBrowserItem::Kind::channel)
            channels.getReference (index).setBit (item.channel);
        else
            channels.getReference (index).setRange (0, item.numChannels, true);
    }
    // An empty var keeps the ListBox from starting a drag.
    if (files.isEmpty())
        return {};

    // Example: file row A (stereo) and channel row 0 of B give the tag, then "A|0", "A|1" and
    // "B|0", joined by tabs.
    juce::StringArray fields { DragSource::audioFileBrowser };
    for (int i = 0; i < files.size(); ++i)
        for (int c = channels[i].findNextSetBit (0); c >= 0; c = channels[i].findNextSetBit (c + 1))
            fields.add (files[i].getFullPathName() + "|" + juce::String (c));
    return fields.joinIntoString ("\t");
}

juce::String AudioFileBrowser::formatSelectionCount (int selectedRows)
{
    // Examples: 0 gives empty text, 1 gives "1 item", 3 gives "3 items".
    if (selectedRows <= 0)
        return {};
    return juce::String (selectedRows) + " item" + (selectedRows > 1 ? "s" : "");
}

void AudioFileBrowser::resized()
{
    // The layout runs top to bottom: caption, path row, warning line and header, with the count at
    // the bottom and the list in what is left.
    auto area = getLocalBounds().reduced (4);
    caption.setBounds (area.removeFromTop (20));
    auto pathRow = area.removeFromTop (24);
    browseButton.setBounds (pathRow.removeFromRight (30));
    pathRow.removeFromRight (4);
    pathEditor.setBounds (pathRow);
    warning.setBounds (area.removeFromTop (20));
    countLabel.setBounds (area.removeFromBottom (20));
    header.setBounds (area.removeFromTop (22));
    list.setBounds (area);
    // The name column takes the header width less the length column, but never less than 60
    // pixels.
    const int nameWidth = juce::jmax (60, header.getWidth() - header.getColumnWidth (lengthColumn));
    header.setColumnWidth (nameColumn, nameWidth);
}

void AudioFileBrowser::paint (juce::Graphics& g) { g.fillAll (MyLookAndFeel::colourBackground); }

void AudioFileBrowser::paintOverChildren (juce::Graphics& g)
{
    // The message covers the empty list only while the folder is not a directory.
    if (folder.isDirectory())
        return;
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getLargeFont());
    g.drawFittedText (
        "The selected folder does not exist", list.getBounds(), juce::Justification::centred, 2);
}

void AudioFileBrowser::paintListBoxItem (
    int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumItems())
        return;
    const auto& item = items[(size_t) row];
    MyLookAndFeel::drawRowBackground (g, { 0, 0, width, height }, selected, false);

    const int nameWidth = header.getColumnWidth (nameColumn);
    // Channel rows are indented under their file.
    const int indent = item.kind == AudioFileBrowserItem::Kind::channel ? 20 : 4;
    const bool isFolder = ! item.isAudio();
    g.setFont (
        MyLookAndFeel::getListFont().withStyle (isFolder ? juce::Font::bold : juce::Font::plain));
    g.setColour (MyLookAndFeel::colourText);
    g.drawFittedText (item.getDisplayName(),
                      indent,
                      0,
                      nameWidth - indent - 4,
                      height,
                      juce::Justification::centredLeft,
                      1);
    // Only a file row with readable channels shows a length; the seconds are cut to whole seconds
    // before formatting.
    if (item.kind == AudioFileBrowserItem::Kind::file && item.numChannels > 0)
        g.drawFittedText (formatDuration ((juce::int64) item.seconds),
                          nameWidth + 4,
                          0,
                          width - nameWidth - 8,
                          height,
                          juce::Justification::centredLeft,
                          1);
}

void AudioFileBrowser::selectedRowsChanged (int)
{
    countLabel.setText (formatSelectionCount (list.getNumSelectedRows()));
    // If a listener deletes the browser, the checker stops the remaining calls.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker,
                           [this] (Listener& l) { l.audioFileBrowserSelectionChanged (*this); });
}

void AudioFileBrowser::_OpenRow (int row)
{
    // Only the up and folder rows open; file and channel rows do nothing.
    if (row < 0 || row >= getNumItems() || items[(size_t) row].isAudio())
        return;
    // Copied first: setFolder rebuilds the rows.
    const auto target = items[(size_t) row].file;
    setFolder (target);
}

void AudioFileBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    _OpenRow (row);
}

void AudioFileBrowser::returnKeyPressed (int lastRowSelected) { _OpenRow (lastRowSelected); }

juce::var AudioFileBrowser::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    return getDragDescription (rows);
}

void AudioFileBrowser::pushButtonClicked (PushButton&)
{
    // The chooser is kept as a member so it stays alive while the async dialog is open; it starts
    // at the current folder.
    chooser = std::make_unique<juce::FileChooser> ("Audio Files Location", folder);
    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe =
             juce::Component::SafePointer<AudioFileBrowser> (this)] (const juce::FileChooser& fc) {
            // The SafePointer covers a browser deleted while the dialog was open; a cancel returns
            // an empty File, which is ignored.
            if (safe != nullptr && fc.getResult() != juce::File())
                safe->setFolder (fc.getResult());
        });
}
