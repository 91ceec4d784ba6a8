#include "SongProjectReader.h"
#include "core/BoundedFileRead.h"
#include "core/SafeXml.h"
#include <expat.h>

namespace
{
// A 24-track song is about 10 KB; this leaves room for thousands of tracks.
constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;

using Tag = SongProjectReader::Tag;

Tag findTag (const char* name, bool inTrack)
{
    static const char* const topNames[] = { "ns0:song_name",          "ns0:timestamp",
                                            "ns0:sync_units",         "ns0:sampling_rate",
                                            "ns0:resolution",         "ns0:duration_seconds",
                                            "ns0:total_sample_count", "ns0:song_type",
                                            "ns0:midi_file",          "ns0:midi_duration" };
    static const char* const trackNames[] = {
        "ns0:channel",      "ns0:audiofile",           "ns0:audiofiletrackindex",
        "ns0:trackname",    "ns0:monitor_level",       "ns0:monitor_pan",
        "ns0:monitor_mute", "ns0:validationtimestamp", "ns0:samplingrate"
    };
    if (inTrack)
    {
        for (int i = 0; i < (int) std::size (trackNames); ++i)
            if (std::strcmp (name, trackNames[i]) == 0)
                return (Tag) (SongProjectReader::channel + i);
        return SongProjectReader::unknown;
    }
    for (int i = 0; i < (int) std::size (topNames); ++i)
        if (std::strcmp (name, topNames[i]) == 0)
            return (Tag) i;
    return SongProjectReader::unknown;
}

struct ParseState
{
    SongProjectReader& reader;
    XML_Parser parser;
    int depth = 0;
    bool inTracks = false;
    bool collecting = false;
    Tag tag = SongProjectReader::unknown;
    std::string text;

    void begin (const char* name, bool inTrack)
    {
        tag = findTag (name, inTrack);
        text.clear();
        collecting = tag != SongProjectReader::unknown;
    }

    void finish (juce::Array<SongProjectReader::Item>& items)
    {
        if (collecting)
            items.add ({ tag, juce::String::fromUTF8 (text.data(), (int) text.size()) });
        collecting = false;
    }
};

void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char**)
{
    auto& s = *static_cast<ParseState*> (userData);
    ++s.depth;
    // expat keeps every open element: a file of nothing but opening tags must not grow it far.
    if (s.depth > SafeXml::maxDepth)
        XML_StopParser (s.parser, XML_FALSE);
    else if (s.depth == 1)
    {
        if (std::strcmp (name, "ns0:SongProject") != 0)
            XML_StopParser (s.parser, XML_FALSE);
    }
    else if (s.depth == 2)
    {
        s.inTracks = std::strcmp (name, "ns0:tracks") == 0;
        if (! s.inTracks)
            s.begin (name, false);
    }
    else if (s.depth == 3 && s.inTracks)
        s.reader.tracks.add ({});
    else if (s.depth == 4 && s.inTracks)
        s.begin (name, true);
}

void XMLCALL endElement (void* userData, const XML_Char*)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.depth == 2 && ! s.inTracks)
        s.finish (s.reader.topLevel);
    else if (s.depth == 2)
        s.inTracks = false;
    else if (s.depth == 4 && s.inTracks)
        s.finish (s.reader.tracks.getReference (s.reader.tracks.size() - 1));
    --s.depth;
}

void XMLCALL characters (void* userData, const XML_Char* data, int length)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.collecting)
        s.text.append (data, (size_t) length);
}
} // namespace

bool SongProjectReader::read (const juce::File& file)
{
    topLevel.clear();
    tracks.clear();

    // A project file is outside input: a pipe, a device or an oversized file is not read.
    auto loaded = BoundedFileRead::read (file, maxFileSize);
    if (! loaded.ok())
        return false;
    const auto& data = loaded.data;

    auto parser = XML_ParserCreate (nullptr);
    if (parser == nullptr)
        return false;
    SafeXml::limitEntityExpansion (parser);
    ParseState state { *this, parser, 0, false, false, unknown, {} };
    XML_SetUserData (parser, &state);
    XML_SetElementHandler (parser, startElement, endElement);
    XML_SetCharacterDataHandler (parser, characters);

    auto ok =
        XML_Parse (parser,
                   static_cast<const char*> (data.getData()),
                   (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), data.getSize()),
                   XML_TRUE)
        == XML_STATUS_OK;
    XML_ParserFree (parser);

    if (! ok)
    {
        topLevel.clear();
        tracks.clear();
    }
    return ok;
}
