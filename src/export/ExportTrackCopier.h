#pragma once

#include "ResolutionReducer.h"
#include "audio/PolySampleBuffer.h"
#include "target/TargetMTSong.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <vector>

class ExportFileStream;
class ExportTask;
class ExportWriteThreadPoolJob;
class Exportjob_Song;

/** Brings the audio of a song's tracks to its song job's writer: reads the source wav files
    block by block at the song's rate (resampling the tracks of another rate), takes the low bits
    off tracks of a higher resolution than the song's, and queues the blocks to the task's writer
    thread. A per-track file whose source already holds its samples in the song's format is
    copied from it byte for byte instead (through the kernel where it can), and the writer
    leaves that file alone.

    Owned by its song job, and records on it what the job itself would: errors, target checks,
    progress, written files.
    Threads: copy() and reset() on the task's job thread; wasCopiedAsIs() also on the writer
    thread, for the blocks copy() has queued. */
class ExportTrackCopier final
{
public:
    /** Where one channel entry's samples come from. */
    struct ChannelSource
    {
        juce::File file;        // empty for the silent placeholder
        int sourceChannel = 0;  // channel inside the file
        int trackPosition = -1; // index in the project's tracks
    };

    /** What one run copies, and how. */
    struct Request
    {
        TargetMTSong::Ptr song;             // rate and resolution; gets the length queued
        juce::Array<ChannelSource> sources; // one per channel entry
        juce::Array<juce::File> trackFiles; // one per channel entry; none for one output file
        juce::File songFolder;
        juce::int64 frames = 0; // the song's length at its rate
        bool resample = false;  // some track has another rate than the song
        bool oneOutput = false; // segments or a stereo file rather than a file per track
        bool stereo = false;
        int unit = 0; // seeds the dither noise
        bool copyTrackDataAsIs = true;
        bool ditherWhenReducing = false;
    };

    explicit ExportTrackCopier (Exportjob_Song& job);
    ~ExportTrackCopier();

    /** Forgets what an earlier run copied as is. */
    void reset();

    /** Copies the request's tracks and sets the song's total sample count to the frames
        queued. The first error is recorded on the job and ends the run; so does a cancel. */
    void copy (const Request& request);

    /** The channel entry's track file was copied as is, and the writer leaves it. */
    bool wasCopiedAsIs (int channel) const;

private:
    void copyAtSongRate();
    void copyWithResampling();
    /** Reads one channel of a block from a file at the song's rate, as 32-bit samples. */
    bool readDirect (juce::AudioFormatReader* reader,
                     int channel,
                     juce::int64 position,
                     PolySampleBuffer& buffer,
                     std::vector<int*>& channelTable,
                     juce::int64& bytes);
    /** Where a track's sample data starts when the track file can be copied from it as is
        (one channel, the song's rate and resolution, at least `frames` long), else -1. */
    juce::int64 findCopyableData (const ChannelSource& source,
                                  juce::AudioFormatReader& reader,
                                  juce::int64 frames) const;
    /** Writes a per-track file from a copy of its source's sample data. */
    bool copyTrackData (int channel, juce::int64 dataStart, juce::int64 frames);
    /** Hands the data after the header to the kernel; false when cancelled or the streams
        cannot go on from where it stopped. `done` gets the bytes it copied. */
    bool copyInKernel (const juce::File& sourceFile,
                       juce::InputStream& in,
                       ExportFileStream& out,
                       const juce::File& file,
                       juce::int64 dataStart,
                       juce::int64 headerBytes,
                       juce::int64 dataBytes,
                       juce::int64& done);
    bool queueBlock (ExportWriteThreadPoolJob* block, juce::int64 frames);
    /** One reducer per channel entry whose source has more bits than the song. */
    void prepareReducers (const std::vector<int>& sourceBits);
    void reduceResolution (PolySampleBuffer& buffer, int numFrames);
    ExportTask& task() const;

    Exportjob_Song& job;
    Request request;
    juce::int64 framesQueued = 0;
    std::vector<std::unique_ptr<ResolutionReducer>> reducers;
    /** Per channel entry: its track file was copied as is, and the writer thread leaves it. */
    std::vector<char> copiedAsIs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportTrackCopier)
};
