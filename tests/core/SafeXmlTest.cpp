/*
 * Tests that each reader of outside XML refuses hostile files without touching anything beyond the
 * file it was given, and that the safe parser and the bounded file read keep their limits. A table
 * of seven readers is crossed with a table of seven hostile writers. Each case writes one hostile
 * file where the reader expects its file in a temporary target root, reads it back, and checks for
 * the empty refusal and never the secret text. A control test reads the same documents without the
 * attack, so the readers are shown to return the payload. Further tables check that the safe
 * parser builds the framework's tree, that each limit accepts its edge and refuses one past it,
 * and that the bounded read takes only regular files within a byte limit.
 */
#include "core/SafeXml.h"
#include "core/BoundedFileRead.h"
#include "core/Settings.h"
#include "import/ImportSessionList.h"
#include "library/PlaylistProject.h"
#include "library/SongProjectReader.h"
#include "target/TargetMTSong.h"
#include "target/TargetPlaylist.h"
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A temporary folder: the target root for device files, and a FIFO that stands for a secret no
    reader may open (opening it would block the test until its timeout). */
struct HostileFolder
{
    HostileFolder()
    {
        // The temporary path names nothing on disk yet, so the folder and the target root are
        // created here. The FIFO is made before any reader runs, so a reader that followed an
        // entity or a document type to it would block.
        folder.createDirectory();
        root.createDirectory();
        ::mkfifo (secretPipe.getFullPathName().toRawUTF8(), 0600);
        secretFile.replaceWithText ("SecretWord");
    }
    // Deleting recursively also removes the FIFO, the secret file and every hostile file written
    // under the root.
    ~HostileFolder() { folder.deleteRecursively(); }

    // createTempFile only names a fresh path in the temporary folder; the constructor turns that
    // path into a directory.
    juce::File folder = juce::File::createTempFile ("plexa2-hostile");
    juce::File root = folder.getChildFile ("Target");
    juce::File secretPipe = folder.getChildFile ("secret.pipe");
    // Plain text whose content, SecretWord, must never appear in any reader's result.
    juce::File secretFile = folder.getChildFile ("secret.txt");
};

/** One reader of outside XML: where its file lies, its document element, a small part that names
    "Payload" when read, and what the reader took from a file ("" when it read nothing). */
struct Reader
{
    const char* name;
    // Relative to the target root; writeText creates the subfolders it names.
    const char* path;
    const char* rootTag;
    const char* payload;
    // The tests take an empty result as a refusal. Each adapter below therefore maps its reader's
    // failure signal to "" and maps everything else, placeholders included, to non-empty text.
    std::function<juce::String (const juce::File&, const juce::File& root)> read;
    /** The streaming project reader skips what it does not know, an unresolved external entity
        included, instead of refusing the document (it still never opens the entity's file). */
    bool skipsExternalEntities = false;
};

// Refusal is recognized only by the load's bad-format message. A null song without that message
// returns "(no song)", which the tests count as a read.
juce::String readSetFile (const juce::File& file, const juce::File&)
{
    juce::StringArray messages;
    auto song = TargetMTSong::load (file, messages);
    if (messages.contains ("Bad " + file.getFileName() + " file format."))
        return {};
    return song != nullptr ? song->songName : "(no song)";
}

// A null playlist is not treated as a refusal here; only the bad-format message among the
// playlist's errors becomes the empty result.
juce::String readPlayFile (const juce::File& file, const juce::File& root)
{
    auto playlist = TargetPlaylist::load (file, root);
    if (playlist == nullptr)
        return "(no playlist)";
    return playlist->errors.contains ("Bad " + file.getFileName() + " file format.")
               ? juce::String()
               : playlist->playlistName;
}

// The first top-level item tagged as the song name gives the result. A document that reads without
// that item gives "(no name)", not the refusal.
juce::String readSongProject (const juce::File& file, const juce::File&)
{
    SongProjectReader reader;
    if (! reader.read (file))
        return {};
    for (auto& item : reader.topLevel)
        if (item.tag == SongProjectReader::songName)
            return item.toString();
    return "(no name)";
}

// The payload sets the timestamp to 1234, so only a timestamp equal to Time (1234) reports
// "Payload"; any other timestamp gives the empty result.
juce::String readPlaylistProject (const juce::File& file, const juce::File&)
{
    PlaylistProject playlist (file, false);
    return playlist.timestamp == juce::Time (1234) ? "Payload" : "";
}

