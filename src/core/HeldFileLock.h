#pragma once

#include <juce_core/juce_core.h>

/** A small file that one process holds locked for as long as it works on something (a song
    folder it fills, a target it exports to), with who holds it written inside as text.

    The lock is an flock() lock on the open file: the kernel drops it when the holder closes the
    file or dies in any way (SIGKILL included), so a file nobody holds is a dead run's left-over.
    flock works across processes on one machine on tmpfs, ext4, the kernel's vfat and FUSE file
    systems (FUSE emulates it in the kernel when the file system has no locking of its own).
    Where a file system refuses flock, the holder's process id and host, read from the text,
    decide instead.

    A holder deletes the file while still holding it. Anyone who takes the lock checks afterwards
    that the path still names the file it locked; otherwise it locked a file that was deleted in
    the meantime and tries again.

    Threads: one object belongs to one thread at a time; the static queries may run on any. */
class HeldFileLock final
{
public:
    HeldFileLock() = default;
    /** Lets go of the lock; the file stays. */
    ~HeldFileLock();

    enum class Result
    {
        acquired,
        heldByOther, // a live process (this one included, through another object) holds it
        missing,     // only for acquireExisting: there is no such file
        failed       // the file could not be created, opened or written
    };

    /** Creates the file (or opens the one there, taking it over when nobody holds it), locks it
        without waiting and writes `firstLine` followed by this process's id, host and the time. */
    Result acquire (const juce::File& file, const juce::String& firstLine);
    /** Locks an existing file without waiting and without changing it. */
    Result acquireExisting (const juce::File& file);

    bool isHeld() const { return fd >= 0; }
    juce::File getFile() const { return file; }

    /** True while the path still names the file this object holds: nobody deleted or replaced
        it (or the folder holding it) since it was locked. */
    bool isStillInPlace() const;

    /** Deletes the file, then lets go of the lock. False when the file was no longer in place
        or could not be deleted; the lock is let go in any case. */
    bool removeFile();
    /** Lets go of the lock; the file stays. */
    void release();
    /** Cuts the file to nothing (it then takes no space on a full disk), holding it still. */
    bool emptyFile();

    enum class State
    {
        absent,
        live,     // held by a live process
        abandoned // present, but nobody holds it
    };
    /** Whether a live process holds the file. Takes and drops the lock to find out. */
    static State probe (const juce::File& file);

    /** Who wrote the file, for messages: "process 1234 on host since 2026-12-13T05:40:00"; empty
        when the file names nobody (an older program's file). */
    static juce::String describeHolder (const juce::File& file);

private:
    Result lockOpened (int openedFd, const juce::File& lockedFile);
    static bool holderIsAliveHere (const juce::String& text);

    int fd = -1;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldFileLock)
};
