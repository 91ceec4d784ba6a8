/*
 * Checks that the plain reader of song project files gives exactly the result expat gives, and
 * that it reads only the documents it is expected to read itself. Each table case is parsed twice,
 * once with expat only and once plain first; describe turns both results into text, which is
 * compared together with whether the plain reader was used. A file test then saves a song as the
 * program does and checks that it is read without expat and loads back unchanged.
 */
#include "library/SongProjectReader.h"
#include "LibraryFixture.h"
#include "library/SongProject.h"

namespace
{
/** What a reading gave, as text, so that two readings compare and a difference shows. */
juce::String describe (const SongProjectReader& reader, bool ok)
{
    // Starts with the outcome, then lists each top-level item and each track's items as tag number
    // and text, so any difference between two readings shows in the compared strings.
    juce::String text (ok ? "ok" : "failed");
    for (auto& item : reader.topLevel)
        text << " | " << (int) item.tag << "=" << item.toString();
    for (int i = 0; i < reader.getNumTracks(); ++i)
    {
        text << " | track:";
        for (auto& item : reader.getTrack (i))
            text << " " << (int) item.tag << "=" << item.toString();
    }
    return text;
}

// One table row: a label used as the test name, the whole document, and whether the plain reader
// is expected to take it.
struct DocumentCase
{
    const char* name;
    std::string document;
    bool plain; // read by the plain reader; otherwise left to expat
};
void PrintTo (const DocumentCase& c, std::ostream* os) { *os << c.name; }

// A declaration, CR LF line ends and a namespaced root wrap each body built by song.
const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:SongProject "
                         "xmlns:ns0=\"http://x/SongProject/1.0\">\r\n";
const std::string tail = "</ns0:SongProject>\r\n";

std::string song (const std::string& body) { return head + body + tail; }

/** Elements nested deeper than any project file, around a text. */
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    s += "deep";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// The first ten rows are ones the plain reader handles itself, including a root of another name;
// every later row is either malformed or uses something such as comments, CDATA, processing
// instructions, a document type, another encoding or two attributes, and is left to expat.
const DocumentCase documentCases[] = {
    { "PlainSong",
      song ("  <ns0:song_name>Song</ns0:song_name>\r\n  <ns0:tracks>\r\n    <ns0:track "
            "id=\"0\">\r\n      <ns0:channel>3</ns0:channel>\r\n      "
            "<ns0:trackname>Kick</ns0:trackname>\r\n    </ns0:track>\r\n  </ns0:tracks>\r\n"),
      true },
    { "EntitiesAndReferences",
      song ("<ns0:song_name>A &amp; B &lt;&gt; &quot;&apos; &#233;&#x1F600;&#13;</ns0:song_name>"),
      true },
    { "LineEndsInText", song ("<ns0:song_name>one\r\ntwo\rthree\nfour</ns0:song_name>"), true },
    { "Utf8Names",
      song ("<ns0:song_name>Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8</ns0:song_name>"),
      true },
    { "NestedTextIsWhole",
      song (
          "<ns0:song_name>a<b>b<c>c</c></b>d</ns0:song_name><ns0:tracks><x><ns0:trackname>t<i>u</i></"
          "ns0:trackname></x></ns0:tracks>"),
      true },
    { "EmptyElementsAndSingleQuotes",
      song ("<ns0:song_name/><ns0:tracks><ns0:track id='1'/><t><ns0:channel >2</ns0:channel ></t></"
            "ns0:tracks>"),
      true },
    { "NoDeclarationWithMark",
      "\xEF\xBB\xBF<ns0:SongProject><ns0:timestamp>7</ns0:timestamp></ns0:SongProject>",
      true },
    { "Standalone",
      "<?xml version='1.0' standalone='yes'?><ns0:SongProject><ns0:timestamp>7</ns0:timestamp></ns0:SongProject>",
      true },
    { "EmptyRoot", "<ns0:SongProject/>", true },
    { "ForeignRoot",
      "<?xml version=\"1.0\"?><other><ns0:song_name>x</ns0:song_name></other>",
      true },
    { "MismatchedEndTag", song ("<ns0:song_name>x</ns0:song_nam>"), false },
    { "Unclosed", head + "<ns0:song_name>x</ns0:song_name>", false },
    { "SecondRoot", song ("") + "<ns0:SongProject/>", false },
    { "TextAfterRoot", song ("") + "trailing", false },
    { "CdataEnd", song ("<ns0:song_name>a]]>b</ns0:song_name>"), false },
    { "ControlCharacter",
      song ("<ns0:song_name>a\x01"
            "b</ns0:song_name>"),
      false },
    { "BadUtf8", song ("<ns0:song_name>a\xC3(b</ns0:song_name>"), false },
    { "OverlongUtf8", song ("<ns0:song_name>\xC0\xAF</ns0:song_name>"), false },
    { "Surrogate", song ("<ns0:song_name>\xED\xA0\x80</ns0:song_name>"), false },
    { "BadReference", song ("<ns0:song_name>&#0;&unknown;</ns0:song_name>"), false },
    { "BareAmpersand", song ("<ns0:song_name>a & b</ns0:song_name>"), false },
    { "LessThanInAttribute", song ("<ns0:tracks><ns0:track id=\"<\"/></ns0:tracks>"), false },
    { "DuplicateAttributes",
      song ("<ns0:tracks><ns0:track id=\"1\" id=\"2\"/></ns0:tracks>"),
      false },
    { "TwoAttributes",
      song (
          "<ns0:tracks><ns0:track a=\"1\" b=\"2\"><ns0:channel>1</ns0:channel></ns0:track></ns0:tracks>"),
      false },
    { "Comment", song ("<!-- note --><ns0:song_name>x<!-- in -->y</ns0:song_name>"), false },
    { "Cdata", song ("<ns0:song_name><![CDATA[a<b]]></ns0:song_name>"), false },
    { "ProcessingInstruction", song ("<?app data?><ns0:song_name>x</ns0:song_name>"), false },
    { "DocumentType",
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"E\">]><ns0:SongProject><ns0:song_name>&e;</ns0:song_name></ns0:SongProject>",
      false },
    { "Latin1",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ns0:SongProject><ns0:song_name>caf\xE9</ns0:song_name></ns0:SongProject>",
      false },
    { "NonAsciiElementName",
      song ("<n\xC3\xA4me>x</n\xC3\xA4me><ns0:song_name>y</ns0:song_name>"),
      false },
    { "SpaceAfterOpeningBracket", song ("< ns0:song_name>x</ns0:song_name>"), false },
    { "DeclarationNotFirst", " <?xml version=\"1.0\"?><ns0:SongProject/>", false },
    { "DeepNesting", song (nested (100)), false },
    { "Empty", "", false },
};
} // namespace

