#pragma once

#include "ImportWavWriter.h"
#include "audio/PolySampleBuffer.h"

class ImportJob;
class ImportTask;

/** Writes one channel of a block of samples to that channel's track file.

    Threads: made and queued on the job thread; run (or dropped, on cancel) on the task's
    single writer thread, which takes the jobs strictly in queue order. Holding the writer and
    the block keeps both alive; the writer's file is finished when its last job goes. */
class ImportWriteThreadPoolJob final : public juce::ThreadPoolJob
{
public:
    ImportWriteThreadPoolJob (ImportWavWriter::Ptr writer,
                              PolySampleBuffer::Ptr block,
                              int channel,
                              ImportJob& job,
                              ImportTask& task,
                              int numFrames);
    ~ImportWriteThreadPoolJob() override;

    JobStatus runJob() override;

private:
    ImportWavWriter::Ptr writer;
    PolySampleBuffer::Ptr block;
    int channel;
    ImportJob& job;
    ImportTask& task;
    int numFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportWriteThreadPoolJob)
};
