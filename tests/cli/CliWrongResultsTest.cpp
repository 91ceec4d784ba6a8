#include "CliRunner.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "library/SongProject.h"

namespace
{
/** A .songprj as a user can craft it: one track per channel given, all on one wav file. */
void writeSongFile (const juce::File& file,
                    const juce::String& name,
                    const std::vector<int>& channels,
                    const juce::File& wav,
                    int syncUnits = 1,
                    const juce::String& seconds = "6.0",
                    const juce::String& midiSeconds = "0.0")
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ns0:SongProject xmlns:ns0=\"x\">"
        << "<ns0:song_name>" << name << "</ns0:song_name>"
        << "<ns0:song_type>multitrack</ns0:song_type><ns0:sync_units>" << syncUnits
        << "</ns0:sync_units><ns0:sampling_rate>48000</ns0:sampling_rate>"
        << "<ns0:resolution>24</ns0:resolution><ns0:duration_seconds>" << seconds
        << "</ns0:duration_seconds><ns0:midi_duration>" << midiSeconds
        << "</ns0:midi_duration><ns0:tracks>\n";
    for (size_t i = 0; i < channels.size(); ++i)
        out << "<t><ns0:channel>" << channels[i] << "</ns0:channel><ns0:audiofile>"
            << wav.getFullPathName() << "</ns0:audiofile><ns0:trackname>T" << (int) i
            << "</ns0:trackname></t>\n";
    out << "</ns0:tracks></ns0:SongProject>\n";
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}

std::vector<int> channelRange (int count, int modulo)
{
    std::vector<int> channels;
    for (int i = 0; i < count; ++i)
        channels.push_back (modulo > 0 ? i % modulo : i);
    return channels;
}

juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 total = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += entry.getFileSize();
    return total;
}
} // namespace

/** Wrong results reported as success, and output a script cannot use, each through the real
    plexa2-cli on the demo folders. */
class CliWrongResultsTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        demo = folder.getChildFile ("Demo");
        ASSERT_EQ (runCli ({ "--quiet", "demo", demo.getFullPathName() }).exitCode, 0);
    }

    juce::StringArray withLibraries (const juce::StringArray& args) const
    {
        juce::StringArray all { "--project-lib",
                                projectLib().getFullPathName(),
                                "--audio-lib",
                                demo.getChildFile ("AudioLib").getFullPathName() };
        all.addArray (args);
        return all;
    }

    CliOutcome runCli (const juce::StringArray& args)
    {
        return runPlexaCli (folder, demo.isDirectory() ? withLibraries (args) : args);
    }

    juce::StringArray orvex (const juce::String& command,
                             const juce::StringArray& items,
                             const juce::StringArray& options = {})
    {
        juce::StringArray args { "--json",  command, "--target", disk().getFullPathName(),
                                 "--model", "orvex" };
        args.addArray (options);
        args.addArray (items);
        return args;
    }

    juce::File projectLib() const { return demo.getChildFile ("ProjectLib"); }
    juce::File disk() const { return demo.getChildFile ("Disk"); }
    juce::File wav() const { return demo.getChildFile ("AudioLib/Orvex/Ballad/Piano.wav"); }
    juce::File orvexSong (const juce::String& name) const
    {
        return projectLib().getChildFile ("Orvex/Multitrack Songs/" + name + ".songprj");
    }

    juce::File demo;
};

//==============================================================================
struct ImpossibleSong
{
    const char* name;
    std::vector<int> channels;
    int syncUnits;
    const char* expectedNote; // empty: the song's own validation gives it
};
void PrintTo (const ImpossibleSong& c, std::ostream* os) { *os << c.name; }

const ImpossibleSong impossibleSongs[] = {
    { "ThirtyTracksOnAnOrvex", channelRange (30, 0), 1, "" },
    { "OnlyTrackBeyondTheChannels", { 30 }, 1, "" },
    { "TwoThousandTracks", channelRange (2000, 24), 1, "" },
    // The song's validation passes (48 tracks for two units), but unit 1 alone would get 48.
    { "BothUnitsTracksOnUnitOne", channelRange (48, 24), 2, "Too many tracks." },
};

class CliImpossibleSongs : public CliWrongResultsTest,
                           public ::testing::WithParamInterface<ImpossibleSong>
{};

