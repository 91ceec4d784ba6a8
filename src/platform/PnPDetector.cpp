#include "PnPDetector.h"
#include "DriveQueries.h"
#include "core/Settings.h"
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

JUCE_IMPLEMENT_SINGLETON (PnPDetector)

//==============================================================================
/** Reads the mount table and probes the drives, one request at a time; a burst of requests
    during a scan gives one more scan. Threads: run() on its own thread; the request and result
    functions from the message thread, under `lock`. */
class PnPDetector::DriveScanner final : public juce::Thread
{
public:
    DriveScanner (PnPDetector& detector, const juce::File& table, const juce::File& labels)
        : juce::Thread ("PnPDetector scanner"), owner (detector), mountTable (table),
          labelFolder (labels)
    {}

    ~DriveScanner() override
    {
        signalThreadShouldExit();
        wakeUp.signal();
        // A volume stuck in the kernel can keep a stat from returning; give it a while.
        stopThread (3000);
    }

    /** Asks for a scan; returns its number for waitFor. */
    int request()
    {
        const juce::ScopedLock sl (lock);
        wakeUp.signal();
        return ++requested;
    }

    bool waitFor (int scanNumber, int timeoutMs)
    {
        auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);
                if (completed >= scanNumber)
                    return true;
            }
            auto now = juce::Time::getMillisecondCounter();
            if (now >= end)
                return false;
            scanDone.wait ((int) (end - now));
        }
    }

    bool takeResult (juce::Array<DriveFacts>& facts)
    {
        const juce::ScopedLock sl (lock);
        if (! hasResult)
            return false;
        facts.swapWith (result);
        result.clear();
        hasResult = false;
        return true;
    }

    bool isPending() const
    {
        const juce::ScopedLock sl (lock);
        return requested > completed || hasResult;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            int scanNumber;
            {
                const juce::ScopedLock sl (lock);
                scanNumber = requested;
            }
            if (scanNumber == completedHere)
            {
                wakeUp.wait (-1);
                continue;
            }

            auto facts = scanDrives (mountTable, labelFolder);
            {
                const juce::ScopedLock sl (lock);
                result = facts;
                hasResult = true;
                completed = completedHere = scanNumber;
            }
            scanDone.signal();
            owner.triggerAsyncUpdate();
        }
    }

private:
    PnPDetector& owner;
    const juce::File mountTable, labelFolder;
    juce::CriticalSection lock;
    juce::WaitableEvent wakeUp, scanDone;
    int requested = 0, completed = 0;
    int completedHere = 0; // scanner thread only
    juce::Array<DriveFacts> result;
    bool hasResult = false;

    JUCE_DECLARE_NON_COPYABLE (DriveScanner)
};

//==============================================================================
/** Waits for the kernel to flag a change of the mount table (POLLPRI on the mountinfo file) and
    tells the detector. Threads: run() on its own thread; it only sets an atomic and posts. */
class PnPDetector::MountWatcher final : public juce::Thread
{
public:
    MountWatcher (PnPDetector& detector, const juce::File& table)
        : juce::Thread ("PnPDetector watcher"), owner (detector), mountTable (table)
    {
        // Opened here, before the thread runs: the kernel flags the changes made after the open,
        // so a mount made while a slow thread had not yet started would never be told.
        // Non-blocking, so a table that is not the kernel's (a pipe, say) cannot hold us in open.
        fd = ::open (mountTable.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }

    ~MountWatcher() override
    {
        stopThread (2000);
        if (fd >= 0)
            ::close (fd);
    }

    void run() override
    {
        if (fd < 0)
            return; // nothing to watch: refreshes still work when asked for
        while (! threadShouldExit())
        {
            pollfd request { fd, POLLPRI, 0 };
            if (::poll (&request, 1, pollTimeoutMs) <= 0)
                continue;
            if ((request.revents & (POLLHUP | POLLNVAL)) != 0)
                break; // this file will never tell a change
            if ((request.revents & (POLLPRI | POLLERR)) != 0)
                owner.mountTableChanged();
        }
    }

private:
    static constexpr int pollTimeoutMs = 200; // how soon the thread notices it should stop

    PnPDetector& owner;
    const juce::File mountTable;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (MountWatcher)
};

//==============================================================================
PnPDetector::PnPDetector (const juce::File& mountTable, const juce::File& labelFolder)
{
    // Mount-table changes are told through the mountinfo file: the watcher waits on it.
    scanner = std::make_unique<DriveScanner> (*this, mountTable, labelFolder);
    watcher = std::make_unique<MountWatcher> (*this, mountTable);
    scanner->startThread();
    watcher->startThread (juce::Thread::Priority::low);
}

PnPDetector::~PnPDetector()
{
    clearSingletonInstance();
    stopTimer();
    watcher = nullptr;
    scanner = nullptr;
    cancelPendingUpdate();
}

void PnPDetector::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void PnPDetector::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}

void PnPDetector::refresh (bool deferred)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (deferred)
    {
        // A juce::Timer may fire up to a tick early, and restarting a running one with the same
        // interval keeps its old countdown; the deadline is kept here and checked when it fires.
        refreshDueAt = juce::Time::getMillisecondCounter() + (juce::uint32) refreshDelayMs;
        stopTimer();
        startTimer (refreshDelayMs);
        return;
    }

    auto scanNumber = scanner->request();
    if (scanner->waitFor (scanNumber, refreshDelayMs) && applyScanResult())
        notifyListeners();
    // Otherwise the scanner is held up by a drive; its result is applied when it arrives.
}

bool PnPDetector::isScanPending() const { return scanner->isPending(); }

bool PnPDetector::isCandidateTarget (const DriveEntry& entry)
{
    return entry.present && ! Settings::isFixedDrive (entry.root.getFullPathName());
}

void PnPDetector::timerCallback()
{
    auto remaining = (juce::int32) (refreshDueAt - juce::Time::getMillisecondCounter());
    stopTimer();
    if (remaining > 0)
    {
        startTimer (remaining);
        return;
    }
    scanner->request();
}

void PnPDetector::mountTableChanged()
{
    mountTableChangeSeen = true;
    triggerAsyncUpdate();
}

void PnPDetector::handleAsyncUpdate()
{
    if (mountTableChangeSeen.exchange (false))
        refresh (true);
    if (applyScanResult())
        notifyListeners();
}

bool PnPDetector::applyScanResult()
{
    juce::Array<DriveFacts> found;
    if (! scanner->takeResult (found))
        return false;

    for (auto* entry : drives)
        entry->present = false;

    for (auto& facts : found)
    {
        DriveEntry* entry = nullptr;
        for (auto* existing : drives)
            if (existing->root.getFullPathName() == facts.root)
                entry = existing;

        if (entry == nullptr)
        {
            entry = new DriveEntry();
            entry->displayName =
                facts.label.isEmpty() ? facts.root : facts.root + " " + facts.label;
            entry->root = juce::File (facts.root);
            int index = 0;
            while (index < drives.size()
                   && drives[index]->displayName.compare (entry->displayName) <= 0)
                ++index;
            drives.insert (index, entry);
        }

        // A drive whose volume cannot be read is listed, but not as present.
        entry->present = facts.readable;
        if (facts.readable)
            entry->fileSystem = facts.fileSystem;
    }
    return true;
}

void PnPDetector::notifyListeners()
{
    if (paused)
    {
        changePending = true;
        return;
    }
    // A listener may remove itself (or another) while told. GCC 12 takes the list's record of
    // this loop's iterator (a local, unlinked again when the loop ends) for a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.drivesChanged (drives); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
