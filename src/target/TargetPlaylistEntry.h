#pragma once

#include "core/Vocabulary.h"
#include <juce_core/juce_core.h>

class TargetPlaylist;

/** One song of a device playlist: where the song lies on the disk (name and location, as the
    device writes them) and how it starts. Owned by its playlist; same threads as the playlist. */
class TargetPlaylistEntry final
{
public:
    explicit TargetPlaylistEntry (TargetPlaylist& ownerPlaylist) : owner (&ownerPlaylist) {}
    TargetPlaylistEntry (TargetPlaylist& ownerPlaylist, const TargetPlaylistEntry& other);

    /** True when the name or the location ends with ".wav". */
    bool isStereoEntry() const;

    TargetPlaylist* owner;
    juce::File resolvedFile;
    int startMode = StartMode::NoWait;
    int waitTime = 0;
    double durationSeconds = 0.0;
    juce::String name;
    juce::String location;

private:
    JUCE_LEAK_DETECTOR (TargetPlaylistEntry)
};
