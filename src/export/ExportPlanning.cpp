/*
 * Turns a list of library songs and playlists into a checked export plan, and then into an export
 * task. addSong and addPlaylist clone each project into an ExportPlanItem that holds its target
 * file. plan() resets the totals and runs each item through the device-model check, the song
 * limits, the place-and-content test and what is in the way; evaluateExportItem then compares the
 * remaining items with the target tree's node to pick a status, a note and a byte estimate. Items
 * new to the target, and refused ones, get a planned node in the shared AllTargetCollection.
 * createExportTask reads the statuses and totals that plan() leaves behind, so plan() has to run
 * first.
 */
#include "ExportPlanning.h"
#include "ExportPaths.h"
#include "ExportPreviousContent.h"
#include "ExportSongLimits.h"
#include "Exportjob_Playlist.h"
#include "Exportjob_Song.h"
#include "MyAudioFormatWriter.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include <cmath>

namespace
{
// A quick export rewrites only the set file and the MIDI file.
constexpr juce::int64 quickExportBytes = 4096;
// A .play file is a few lines.
constexpr juce::int64 playlistBytes = 4096;
// A set file names every channel and segment in a few kilobytes at most.
constexpr juce::int64 setFileBytes = 4096;
// The error context of an item the plan refused (the song job's own refusal is 0x20f).
constexpr int refusedItemContext = 0x20e;

// The size of a wav header for this format, taken from the writer's own header with zero data
// bytes, so the estimate follows whatever the writer puts in it.
juce::int64 headerBytes (int channels, int rate, int bits)
{
    return (juce::int64) MyAudioFormatWriter::createHeader (channels, rate, bits, 0).getSize();
}

/** The segment files of a song on Orvex or Zentrix: the writer starts a new segment before a
    block when the file position plus the block at 4 bytes a sample would pass the limit. */
juce::int64 segmentedBytes (int channels, int rate, int bits, juce::int64 frames, juce::int64 limit)
{
    const juce::int64 blockFrames = ExportTask::blockFrames;
    const auto header = headerBytes (channels, rate, bits);
    const auto frameBytes = (juce::int64) channels * (bits / 8);
    const auto blockBytes = frameBytes * blockFrames;
    const auto checkBytes = (juce::int64) channels * blockFrames * 4;
    // The number of whole blocks one segment takes. The first block always fits, and each further
    // block fits while header, earlier blocks and the 4-byte-a-sample check stay at or under the
    // limit. Example: limit 1000, header 44, 2 channels at 16 bits and 10-frame blocks give
    // blockBytes 40 and checkBytes 80, so (1000-44-80)/40+1 = 22. The result is at least 1, even
    // when the limit is below the header.
    const auto perSegment =
        juce::jmax ((juce::int64) 1, (limit - header - checkBytes) / blockBytes + 1);

    const auto fullBlocks = frames / blockFrames;
    const auto rest = frames % blockFrames;
    // Segments needed for the whole blocks, rounded up; zero when the song is shorter than one
    // block.
    auto segments = (fullBlocks + perSegment - 1) / perSegment;
    if (rest > 0)
    {
        // Whole blocks in the last segment. The trailing partial block goes there, unless there is
        // no segment yet, or that segment is full and the partial block's 4-byte check would pass
        // the limit; in those cases it opens one more segment.
        const auto inLast = fullBlocks - juce::jmax ((juce::int64) 0, segments - 1) * perSegment;
        if (segments == 0
            || (inLast == perSegment
                && header + inLast * blockBytes + (juce::int64) channels * rest * 4 > limit))
            ++segments;
    }
    const auto data = frames * frameBytes;
    // Each segment carries its own header, while the frame data is counted once for the whole
    // song.
    return segments * header + data + (data & 1); // an odd data chunk ends with a pad byte
}

// The report's name for an item: its kind and name wrapped in {#FI} and {#FD}. An autoplay copy
// has no song, so it reads as Playlist Autoplay.
juce::String describeItem (const ExportPlanItem& item)
{
    if (item.song != nullptr)
        return juce::String (item.song->songType == ProjectType::StereoSong ? "Stereo Song "
                                                                            : "Multitrack Song ")
               + "{#FI}" + item.getName() + "{#FD}";
    return "Playlist {#FI}" + item.getName() + "{#FD}";
}

/** The job of an item the plan refused: it writes and deletes nothing (what the target holds
    at the item's place stays as it is) and fails with the plan's reason, so the report and the
    command line's exit status name the item and say why rather than passing over it. */
class RefusedItemJob final : public ExportJob
{
public:
    // The reason is the plan's note when there is one, otherwise the item's messages joined by
    // line feeds. An item left with no verdict, which only has messages, still fails with what the
    // plan said.
    explicit RefusedItemJob (const ExportPlanItem& item)
        : description (describeItem (item)), targetFile (item.targetFile),
          reason (item.note.isNotEmpty() ? item.note : item.messages.joinIntoString ("\n"))
    {}

