#pragma once

#include <juce_core/juce_core.h>

/** The steps that put a finished song or playlist onto the device before it is reported: a song's
    audio reaches the disk before its set file names it, the set file is synced before the
    completion marker goes, and the marker's removal is synced last. Each returns false when the
    system reports the data may not be on the disk.

    The default does the system calls; tests put a recorder in its place. Any thread. */
class ExportDurability
{
public:
    virtual ~ExportDurability() = default;

    /** The data of a closed song: every file in a song's folder, or one file (a stereo song). */
    virtual bool syncAudio (const juce::File& location);
    /** One file's data and size (fsync). */
    virtual bool syncFile (const juce::File& file);
    /** A folder's entries, e.g. after a file in it was removed (fsync of the folder). */
    virtual bool syncFolder (const juce::File& folder);

    /** The instance that does the system calls. */
    static ExportDurability& getDefault();
};