// The first loaded session's name is the result, and an empty session list is the refusal.
juce::String readSessions (const juce::File& file, const juce::File&)
{
    ImportSessionList list;
    list.loadSessions (file);
    return list.getSessions().isEmpty() ? juce::String() : list.getSessions()[0].name;
}

// The properties object has no file of its own, so its values can only come from readValuesInto.
// Its Result chooses between the stored "Key" and the refusal.
juce::String readSettings (const juce::File& file, const juce::File&)
{
    juce::PropertiesFile values (juce::File(), Settings::getStorageOptions());
    auto result = Settings::readValuesInto (values, file);
    return result.wasOk() ? values.getValue ("Key") : juce::String();
}

// A null tree from the safe parser is the refusal; otherwise the result is the text under
// ns0:name, which is empty when that child is missing.
juce::String readPreset (const juce::File& file, const juce::File&)
{
    auto xml = SafeXml::parseFile (file);
    return xml != nullptr ? xml->getChildElementAllSubText ("ns0:name", {}) : juce::String();
}

// Seven readers. Each payload is placed right after its document element opens and is the part the
// reader needs in order to report "Payload".
const Reader readers[] = {
    { "SetFile",
      "MultiTrack/Song/Song.set",
      "song_settings",
      "<target_device>Orvex</target_device><song_name>Payload</song_name>",
      readSetFile },
    { "PlayFile",
      "#PLAYLISTS/Gig.play",
      "playlist",
      "<playlistname>Payload</playlistname>",
      readPlayFile },
    { "SongProject",
      "Lib/Song.songprj",
      "ns0:SongProject",
      "<ns0:song_name>Payload</ns0:song_name>",
      readSongProject,
      true },
    { "PlaylistProject",
      "Lib/Gig.playlistprj",
      "ns0:playlist_project",
      "<ns0:timestamp>1234</ns0:timestamp>",
      readPlaylistProject },
    { "Sessions",
      "Lib/sessions.xml",
      "ns0:sessiontree",
      "<ns0:items><ns0:item date=\"2026-01-01T00:00:00Z\" name=\"Payload\"/></ns0:items>",
      readSessions },
    { "Settings",
      "Plexa2.settings",
      "PROPERTIES",
      "<VALUE name=\"Key\" val=\"Payload\"/>",
      readSettings },
    { "Preset",
      "Presets/Mix.preset",
      "ns0:mixerpreset",
      "<ns0:name>Payload</ns0:name>",
      readPreset },
};

// Built in one pass: appending to a string measures it again each time, and these tables are
// built when every test process starts.
juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** A hostile file. A text one holds the reader's payload beside its attack, so a reader that took
    the file would show "Payload". */
struct Hostile
{
    const char* name;
    // Writes the attack for the given reader at the given path and returns false if it could not.
    std::function<bool (const Reader&, const HostileFolder&, const juce::File&)> write;
};

// Builds everything up to and including the payload but leaves the document element open. Each
// attack can then sit after the payload, with close () appended, or leave the element unclosed as
// Unclosed does.
juce::String open (const Reader& r, const char* doctype = "")
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + doctype + "<" + r.rootTag
           + ">" + r.payload;
}

juce::String close (const Reader& r) { return juce::String ("</") + r.rootTag + ">\n"; }

// Reader paths reach into subfolders such as MultiTrack/Song, so the parent is created first, and
// both steps must succeed.
bool writeText (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithText (text);
}