    juce::String getDescription() const override { return description; }
    void deletePreviousContent() override {}
    void runExport() override
    {
        // With no reason at all, the job fails with a file-creation error that names the target
        // file under the refused-item context.
        if (reason.isNotEmpty())
            setErrorMessage (reason);
        else
            setError (ErrorCode::FileCreationError, refusedItemContext, targetFile);
    }

private:
    const juce::String description;
    const juce::File targetFile;
    const juce::String reason;
};

// Maps a project type to the tree node kind used for a plan node; any type that is not a song,
// Undefined included, becomes a playlist node.
int nodeTypeOf (int projectType)
{
    switch (projectType)
    {
        case ProjectType::StereoSong:
            return TargetTreeNode::stereoNode;
        case ProjectType::MultitrackSong:
            return TargetTreeNode::multitrackNode;
        default:
            return TargetTreeNode::playlistNode;
    }
}

// The kind's wording in the plan's notes, with the same fallback to Playlist as nodeTypeOf.
juce::String kindName (int projectType)
{
    switch (projectType)
    {
        case ProjectType::StereoSong:
            return "Stereo Song";
        case ProjectType::MultitrackSong:
            return "Multitrack Song";
        default:
            return "Playlist";
    }
}
} // namespace

// An autoplay copy is always named Autoplay; an item with neither a song nor a playlist has an
// empty name.
juce::String ExportPlanItem::getName() const
{
    if (isAutoplayCopy)
        return "Autoplay";
    return song != nullptr       ? song->songName
           : playlist != nullptr ? playlist->playlistName
                                 : juce::String();
}

// The song's own type wins; a playlist item takes the playlist's type, and an item with neither is
// Undefined.
int ExportPlanItem::getProjectType() const
{
    if (song != nullptr)
        return song->songType;
    return playlist != nullptr ? playlist->projectType : ProjectType::Undefined;
}

// The target collection is held by reference, so it must outlive the plan; root, model, mode and
// unit stay fixed for every item.
ExportPlanning::ExportPlanning (
    AllTargetCollection& t, const juce::File& r, int m, int exportMode, int u)
    : target (t), root (r), model (m), mode (exportMode), unit (u)
{}

void ExportPlanning::addSong (const SongProject& song)
{
    auto* item = items.add (new ExportPlanItem());
    // The item owns a clone, so the library's song can change without touching the plan; the
    // target file follows from root, model and song.
    item->song = std::shared_ptr<SongProject> (song.clone());
    item->targetFile = ExportPaths::getSongTargetFile (root, model, song);
}

void ExportPlanning::addPlaylist (const PlaylistProject& playlist, bool isAutoPlaylist)
{
    auto* item = items.add (new ExportPlanItem());
    item->playlist = std::shared_ptr<PlaylistProject> (playlist.clone());
    item->targetFile = ExportPaths::getPlaylistTargetFile (root, model, playlist);
    // The auto-playlist gets a second item for autoplay.play in the playlists folder, sharing the
    // same playlist clone. It is skipped when there is no root, or when the playlist's own target
    // already is that file, so the file is never planned twice.
    if (isAutoPlaylist && root != juce::File())
    {
        auto autoplay = root.getChildFile (DeviceFolder::playlists).getChildFile ("autoplay.play");
        if (autoplay != item->targetFile)
        {
            auto* copy = items.add (new ExportPlanItem());
            copy->playlist = item->playlist;
            copy->isAutoplayCopy = true;
            copy->targetFile = autoplay;
        }
    }
}

