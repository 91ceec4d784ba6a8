#pragma once

#include "ImportJob.h"
#include "ImportWavWriter.h"
#include "library/SongProject.h"
#include "target/TargetTreeNode.h"

/** Imports one multitrack device song: Quen songs by copying their track files, Orvex and
    Zentrix songs by converting their multichannel segments into one mono file per track,
    optionally cut at the markers into parts and at a maximum file size into numbered files,
    each file set with a song project of its own.

    Making the job sets the node's note to "Already exists" when the song's audio folder exists and
    the session mode does not merge into it.

    Threads: made on the message thread; runImport and checkExistingTargetData on the task's job
    thread. The writers are used only by the writer thread once handed to write jobs. */
class ImportJob_MTSong final : public ImportJob
{
public:
    /** `sessionMode`: how the songs of synchronised units come in. */
    enum SessionMode
    {
        unitModeNotChosen = 0, // no synchronised content selected
        stackedUnits = 1,      // every unit's tracks go into one song, merged into what exists
        separateUnits = 2      // one song per unit; a slave's folder gets "_Slave" + n
    };

    /** The Import panel's choices for a multitrack song. */
    struct Options
    {
        int sessionMode = unitModeNotChosen;
        bool createProject = true; // "Import to Project Library"
        /** 1 no splitting; 2, 3, 4: track files of at most 1, 2 or 4 GiB. */
        int maxFileSizeOption = 1;
        bool splitAtMarkers = false;
    };

    ImportJob_MTSong (TargetTreeNode::Ptr sourceNode,
                      const juce::String& sessionName,
                      const juce::File& audioDestination,
                      const Options& options);

    /** The library project: <Project Library>/<display grouping path>.songprj (empty when the
        node's kind or model is unknown). */
    static juce::File getProjectFileFor (TargetTreeNode& node);
    /** <destination>/<session>/<libraryPath>/<song name>, with "_Slave" + n for a slave unit
        in the separateUnits mode. */
    static juce::File getAudioFolderFor (const TargetTreeNode& node,
                                         const juce::String& sessionName,
                                         const juce::File& audioDestination,
                                         int sessionMode);
    /** "_Slave" + n for a slave unit's song in the separateUnits mode, else empty: the suffix of
        both its audio folder and its project. */
    static juce::String getUnitSuffix (const TargetTreeNode& node, int sessionMode);
    /** The names of the channels' track files (before any part, size or unit suffix), one per
        channel entry: each channel name made a file name, with a counter suffix ("Kick_1(2)")
        where an earlier channel's name is the same ignoring case. */
    static juce::StringArray getTrackFileNames (const TargetMTSong& song);
    /** Bytes per track file of a maxFileSizeOption: 0 (no limit) for 1, else 1, 2 or 4 GiB. */
    static juce::int64 getFileSizeLimit (int maxFileSizeOption);

    juce::String getDescription() const override;
    bool checkExistingTargetData() override;
    void runImport (ImportTask& task) override;

    /** Replaces the size limit of the option (in bytes; 0 none), to try the splitting on small
        files. */
    void overrideFileSizeLimit (juce::int64 bytes) { fileSizeLimit = bytes; }

    const juce::File& getProjectFile() const { return projectFile; }
    const juce::File& getAudioFolder() const { return audioFolder; }
    const juce::OwnedArray<SongProject>& getProjects() const { return projects; }

private:
    bool _DoImportAudio_FromSetOfWav (ImportTask& task);
    bool _DoImportAudio_FromMultiChannelWav (ImportTask& task);
    void createSongProject();
    /** Stacking units: the library song, or its audio folder, already has the song's unit
        from before this run. */
    bool libraryHasThisUnit (const ImportTask& task) const;
    /** The project channels the song's unit takes: its unit's range when units are stacked. */
    juce::Range<int> getUnitChannels() const;
    /** The library project already holds tracks on the channels of the song's unit. */
    bool projectHasThisUnit() const;
    /** The audio folder holds track files of the song's unit that this run did not write. */
    bool audioFolderHasThisUnit (const ImportTask& task) const;
    /** The segments, opened and checked against the song's channel count and switches. */
    bool openSegments (juce::OwnedArray<juce::AudioFormatReader>& readers);
    juce::Array<juce::int64> getPartEnds() const;
    /** Opens the writers of one file set and makes its project. */
    bool beginFileSet (ImportTask& task,
                       const juce::File& folder,
                       const juce::String& suffix,
                       const juce::String& unitSuffix,
                       juce::ReferenceCountedArray<ImportWavWriter>& writers);
    /** Adds the project of a file set whose tracks point at `files` (one per channel entry,
        empty for silent ones): a clone of the song, or the existing project merged in the
        stackedUnits mode. */
    bool addProject (const juce::String& suffix, const juce::Array<juce::File>& files);
    void transferMidiFile (ImportTask& task);

    TargetTreeNode::Ptr node;
    TargetMTSong::Ptr song;
    int sessionMode;
    bool createProject;
    int maxFileSizeOption;
    bool splitAtMarkers;
    juce::int64 fileSizeLimit;
    juce::File projectFile;
    juce::File audioFolder;
    std::unique_ptr<SongProject> project;
    juce::OwnedArray<SongProject> projects;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportJob_MTSong)
};