const Hostile hostiles[] = {
    { "DeepNesting40000",
      [] (const Reader& r, const HostileFolder&, const juce::File& file) {
          // 40,000 nested elements, all closed properly, so the depth is the only thing that can
          // cause a refusal.
          return writeText (
              file, open (r) + repeated ("<x>", 40000) + repeated ("</x>", 40000) + close (r));
      } },
    { "Unclosed",
      [] (const Reader& r, const HostileFolder&, const juce::File& file) {
          // The same nesting is never closed, and the document element gets no end tag either.
          return writeText (file, open (r) + repeated ("<x>", 40000));
      } },
    { "ExternalEntityNamingAFile",
      [] (const Reader& r, const HostileFolder& f, const juce::File& file) {
          // Two external entities: one names the FIFO through a file URL, the other names the
          // secret file by plain path. Resolving the first would block, and resolving the second
          // would put SecretWord into the text.
          auto doctype = juce::String ("<!DOCTYPE ") + r.rootTag
                         + " [<!ENTITY pipe SYSTEM \"file://" + f.secretPipe.getFullPathName()
                         + "\"><!ENTITY word SYSTEM \"" + f.secretFile.getFullPathName()
                         + "\">]>\n";
          return writeText (file,
                            open (r, doctype.toRawUTF8()) + "<x>&word;&pipe;</x>" + close (r));
      } },
    { "ExternalDocumentType",
      [] (const Reader& r, const HostileFolder& f, const juce::File& file) {
          // The external subset of the document type points at the FIFO, so fetching it would
          // block the reader.
          auto doctype = juce::String ("<!DOCTYPE ") + r.rootTag + " SYSTEM \""
                         + f.secretPipe.getFullPathName() + "\">\n";
          return writeText (file, open (r, doctype.toRawUTF8()) + close (r));
      } },
    { "BillionLaughs",
      [] (const Reader& r, const HostileFolder&, const juce::File& file) {
          // Entity l0 is three characters and each later entity holds ten references to the one
          // before. l1 is therefore 30 characters and l10 would expand to 3 × 10^10 characters if
          // resolved.
          juce::String doctype = juce::String ("<!DOCTYPE ") + r.rootTag + " [<!ENTITY l0 \"lol\">";
          for (int i = 1; i <= 10; ++i)
              doctype << "<!ENTITY l" << i << " \""
                      << repeated (("&l" + juce::String (i - 1) + ";").toRawUTF8(), 10) << "\">";
          doctype << "]>\n";
          return writeText (file, open (r, doctype.toRawUTF8()) + "<x>&l10;</x>" + close (r));
      } },
    { "SymlinkToDevZero",
      [] (const Reader&, const HostileFolder&, const juce::File& file) {
          // No document at all: the path is a symbolic link to the endless zero device, so a
          // reader that opened it unchecked would never reach the end.
          return file.getParentDirectory().createDirectory()
                 && juce::File ("/dev/zero").createSymbolicLink (file, true);
      } },
    { "Fifo",
      [] (const Reader&, const HostileFolder&, const juce::File& file) {
          // A FIFO with no writer at the reader's path; opening it for reading would block.
          return file.getParentDirectory().createDirectory()
                 && ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
      } },
};

using HostileCase = std::tuple<Reader, Hostile>;

class HostileFileTest : public ::testing::TestWithParam<HostileCase>
{
protected:
    // Each case gets its own folder, created before the test body and deleted after it.
    HostileFolder folder;
};
} // namespace

// Regression: the framework's parser recursed once per element (a 40,000-deep file crashed every
// reader), resolved external entities from the file system, and the readers opened pipes and
// devices as files.
TEST_P (HostileFileTest, IsRefusedWithoutReadingAnythingElse)
{
    const auto& [reader, hostile] = GetParam();
    auto file = folder.root.getChildFile (reader.path);
    // A hostile file that could not be written fails the case here, before a missing file could
    // pass as a refusal.
    ASSERT_TRUE (hostile.write (reader, folder, file));

    auto result = reader.read (file, folder.root);
    // Checked for every case, even where the payload is expected, so a resolved entity cannot hide
    // behind a read that also found the payload.
    EXPECT_FALSE (result.contains ("SecretWord"));
    // The prefix matches ExternalEntityNamingAFile and ExternalDocumentType, so only the streaming
    // project reader facing those two reads on; every other pair must refuse.
    if (reader.skipsExternalEntities && juce::String (hostile.name).startsWith ("External"))
        EXPECT_EQ (result, "Payload");
    else
        EXPECT_EQ (result, "");
}

// Crosses both tables into 7 × 7 = 49 cases, each named by reader then attack, such as
// SetFile_BillionLaughs.
INSTANTIATE_TEST_SUITE_P (Table,
                          HostileFileTest,
                          ::testing::Combine (::testing::ValuesIn (readers),
                                              ::testing::ValuesIn (hostiles)),
                          [] (const auto& p) {
                              return std::string (std::get<0> (p.param).name) + "_"
                                     + std::get<1> (p.param).name;
                          });

class ReaderControlTest : public ::testing::TestWithParam<Reader>
{};