class SongProjectReaderTest : public ::testing::TestWithParam<DocumentCase>
{};

// The plain reader must give what expat gives, and take only what it is sure of.
TEST_P (SongProjectReaderTest, ReadsAsExpatDoes)
{
    const auto& c = GetParam();
    SongProjectReader withExpat, plainFirst;
    // False as the last argument parses with expat only, giving the reference result.
    const bool expatOk = withExpat.parse (c.document.data(), c.document.size(), false);
    // With the default arguments the plain reader is tried first.
    const bool ok = plainFirst.parse (c.document.data(), c.document.size());
    // Outcomes are compared as text, so success or failure and every item read must agree.
    EXPECT_EQ (describe (plainFirst, ok), describe (withExpat, expatOk));
    EXPECT_EQ (plainFirst.usedPlainReader, c.plain);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SongProjectReaderTest,
                          ::testing::ValuesIn (documentCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class SongProjectReaderFileTest : public LibraryFixture
{};

// What the program writes is what the plain reader is for.
TEST_F (SongProjectReaderFileTest, SavedSongsAreReadWithoutExpat)
{
    // The song name and a track name hold characters that must be escaped, and the second track's
    // file lies outside the Audio File Library.
    SongProject s (2, 2, 2, 2);
    s.songName = juce::String::fromUTF8 ("R&B <Live> \xC3\xA9");
    s.projectFile = LibraryPaths::getSectionFolder (2, 2).getChildFile ("Song.songprj");
    s.addTrack (0, "Kick \"1\"", -3.0f, true, 0.5f, audioLib.getChildFile ("a/k.wav"), {}, 6, -1);
    s.addTrack (5, "Snare", 0.0f, false, 0.0f, folder.getChildFile ("out/s.wav"), {}, 6, 2);
    ASSERT_EQ (s.save(), 0);

    juce::MemoryBlock data;
    ASSERT_TRUE (s.projectFile.loadFileAsData (data));
    SongProjectReader withExpat, plainFirst;
    const bool expatOk = withExpat.parse (data.getData(), data.getSize(), false);
    // Reading from the saved file must take the plain path and still match expat item for item.
    ASSERT_TRUE (plainFirst.read (s.projectFile));
    EXPECT_TRUE (plainFirst.usedPlainReader);
    EXPECT_EQ (describe (plainFirst, true), describe (withExpat, expatOk));

    // Loading through SongProject restores the escaped names, both audio file paths and the
    // channel passed first to addTrack.
    SongProject back (s.projectFile, 2);
    EXPECT_EQ (back.songName, s.songName);
    ASSERT_EQ (back.tracks.size(), 2);
    EXPECT_EQ (back.tracks[0]->trackName, "Kick \"1\"");
    EXPECT_EQ (back.tracks[0]->audioFile, audioLib.getChildFile ("a/k.wav"));
    EXPECT_EQ (back.tracks[1]->audioFile, folder.getChildFile ("out/s.wav"));
    EXPECT_EQ (back.tracks[1]->channel, 5);
}
