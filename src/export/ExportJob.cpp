#include "ExportJob.h"
#include "ExportTask.h"
#include "app/Vocabulary.h"
#include "target/TargetLayout.h"

ExportJob::~ExportJob() = default;

void ExportJob::setError (int code, int contextId, const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    errors.add (composeErrorMessage (code, contextId, file.getFullPathName()));
}

bool ExportJob::hasErrors() const
{
    const juce::ScopedLock sl (lock);
    return ! errors.isEmpty();
}

juce::StringArray ExportJob::getErrors() const
{
    const juce::ScopedLock sl (lock);
    return errors;
}

juce::StringArray ExportJob::getReportLines() const
{
    juce::StringArray lines;
    auto errorList = getErrors();
    juce::String line = "{#F1}{#CD}- " + getDescription() + ": ";
    if (! errorList.isEmpty())
        line << "{#CR}Error{#CD}";
    else if (resultText.isNotEmpty())
        line << resultText;
    else
        line << "{#CG}Ok{#CD}, {#F2}"
             << formatDuration ((endTime - startTime).inMilliseconds() / 1000);
    lines.add (line);
    for (auto& e : errorList)
        lines.add ("    {#CR}{#F2}" + e);
    return lines;
}

bool ExportJob::isCancelled() const { return task != nullptr && task->isCancelled(); }

void ExportJob::progress (const juce::String& line) const
{
    if (task != nullptr)
        task->setProgress (line);
}

void ExportJob::trace (const juce::String& line) const
{
    if (task != nullptr)
        task->trace (line);
}

bool ExportJob::copyFileWithProgress (const juce::File& source,
                                      const juce::File& destination,
                                      int& errorCode,
                                      juce::File& errorFile)
{
    errorCode = ErrorCode::NoError;
    if (destination.exists())
    {
        errorCode = ErrorCode::FileAlreadyExists;
        errorFile = destination;
        return false;
    }
    progress ("Copying " + source.getFileName() + "...");

    juce::FileInputStream in (source);
    if (in.failedToOpen())
    {
        errorCode = ErrorCode::FileReadingError;
        errorFile = source;
        return false;
    }
    destination.getParentDirectory().createDirectory();
    // A plain stream: FAT refuses permission changes, so nothing here may depend on them.
    juce::FileOutputStream out (destination, 0);
    if (out.failedToOpen())
    {
        errorCode = ErrorCode::FileWritingError;
        errorFile = destination;
        return false;
    }

    constexpr int chunkSize = 1048576;
    juce::HeapBlock<char> buffer (chunkSize);
    auto remaining = in.getTotalLength();
    while (remaining > 0)
    {
        if (isCancelled())
            return false;
        auto wanted = (int) juce::jmin ((juce::int64) chunkSize, remaining);
        auto t0 = juce::Time::getMillisecondCounterHiRes();
        if (in.read (buffer, wanted) != wanted)
        {
            errorCode = ErrorCode::FileReadingError;
            errorFile = source;
            return false;
        }
        auto t1 = juce::Time::getMillisecondCounterHiRes();
        if (task != nullptr)
            task->reportRead (wanted, t1 - t0);
        if (! out.write (buffer, (size_t) wanted) || out.getStatus().failed())
        {
            errorCode = ErrorCode::FileWritingError;
            errorFile = destination;
            return false;
        }
        if (task != nullptr)
            task->reportWrite (wanted, juce::Time::getMillisecondCounterHiRes() - t1);
        remaining -= wanted;
    }
    out.flush();
    if (out.getStatus().failed())
    {
        errorCode = ErrorCode::FileWritingError;
        errorFile = destination;
        return false;
    }
    return true;
}

bool ExportJob::writeCompletionMarker (const juce::File& folder)
{
    if (! folder.createDirectory().wasOk())
        return false;
    auto marker = folder.getChildFile (TargetLayout::completionMarkerName);
    const juce::ScopedLock sl (lock);
    completionMarker = marker;
    return marker.replaceWithText (TargetLayout::completionMarkerText);
}

void ExportJob::markAllBlocksQueued()
{
    const juce::ScopedLock sl (lock);
    allBlocksQueued = true;
    deleteMarkerWhenDone();
}

void ExportJob::deleteMarkerWhenDone()
{
    if (allBlocksQueued && pending.isEmpty() && completionMarker != juce::File())
    {
        completionMarker.deleteFile();
        completionMarker = juce::File();
    }
}

void ExportJob::addPendingWrite (ExportWriteThreadPoolJob* job)
{
    const juce::ScopedLock sl (lock);
    pending.add (job);
}

void ExportJob::removePendingWrite (ExportWriteThreadPoolJob* job)
{
    {
        const juce::ScopedLock sl (lock);
        pending.removeFirstMatchingValue (job);
        if (pending.isEmpty())
        {
            writersEndTime = juce::Time::getCurrentTime();
            deleteMarkerWhenDone();
        }
    }
    pendingChanged.signal();
}

int ExportJob::getNumPendingWrites() const
{
    const juce::ScopedLock sl (lock);
    return pending.size();
}

bool ExportJob::waitForPendingWrites()
{
    while (getNumPendingWrites() > 0)
    {
        if (isCancelled())
            return false;
        pendingChanged.wait (50);
    }
    return true;
}
