#include "SongProjectReader.h"
#include "core/BoundedFileRead.h"
#include "core/SafeXml.h"
#include <expat.h>
#include <random>
#include <string_view>
#include <vector>

namespace
{
// A 24-track song is about 10 KB; this leaves room for thousands of tracks.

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

} // namespace

/** One document being read: the state of the walk through it, and the reader it fills. */
struct SongProjectParse
{
    SongProjectParse (SongProjectReader& r, XML_Parser p) : reader (r), parser (p) {}

    SongProjectReader& reader;
    XML_Parser parser;
    int depth = 0;
    bool inTracks = false;
    bool collecting = false;
    Tag tag = SongProjectReader::unknown;
    bool stopped = false;
    size_t textStart = 0;

    /** Where the text of the element being collected goes. */
    std::string& text() { return reader.texts; }

    void begin (const char* name, bool inTrack)
    {
        tag = findTag (name, inTrack);
        textStart = reader.texts.size();
        collecting = tag != SongProjectReader::unknown;
    }

    void finish (std::vector<SongProjectReader::Item>& items,
                 std::vector<std::pair<size_t, size_t>>& places)
    {
        if (collecting)
        {
            items.push_back ({ tag, {} });
            places.emplace_back (textStart, reader.texts.size() - textStart);
            reader.texts.push_back ('\0');
        }
        collecting = false;
    }

    void beginTrack() { reader.trackStarts.push_back (reader.trackItems.size()); }
    void finishTopLevel() { finish (reader.topLevel, reader.topPlaces); }
    void finishTrackItem() { finish (reader.trackItems, reader.trackPlaces); }

    /** Once the document is read and `texts` no longer moves: the items get their texts. */
    void pointItemsAtTexts()
    {
        const auto* base = reader.texts.data();
        for (size_t i = 0; i < reader.topLevel.size(); ++i)
            reader.topLevel[i].text = { base + reader.topPlaces[i].first,
                                        reader.topPlaces[i].second };
        for (size_t i = 0; i < reader.trackItems.size(); ++i)
            reader.trackItems[i].text = { base + reader.trackPlaces[i].first,
                                          reader.trackPlaces[i].second };
    }
};

namespace
{
using ParseState = SongProjectParse;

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
        {
            s.stopped = true;
            if (s.parser != nullptr)
                XML_StopParser (s.parser, XML_FALSE);
        }
    }
    else if (s.depth == 2)
    {
        s.inTracks = std::strcmp (name, "ns0:tracks") == 0;
        if (! s.inTracks)
            s.begin (name, false);
    }
    else if (s.depth == 3 && s.inTracks)
        s.beginTrack();
    else if (s.depth == 4 && s.inTracks)
        s.begin (name, true);
}

void XMLCALL endElement (void* userData, const XML_Char*)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.depth == 2 && ! s.inTracks)
        s.finishTopLevel();
    else if (s.depth == 2)
        s.inTracks = false;
    else if (s.depth == 4 && s.inTracks)
        s.finishTrackItem();
    --s.depth;
}

void XMLCALL characters (void* userData, const XML_Char* data, int length)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.collecting)
        s.text().append (data, (size_t) length);
}
//==============================================================================
/** A strict reader of the plain XML that project files are written in: UTF-8 (with or without a
    byte order mark and a declaration), ASCII names, at most one attribute per element, text with
    the predefined entities and character references. It calls the same handlers expat would,
    with the same text (line ends normalised as XML demands). Anything else, well-formed or not
    (comments, CDATA, a document type, other encodings, a nesting deeper than any project), it
    leaves to expat: it answers `unsure`, and its partial results are dropped. */
class PlainDocument final
{
public:
    enum class Outcome
    {
        read,    // well-formed; every element and text was handed over
        stopped, // the handlers stopped it (a foreign root)
        unsure   // left to expat
    };

    PlainDocument (const char* data, size_t size, ParseState& stateToUse)
        : p (data), end (data + size), state (stateToUse)
    {}

