#pragma once

#include "ExportOptions.h"
#include "ExportSongLimits.h"
#include "ExportTask.h"
#include "library/PlaylistProject.h"
#include "target/AllTargetCollection.h"

/** One item of a planned export: a song or playlist of the library with its verdict. */
struct ExportPlanItem
{
    std::shared_ptr<SongProject> song;         // a song item
    std::shared_ptr<PlaylistProject> playlist; // or a playlist item
    bool isAutoplayCopy = false;               // the auto-playlist's second target
    juce::File targetFile;                     // set file, wav file or .play file
    int status = 0;                            // an ExportPlanning::Status, none (0) at first
    juce::String note;
    juce::StringArray messages;
    juce::int64 bytes = 0;

    juce::String getName() const;
    int getProjectType() const;
};

/** Compares the items selected for an export with what the target holds, gives each a verdict,
    a note and a byte count, and builds the export task.

    The verdicts are kept on the plan's items rather than on the tree's nodes; items new to the
    target get a plan node in the tree, so the target views show where they will go.

    Threads: the message thread (or the command line's main thread); the target collection must
    not be scanning meanwhile. */
class ExportPlanning final
{
public:
    enum Mode
    {
        quickExport = 1,
        forceOverwrite = 2
    };
    enum Status
    {
        none = 0,
        overwrite = 1,
        quick = 2,
        newExport = 3,
        error = 4,
        syncError = 5
    };

    /** No device plays a song longer than this (ExportSongLimits). */
    static constexpr double maxSongSeconds = ExportSongLimits::maxSongSeconds;

    ExportPlanning (
        AllTargetCollection& target, const juce::File& root, int model, int mode, int unit);

    /** Copies the item; the auto-playlist is also planned for "#PLAYLISTS/autoplay.play". */
    void addSong (const SongProject& song);
    void addPlaylist (const PlaylistProject& playlist, bool isAutoPlaylist = false);

    /** Resets the totals and evaluates every item. */
    void plan();

    static int checkExportCompatibility (int mode,
                                         const TargetTreeNode* node,
                                         const SongProject& song,
                                         int unit);
    void evaluateExportItem (ExportPlanItem& item);

    static juce::String getStatusLabel (int status);
    static juce::String getStatusMessage (int status);
    /** The message, a line feed and the note, when both are there. */
    static juce::String getToolTip (const ExportPlanItem& item);

    /** The bytes an export of the song for the unit writes on a target of the model: the audio
        files with their headers, split as the song job splits them, the set file and the MIDI
        file. */
    static juce::int64 estimateWrittenBytes (const SongProject& song, int model, int unit);

    /** One job per planned item, in order. Items the plan refuses (Error, Sync Error) get a job
        that writes and deletes nothing and fails with the plan's reason, so the report names
        them and says why;
        items with no verdict are left out, or get such a job too with failLeftOutItems (the
        command line, where every item was asked for by name). */
    std::unique_ptr<ExportTask> createExportTask (ExportTask::Listener* listener,
                                                  const ExportOptions& options) const;
    /** The same with the options of the settings. */
    std::unique_ptr<ExportTask> createExportTask (ExportTask::Listener* listener,
                                                  bool failLeftOutItems = false) const;

    const juce::OwnedArray<ExportPlanItem>& getItems() const { return items; }
    juce::int64 getBytesToCopy() const { return bytesToCopy; }
    bool lacksInformation() const { return missingInformation; }
    bool hasWarning() const { return warning; }

private:
    TargetTreeNode::Ptr addPlanNode (const ExportPlanItem& item);
    void refuse (ExportPlanItem& item,
                 const juce::String& reason,
                 const juce::String& message =
                     "This item will not be copied because it cannot be exported to this device: ");
    /** Why the item's place on the target holds what its export may not replace, or empty. */
    juce::String whatIsInTheWay (const ExportPlanItem& item) const;
    juce::Array<juce::File> songFilesOf (const PlaylistProject& playlist) const;

    AllTargetCollection& target;
    const juce::File root;
    const int model, mode, unit;
    juce::OwnedArray<ExportPlanItem> items;
    juce::int64 bytesToCopy = 0, bytesToCopy2 = 0;
    bool missingInformation = false, warning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPlanning)
};