// Without the attack, the same document is read: the refusals above are not a reader that reads
// nothing.
TEST_P (ReaderControlTest, ReadsThePayloadOfAPlainDocument)
{
    // This suite has no fixture, so the test makes its own folder; the FIFO in it goes unused
    // here.
    HostileFolder folder;
    const auto& reader = GetParam();
    auto file = folder.root.getChildFile (reader.path);
    // Nested as deep as the limit allows, and entity-free text with character references.
    ASSERT_TRUE (writeText (file,
                            open (reader) + repeated ("<x>", SafeXml::maxDepth - 2) + "&amp;&#65;"
                                + repeated ("</x>", SafeXml::maxDepth - 2) + close (reader)));
    // Each adapter must return the same "Payload" that its refusal cases compare against the empty
    // result.
    EXPECT_EQ (reader.read (file, folder.root), "Payload");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ReaderControlTest,
                          ::testing::ValuesIn (readers),
                          [] (const auto& p) { return std::string (p.param.name); });

// The tree is the one the framework's own parser builds for the documents we write.
TEST (SafeXmlTest, BuildsTheSameTreeAsTheFrameworkParser)
{
    // The three documents cover CRLF line ends and a blank line after the declaration, a namespace
    // prefix, escaped attribute values, non-ASCII UTF-8 text, self-closing elements, text with
    // inner and outer spaces, a comment and a CDATA section.
    const char* documents[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:a xmlns:ns0=\"http://x/1.0\">\r\n"
        "  <ns0:b x=\"1\" y=\"&lt;&amp;&quot;\">text &amp; more</ns0:b>\r\n  <ns0:c/>\r\n"
        "  <ns0:d>\r\n    <ns0:e>\xc3\xa9\xe2\x82\xac</ns0:e>\r\n  </ns0:d>\r\n</ns0:a>\r\n",
        "<PROPERTIES><VALUE name=\"AudioSettings\"><DEVICESETUP deviceType=\"ALSA\" "
        "audioDeviceRate=\"48000.0\"/></VALUE><VALUE name=\"k\" val=\"v\"/></PROPERTIES>",
        "<song_settings><channels><channel id=\"0\"><track_name> Kick  1 </track_name>"
        "</channel><channel id=\"1\"/></channels><!-- a comment --><x><![CDATA[a<b]]></x>"
        "</song_settings>",
    };
    for (auto* text : documents)
    {
        auto ours = SafeXml::parseText (juce::String::fromUTF8 (text));
        // juce::parseXML serves as the reference, and both results must be non-null before they
        // are compared.
        auto theirs = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (ours, nullptr) << text;
        ASSERT_NE (theirs, nullptr) << text;
        // With false, attribute order still counts, so the safe parser must keep attributes in
        // document order. On failure both trees are printed.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false))
            << ours->toString().toStdString() << "\n"
            << theirs->toString().toStdString();
    }
}

struct LimitCase
{
    const char* name;
    juce::String text;
    // Whether parseText should return a tree; a refused text must also leave a problem message.
    bool accepted;
};

// Lets gtest print a case by its short name instead of its text, which can run long.
void PrintTo (const LimitCase& c, std::ostream* os) { *os << c.name; }

class SafeXmlLimitTest : public ::testing::TestWithParam<LimitCase>
{};

TEST_P (SafeXmlLimitTest, LimitsHoldAtTheirEdge)
{
    juce::String problem;
    // The problem text must be empty exactly when a tree comes back, and the two checks hold that
    // in both directions.
    auto xml = SafeXml::parseText (GetParam().text, &problem);
    EXPECT_EQ (xml != nullptr, GetParam().accepted) << problem;
    EXPECT_EQ (problem.isEmpty(), GetParam().accepted);
}

// Produces count distinct child names n0, n1, ... under r, so the document holds count + 1 names
// in all. With count 3 it is <r><n0/><n1/><n2/></r>.
juce::String manyNames (int count)
{
    juce::String text ("<r>");
    for (int i = 0; i < count; ++i)
        text << "<n" << i << "/>";
    return text + "</r>";
}

// One element r carrying count attributes a0, a1, ..., each set to 1.
juce::String attributes (int count)
{
    juce::String text ("<r");
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"1\"";
    return text + "/>";
}

