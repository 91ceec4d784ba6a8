#pragma once

#include <atomic>
#include <juce_events/juce_events.h>

/** Keeps the list of the computer's drives (mounted volumes) with their labels and file systems,
    watches the mount table for drives arriving or leaving, and tells its listeners after each
    change. Whether a drive may be offered as a device disk is decided with the user's fixed-drive
    list (isCandidateTarget).

    Threads: everything public, the timer and every Listener callback run on the message thread.
    A watcher thread waits for mount-table changes and only posts them to the message thread. A
    scanner thread reads the mount table and probes the volumes (a stat, a statvfs, the boot
    sector of a FAT device), so a slow or vanished drive cannot hold the message thread: a
    refresh waits for the scanner at most 500 ms and otherwise applies its result when it comes.
    Shared with the threads: the scan request and result (under `scanLock`) and two atomics. */
class PnPDetector final : public juce::DeletedAtShutdown,
                          private juce::Timer,
                          private juce::AsyncUpdater
{
public:
    /** One drive ever seen; an unplugged drive keeps its entry with present = false. */
    struct DriveEntry
    {
        juce::String displayName; // the root path, a space and the volume label (when known)
        juce::File root;          // the mount point
        bool present = false;
        juce::String fileSystem; // "FAT32", "exFAT", "NTFS", "ext4"...; empty until read
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void drivesChanged (const juce::OwnedArray<DriveEntry>& /*drives*/) {}
    };

    /** Watches the given mount table (tests give a file of their own; the shared instance uses
        the system's) and finds labels in the given folder of label links. */
    explicit PnPDetector (const juce::File& mountTable = juce::File ("/proc/self/mountinfo"),
                          const juce::File& labelFolder = juce::File ("/dev/disk/by-label"));
    ~PnPDetector() override;

    JUCE_DECLARE_SINGLETON (PnPDetector, true)

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Deferred: (re)start the 500 ms timer, so a burst of changes gives one rescan. Otherwise:
        rescan now and notify the listeners (waiting for the scan at most 500 ms; a later result
        is applied and notified when it arrives). */
    void refresh (bool deferred);

    /** The drives, sorted by display name. */
    const juce::OwnedArray<DriveEntry>& getDrives() const { return drives; }

    /** True while a scan has been asked for and its result not yet applied. */
    bool isScanPending() const;

    /** A present drive that the user has not marked as fixed. Needs the settings attached. */
    static bool isCandidateTarget (const DriveEntry& entry);

    static constexpr int refreshDelayMs = 500;

private:
    class MountWatcher;
    class DriveScanner;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void mountTableChanged();
    bool applyScanResult();
    void notifyListeners();

    juce::ListenerList<Listener> listeners;
    juce::OwnedArray<DriveEntry> drives;
    bool paused = false; // reserved: nothing pauses the notifications yet
    bool changePending = false;
    juce::uint32 refreshDueAt = 0; // millisecond counter of the deferred rescan

    std::atomic<bool> mountTableChangeSeen { false };
    std::unique_ptr<DriveScanner> scanner;
    std::unique_ptr<MountWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PnPDetector)
};
