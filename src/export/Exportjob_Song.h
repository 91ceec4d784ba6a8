#pragma once

#include "ExportJob.h"
#include "ExportTrackCopier.h"
#include "MyAudioFormatWriter.h"
#include "library/SongProject.h"
#include "target/TargetMTSong.h"

class ExportWriteThreadPoolJob;

/** Writes one song (multitrack or stereo) for one synchronised unit onto the target: the
    per-track files (Quen models) or the wav segments (Orvex, Zentrix), the MIDI file, and the set
    file last; or a stereo song's wav file. Its ExportTrackCopier reads the tracks and queues
    their blocks (or copies a track file as is); this job writes the blocks and finishes the song.

    Threads: runExport and deletePreviousContent on the task's job thread; writeBlock on the
    task's writer thread, which alone uses the writers while blocks are pending. */
class Exportjob_Song final : public ExportJob
{
public:
    /** targetFile: the set file (multitrack) or the wav file (stereo) on the target. */
    Exportjob_Song (int deviceModel,
                    const SongProject& project,
                    const juce::File& targetFile,
                    bool reuseExistingAudio,
                    int unit);
    ~Exportjob_Song() override;

    juce::String getDescription() const override;
    void deletePreviousContent() override;
    void runExport() override;

    /** Writer thread: writes one block, opening files and starting segments as needed. */
    void writeBlock (ExportWriteThreadPoolJob& block);

    /** The largest segment in bytes; tests set a smaller one to see the split on small songs. */
    void setSegmentByteLimit (juce::int64 bytes) { segmentByteLimit = bytes; }
    static constexpr juce::int64 defaultSegmentByteLimit = (juce::int64) 1 << 31;

    /** Per-track files (Quen models) whose source already holds the song's format in one channel
        are copied with their sample data as is; tests turn it off to compare both ways. */
    void setCopyTrackDataAsIs (bool shouldCopy) { copyTrackDataAsIs = shouldCopy; }

    /** Tracks of a higher resolution than the song's get TPDF dither (each its own noise)
        before their low bits go; without it they are rounded. Off unless set. */
    void setDitherWhenReducing (bool shouldDither) { ditherWhenReducing = shouldDither; }

    /** The song as written (after runExport). */
    TargetMTSong::Ptr getTargetSong() const { return song; }
    /** The per-track files of a Quen song, in channel entry order (after runExport). */
    const juce::Array<juce::File>& getTrackFiles() const { return trackFiles; }

private:
    /** The copier records errors, checks target paths and reports progress as this job. */
    friend class ExportTrackCopier;
    using ChannelSource = ExportTrackCopier::ChannelSource;

    /** True when the song's place holds nothing but its own earlier content
       (ExportPreviousContent); else records the entry in the way and the job neither removes nor
       writes anything. */
    bool isPlaceOurs();
    bool prepareSources (int firstChannel);
    /** Quick export: the song's segments already on the target give its switches and length.
        False (with the error set) when they are not a complete, readable series. */
    bool measureExistingSegments();
    /** Reads, converts and queues (or copies) the tracks' audio for the writer. */
    void copyTracks (bool needsResampling);
    /** A stereo song at its own rate: its wav file as it is. */
    void copyStereoFile();
    bool closeWriters();
    void addWriter();
    /** Keeps the digest of a file a writer has just closed, for the read back. */
    void keepDigest (MyAudioFormatWriter& writer);
    void finishSong();
    void writeOneOutput (ExportWriteThreadPoolJob& block);
    void writePerTrack (ExportWriteThreadPoolJob& block);

    const int model;
    std::unique_ptr<SongProject> project;
    const juce::File setFile;
    const juce::File songFolder;
    const bool reuseExistingAudio;
    const int unit;
    const bool oneOutput;
    const bool stereo;

    TargetMTSong::Ptr song;
    juce::Array<ChannelSource> sources;
    juce::Array<juce::File> trackFiles;
    juce::OwnedArray<MyAudioFormatWriter> writers;
    juce::int64 segmentByteLimit = defaultSegmentByteLimit;
    bool copyTrackDataAsIs = true;
    bool ditherWhenReducing = false;
    bool placeChecked = false, placeTaken = false;
    ExportTrackCopier copier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Exportjob_Song)
};
