#pragma once

#include "ImportJob.h"
#include "target/TargetTreeNode.h"

class PlaylistProject;

/** Imports one device playlist as a library playlist project whose entries point at the song
    projects that importing their songs produces.
    Threads: made on the message thread; checkExistingTargetData and runImport on the task's job
    thread. */
class ImportJob_Playlist final : public ImportJob
{
public:
    ImportJob_Playlist (const juce::String& sessionName, TargetTreeNode::Ptr sourceNode);

    /** The library song project an import of the entry's song produces. */
    static juce::File getSongProjectFileFor (const TargetPlaylist& playlist,
                                             const TargetPlaylistEntry& entry);

    juce::String getDescription() const override;
    bool checkExistingTargetData() override;
    void runImport (ImportTask& task) override;

    const juce::File& getPlaylistFile() const { return playlistFile; }

private:
    std::unique_ptr<PlaylistProject> createPlaylistProject() const;

    TargetTreeNode::Ptr node;
    juce::String session;
    juce::File playlistFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportJob_Playlist)
};
