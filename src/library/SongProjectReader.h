#pragma once

#include <juce_core/juce_core.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    /** One element's whole text, UTF-8. It points into the reader, where a NUL follows it, and
        lives until the next read or parse. */
    struct Item
    {
        Tag tag;
        std::string_view text;

        juce::String toString() const
        {
            return juce::String::fromUTF8 (text.data(), (int) text.size());
        }
    };

    /** False when the file cannot be read, is not well-formed XML or has another root.
        A scan that holds the file's folder open passes it as folderFd: the file is then opened
        by its name in that folder, without the system walking its whole path again. */
    bool read (const juce::File& file, int folderFd = -1);

    /** Reads a document from memory. Project files as this program writes them are read by a
        strict reader of plain XML of its own, several times faster than expat; whatever it is
        not sure of goes to expat, so both give the same results. `plainReaderAllowed` false
        leaves everything to expat. */
    bool parse (const void* data, size_t size, bool plainReaderAllowed = true);

    /** The root's known children other than "ns0:tracks", in document order. */
    std::vector<Item> topLevel;

    /** The elements under "ns0:tracks". */
    int getNumTracks() const { return (int) trackStarts.size(); }
    /** The known children of one element under "ns0:tracks", in document order. */
    std::span<const Item> getTrack (int index) const
    {
        const auto start = trackStarts[(size_t) index];
        const auto end = (size_t) index + 1 < trackStarts.size() ? trackStarts[(size_t) index + 1]
                                                                 : trackItems.size();
        return { trackItems.data() + start, end - start };
    }

    /** True when the last file read was larger than a project file may be (16 MiB). */
    bool tooLarge = false;
    static constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;

    /** True when the last document was decided by the plain reader, not by expat. */
    bool usedPlainReader = false;

    /** After a very large document: lets go of the memory kept for the next one. */
    void releaseLargeBuffers();

private:
    friend struct SongProjectParse; // the parsing, which fills the lists below

    // The items' texts, one after the other, each followed by a NUL; the items of every track,
    // one after the other, and where each track's begin. Kept from document to document: a scan
    // reads thousands of them, and an item costs no allocation of its own.
    std::string texts;
    std::vector<Item> trackItems;
    std::vector<size_t> trackStarts;
    // Where each item's text lies in `texts` while it is still growing (and may move).
    std::vector<std::pair<size_t, size_t>> topPlaces, trackPlaces;

    void clear();
};