// Each limit appears at its edge and one past it. The root r counts toward elements and names,
// hence maxElements - 1 children and maxNames - 1 child names at the edge. Depth and attributes
// are counted directly. A bare document type is accepted, but any internal subset is refused even
// without entities. Undeclared entities, processing instructions, a second root and empty text are
// also refused.
const LimitCase limitCases[] = {
    { "DepthAtLimit",
      repeated ("<x>", SafeXml::maxDepth) + repeated ("</x>", SafeXml::maxDepth),
      true },
    { "DepthOverLimit",
      repeated ("<x>", SafeXml::maxDepth + 1) + repeated ("</x>", SafeXml::maxDepth + 1),
      false },
    { "ElementsAtLimit", "<r>" + repeated ("<x/>", SafeXml::maxElements - 1) + "</r>", true },
    { "ElementsOverLimit", "<r>" + repeated ("<x/>", SafeXml::maxElements) + "</r>", false },
    // The framework's name pool is sorted on insertion: a flood of names costs quadratic time.
    { "NamesAtLimit", manyNames (SafeXml::maxNames - 1), true },
    { "NamesOverLimit", manyNames (SafeXml::maxNames), false },
    { "AttributesAtLimit", attributes (SafeXml::maxAttributes), true },
    { "AttributesOverLimit", attributes (SafeXml::maxAttributes + 1), false },
    { "BareDocumentType", "<!DOCTYPE r><r/>", true },
    { "InternalSubsetWithoutEntities", "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", false },
    { "UndeclaredEntity", "<r>&x;</r>", false },
    { "ProcessingInstruction", "<r><?x y?>text</r>", false },
    { "TrailingJunk", "<r/><s/>", false },
    { "Empty", "", false },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          SafeXmlLimitTest,
                          ::testing::ValuesIn (limitCases),
                          [] (const auto& p) { return std::string (p.param.name); });

struct BoundedCase
{
    const char* name;
    // Builds or picks the file to read inside the test's folder.
    std::function<juce::File (const juce::File& folder)> make;
    juce::int64 limit;
    BoundedFileRead::Status status;
    // Size of the data the read must return, which is zero for every refused file.
    juce::int64 bytes;
};

void PrintTo (const BoundedCase& c, std::ostream* os) { *os << c.name; }

class BoundedFileReadTest : public ::testing::TestWithParam<BoundedCase>
{};

// Writes bytes single-byte characters with no line breaks, so the file size in bytes equals the
// count. Every call reuses the name data.
juce::File fileOf (const juce::File& folder, int bytes)
{
    auto file = folder.getChildFile ("data");
    file.replaceWithText (juce::String::repeatedString ("x", bytes));
    return file;
}

TEST_P (BoundedFileReadTest, ReadsOnlyRegularFilesWithinTheLimit)
{
    // The folder also supplies the FIFO that the Fifo case reads.
    HostileFolder folder;
    auto file = GetParam().make (folder.folder);
    auto outcome = BoundedFileRead::read (file, GetParam().limit);
    EXPECT_EQ (outcome.status, GetParam().status) << outcome.problem;
    EXPECT_EQ ((juce::int64) outcome.data.getSize(), GetParam().bytes);
    // A problem text must be present exactly when the status is not ok.
    EXPECT_EQ (outcome.problem.isEmpty(), outcome.ok());
}

// The limit is inclusive: 100 bytes under a limit of 100 are read, while 101 bytes are refused as
// too large and return no data. Folders, devices and FIFOs are refused as not regular.
const BoundedCase boundedCases[] = {
    { "AtLimit",
      [] (const juce::File& f) { return fileOf (f, 100); },
      100,
      BoundedFileRead::Status::ok,
      100 },
    { "OverLimit",
      [] (const juce::File& f) { return fileOf (f, 101); },
      100,
      BoundedFileRead::Status::tooLarge,
      0 },
    { "EmptyFile",
      [] (const juce::File& f) { return fileOf (f, 0); },
      100,
      BoundedFileRead::Status::ok,
      0 },
    { "Missing",
      [] (const juce::File& f) { return f.getChildFile ("none"); },
      100,
      BoundedFileRead::Status::missing,
      0 },
    { "Folder",
      [] (const juce::File& f) { return f; },
      100,
      BoundedFileRead::Status::notRegular,
      0 },
    { "LinkToRegularFile",
      [] (const juce::File& f) {
          // The link points at a 10-byte regular file, so the read follows the link and returns
          // those 10 bytes.
          auto link = f.getChildFile ("link");
          fileOf (f, 10).createSymbolicLink (link, true);
          return link;
      },
      100,
      BoundedFileRead::Status::ok,
      10 },
    { "DevZero",
      [] (const juce::File&) { return juce::File ("/dev/zero"); },
      100,
      BoundedFileRead::Status::notRegular,
      0 },
    { "Fifo",
      [] (const juce::File& f) { return f.getChildFile ("secret.pipe"); },
      100,
      BoundedFileRead::Status::notRegular,
      0 },
};

INSTANTIATE_TEST_SUITE_P (Table,
                          BoundedFileReadTest,
                          ::testing::ValuesIn (boundedCases),
                          [] (const auto& p) { return std::string (p.param.name); });
