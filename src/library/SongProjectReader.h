#pragma once

#include <juce_core/juce_core.h>

/** Reads a ".songprj" document in one streaming pass: the root's children with their whole text,
    and the children of every element under "ns0:tracks". Nothing is taken from a document that is
    not well-formed or whose root is not "ns0:SongProject".
    A library scan reads thousands of these files, so no element tree is built.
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

    /** The root's known children other than "ns0:tracks", in document order. */
    juce::Array<Item> topLevel;
    /** The known children of each element under "ns0:tracks", one list per element, in order. */
    juce::Array<juce::Array<Item>> tracks;
};
