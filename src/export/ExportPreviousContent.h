#pragma once

#include <juce_core/juce_core.h>

class SongProject;

/** What an export may remove at an item's place on the target: only what is provably the item's
    own earlier content. A multitrack song's folder may hold its set file, its segments (Orvex,
    Zentrix) or its track files (Quen models), its MIDI file and the completion marker; anything
    else there (the user's files, a folder, another song below it) is not the song's, and a
    stereo song's wav file or a playlist's .play file must be a plain file. The planning flags an
    item whose place holds anything else, and the jobs never remove it.
    Pure functions that read the disk; any thread. */
namespace ExportPreviousContent
{
/** The entries at the item's place that are not the item's own. `targetFile` is the item's set
    file (multitrack song: the entries of its folder are judged), wav file (stereo song) or .play
    file (playlist: the entry itself is judged); `midiName` the MIDI file name the song has now,
    if any (the name the set file on the disk gives counts too). A place that does not exist
    holds nothing. */
juce::Array<juce::File> findForeignEntries (const juce::File& targetFile,
                                            int model,
                                            int projectType,
                                            const juce::String& midiName);

/** The song's own files in its folder, which an export may remove: never a folder or a link. */
juce::Array<juce::File>
findOwnFiles (const juce::File& setFile, int model, const juce::String& midiName);

/** Says what is in the way, for the plan's note: the entries by name, quoted, and what to do. */
juce::String describeForeignEntries (const juce::File& targetFile,
                                     int projectType,
                                     const juce::Array<juce::File>& entries);

/** Who the set file at a song's place says its song is. */
struct SongOnDisk
{
    juce::String songName; // empty: no readable set file there, or it names no song
    juce::int64 timestamp = 0;
};
SongOnDisk readSongOnDisk (const juce::File& setFile);

/** True when the song on the disk is provably another song than the one named `songName` with
    the time stamp `timestamp` (milliseconds): it names another song and gives another time stamp
    (an edited song keeps its name, a renamed one its time stamp). */
bool isAnotherSong (const SongOnDisk& onDisk, const juce::String& songName, juce::int64 timestamp);

/** The name of the song whose set file lies at `setFile`, when that is provably another song
    than the project: the set file names another song and gives another time stamp (an edited
    song keeps its name, a renamed one its time stamp). Empty when there is no readable set file
    there, when it names no song, or when it is the project's. */
juce::String findAnotherSong (const juce::File& setFile, const SongProject& project);

/** Says which song is in the way, for the plan's note. */
juce::String describeAnotherSong (const juce::String& otherName);
} // namespace ExportPreviousContent
