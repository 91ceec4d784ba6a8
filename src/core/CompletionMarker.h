#pragma once

#include "HeldFileLock.h"

/** The completion marker "_marker_.tmp" of a song folder that is being filled: an export writes
    it into the song folder on the target, an import into the song's audio folder in the Audio
    File Library. A folder that holds it is unfinished.

    The writer holds the marker locked (HeldFileLock) from writing it until it removes it, so the
    scans of the target and of the library can tell a folder another live process is filling
    (left alone, not listed) from the left-over of a run that died or was killed (deleted with
    everything in it). The marker's first line stays "Completion marker"; the lines after it name
    the writer's process, host and start time, for messages.

    Threads: an object belongs to the job that writes the marker (its job thread); the static
    functions run on any thread. */
class CompletionMarker final
{
public:
    static constexpr const char* fileName = "_marker_.tmp";
    static constexpr const char* text = "Completion marker";

    CompletionMarker() = default;
    /** Lets go of the marker's lock; the file stays (the folder is still unfinished). */
    ~CompletionMarker() = default;

    enum class WriteResult
    {
        written,
        takenOver,   // a marker nobody held was there already: this run owns it now
        heldByOther, // a live process is filling the folder
        failed
    };
    /** Creates the folder (and its parents) when missing, writes the marker into it and holds it
        until remove() or release(). */
    WriteResult write (const juce::File& folder);

    bool isHeld() const { return lock.isHeld(); }
    juce::File getFile() const { return lock.getFile(); }
    /** False when the marker (or its folder) was deleted or replaced since it was written. */
    bool isStillInPlace() const { return lock.isStillInPlace(); }
    /** The folder is finished: deletes the marker, then lets go of it. False when the marker was
        no longer in place (someone deleted the folder under us) or could not be deleted. */
    bool remove() { return lock.removeFile(); }
    /** Lets go of the marker without deleting it. */
    void release() { lock.release(); }
    /** The writing failed: the marker stays, so the folder is still known to be unfinished, but
        empty, so that on a full disk it holds no cluster the next job needs; then it is let go
        of. */
    void abandon()
    {
        lock.emptyFile();
        lock.release();
    }

    static juce::File getMarkerFile (const juce::File& folder)
    {
        return folder.getChildFile (fileName);
    }

    /** Whether the folder holds a marker, and whether a live process holds it. */
    static HeldFileLock::State getState (const juce::File& folder);

    enum class Cleanup
    {
        noMarker,
        live,    // a live process is filling the folder: left alone
        removed, // a dead run's folder, deleted with everything in it
        failed   // abandoned, but it could not be deleted, is a link, or holds what no run writes
    };
    /** Deletes the folder with everything in it when it holds a marker nobody holds and nothing
        but what a run writes there (wav, set and MIDI files, their temporaries): a folder that
        also holds anything else (the user's files, a sub-folder, a link; or a marker put into a
        folder of the user's by a crafted disk) is left whole and reported failed. Under the
        marker's lock the folder is first renamed aside, so a writer that starts anew at the same
        place at that moment never loses a file to this deletion; a deletion cut short leaves the
        renamed folder with its marker, which the next scan removes. Never follows a link. */
    static Cleanup removeAbandonedFolder (const juce::File& folder);

private:
    HeldFileLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompletionMarker)
};
