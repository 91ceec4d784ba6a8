/*
 * Shows the explorer's current selection as rows in a container. rebuildNow clears the container
 * and picks one of three views. A single song or a single playlist gets its detail view; any other
 * non-empty selection gets a summary. The song and playlist views start with the target disk
 * location on each device, followed by properties. The summary counts folders, songs and playlists
 * through Contents and lists the sample rates and resolutions in use. Action buttons run explorer
 * actions later, finding their row again by file. The rate and resolution change buttons are shown
 * but disabled, with a reason.
 */
#include "ProjectInspector.h"
#include "ViewPortRows.h"
#include "ViewPort_LocalSonglist.h"
#include "ViewPort_RelatedLocalPlaylist.h"
#include "ViewPort_TrakList.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPaths.h"
#include "ui/GreyedReason.h"
#include "ui/MyLookAndFeel.h"

namespace EA = ExplorerAction;

namespace
{
// These are the greyed reasons for the disabled change buttons, in both the song view and the
// summary.
const char* const rateChangeLater = "Changing the sample rate comes in a later version.";
const char* const resolutionChangeLater = "Changing the resolution comes in a later version.";

/** Buttons that run an action bit of the explorer on the selection ("PBID" + the bit). */
class ActionButtons final : public ViewPortContainerItem
{
public:
    // Only the remove and descriptionDoc bits become buttons, in that order; every other bit in
    // actions is ignored. For example, bit 4 gives the component ID "PBID4".
    ActionButtons (ProjectExplorer& explorer, ProjectExplorerBaseItem& item, int actions)
    {
        const auto itemFile = item.file;
        for (auto bit : { EA::remove, EA::descriptionDoc })
        {
            if ((actions & bit) == 0)
                continue;
            auto* button = buttons.add (new PushButton (EA::getMenuText (bit)));
            button->setComponentID ("PBID" + juce::String (bit));
            // The lambda captures a safe pointer and the file, not the item, because the item may
            // be destroyed by a rebuild. When the call runs, the row is found again by file, and
            // nothing happens if the explorer or the row is gone.
            juce::Component::SafePointer<ProjectExplorer> safeExplorer (&explorer);
            button->onClick = [safeExplorer, itemFile, bit] {
                // The stack is made again when the action changes the selection: run it after
                // this click has returned.
                juce::MessageManager::callAsync ([safeExplorer, itemFile, bit] {
                    if (safeExplorer == nullptr)
                        return;
                    if (auto* target = safeExplorer->findItem (itemFile))
                        safeExplorer->doAction (*target, bit);
                });
            };
            addAndMakeVisible (button);
        }
    }

    // Empty when actions holds neither bit; addActionButtons then discards the whole row.
    bool isEmpty() const { return buttons.isEmpty(); }
    int getPreferredHeight (int) const override { return rowHeight + 10; }

