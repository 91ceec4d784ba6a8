#pragma once

#include "ExportJob.h"
#include "library/PlaylistProject.h"

/** Writes one playlist's .play file; its songs are named by the device files the planning found
    for them.
    Threads: runExport and deletePreviousContent on the task's job thread. */
class Exportjob_Playlist final : public ExportJob
{
public:
    /** songFiles: the device file of each entry's song, in entry order. */
    Exportjob_Playlist (int deviceModel,
                        const juce::File& targetRoot,
                        const PlaylistProject& playlist,
                        const juce::File& playFile,
                        const juce::Array<juce::File>& songFiles);

    juce::String getDescription() const override;
    void deletePreviousContent() override;
    void runExport() override;

private:
    const int model;
    const juce::File root;
    std::unique_ptr<PlaylistProject> project;
    const juce::File playFile;
    const juce::File playFolder;
    const juce::Array<juce::File> songFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Exportjob_Playlist)
};