// Regression: such songs were planned as New Export and written with channels dropped, as a
// 2,000-channel wav, or as one silent channel, all reported Ok.
TEST_P (CliImpossibleSongs, ArePlannedAsErrorAndRefusedWithoutTouchingTheTarget)
{
    const auto& c = GetParam();
    writeSongFile (orvexSong (c.name), c.name, c.channels, wav(), c.syncUnits);
    juce::String expected (c.expectedNote);
    if (expected.isEmpty())
    {
        auto song = openSongProject (orvexSong (c.name), DeviceModel::Orvex);
        ASSERT_NE (song, nullptr);
        EXPECT_FALSE (song->validate (DeviceModel::Orvex, &expected));
    }
    const auto item = "Orvex/Multitrack Songs/" + juce::String (c.name) + ".songprj";

    auto plan = runCli (orvex ("plan", { item }));
    EXPECT_EQ (plan.exitCode, 1) << plan.output;
    auto planned = juce::JSON::parse (plan.output);
    EXPECT_EQ (planned["items"][0]["label"].toString(), "Error") << plan.output;
    EXPECT_EQ (planned["items"][0]["note"].toString(), expected) << plan.output;
    EXPECT_EQ ((juce::int64) planned["toCopy"], 0);

    // Something the user keeps at the song's place must survive the refused export.
    auto keep = disk().getChildFile ("MultiTrack/" + juce::String (c.name) + "/keep.txt");
    keep.getParentDirectory().createDirectory();
    keep.replaceWithText ("mine");

    auto exported = runCli (orvex ("export", { item }, { "--mode", "force" }));
    EXPECT_EQ (exported.exitCode, 1) << exported.output;
    auto json = juce::JSON::parse (exported.output);
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_EQ (json["jobs"][0]["result"].toString(), "Error") << exported.output;
    EXPECT_EQ (json["jobs"][0]["reason"].toString(), expected) << exported.output;
    EXPECT_EQ (keep.loadFileAsString(), "mine");
    EXPECT_EQ (keep.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CliImpossibleSongs,
                          ::testing::ValuesIn (impossibleSongs),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Regression: 2,000 tracks took 1.5 GB and 100,000 crashed the export.
TEST_F (CliWrongResultsTest, ExportMemoryStaysBoundedWhateverTheTrackCount)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "a sanitizer's shadow memory counts in the peak: the bound holds for the build users run";
#endif
    for (int count : { 2000, 100000 })
    {
        writeSongFile (orvexSong ("Huge"), "Huge", channelRange (count, 24), wav());
        auto outcome = runPlexaCliChild (
            folder, withLibraries (orvex ("export", { "Orvex/Multitrack Songs/Huge.songprj" })));
        EXPECT_EQ (outcome.exitCode, 1) << count << " tracks: " << outcome.output;
        EXPECT_EQ (juce::JSON::parse (outcome.output)["jobs"][0]["result"].toString(), "Error");
        EXPECT_GT (outcome.peakKiB, 0);
        EXPECT_LT (outcome.peakKiB, 100 * 1024) << count << " tracks";
        EXPECT_FALSE (disk().getChildFile ("MultiTrack/Huge").exists());
    }
}

//==============================================================================
struct SizeCase
{
    const char* name;
    const char* model;
    const char* item;
    const char* folder; // the song's folder on the disk
};
void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.name; }

const SizeCase sizeCases[] = {
    // The MIDI length runs past the song: the export writes that length on every channel.
    { "OrvexSongLongerWithItsMidi",
      "orvex",
      "Orvex/Multitrack Songs/MidiLong.songprj",
      "MultiTrack/MidiLong" },
    { "QuenBSongOfPerTrackFilesWithItsMidiFile",
      "quen-b",
      "QuenB/Multitrack Songs/Rehearsal.songprj",
      "Recording/Rehearsal" },
    { "ZentrixSongWithTracksBeyondItsFirstSlots",
      "zentrix",
      "Zentrix/Multitrack Songs/Wide.songprj",
      "MultiTrack/Wide" },
};

class CliPlanSizes : public CliWrongResultsTest, public ::testing::WithParamInterface<SizeCase>
{};