    // Buttons are laid out left to right, 130 px wide with 8 px gaps, inset 4 px top and bottom.
    void resized() override
    {
        auto area = getLocalBounds().reduced (0, 4);
        for (auto* button : buttons)
        {
            button->setBounds (area.removeFromLeft (130));
            area.removeFromLeft (8);
        }
    }

private:
    juce::OwnedArray<PushButton> buttons;
};

juce::String sizeText (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

// Shows the date and the time in 24-hour form, without seconds.
juce::String dateText (const juce::File& file)
{
    return file.getLastModificationTime().toString (true, true, false, true);
}

/** What a selection holds, as its summary tells it. */
struct Contents
{
    int folders = 0, songs = 0, playlists = 0;
    // Sorted sets keep each distinct code once, so a rate shared by ten songs is listed once.
    juce::SortedSet<int> rates, resolutions;

    // Records the rate and resolution code of every song that node's forEachSong visits.
    void addSongsBelow (const SongProjectLibraryNode& node)
    {
        node.forEachSong ([this] (SongProject& song) {
            rates.add (song.samplingRate);
            resolutions.add (song.resolution);
        });
    }

    // For a single selected item, its direct children are counted, not the item itself. In a song
    // folder, rates come from all songs below it, while playlist folders add none. Otherwise each
    // sub-item counts as a folder; for example, a device with two sections gives "2 folders", and
    // its song sections add their rates.
    void addChildrenOf (ProjectExplorerBaseItem& item)
    {
        if (auto songNode = item.getSongNode())
        {
            for (auto* child : songNode->children)
                ++(child->isFolder() ? folders : songs);
            addSongsBelow (*songNode);
        }
        else if (auto playlistNode = item.getPlaylistNode())
        {
            for (auto* child : playlistNode->children)
                ++(child->isFolder() ? folders : playlists);
        }
        else
        {
            folders += item.getNumSubItems(); // a device's sections
            for (int i = 0; i < item.getNumSubItems(); ++i)
                if (auto* section = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
                    if (auto node = section->getSongNode())
                        addSongsBelow (*node);
        }
    }

    // For several selected items, each item counts itself, and any kind other than song or
    // playlist counts as a folder. Items with a song node (songs, song folders and song sections)
    // add the rates below them.
    void addItem (ProjectExplorerBaseItem& item)
    {
        if (item.getKind() == ProjectExplorerBaseItem::songKind)
            ++songs;
        else if (item.getKind() == ProjectExplorerBaseItem::playlistKind)
            ++playlists;
        else
            ++folders;
        if (auto node = item.getSongNode())
            addSongsBelow (*node);
    }

    // For example, 1 gives "This selection contains 1 folder." and 3 gives "... 3 folders.".
    static juce::String countLine (int n, const char* noun)
    {
        return "This selection contains " + juce::String (n) + " " + noun + (n > 1 ? "s." : ".");
    }
};

// Texts follow the sorted order of the codes and are joined with ", ".
juce::String joinedTexts (const juce::SortedSet<int>& codes, juce::String (*toText) (int))
{
    juce::StringArray texts;
    for (auto code : codes)
        texts.add (toText (code));
    return texts.joinIntoString (", ");
}
} // namespace

ProjectInspector::ProjectInspector (ProjectExplorer& explorerToFollow,
                                    AllProjectCollection& projectCollection)
    : explorer (explorerToFollow), collection (projectCollection)
{
    setComponentID ("ProjectInspector");
    addAndMakeVisible (container);
    // The inspector registers as a listener and then builds once, so it shows the current
    // selection right away.
    explorer.addListener (this);
    rebuildNow();
}

ProjectInspector::~ProjectInspector()
{
    explorer.removeListener (this);
    // Cancelling the pending update keeps a queued rebuild from running on a destroyed inspector.
    cancelPendingUpdate();
}

// Any pending update is cancelled because this rebuild supersedes it. An empty selection leaves
// the container empty.
void ProjectInspector::rebuildNow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    container.clear();
    auto items = explorer.getSelectedExplorerItems();
    if (items.size() == 1 && items[0]->getKind() == ProjectExplorerBaseItem::songKind)
        showSong (*items[0]);
    else if (items.size() == 1 && items[0]->getKind() == ProjectExplorerBaseItem::playlistKind)
        showPlaylist (*items[0]);
    else if (! items.isEmpty())
        showSummary (items);
}

// Target folders are computed against the root folder and shown relative to it with a leading
// slash. An empty result is shown as "-".
void ProjectInspector::addLocation (int projectType, const juce::File& file, int model)
{
    // Where the item lands on a device disk, below the disk's top folder.
    const juce::File disk ("/");
    auto& group = container.add (std::make_unique<ViewPort_Group> ("Target Disk Location"));
    juce::Array<int> models;
    // Stereo songs get one line for each enabled device among three models; any other model gets
    // one line for itself.
    if (model == DeviceModel::StereoSongs)
    {
        for (auto m : { DeviceModel::Orvex, DeviceModel::QuenB, DeviceModel::Zentrix })
            if (Settings::isDeviceEnabled (m))
                models.add (m);
    }
    else
        models.add (model);

    for (auto m : models)
    {
        const auto folder = ExportPaths::getTargetFolder (disk, m, projectType, file);
        const auto text =
            folder == juce::File() ? juce::String ("-") : "/" + folder.getRelativePathFrom (disk);
        group.add (
            std::make_unique<ViewPort_LabelText> (deviceModelToDisplayName (m) + ": ", text));
    }
}

// Nothing is shown if the row has no node or no loaded project.
void ProjectInspector::showSong (ProjectExplorerBaseItem& item)
{
    auto node = item.getSongNode();
    if (node == nullptr || node->project == nullptr)
        return;
    auto& song = *node->project;
    const auto stereo = song.songType == ProjectType::StereoSong;
    auto row = [this] (const juce::String& label, const juce::String& value, bool rich = false) {
        container.add (std::make_unique<ViewPort_LabelText> (label, value, rich));
    };

    addLocation (song.songType, song.projectFile, item.itemDeviceModel);
    container.addSeparator();
    row ("Type: ",
         stereo ? juce::String ("Stereo Song")
                : deviceModelToDisplayName (song.deviceModel) + " multitrack Song");
    if (stereo)
    {
        auto& rate = container.add (std::make_unique<ViewPort_LabelTextButton> (
            "Sample Rate: ", sampleRateCodeToText (song.samplingRate), "Change", "BTN_CHG_SR"));
        auto& resolution = container.add (std::make_unique<ViewPort_LabelTextButton> (
            "Resolution:", resolutionCodeToText (song.resolution), "Change", "BTN_CHG_RES"));
        GreyedReason::setEnabled (rate.getButton(), false, rateChangeLater);
        GreyedReason::setEnabled (resolution.getButton(), false, resolutionChangeLater);
    }
    if (song.syncUnits > 1)
        row ("Synched Units: ", juce::String (song.syncUnits));
    if (! stereo)
    {
        auto rateText = sampleRateCodeToText (song.samplingRate);
        const auto valid = isSampleRateSupported (song.samplingRate, song.deviceModel);
        // The rich flag is set only when the rate is unsupported for the device, so the "{#CR}"
        // markup applies only then.
        row ("Sample rate: ", valid ? rateText : rateText + " {#CR}Invalid", ! valid);
        row ("Resolution: ", resolutionCodeToText (song.resolution));
    }
    row ("Track count: ", juce::String (song.tracks.size()));
    row ("Length: ", formatDuration ((juce::int64) song.durationSeconds));
    row ("Size: ", sizeText (song.estimateExportSize (0)));
    row ("Modification Date: ", dateText (song.projectFile));
    container.addSeparator();

    if (stereo)
    {
        auto& original = container.add (std::make_unique<ViewPort_Group> ("Original .wav file"));
        // The original file is the first track's audio file. Its rate comes from the track's
        // recorded code, but the resolution shown is the song's.
        auto* track = song.tracks.getFirst();
        const auto present = track != nullptr && LibraryPaths::isRegularFile (track->audioFile);
        original.add (std::make_unique<ViewPort_LabelText> (
            "File: ",
            present ? track->audioFile.getFullPathName() : juce::String ("{#CR}Missing file"),
            ! present));
        if (present)
        {
            original.add (std::make_unique<ViewPort_LabelText> (
                "Sample rate: ", sampleRateCodeToText (track->sampleRateCode)));
            original.add (std::make_unique<ViewPort_LabelText> (
                "Resolution: ", resolutionCodeToText (song.resolution)));
        }
    }
    else
    {
        // The track list is added first and then told to start loading.
        container.add (std::make_unique<ViewPort_TrakList> (node)).startLoading();
    }

    // The MIDI row appears only when the song names a MIDI file, and is shown in red when that
    // file is missing.
    if (song.midiFile != juce::File())
    {
        const auto present = song.midiFile.existsAsFile();
        row ("MIDI file: ",
             present ? song.midiFile.getFileName() : juce::String ("{#CR}Missing MIDI file"),
             ! present);
    }
    container.addSeparator();
    container.add (std::make_unique<ViewPort_RelatedLocalPlaylist> (collection, node, explorer));
}

void ProjectInspector::showPlaylist (ProjectExplorerBaseItem& item)
{
    auto node = item.getPlaylistNode();
    if (node == nullptr || node->playlist == nullptr)
        return;
    auto& playlist = *node->playlist;
    auto row = [this] (const juce::String& label, const juce::String& value) {
        container.add (std::make_unique<ViewPort_LabelText> (label, value));
    };

    addLocation (playlist.projectType, playlist.projectFile, item.itemDeviceModel);
    container.addSeparator();
    juce::String type = deviceModelToDisplayName (item.itemDeviceModel);
    if (playlist.projectType == ProjectType::StereoPlaylist)
        type << " stereo";
    else if (playlist.projectType == ProjectType::MultitrackPlaylist)
        type << " multitrack";
    row ("Type: ", type + " Playlist");
    container.add (std::make_unique<ViewPort_LocalSonglist> (node, explorer));
    row ("Length: ", playlist.getTotalLengthText());
    // Only entries whose song resolves add to the size; the others add 0.
    juce::int64 size = 0;
    for (auto* entry : playlist.entries)
        if (entry->song != nullptr)
            size += entry->song->estimateExportSize (0);
    row ("Size: ", sizeText (size));
    if (playlist.projectFile.existsAsFile())
        row ("Modification date: ", dateText (playlist.projectFile));
    // The buttons come from the explorer's effective actions for this row.
    addActionButtons (item, explorer.getEffectiveActions (item));
}

void ProjectInspector::showSummary (const juce::Array<ProjectExplorerBaseItem*>& items)
{
    Contents contents;
    if (items.size() == 1)
    {
        contents.addChildrenOf (*items[0]);
    }
    else
    {
        // For example, two songs and one playlist are neither all songs nor all playlists, so they
        // get "Multiple folder selection".
        auto allSongs = true, allPlaylists = true;
        for (auto* item : items)
        {
            contents.addItem (*item);
            allSongs = allSongs && item->getKind() == ProjectExplorerBaseItem::songKind;
            allPlaylists = allPlaylists && item->getKind() == ProjectExplorerBaseItem::playlistKind;
        }
        const auto header = allSongs       ? "Multiple Song selection"
                            : allPlaylists ? "Multiple Playlist selection"
                                           : "Multiple folder selection";
        container.add (std::make_unique<ViewPort_Group> (header));
    }

    auto line = [this] (const juce::String& text) {
        container.add (std::make_unique<ViewPort_LabelText> (text, juce::String()));
    };
    // Shown when nothing was counted, for example for an empty folder.
    if (contents.folders + contents.songs + contents.playlists == 0)
        line (emptySelectionText);
    if (contents.folders > 0)
        line (Contents::countLine (contents.folders, "folder"));
    if (contents.songs > 0)
        line (Contents::countLine (contents.songs, "song"));
    if (contents.playlists > 0)
        line (Contents::countLine (contents.playlists, "playlist"));

    // The rate and resolution rows appear only when some song was seen; playlists alone add no
    // rates.
    if (! contents.rates.isEmpty())
    {
        container.addSeparator();
        auto& rates = container.add (std::make_unique<ViewPort_LabelTextButton> (
            "Sample rate in use: ",
            joinedTexts (contents.rates, sampleRateCodeToText),
            "Change",
            "BTN_CHG_MSR"));
        auto& resolutions = container.add (std::make_unique<ViewPort_LabelTextButton> (
            "Resolution in use: ",
            joinedTexts (contents.resolutions, resolutionCodeToText),
            "Change",
            "BTNID_CHG_MRES"));
        GreyedReason::setEnabled (rates.getButton(), false, rateChangeLater);
        GreyedReason::setEnabled (resolutions.getButton(), false, resolutionChangeLater);
    }
    // Buttons appear only for a multiple selection. They are built from the first item's actions
    // and look up only that item's file.
    if (items.size() > 1)
        addActionButtons (*items[0], explorer.getEffectiveActions (*items[0]));
}

void ProjectInspector::addActionButtons (ProjectExplorerBaseItem& item, int actions)
{
    auto buttons = std::make_unique<ActionButtons> (explorer, item, actions);
    // Neither the separator nor the row is added when there is no button.
    if (buttons->isEmpty())
        return;
    container.addSeparator();
    container.addItem (std::move (buttons));
}

void ProjectInspector::paint (juce::Graphics& g) { g.fillAll (MyLookAndFeel::colourBackground); }

void ProjectInspector::resized() { container.setBounds (getLocalBounds()); }
