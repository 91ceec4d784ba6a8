#pragma once

#include <juce_core/juce_core.h>

/** Reads a ".songprj" document in one streaming pass: the root's children with their whole text,
    and the children of every element under "ns0:tracks". Nothing is taken from a document that is
    not well-formed or whose root is not "ns0:SongProject".
    A library scan reads thousands of these files, so no element tree is built, and the plain
    form this program writes is read without expat (see parse()).
    Threads: any; one reader per thread. */
class SongProjectReader final
{
public:
    /** The elements the song reads; others are skipped without collecting their text. */
    enum Tag
    {
        songName,
        timestamp,
        syncUnits,
        samplingRate,
        resolution,
        durationSeconds,
        totalSampleCount,
        songType,
        midiFile,
        midiDuration,
        channel,
        audioFile,
        audioFileTrackIndex,
        trackName,
        monitorLevel,
        monitorPan,
        monitorMute,
        validationTimestamp,
        trackSamplingRate,
        unknown
    };

    struct Item
    {
        Tag tag;
        juce::String text;
    };

    /** False when the file cannot be read, is not well-formed XML or has another root. */
    bool read (const juce::File& file);

    /** Reads a document from memory. Project files as this program writes them are read by a
        strict reader of plain XML of its own, several times faster than expat; whatever it is
        not sure of goes to expat, so both give the same results. `plainReaderAllowed` false
        leaves everything to expat. */
    bool parse (const void* data, size_t size, bool plainReaderAllowed = true);

    /** The root's known children other than "ns0:tracks", in document order. */
    juce::Array<Item> topLevel;
    /** The known children of each element under "ns0:tracks", one list per element, in order. */
    juce::Array<juce::Array<Item>> tracks;
    /** True when the last document was decided by the plain reader, not by expat. */
    bool usedPlainReader = false;
};