    Outcome run()
    {
        if (end - p >= 3 && std::memcmp (p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        if (! skipDeclaration())
            return Outcome::unsure;
        bool rootDone = false;
        while (p < end)
        {
            if (*p != '<')
            {
                if (open.empty())
                {
                    if (! isSpace (*p++))
                        return Outcome::unsure;
                    continue;
                }
                if (! readText())
                    return Outcome::unsure;
                continue;
            }
            if (end - p < 2)
                return Outcome::unsure;
            if (p[1] == '/')
            {
                if (! readEndTag())
                    return Outcome::unsure;
                rootDone = open.empty();
                continue;
            }
            if (p[1] == '!' || p[1] == '?' || rootDone)
                return Outcome::unsure;
            bool empty = false;
            if (! readStartTag (empty))
                return Outcome::unsure;
            if (state.stopped)
                return Outcome::stopped;
            if (empty)
            {
                endElement (&state, name);
                open.pop_back();
                rootDone = open.empty();
            }
        }
        return rootDone ? Outcome::read : Outcome::unsure;
    }

private:
    static constexpr size_t maxDepth = 64, maxName = 127;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool isNameChar (char c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipSpaces()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    /** An ASCII name at p, copied into `name`; false for anything else. */
    bool readName()
    {
        const auto* start = p;
        if (p >= end || ! isNameStart (*p))
            return false;
        while (p < end && isNameChar (*p))
            ++p;
        const auto length = (size_t) (p - start);
        if (p >= end || (unsigned char) *p >= 0x80 || length > maxName)
            return false;
        std::memcpy (name, start, length);
        name[length] = 0;
        nameLength = length;
        return true;
    }

    /** The length of the UTF-8 sequence at p when it is a character XML allows, else 0. */
    size_t utf8Length() const
    {
        const auto* u = reinterpret_cast<const unsigned char*> (p);
        const auto available = (size_t) (end - p);
        const unsigned char c = u[0];
        size_t n = 0;
        juce::uint32 code = 0;
        if (c >= 0xC2 && c < 0xE0)
            n = 2, code = c & 0x1Fu;
        else if (c >= 0xE0 && c < 0xF0)
            n = 3, code = c & 0x0Fu;
        else if (c >= 0xF0 && c < 0xF5)
            n = 4, code = c & 0x07u;
        if (n == 0 || available < n)
            return 0;
        for (size_t i = 1; i < n; ++i)
        {
            if ((u[i] & 0xC0u) != 0x80u)
                return 0;
            code = (code << 6) | (u[i] & 0x3Fu);
        }
        const bool shortest = (n == 3 && code >= 0x800) || (n == 4 && code >= 0x10000) || n == 2;
        const bool allowed = (code < 0xD800 || (code >= 0xE000 && code <= 0xFFFD))
                             || (code >= 0x10000 && code <= 0x10FFFF);
        return shortest && allowed ? n : 0;
    }

    static void appendUtf8 (std::string& out, juce::uint32 code)
    {
        char buffer[8] = {};
        auto* start = buffer;
        juce::CharPointer_UTF8 writer (start);
        writer.write ((juce::juce_wchar) code);
        out.append (buffer, (size_t) (writer.getAddress() - start));
    }

    /** A reference at p ('&'), decoded into out; false for anything expat might read otherwise. */
    bool readReference (std::string& out)
    {
        const auto* semicolon = p + 1;
        while (semicolon < end && semicolon - p < 12 && *semicolon != ';')
            ++semicolon;
        if (semicolon >= end || *semicolon != ';')
            return false;
        const std::string_view body (p + 1, (size_t) (semicolon - p - 1));
        static const std::pair<std::string_view, char> predefined[] = {
            { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (auto& [entity, c] : predefined)
            if (body == entity)
            {
                out += c;
                p = semicolon + 1;
                return true;
            }
        if (body.size() < 2 || body[0] != '#')
            return false;
        const bool hex = body[1] == 'x';
        const auto digits = body.substr (hex ? 2 : 1);
        if (digits.empty() || digits.size() > 6)
            return false;
        juce::uint32 code = 0;
        for (auto d : digits)
        {
            int value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) d);
            if (value < 0 || (! hex && value > 9))
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        const bool allowed =
            code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800)
            || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (! allowed)
            return false;
        appendUtf8 (out, code);
        p = semicolon + 1;
        return true;
    }

    /** Characters that stand for themselves in text: no markup, no line end to normalise, no
        control character, nothing that needs the UTF-8 check. */
    static bool isPlainText (unsigned char c)
    {
        return (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != ']') || c == '\t'
               || c == '\n';
    }

    /** Character data up to the next '<', handed over when it is being collected. Most text of a
        project file is the indentation between elements, which is only checked, not kept. */
    bool readText()
    {
        const bool keep = state.collecting;
        // What is kept goes straight to the element's text, as the characters handler would
        // append it.
        auto& out = keep ? state.text() : text;
        text.clear();
        while (p < end && *p != '<')
        {
            const auto* run = p;
            while (p < end && isPlainText ((unsigned char) *p))
                ++p;
            if (keep && p > run)
                out.append (run, (size_t) (p - run));
            if (p >= end || *p == '<')
                break;
            const auto c = (unsigned char) *p;
            if (c == '&')
            {
                if (! readReference (out))
                    return false;
            }
            else if (c == '\r')
            {
                if (keep)
                    out += '\n'; // CR LF and a lone CR are one line end
                if (++p < end && *p == '\n')
                    ++p;
            }
            else if (c >= 0x80)
            {
                const auto n = utf8Length();
                if (n == 0)
                    return false;
                if (keep)
                    out.append (p, n);
                p += n;
            }
            else if (c == ']')
            {
                if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                    return false;
                if (keep)
                    out += ']';
                ++p;
            }
            else
                return false; // a control character
        }
        return true;
    }

    /** One attribute value in quotes at p; its text is not needed, only its form. */
    bool skipAttributeValue()
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            const auto c = (unsigned char) *p;
            if (c == '<' || c == '&' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
                return false;
            if (c >= 0x80)
            {
                const auto n = utf8Length();
                if (n == 0)
                    return false;
                p += n;
            }
            else
                ++p;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }

    bool readStartTag (bool& empty)
    {
        ++p; // '<'
        if (! readName() || open.size() >= maxDepth)
            return false;
        open.push_back ({ p - nameLength, nameLength });
        for (int attributes = 0;; ++attributes)
        {
            const auto* before = p;
            skipSpaces();
            if (p >= end)
                return false;
            if (*p == '>' || (*p == '/' && end - p >= 2 && p[1] == '>'))
                break;
            // Two attributes would need a check that their names differ: left to expat.
            if (p == before || attributes > 0 || ! readName())
                return false;
            skipSpaces();
            if (p >= end || *p++ != '=')
                return false;
            skipSpaces();
            if (! skipAttributeValue())
                return false;
        }
        empty = *p == '/';
        p += empty ? 2 : 1;
        const auto element = open.back(); // the attribute's name went through `name`
        std::memcpy (name, element.data(), element.size());
        name[element.size()] = 0;
        static const XML_Char* noAttributes[] = { nullptr };
        startElement (&state, name, noAttributes);
        return true;
    }

    bool readEndTag()
    {
        p += 2; // "</"
        if (! readName() || open.empty() || open.back() != std::string_view (name, nameLength))
            return false;
        skipSpaces();
        if (p >= end || *p != '>')
            return false;
        ++p;
        endElement (&state, name);
        open.pop_back();
        return true;
    }

    /** The XML declaration, when there is one: version 1.0, UTF-8, standalone or not. */
    bool skipDeclaration()
    {
        if (end - p < 6 || std::memcmp (p, "<?xml", 5) != 0)
            return true;
        if (! isSpace (p[5]))
            return false; // a processing instruction whose name starts with "xml"
        p += 5;
        static const char* const names[] = { "version", "encoding", "standalone" };
        int next = 0;
        for (;;)
        {
            const auto* before = p;
            skipSpaces();
            if (end - p >= 2 && p[0] == '?' && p[1] == '>')
            {
                p += 2;
                return next > 0;
            }
            if (p == before || ! readName())
                return false;
            int which = -1;
            for (int i = next; i < 3 && which < 0; ++i)
                if (std::strcmp (name, names[i]) == 0)
                    which = i;
            if (which < 0 || (next == 0 && which != 0))
                return false;
            skipSpaces();
            if (p >= end || *p++ != '=')
                return false;
            skipSpaces();
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const auto* valueStart = p;
            while (p < end && *p != quote && *p != '<')
                ++p;
            if (p >= end || *p != quote)
                return false;
            const std::string_view value (valueStart, (size_t) (p - valueStart));
            ++p;
            const bool good = which == 0   ? value == "1.0"
                              : which == 1 ? (value == "utf-8" || value == "UTF-8")
                                           : (value == "yes" || value == "no");
            if (! good)
                return false;
            next = which + 1;
        }
    }

    const char* p;
    const char* const end;
    ParseState& state;
    std::vector<std::string_view> open;
    std::string text;
    char name[maxName + 1] = {};
    size_t nameLength = 0;
};

/** Where a thread reads project files: kept from file to file, so a scan does not allocate it
    thousands of times. A project file of a real song takes a few kilobytes; the memory of a huge
    one is not kept for the rest of the run. */
juce::MemoryBlock& readBuffer()
{
    thread_local juce::MemoryBlock buffer;
    return buffer;
}

void releaseLargeReadBuffer()
{
    constexpr size_t keptBytes = 1 << 20;
    if (readBuffer().getSize() > keptBytes)
        readBuffer().reset();
}

/** One salt for the parsers' hash tables, drawn once per process: a project file can neither
    predict it nor make a scan ask the system for random bytes per file. */
unsigned long getHashSalt()
{
    static const unsigned long salt = [] {
        std::random_device device;
        return (((unsigned long) device() << 16) ^ (unsigned long) device()) | 1ul;
    }();
    return salt;
}
} // namespace

void SongProjectReader::clear()
{
    topLevel.clear();
    texts.clear();
    trackItems.clear();
    trackStarts.clear();
    topPlaces.clear();
    trackPlaces.clear();
}

void SongProjectReader::releaseLargeBuffers()
{
    // A real song's lists take a few kilobytes; those of a huge file are not kept.
    constexpr size_t keptBytes = 1 << 20;
    if (texts.capacity() + trackItems.capacity() * sizeof (Item) > keptBytes)
    {
        clear();
        texts.shrink_to_fit();
        trackItems.shrink_to_fit();
        trackStarts.shrink_to_fit();
        trackPlaces.shrink_to_fit();
    }
}

bool SongProjectReader::read (const juce::File& file, int folderFd)
{
    clear();
    usedPlainReader = false;

    // A project file is outside input: only a regular file of at most maxFileSize bytes is
    // read, and a named pipe cannot hold the scan.
    size_t size = 0;
    const auto status = BoundedFileRead::readInto (file, folderFd, maxFileSize, readBuffer(), size);
    tooLarge = status == BoundedFileRead::Status::tooLarge;
    const bool loaded = status == BoundedFileRead::Status::ok;
    const bool ok = loaded && parse (readBuffer().getData(), size);
    releaseLargeReadBuffer();
    return ok;
}

bool SongProjectReader::parse (const void* data, size_t size, bool plainReaderAllowed)
{
    clear();
    usedPlainReader = false;
    const auto* text = static_cast<const char*> (data);

    if (plainReaderAllowed)
    {
        ParseState state { *this, nullptr };
        const auto outcome = PlainDocument (text, size, state).run();
        if (outcome != PlainDocument::Outcome::unsure)
        {
            usedPlainReader = true;
            if (outcome == PlainDocument::Outcome::read)
            {
                state.pointItemsAtTexts();
                return true;
            }
            clear();
            return false;
        }
        clear();
    }

    auto parser = XML_ParserCreate (nullptr);
    if (parser == nullptr)
        return false;
    // Without a salt of its own, expat asks the system for random bytes for every document.
    XML_SetHashSalt (parser, getHashSalt());
    SafeXml::limitEntityExpansion (parser);
    ParseState state { *this, parser };
    XML_SetUserData (parser, &state);
    XML_SetElementHandler (parser, startElement, endElement);
    XML_SetCharacterDataHandler (parser, characters);

    auto ok = XML_Parse (parser,
                         text,
                         (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), size),
                         XML_TRUE)
              == XML_STATUS_OK;
    XML_ParserFree (parser);

    if (ok)
        state.pointItemsAtTexts();
    else
        clear();
    return ok;
}