void ExportPlanning::plan()
{
    // Resetting here lets plan() be called again without counting bytes twice; each item's verdict
    // is cleared in the loop too.
    bytesToCopy = bytesToCopy2 = 0;
    missingInformation = warning = false;
    for (auto* item : items)
    {
        item->status = none;
        item->note.clear();
        item->messages.clear();
        item->bytes = 0;

        // A playlist item's model is read from its project file through LibraryPaths. Items of the
        // stereo-songs model or of no model pass for any target. An item for another model keeps
        // status none, so createExportTask leaves it out unless failLeftOutItems is set.
        auto itemModel = item->song != nullptr
                             ? item->song->deviceModel
                             : LibraryPaths::getDeviceModelOfFile (item->playlist->projectFile);
        if (itemModel != model && itemModel != DeviceModel::StereoSongs
            && itemModel != DeviceModel::None)
        {
            item->messages.add ("This item is made for another device model and is not exported.");
            continue;
        }
        // The song limits are only asked of a song that has a place. A refusal makes the item an
        // error and still gives it a plan node.
        if (item->song != nullptr && item->targetFile != juce::File())
        {
            if (auto refusal = ExportSongLimits::getRefusal (*item->song, unit);
                refusal.isNotEmpty())
            {
                refuse (*item, refusal);
                continue;
            }
        }
        // No place, or a song whose estimate is zero, leaves status none and raises
        // lacksInformation. A zero estimate comes from a stereo song for a slave unit or with no
        // audio, an unknown format, or a length that is not valid.
        if (item->targetFile == juce::File()
            || (item->song != nullptr && estimateWrittenBytes (*item->song, model, unit) <= 0))
        {
            missingInformation = true;
            item->messages.add ("This item has no place or no content on this device.");
            continue;
        }
        // This runs before the target node is looked at, so content that is not the item's is
        // reported even in force-overwrite mode.
        if (auto inTheWay = whatIsInTheWay (*item); inTheWay.isNotEmpty())
        {
            refuse (
                *item,
                inTheWay,
                "This item will not be copied because its place on the target holds content that is not this item's: ");
            continue;
        }
        evaluateExportItem (*item);
    }
}

// Returns 0 when a quick export may reuse the audio on the disk, or when the check does not apply
// (another mode, no node or no song on it, not multitrack, no set file there). It returns 2 for
// another rate or resolution, 3 for another channel count and 4 for another sync unit. Example: a
// single-unit song with 8 tracks in unit 1 against 6 channels on the disk gives 3.
int ExportPlanning::checkExportCompatibility (int exportMode,
                                              const TargetTreeNode* node,
                                              const SongProject& song,
                                              int selectedUnit)
{
    if (exportMode != quickExport || node == nullptr || node->song == nullptr
        || song.songType != ProjectType::MultitrackSong || ! node->file.existsAsFile())
        return 0;
    const auto& existing = *node->song;
    // The source keeps rate and resolution codes while the disk song holds plain Hz and bits, so
    // each side is converted before comparing.
    if (sampleRateCodeToHz (song.samplingRate) != existing.samplingRate
        || song.resolution != bitsToResolutionCode (existing.resolution))
        return 2;
    // A song without sync units is compared on unit 1's tracks whatever unit is selected; with
    // several units, the disk song must first belong to the selected unit.
    if (song.syncUnits <= 1)
        return song.countTracksInUnit (1) != existing.channels.size() ? 3 : 0;
    if (selectedUnit != existing.syncDevice)
        return 4;
    return song.countTracksInUnit (selectedUnit) != existing.channels.size() ? 3 : 0;
}

