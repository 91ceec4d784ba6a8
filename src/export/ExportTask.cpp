#include "ExportTask.h"
#include "ExportWriteThreadPoolJob.h"
#include "core/Vocabulary.h"

ExportTask::ExportTask (Listener* l, const Totals& t)
    : GlobalProgressThread::Job (exportKey, false), listener (l), totals (t)
{
    progress->setBytesToWrite (totals.bytesToCopy);
}

ExportTask::ExportTask (Listener* l) : ExportTask (l, Totals()) {}

ExportTask::~ExportTask()
{
    cancel();
    dropQueuedWrites();
}

void ExportTask::addJob (ExportJob* job)
{
    job->setTask (this);
    jobs.add (job);
}

void ExportTask::detachListener()
{
    const juce::ScopedLock sl (listenerLock);
    listener = nullptr;
}

void ExportTask::started()
{
    cancelled = false;
    if (auto* l = listener)
        l->exportStarted (totals);
}

bool ExportTask::lockTarget()
{
    targetBusy.clear();
    // A folder target that does not exist yet holds nothing to protect; the jobs make it.
    if (targetRoot == juce::File() || ! targetRoot.isDirectory())
        return true;
    const auto lockFile = targetRoot.getChildFile (targetLockName);
    const auto result = targetLock.acquire (lockFile, "Export in progress");
    if (result == HeldFileLock::Result::acquired)
        return true;
    if (result == HeldFileLock::Result::heldByOther)
    {
        const auto holder = HeldFileLock::describeHolder (lockFile);
        targetBusy = "Another export to this target is running"
                     + (holder.isNotEmpty() ? " (" + holder + ")" : juce::String())
                     + ". Nothing was written.";
    }
    else
        targetBusy = "The target cannot be locked for the export: " + lockFile.getFullPathName()
                     + ". Nothing was written.";
    // Every job is skipped, so no job can be reported as exported.
    for (auto* job : jobs)
        job->setError (ErrorCode::OperationCanceled, 256, {});
    return false;
}

void ExportTask::run()
{
    if (! lockTarget())
        return;
    const int n = jobs.size();
    // Whatever disk the target is on now is the one the export writes to: one detached later
    // stops the writing rather than send it to the bare mount point.
    for (auto* job : jobs)
        job->noteTargetFileSystem();
    for (int i = 0; i < n; ++i)
    {
        auto* job = jobs.getUnchecked (i);
        if (isCancelled())
        {
            job->setError (ErrorCode::OperationCanceled, 256, {});
            continue;
        }
        headline = "Exporting " + job->getDescription() + " (" + juce::String (i + 1) + "/"
                   + juce::String (n) + ")\n\n";
        progress->setHeadline (headline);
        job->startTime = juce::Time::getCurrentTime();
        setProgress ("Deleting previous content");
        job->deletePreviousContent();
        job->runExport();
        job->markAllBlocksQueued();
        job->endTime = juce::Time::getCurrentTime();
    }

    while (writerPool.getNumJobs() > 0)
    {
        if (isCancelled())
        {
            dropQueuedWrites();
            break;
        }
        setProgress ("Waiting for write operation completion... "
                     + juce::String (writerPool.getNumJobs()) + " jobs remaining.");
        queueChanged.wait (100);
    }

    setProgress ("Cleanup...");
    // A job that never started has written nothing: what the disk holds at its place is still
    // the user's earlier export, and cancelling must not destroy it.
    for (auto* job : jobs)
        if (job->startTime != juce::Time() && (isCancelled() || job->hasErrors()))
            job->deletePreviousContent();
    targetLock.removeFile();
}

void ExportTask::finished()
{
    report.clear();
    if (targetBusy.isNotEmpty())
    {
        failed = true;
        title = "Export Failed";
        report.add (targetBusy);
    }
    else if (isCancelled())
    {
        failed = true;
        title = "Export Failed";
        report.add ("Export operation canceled.");
    }
    else
    {
        failed = false;
        for (auto* job : jobs)
        {
            failed = failed || job->hasErrors();
            report.addArray (job->getReportLines());
        }
        title = juce::String ("Export operation ") + (failed ? "" : "successfully ") + "finished.";
    }
    jobs.clear();
    if (auto* l = listener)
        l->exportFinished (*this, title, report);
}

void ExportTask::trace (const juce::String& line)
{
    if (traceFile != juce::File() && traceFile.existsAsFile())
        traceFile.appendText (juce::Time::getCurrentTime().toISO8601 (true) + " " + line + "\n");
}

void ExportTask::setProgress (const juce::String& line)
{
    // The headline changes on the job thread only, which is where steps are reported.
    progress->setStep (line);
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->exportProgress (headline, line);
}

namespace
{
float perSecond (juce::int64 bytes, double milliseconds)
{
    return milliseconds < 1.0 ? -1.0f : (float) ((double) bytes * 1000.0 / milliseconds);
}
} // namespace

void ExportTask::reportRead (juce::int64 bytes, double milliseconds)
{
    const auto rate = perSecond (bytes, milliseconds);
    progress->addRead (bytes, rate);
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->exportReadThroughput (bytes, rate);
}

void ExportTask::reportWrite (juce::int64 bytes, double milliseconds)
{
    const auto rate = perSecond (bytes, milliseconds);
    progress->addWrite (bytes, rate);
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->exportWriteThroughput (bytes, rate);
}

void ExportTask::queueWriteJob (ExportWriteThreadPoolJob* job) { writerPool.addJob (job, true); }

bool ExportTask::waitForWriteQueue()
{
    // Woken by every finished block rather than polled, so the writer never idles while the
    // reader sleeps.
    while (writerPool.getNumJobs() > maxQueuedBlocks)
    {
        if (isCancelled())
        {
            dropQueuedWrites();
            return false;
        }
        queueChanged.wait (100);
    }
    if (isCancelled())
    {
        dropQueuedWrites();
        return false;
    }
    return true;
}

void ExportTask::dropQueuedWrites() { writerPool.removeAllJobs (true, 5000); }

PolySampleBuffer::Ptr ExportTask::takeBuffer (int numChannels, int numFrames)
{
    {
        const juce::ScopedLock sl (bufferLock);
        for (int i = freeBuffers.size(); --i >= 0;)
        {
            auto* b = freeBuffers.getObjectPointerUnchecked (i);
            if (b->getNumChannels() == numChannels && b->getNumFrames() == numFrames)
            {
                PolySampleBuffer::Ptr buffer (b);
                freeBuffers.remove (i);
                buffer->clear();
                return buffer;
            }
        }
    }
    return new PolySampleBuffer (numChannels, numFrames);
}

void ExportTask::returnBuffer (PolySampleBuffer::Ptr buffer)
{
    // Only a buffer nobody else holds may be handed out again.
    if (buffer == nullptr || buffer->getReferenceCount() > 1)
        return;
    const juce::ScopedLock sl (bufferLock);
    if (freeBuffers.size() < maxQueuedBlocks + 4)
        freeBuffers.add (buffer);
}
