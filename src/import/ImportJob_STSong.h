#pragma once

#include "ImportJob.h"
#include "target/TargetTreeNode.h"

/** Imports one stereo wav from a device disk: copies it into the Audio File Library's "Stereo"
    folder of the session and makes a stereo song project for it.
    Threads: made on the message thread; checkExistingTargetData and runImport on the task's job
    thread. */
class ImportJob_STSong final : public ImportJob
{
public:
    ImportJob_STSong (TargetTreeNode::Ptr sourceNode,
                      const juce::String& sessionName,
                      const juce::File& audioDestination,
                      bool createProject);

    /** <destination>/Stereo/<session>/<libraryPath>/<wav file name>. */
    static juce::File getTargetWavFor (const TargetTreeNode& node,
                                       const juce::String& sessionName,
                                       const juce::File& audioDestination);

    juce::String getDescription() const override;
    bool checkExistingTargetData() override;
    void runImport (ImportTask& task) override;

    const juce::File& getProjectFile() const { return projectFile; }
    const juce::File& getTargetWav() const { return targetWav; }

private:
    TargetTreeNode::Ptr node;
    bool createProject;
    juce::File projectFile;
    juce::File targetWav;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportJob_STSong)
};
