#include "ImportWriteThreadPoolJob.h"
#include "ImportTask.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfScope.h"

ImportWriteThreadPoolJob::ImportWriteThreadPoolJob (
    ImportWavWriter::Ptr w, PolySampleBuffer::Ptr b, int c, ImportJob& j, ImportTask& t, int frames)
    : juce::ThreadPoolJob ("ImportWriteThreadPoolJob"), writer (std::move (w)),
      block (std::move (b)), channel (c), job (j), task (t), numFrames (frames)
{
    PerfScope perf ("ImportWriteThreadPoolJob::Constructor", this);
    ++job.pendingWrites;
}

ImportWriteThreadPoolJob::~ImportWriteThreadPoolJob()
{
    // Run or dropped, the job is no longer pending; the writer may be finished right here.
    writer = nullptr;
    --job.pendingWrites;
    task.writeJobEnded();
}

juce::ThreadPoolJob::JobStatus ImportWriteThreadPoolJob::runJob()
{
    PerfScope perf ("ImportWriteThreadPoolJob::runJob", this);
    // After a failure the job's files are removed anyway: writing on would only waste time.
    if (task.isCancelled() || job.hasErrors())
        return jobHasFinished;
    if (! writer->write (block->getReadPointer (channel), numFrames))
        job.setError (ErrorCode::FileWritingError, 0x820, writer->getFile());
    else
        task.addBytesWritten ((juce::int64) numFrames * writer->getBytesPerSample());
    return jobHasFinished;
}