void ExportPlanning::evaluateExportItem (ExportPlanItem& item)
{
    const auto type = item.getProjectType();
    // A playlist item is counted at a fixed few kilobytes whatever its length.
    const auto itemBytes =
        item.song != nullptr ? estimateWrittenBytes (*item.song, model, unit) : playlistBytes;
    // Both totals always grow together here; bytesToCopy2 feeds the task's second MiB total.
    auto addBytes = [&] (juce::int64 bytes) {
        item.bytes = bytes;
        bytesToCopy += bytes;
        bytesToCopy2 += bytes;
    };

    auto node = target.findNodeForFile (item.targetFile);
    // No node, or a node this plan made (an earlier item at the same file, or an earlier plan()
    // run), means nothing of the item is on the target yet, so it is a new export counted in full.
    if (node == nullptr || node->planned)
    {
        if (node == nullptr)
            node = addPlanNode (item);
        item.status = newExport;
        item.note = "This new " + kindName (type) + " will be exported.";
        item.messages.add (
            "This item will be copied because it does not exists in the target location.");
        addBytes (itemBytes);
        return;
    }

    // A damaged song on the disk keeps no audio worth reusing: it is always exported in full.
    const bool damaged = node->song != nullptr && node->song->damaged;
    // c is 0 for a playlist or a damaged song on the disk, so those never reach the mismatch
    // branches below.
    const int c = item.song != nullptr && ! damaged
                      ? checkExportCompatibility (mode, node.get(), *item.song, unit)
                      : 0;
    if (c >= 2)
        warning = true;

    // A node whose file no longer exists on the disk is exported as new, without the
    // does-not-exist message.
    if (! node->file.exists())
    {
        item.status = newExport;
        item.note = "This new " + kindName (type) + " will be exported.";
        addBytes (itemBytes);
    }
    else if (type == ProjectType::StereoSong)
    {
        item.status = overwrite;
        addBytes (itemBytes);
    }
    else if (mode == forceOverwrite)
    {
        item.status = overwrite;
        item.messages.add ("This item will be copied because Overwrite export mode is selected.");
        addBytes (itemBytes);
    }
    else if (damaged)
    {
        item.status = overwrite;
        // The node's own messages about the damage follow the notice in the note.
        item.note = "The song on the target disk is damaged and is exported again in full.\n"
                    + node->messages.joinIntoString ("\n");
        item.messages.add (
            "This item will be copied because the song in the target location is damaged.");
        addBytes (itemBytes);
    }
    else if (c == 2)
    {
        const auto& song = *item.song;
        const auto& existing = *node->song;
        item.status = error;
        // Compares the source's rate, resolution and track count for the selected unit (unit 1
        // when the unit is below 1) with the disk song's values.
        item.note =
            "The source project audio settings are not compatible with the audio content already present in the target location.\nSource: "
            + sampleRateCodeToText (song.samplingRate) + " / "
            + resolutionCodeToText (song.resolution) + " / "
            + juce::String (song.countTracksInUnit (juce::jmax (1, unit))) + " tracks\nTarget: "
            + hzToText (existing.samplingRate) + " / " + bitsToText (existing.resolution) + " / "
            + juce::String (existing.channels.size()) + " tracks";
        item.messages.add (
            "This item will not be copied because of audio format mismatch between source and target content.");
    }
    else if (c == 3)
    {
        item.status = error;
        item.note =
            "The existing song on the target disk does not contain the expected number of channels.\nPlease select 'Force Overwrite' mode.";
        item.messages.add (item.note);
    }
    else if (c == 4)
    {
        item.status = syncError;
        item.note =
            "The selected Disk Unit is not compatible with the song already present in the target location.\nPlease select 'Force Overwrite' mode.\nSelected Disk Unit: "
            + syncUnitName (unit)
            + "\nTarget song Disk Unit: " + syncUnitName (node->song->syncDevice);
        item.messages.add (
            "This item will not be copied because the selected Disk Unit is not matching the current target content.\nPlease select 'Force Overwrite' mode.");
    }
    else
    {
        // Everything that is left lands here and is counted at the fixed quick-export size,
        // including an existing playlist in any mode other than force overwrite.
        item.status = quick;
        item.messages.add ("This item will be copied without the related audio content.");
        addBytes (quickExportBytes);
    }
}