// Regression: the plan counted the song's own duration and its tracks, not what the export
// writes (923 MB planned, 2.9 GB written).
TEST_P (CliPlanSizes, PlanSizeIsTheSizeOnDiskAfterTheExport)
{
    const auto& c = GetParam();
    writeSongFile (orvexSong ("MidiLong"), "MidiLong", { 0, 1, 2, 3 }, wav(), 1, "2.0", "7.0");
    auto args = [&] (const juce::String& command) {
        return juce::StringArray { "--json",  command, "--target", disk().getFullPathName(),
                                   "--model", c.model, "--mode",   "force",
                                   c.item };
    };
    auto plan = runCli (args ("plan"));
    ASSERT_EQ (plan.exitCode, 0) << plan.output;
    const auto planned = (juce::int64) juce::JSON::parse (plan.output)["items"][0]["bytes"];

    auto exported = runCli (args ("export"));
    ASSERT_EQ (exported.exitCode, 0) << exported.output;
    const auto written = bytesIn (disk().getChildFile (c.folder));
    // Only the set file's few lines are estimated, never more than a page.
    EXPECT_LE (written, planned);
    EXPECT_LT (planned - written, 4096) << "planned " << planned << ", written " << written;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CliPlanSizes,
                          ::testing::ValuesIn (sizeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Regression: refused and left-out items were skipped, and the run said "ok": true, exit 0.
TEST_F (CliWrongResultsTest, ItemsThePlanWillNotExportAreFailedItems)
{
    // The two-unit song on the disk as the Master wrote it; Slave1 in quick mode does not match.
    auto master =
        runCli (orvex ("export", { "Orvex/Multitrack Songs/Big Room.songprj" }, { "--unit", "1" }));
    ASSERT_EQ (master.exitCode, 0) << master.output;
    auto set = disk().getChildFile ("MultiTrack/Big Room/Big Room.set");
    ASSERT_TRUE (set.existsAsFile());
    const auto before = set.loadFileAsString();

    // A song outside the Project Library has no device: exported it was one silent channel.
    auto outside = folder.getChildFile ("Elsewhere/Outside.songprj");
    writeSongFile (outside, "Outside", { 0, 1 }, wav());

    auto outcome = runCli (orvex ("export",
                                  { "Orvex/Multitrack Songs/Big Room.songprj",
                                    "QuenB/Multitrack Songs/Rehearsal.songprj",
                                    outside.getFullPathName() },
                                  { "--unit", "2" }));
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_FALSE ((bool) json["ok"]);
    auto* jobs = json["jobs"].getArray();
    ASSERT_NE (jobs, nullptr) << outcome.output;
    ASSERT_EQ (jobs->size(), 3) << outcome.output;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((*jobs)[i]["result"].toString(), "Error") << outcome.output;
        EXPECT_TRUE ((*jobs)[i]["reason"].toString().isNotEmpty()) << outcome.output;
    }
    EXPECT_TRUE ((*jobs)[0]["reason"].toString().contains ("Disk Unit")) << outcome.output;
    EXPECT_TRUE ((*jobs)[1]["reason"].toString().contains ("another device model"));
    EXPECT_EQ (set.loadFileAsString(), before);
    EXPECT_FALSE (disk().getChildFile ("MultiTrack/Outside").exists());
    EXPECT_FALSE (disk().getChildFile ("MultiTrack/Rehearsal").exists());
    EXPECT_FALSE (disk().getChildFile ("Recording").exists());

    // In text, one line per item and one per error line, whatever the song is called.
    auto twoLines = folder.getChildFile ("Elsewhere/TwoLines.songprj");
    writeSongFile (twoLines, "Two\nLines", { 0 }, wav());
    auto text = runCli ({ "export",
                          "--target",
                          disk().getFullPathName(),
                          "--model",
                          "orvex",
                          twoLines.getFullPathName() });
    EXPECT_EQ (text.exitCode, 1) << text.output;
    auto lines = juce::StringArray::fromLines (text.output.trimEnd());
    // Regression: the refused item's error was "File creation error (0x20e)" with its target
    // path, though nothing was attempted; it is the plan's reason.
    ASSERT_EQ (lines.size(), 3) << text.output;
    EXPECT_EQ (lines[0], "Export operation finished.");
    EXPECT_EQ (lines[1], "- Multitrack Song Two\\nLines: Error");
    EXPECT_EQ (lines[2], "    The song is not in a device folder of the Project Library.");
}

//==============================================================================
struct BadCall
{
    const char* name;
    std::vector<const char*> args;
};
void PrintTo (const BadCall& c, std::ostream* os) { *os << c.name; }

// "{disk}" stands for the demo's disk folder; the unit cases name a real song, so only the
// unit can be what is wrong with them.
const BadCall badCalls[] = {
    { "NoCommand", { "--json" } },
    { "UnknownCommand", { "--json", "export-all" } },
    { "UnknownOption", { "--json", "scan-library", "--deep" } },
    // 2^32 + 2 was read as unit 2.
    { "UnitWrappingToTwo", { "--unit", "4294967298" } },
    { "NegativeUnit", { "--unit", "-1" } },
    { "UnitWithText", { "--unit", "2x" } },
    { "MissingItem",
      { "--json", "export", "--target", "{disk}", "--model", "orvex", "missing.songprj" } },
    { "MaxSizeWrapping",
      { "--json", "import", "--source", "{disk}", "--max-size", "4294967297", "x.set" } },
    { "TargetNotAFolder", { "--json", "scan-target", "{disk}/nowhere" } },
};

class CliBadCalls : public CliWrongResultsTest, public ::testing::WithParamInterface<BadCall>
{};

// Regression: with --json these printed nothing on standard output.
TEST_P (CliBadCalls, PrintAJsonErrorWithExitStatusTwo)
{
    juce::StringArray args;
    for (auto* a : GetParam().args)
        args.add (juce::String (a).replace ("{disk}", disk().getFullPathName()));
    if (args[0] == "--unit")
        args = orvex ("plan", { "Orvex/Multitrack Songs/Live/Ballad.songprj" }, args);
    auto outcome = runCli (args);
    EXPECT_EQ (outcome.exitCode, 2) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    ASSERT_TRUE (json.isObject()) << outcome.output;
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_EQ ((int) json["exitCode"], 2);
    EXPECT_TRUE (json["error"].toString().isNotEmpty()) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CliBadCalls,
                          ::testing::ValuesIn (badCalls),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Regression: "Demo created in DIR" was printed (as text, with --json) though nothing was.
TEST_F (CliWrongResultsTest, DemoThatCannotBeWrittenSaysSoInJson)
{
    auto blocker = folder.getChildFile ("plain-file");
    blocker.replaceWithText ("not a folder");
    auto outcome =
        runPlexaCli (folder, { "--json", "demo", blocker.getChildFile ("demo").getFullPathName() });
    EXPECT_NE (outcome.exitCode, 0) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    ASSERT_TRUE (json.isObject()) << outcome.output;
    EXPECT_FALSE ((bool) json["ok"]);
    EXPECT_FALSE (outcome.output.contains ("Demo created"));

    auto made = runPlexaCli (
        folder, { "--json", "demo", folder.getChildFile ("Second").getFullPathName() });
    EXPECT_EQ (made.exitCode, 0) << made.output;
    EXPECT_TRUE ((bool) juce::JSON::parse (made.output)["ok"]) << made.output;
}

// Regression: the cancelled export's job said "result": "Ok" though its output was deleted.
TEST_F (CliWrongResultsTest, InterruptedExportReportsItsJobCanceled)
{
    // Half an hour of one track (its short file padded with silence): far longer than the
    // time it takes to see the export start.
    writeSongFile (orvexSong ("Long"), "Long", { 0 }, wav(), 1, "1800.0");
    auto marker = disk().getChildFile ("MultiTrack/Long/_marker_.tmp");
    auto outcome = runPlexaCliChild (
        folder, withLibraries (orvex ("export", { "Orvex/Multitrack Songs/Long.songprj" })), [&] {
            return marker.existsAsFile();
        });
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    EXPECT_EQ (json["title"].toString(), "Export Failed") << outcome.output;
    EXPECT_TRUE ((bool) json["canceled"]);
    EXPECT_EQ (json["jobs"][0]["result"].toString(), "Canceled") << outcome.output;
    EXPECT_FALSE (disk().getChildFile ("MultiTrack/Long").exists());
}

// Regression: "File writing error (0x414)" on a full disk named no file.
TEST_F (CliWrongResultsTest, FullDiskErrorNamesTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; run the tests as root";
    auto mount = folder.getChildFile ("small");
    mount.createDirectory();
    auto quotedMount = "'" + mount.getFullPathName() + "'";
    ASSERT_EQ (std::system (("mount -t tmpfs -o size=256k plexa2test " + quotedMount).toRawUTF8()),
               0);

    auto outcome = runCli ({ "--json",
                             "export",
                             "--target",
                             mount.getFullPathName(),
                             "--model",
                             "orvex",
                             "Orvex/Multitrack Songs/Live/Ballad.songprj" });
    std::system (("umount " + quotedMount).toRawUTF8());

    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto errors = juce::JSON::parse (outcome.output)["jobs"][0]["errors"];
    ASSERT_GT (errors.size(), 0) << outcome.output;
    auto segment = mount.getChildFile ("MultiTrack/Live/Ballad/Ballad(0001).wav");
    EXPECT_TRUE (errors[0].toString().endsWith ("\n" + segment.getFullPathName()))
        << outcome.output;
}

//==============================================================================
// Regression: an unreadable wav was "stereo 0 ch" with exit 0, a name that is not UTF-8 was
// left out and a line feed in a name split the listing.
TEST_F (CliWrongResultsTest, ScanTargetReportsUnreadableFilesAndEscapesNames)
{
    auto target = folder.getChildFile ("Target");
    auto music = target.getChildFile ("Music");
    music.createDirectory();
    music.getChildFile ("Broken.wav").replaceWithText ("not a wav file");
    auto good = demo.getChildFile ("AudioLib/Stereo/Intro.wav");
    ASSERT_TRUE (good.copyFileTo (music.getChildFile ("Two\nLines.wav")));
    {
        // A Latin-1 name, as an old system writes it: not valid UTF-8.
        juce::FileInputStream in (good);
        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data);
        auto* f =
            std::fopen ((music.getFullPathName().toStdString() + "/Caf\xe9.wav").c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fwrite (data.getData(), 1, data.getSize(), f);
        std::fclose (f);
    }

    auto text = runPlexaCli (folder, { "scan-target", target.getFullPathName() });
    EXPECT_EQ (text.exitCode, 1) << text.output;
    auto lines = juce::StringArray::fromLines (text.output.trimEnd());
    // The target line, the folder, three wav files and the note on the broken one.
    EXPECT_EQ (lines.size(), 6) << text.output;
    EXPECT_TRUE (text.output.contains ("Music/Two\\nLines.wav")) << text.output;
    EXPECT_TRUE (text.output.contains ("Music/Caf\\xE9.wav")) << text.output;
    EXPECT_TRUE (text.output.contains ("! stereo  Music/Broken.wav  [unreadable]")) << text.output;

    auto json = runPlexaCli (folder, { "--json", "scan-target", target.getFullPathName() });
    EXPECT_EQ (json.exitCode, 1);
    auto tree = juce::JSON::parse (json.output);
    ASSERT_TRUE (tree.isObject()) << json.output;
    EXPECT_EQ (tree["unreadableNames"][0].toString(), "Music/Caf\\xE9.wav");
    juce::StringArray names, messages;
    for (auto& child : *tree["children"][0]["children"].getArray())
    {
        names.add (child["name"].toString());
        auto* list = child["messages"].getArray();
        messages.add (list != nullptr && ! list->isEmpty() ? list->getFirst().toString() : "");
    }
    EXPECT_TRUE (names.contains ("Two\nLines")) << json.output;
    EXPECT_EQ (messages[names.indexOf ("Broken")], "Unreadable wav file.");
}

// Regression: a length of 1e308 seconds was listed as "-30:-8" and passed.
TEST_F (CliWrongResultsTest, ScanLibraryListsImpossibleLengthsAndOddNamesOnOneLineEach)
{
    writeSongFile (orvexSong ("Endless"), "Endless", { 0 }, wav(), 1, "1e308");
    writeSongFile (orvexSong ("Two Lines"), "Two\nLines", { 0 }, wav());

    auto text = runCli ({ "scan-library" });
    EXPECT_EQ (text.exitCode, 1) << text.output;
    juce::String endless, twoLines;
    for (auto& line : juce::StringArray::fromLines (text.output))
    {
        if (line.contains ("Endless.songprj"))
            endless = line;
        if (line.contains ("Two Lines.songprj"))
            twoLines = line;
    }
    EXPECT_TRUE (endless.startsWith ("  FAIL  ")) << text.output;
    EXPECT_TRUE (endless.contains ("invalid length")) << endless;
    EXPECT_TRUE (twoLines.contains ("[Two\\nLines, ")) << text.output;

    auto json = runCli ({ "--json", "scan-library" });
    auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed.isObject()) << json.output;
    bool found = false;
    for (auto& song : *parsed["songs"].getArray())
        if (song["name"].toString() == "Endless")
        {
            found = true;
            EXPECT_FALSE ((bool) song["valid"]);
        }
    EXPECT_TRUE (found);

    auto plan = runCli (orvex ("plan", { "Orvex/Multitrack Songs/Endless.songprj" }));
    EXPECT_EQ (plan.exitCode, 1) << plan.output;
    EXPECT_EQ (juce::JSON::parse (plan.output)["items"][0]["label"].toString(), "Error");
}
