#pragma once

#include "TargetPlaylistEntry.h"
#include "core/Vocabulary.h"

class PlaylistProject;

/** A playlist on a device disk (a ".play" file): its header and its songs in play order, each
    pointing at a song on the same disk by a device path relative to the target root.

    Entry locations come from the disk: a location that is absolute or climbs out of the target
    with ".." resolves to no file and is reported in `errors`.

    Threads: built and read by one thread at a time (a scan or export job, then the message
    thread); shared through Ptr. */
class TargetPlaylist final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TargetPlaylist>;

    /** A playlist file is a few kilobytes; anything beyond this is not one. */
    static constexpr juce::int64 maxPlayFileSize = 4 * 1024 * 1024;

    TargetPlaylist() = default;
    ~TargetPlaylist() override = default;

    /** Null when the file does not exist; otherwise the playlist with its problems in `errors`. */
    static Ptr load (const juce::File& file, const juce::File& rootFolder);

    /** The device playlist of a playlist project: one entry per project entry, named after the
        device file of its song (`songFiles`, in entry order: a stereo song's wav file, or a
        multitrack song's set file or folder). */
    static Ptr createFromProject (const juce::File& rootFolder,
                                  const PlaylistProject& project,
                                  int model,
                                  const juce::Array<juce::File>& songFiles);

    bool savePlayFile (const juce::File& file);

    /** Works out the model when it is not known and locates every entry's song. */
    void resolveEntryFiles();

    juce::int64 getSizeOnDisk();

    bool containsResolvedFile (const juce::File& file) const;
    /** Removes every entry whose song is the file; true when any was removed. */
    bool removeEntriesWithResolvedFile (const juce::File& file);
    Ptr clone() const;

    juce::File playFile;
    juce::File rootFolder;
    juce::String version;
    juce::String creator { "vortane audio Plexa" };
    juce::String playlistName;
    juce::Time timestamp;
    juce::OwnedArray<TargetPlaylistEntry> entries;
    juce::int64 sizeCache = 0;
    int targetDevice = DeviceModel::None;
    int contentType = ProjectType::Undefined;
    juce::StringArray errors;

private:
    /** root / parts..., or an empty File when a part would lead outside the root. */
    juce::File childOfRoot (const juce::StringArray& parts) const;
    juce::StringArray splitLocation (const TargetPlaylistEntry& entry, bool& valid) const;
    int probeEntry (const TargetPlaylistEntry& entry) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPlaylist)
};