juce::int64 ExportPlanning::estimateWrittenBytes (const SongProject& song, int targetModel, int u)
{
    if (song.songType == ProjectType::StereoSong)
    {
        // Copied as it is; a slave unit gets nothing.
        auto* track = song.tracks.getFirst();
        return u > 1 || track == nullptr ? 0
                                         : juce::jmax ((juce::int64) 0, track->audioFile.getSize());
    }

    // An unknown rate or resolution, or a length that is not finite, not positive or past
    // maxSongSeconds, gives 0, which plan() reads as no content.
    const int rate = sampleRateCodeToHz (song.samplingRate);
    const int bits = resolutionCodeToBits (song.resolution);
    const auto seconds = song.getLength (true);
    if (rate <= 0 || bits <= 0 || ! std::isfinite (seconds) || seconds <= 0.0
        || seconds > ExportPlanning::maxSongSeconds)
        return 0;
    // The job writes the song's length with its MIDI file, on every channel entry (a song with
    // none on this unit gets one silent channel).
    const auto frames = (juce::int64) (seconds * (double) rate);
    if (frames <= 0)
        return 0;
    const int channels = juce::jmax (1, ExportSongLimits::countChannelEntries (song, u));

    juce::int64 bytes = 0;
    if (modelStoresSongAsSegments (targetModel))
    {
        bytes =
            segmentedBytes (channels, rate, bits, frames, Exportjob_Song::defaultSegmentByteLimit);
    }
    else
    {
        // Otherwise each channel is its own mono wav with a header, its data and a pad byte when
        // the data is odd. Example: 1000 frames at 24 bits is 3000 data bytes, so 2 channels give
        // 2 × (header + 3000).
        const auto data = frames * (bits / 8);
        bytes = channels * (headerBytes (1, rate, bits) + data + (data & 1));
    }
    if (targetModel != DeviceModel::QuenA) // Quen-A songs have no set file
        bytes += setFileBytes;
    // The MIDI file is counted only when the model takes one and the file is really on the disk.
    if (song.midiFile != juce::File() && modelSupportsMidiFile (targetModel)
        && song.midiFile.existsAsFile())
        bytes += song.midiFile.getSize();
    return bytes;
}

// Marks the item as an error, keeps the reason as its note and the message followed by the reason
// among its messages, and raises the plan's warning flag.
void ExportPlanning::refuse (ExportPlanItem& item,
                             const juce::String& reason,
                             const juce::String& message)
{
    // The refused item shows in the target tree where it would have gone.
    if (target.findNodeForFile (item.targetFile) == nullptr)
        addPlanNode (item);
    item.status = error;
    item.note = reason;
    item.messages.add (message + reason);
    warning = true;
}

juce::String ExportPlanning::whatIsInTheWay (const ExportPlanItem& item) const
{
    // Only the item's own earlier content may be replaced: another song of the same device
    // name, the user's files or a folder at its place are never written over or removed.
    const auto type = item.getProjectType();
    // Only a multitrack song's set file is read for another song's name, and such a song is
    // reported before any foreign entries are looked for.
    if (type == ProjectType::MultitrackSong)
        if (auto other = ExportPreviousContent::findAnotherSong (item.targetFile, *item.song);
            other.isNotEmpty())
            return ExportPreviousContent::describeAnotherSong (other);
    // The song's MIDI name on the device is passed so that its MIDI file counts as the song's own.
    const auto midi =
        item.song != nullptr ? ExportPaths::getMidiDeviceName (*item.song) : juce::String();
    const auto foreign =
        ExportPreviousContent::findForeignEntries (item.targetFile, model, type, midi);
    return foreign.isEmpty()
               ? juce::String()
               : ExportPreviousContent::describeForeignEntries (item.targetFile, type, foreign);
}

// The node is marked planned and missing under the plan's model, so a later lookup of the same
// file in evaluateExportItem treats it as a new export. Any target named autoplay.play shows as
// Autoplay.
TargetTreeNode::Ptr ExportPlanning::addPlanNode (const ExportPlanItem& item)
{
    TargetTreeNode::Ptr node =
        new TargetTreeNode (nodeTypeOf (item.getProjectType()), root, item.targetFile);
    node->displayName = item.targetFile.getFileName() == "autoplay.play" ? juce::String ("Autoplay")
                                                                         : item.getName();
    node->planned = true;
    node->missing = true;
    node->modelKnown = true;
    node->model = model;
    target.addNode (node);
    return node;
}

