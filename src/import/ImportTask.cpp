/*
 * Runs an import's jobs one after another on the job thread, while converted audio goes through a
 * one-thread pool that writes blocks in queue order. The job thread throttles itself against that
 * queue, and every write job that ends, whether run or dropped, signals writeEnded so that the
 * waiting loops wake. After the loop the writer is drained and the files of failed or cancelled
 * jobs are removed. finished() then builds the title and report lines for the listener.
 */
#include "ImportTask.h"
#include "ImportWriteThreadPoolJob.h"
#include "core/Vocabulary.h"

ImportTask::ImportTask (Listener* l, const Totals& t, bool deleteWhenDone)
    : GlobalProgressThread::Job (importKey, deleteWhenDone), listener (l), totals (t)
{}

ImportTask::ImportTask (Listener* l) : ImportTask (l, Totals()) {}

// Interrupts running write jobs and drops queued ones, waiting up to 5000 ms, so no write job
// outlives the task it refers to.
ImportTask::~ImportTask() { writer.removeAllJobs (true, 5000); }

void ImportTask::detachListener()
{
    const juce::ScopedLock sl (listenerLock);
    listener = nullptr;
}

void ImportTask::started()
{
    // A cancel made before the start is cleared here.
    cancelled = false;
    if (auto* l = listener)
        l->importStarted (*this, totals);
}

void ImportTask::setProgress (const juce::String& line)
{
    progress->setStep (line);
    // The lock keeps detachListener from clearing the listener between the check and the call.
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->importProgress (*this, headline, line);
}

void ImportTask::queueWrite (ImportWriteThreadPoolJob* writeJob)
{
    writer.addJob (writeJob, true);
    // Keeps the longest queue seen, and the loop only ever raises it: with highest 5, queued 7
    // stores 7, while queued 3 leaves 5.
    auto queued = writer.getNumJobs();
    auto highest = highestQueueLength.load();
    while (queued > highest && ! highestQueueLength.compare_exchange_weak (highest, queued))
    {}
}

bool ImportTask::waitForWriteQueue (int jobsPerBlock)
{
    // With 32 blocks and a stereo item (2 write jobs per block) up to 64 jobs may wait;
    // jobsPerBlock 0 counts as 1.
    const int limit = maxQueuedBlocks * juce::jmax (1, jobsPerBlock);
    while (writer.getNumJobs() > limit)
    {
        if (isCancelled())
        {
            writer.removeAllJobs (true, 5000);
            return false;
        }
        // Woken by every finished write; the timeout only bounds how late a cancel is seen.
        writeEnded.wait (500);
    }
    return ! isCancelled();
}

void ImportTask::waitForJobWrites (ImportJob& job)
{
    // Each write job raises pendingWrites in its constructor and lowers it in its destructor, so
    // zero means every write of this item has ended.
    while (job.pendingWrites.load() > 0)
    {
        if (isCancelled())
        {
            writer.removeAllJobs (true, 5000);
            return;
        }
        writeEnded.wait (100);
    }
}

void ImportTask::drainWriter()
{
    while (writer.getNumJobs() > 0)
    {
        if (isCancelled())
        {
            writer.removeAllJobs (true, 5000);
            break;
        }
        setProgress ("Waiting for write operation completion... "
                     + juce::String (writer.getNumJobs()) + " jobs remaining.");
        writeEnded.wait (100);
    }
}

void ImportTask::run()
{
    const int n = jobs.size();
    for (int i = 0; i < n; ++i)
    {
        auto& job = *jobs[i];
        if (isCancelled())
        {
            // Items left after a cancel are not started, but each still gets an error.
            job.setError (ErrorCode::OperationCanceled, 1280);
            continue;
        }
        headline = "Importing " + job.getDescription() + " (" + juce::String (i + 1) + "/"
                   + juce::String (n) + ")\n\n";
        progress->setHeadline (headline);
        job.setStartTime (juce::Time::getCurrentTime());
        setProgressFraction (0.0);
        setProgress ("Checking previous content");
        if (! job.checkExistingTargetData())
        {
            // Existing library content is never overwritten: the item is not imported at all.
            job.setError (ErrorCode::ContentAlreadyExists, 1281);
            job.setError (ErrorCode::OperationCanceled, 1281);
        }
        else
            job.runImport (*this);
        job.setEndTime (juce::Time::getCurrentTime());
    }

    // Files are removed only once the writer is empty, so no queued write lands in a removed file.
    drainWriter();
    setProgress ("Cleanup...");
    for (auto* job : jobs)
        if (isCancelled() || job->hasErrors())
            job->removeWrittenFiles();
}

bool ImportTask::succeeded() const
{
    if (isCancelled())
        return false;
    for (auto* job : jobs)
        if (job->hasErrors())
            return false;
    return true;
}

void ImportTask::finished()
{
    reportLines.clear();
    if (isCancelled())
    {
        title = "Import Failed";
        reportLines.add ("Import operation canceled.");
    }
    else
    {
        for (auto* job : jobs)
            reportLines.addArray (job->getReportLines());
        // Any job error drops "successfully" from the title.
        title =
            juce::String ("Import operation ") + (succeeded() ? "successfully " : "") + "finished.";
    }
    if (auto* l = listener)
        l->importFinished (*this, title, reportLines);
}

bool ImportTask::wasWrittenInThisRun (const juce::File& file) const
{
    for (auto* job : jobs)
        if (job->getWrittenFiles().contains (file))
            return true;
    return false;
}
