/*
 * Ties one queued block to its task and song job: construction takes a buffer from the task and
 * adds the block to the song job's pending writes, runJob has the song job write it, and
 * destruction undoes both and tells the task that one write job has ended.
 */
#include "ExportWriteThreadPoolJob.h"
#include "ExportTask.h"
#include "Exportjob_Song.h"

ExportWriteThreadPoolJob::ExportWriteThreadPoolJob (ExportTask& t,
                                                    TargetMTSong::Ptr s,
                                                    Exportjob_Song& job,
                                                    juce::int64 pos,
                                                    int numChannels,
                                                    int numFrames,
                                                    bool isStereo)
    : juce::ThreadPoolJob ("ExportWriteThreadPoolJob"), task (t), song (std::move (s)),
      songJob (job), position (pos), buffer (t.takeBuffer (numChannels, numFrames)),
      stereo (isStereo)
{
    // The block counts as pending from the moment it exists, even before it is queued.
    songJob.addPendingWrite (this);
}

ExportWriteThreadPoolJob::~ExportWriteThreadPoolJob()
{
    task.returnBuffer (std::move (buffer));
    songJob.removePendingWrite (this);
    task.writeJobEnded();
}

juce::ThreadPoolJob::JobStatus ExportWriteThreadPoolJob::runJob()
{
    // The song job does the writing; the block reports itself finished after this one run,
    // whatever the write did.
    songJob.writeBlock (*this);
    return jobHasFinished;
}
