#pragma once

#include "audio/PolySampleBuffer.h"
#include "target/TargetMTSong.h"

class ExportTask;
class Exportjob_Song;

/** One block of a song on its way to the disk: filled by the song job, then written by the
    task's writer thread, strictly in queue order.
    Threads: built and filled on the job thread; runJob on the writer thread. Registers with its
    song job's pending list on creation and leaves it when destroyed (written or dropped). */
class ExportWriteThreadPoolJob final : public juce::ThreadPoolJob
{
public:
    ExportWriteThreadPoolJob (ExportTask& task,
                              TargetMTSong::Ptr song,
                              Exportjob_Song& songJob,
                              juce::int64 position,
                              int numChannels,
                              int numFrames,
                              bool stereo);
    ~ExportWriteThreadPoolJob() override;

    JobStatus runJob() override;

    ExportTask& task;
    TargetMTSong::Ptr song;
    Exportjob_Song& songJob;
    const juce::int64 position;
    PolySampleBuffer::Ptr buffer;
    const bool stereo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportWriteThreadPoolJob)
};