// Indexed by Status; any value outside 0 to 5 gives an empty label.
juce::String ExportPlanning::getStatusLabel (int status)
{
    static const char* labels[] = { "",           "Overwrite", "Quick Export",
                                    "New Export", "Error",     "Sync Error" };
    return juce::isPositiveAndBelow (status, (int) std::size (labels)) ? labels[status] : "";
}

// The same indexing and empty fallback as the labels.
juce::String ExportPlanning::getStatusMessage (int status)
{
    static const char* messages[] = {
        "",
        "This item will be fully overwritten.",
        "This item will be partially overwritten, no audio file export.",
        "This item will be fully copied.",
        "This item is not matching the current Export Mode requirements.",
        "This item is not matching the current Synched Disk Mode requirements."
    };
    return juce::isPositiveAndBelow (status, (int) std::size (messages)) ? messages[status] : "";
}

juce::String ExportPlanning::getToolTip (const ExportPlanItem& item)
{
    auto message = getStatusMessage (item.status);
    if (message.isNotEmpty() && item.note.isNotEmpty())
        return message + "\n" + item.note;
    return message.isNotEmpty() ? message : item.note;
}

// One file per entry in entry order, with an empty File for an entry that has no song, so the
// indexes stay aligned with the entries.
juce::Array<juce::File> ExportPlanning::songFilesOf (const PlaylistProject& playlist) const
{
    juce::Array<juce::File> files;
    for (auto* entry : playlist.entries)
        files.add (entry->song != nullptr
                       ? ExportPaths::getSongTargetFile (root, model, *entry->song)
                       : juce::File());
    return files;
}

std::unique_ptr<ExportTask> ExportPlanning::createExportTask (ExportTask::Listener* listener,
                                                              bool failLeftOutItems) const
{
    // Takes every option from the settings and overrides only failLeftOutItems.
    auto options = ExportOptions::fromSettings();
    options.failLeftOutItems = failLeftOutItems;
    return createExportTask (listener, options);
}

std::unique_ptr<ExportTask> ExportPlanning::createExportTask (ExportTask::Listener* listener,
                                                              const ExportOptions& options) const
{
    ExportTask::Totals totals;
    totals.bytesToCopy = bytesToCopy;
    // The MiB totals are the byte counts shifted right by 20, so they round down: 3145727 bytes
    // gives 2.
    totals.toCopyMiB = (int) (bytesToCopy >> 20);
    totals.secondToCopyMiB = (int) (bytesToCopy2 >> 20);
    totals.lacksInformation = missingInformation;
    totals.hasWarning = warning;
    auto task = std::make_unique<ExportTask> (listener, totals);
    task->setTargetRoot (root);
    for (auto* item : items)
    {
        if (item->status == error || item->status == syncError
            || (item->status == none && options.failLeftOutItems))
        {
            task->addJob (new RefusedItemJob (*item));
            continue;
        }
        if (item->status == none)
            continue;
        if (item->song != nullptr)
        {
            // A quick item tells the song job to skip the audio; verification and dithering come
            // from the options.
            auto* job = new Exportjob_Song (
                model, *item->song, item->targetFile, item->status == quick, unit);
            job->setTargetRoot (root);
            job->setVerifyAfterWriting (options.verifyAfterWriting);
            job->setDitherWhenReducing (options.ditherWhenReducing);
            task->addJob (job);
            continue;
        }
        // Entries whose song has no place on this device are left out of the device playlist.
        auto list = item->playlist->clone();
        auto files = songFilesOf (*list);
        // Walks backwards, so removing entry i leaves the indexes of entries not yet visited
        // unchanged and keeps the list and the files aligned.
        for (int i = files.size(); --i >= 0;)
            if (files[i] == juce::File())
            {
                list->entries.remove (i);
                files.remove (i);
            }
        task->addJob (new Exportjob_Playlist (model, root, *list, item->targetFile, files));
    }
    return task;
}
