/*
 * Checks the names plexa2-cli gives to what it writes, running the real command as a child
 * process. Songs saved to a test Project Library are exported to a folder or to a FAT32 image,
 * then scan-target and plan runs confirm each song is found where export put it. Imports from a
 * device folder check the names given to track files and projects. CliExportNamesTest owns the
 * library setup and the disk path; mountFat may move that path to a FUSE mount, which TearDown
 * releases. saveSong records each song's source WAV so holdsSourceOf can compare exported audio
 * sample by sample. CliImportNamesTest rewrites track names in a written set file before importing
 * into session Gig.
 */
#include "CliRunner.h"
#include "export/ExportFixture.h"
#include "import/ImportFixture.h"
#include "library/PlaylistProject.h"
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace
{
constexpr int songFrames = 24000; // half a second at 48 kHz: the song's length is exact

int runShell (const juce::String& command)
{
    // Discards the command's output and returns std::system's raw status; callers only compare it
    // with 0.
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8());
}

juce::String quoted (const juce::File& f)
{
    // Wraps the path in single quotes for the shell and turns each embedded ' into '\'' (close,
    // escaped quote, reopen), so /tmp/a'b becomes '/tmp/a'\''b'.
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}

/** Every multitrack song and playlist node of a scan-target JSON tree, by its file relative to
    the root. */
std::map<juce::String, juce::var> nodesOf (const juce::var& tree, const juce::File& root)
{
    std::map<juce::String, juce::var> nodes;
    // std::function lets the lambda call itself. Nodes of other types are not stored, but their
    // children are still walked. Two nodes with the same relative path keep only the later one.
    std::function<void (const juce::var&)> walk = [&] (const juce::var& node) {
        auto type = node["type"].toString();
        if (type == "multitrack" || type == "playlist")
            nodes[juce::File (node["file"].toString()).getRelativePathFrom (root)] = node;
        if (auto* children = node["children"].getArray())
            for (auto& child : *children)
                walk (child);
    };
    walk (tree);
    return nodes;
}
} // namespace

/** Songs saved in a Project Library of the test, exported with the real plexa2-cli onto a
    folder or a FAT32 image, then scanned and planned again. */
class CliExportNamesTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        // Both library settings point into the test folder before any song is saved; disk starts
        // as the fixture's root, and mountFat may replace it.
        ExportFixture::SetUp();
        projectLib = folder.getChildFile ("ProjectLib");
        projectLib.createDirectory();
        Settings::setProjectLibraryPath (projectLib.getFullPathName());
        Settings::setAudioLibraryPath (folder.getChildFile ("AudioLib").getFullPathName());
        disk = root;
    }

    void TearDown() override
    {
        // Unmounting first releases a mounted FAT image before the base teardown runs; it does
        // nothing when mounted is false.
        unmount();
        ExportFixture::TearDown();
    }

    /** A stereo Orvex song of its own audio in a folder of the library; returns the item as the
        command names it. */
    juce::String saveSong (const juce::String& path, const juce::String& name, int seed)
    {
        // Each seed gets its own source file: 2 channels, 24000 frames at 48000 Hz, 24-bit, so
        // songs with different seeds can be told apart by their audio.
        auto source = writeWav (audio.getChildFile ("source" + juce::String (seed) + ".wav"),
                                2,
                                songFrames,
                                48000.0,
                                24,
                                seed);
        // Keyed by song name; a second song with the same name replaces the entry.
        sources[name] = source;
        // The duration is 24000 / 48000 = 0.5 seconds.
        auto song = makeSong (DeviceModel::Orvex, name, songFrames / 48000.0);
        // Track 0 takes source channel 0 and track 1 takes channel 1, matching the two channels
        // holdsSourceOf compares.
        addTrack (*song, 0, "L", source, 0);
        addTrack (*song, 1, "R", source, 1);
        // Joined by hand: the framework's getChildFile reads a leading "~" as a home folder.
        auto dir = juce::File (projectLib.getFullPathName() + "/Orvex/Multitrack Songs/" + path);
        dir.createDirectory();
        EXPECT_EQ (song->saveAs (dir, false), FileResult::Success) << name;
        // The relative path, for example Orvex/Multitrack Songs/~root/~root.songprj, is the item
        // form that the export and plan commands take.
        return song->projectFile.getRelativePathFrom (projectLib);
    }

    CliOutcome runCli (const juce::StringArray& args) { return runPlexaCli (folder, args); }

    CliOutcome runOnDisk (const juce::String& command, const juce::StringArray& items)
    {
        // Every export and plan run asks for JSON and targets the current disk as an Orvex device.
        juce::StringArray args { "--json",  command, "--target", disk.getFullPathName(),
                                 "--model", "orvex" };
        args.addArray (items);
        return runCli (args);
    }

    std::map<juce::String, juce::var> scanDisk()
    {
        // A failed scan is recorded, but the output is still parsed, which leaves an empty or
        // partial map.
        auto scan = runCli ({ "--json", "scan-target", disk.getFullPathName() });
        EXPECT_EQ (scan.exitCode, 0) << scan.output;
        return nodesOf (juce::JSON::parse (scan.output), disk);
    }

    juce::StringArray planLabels (const juce::StringArray& items)
    {
        // Keeps the label of each planned item in item order; the tests expect Quick Export for
        // songs already on the disk.
        auto plan = runOnDisk ("plan", items);
        EXPECT_EQ (plan.exitCode, 0) << plan.output;
        juce::StringArray labels;
        auto json = juce::JSON::parse (plan.output);
        if (auto* list = json["items"].getArray())
            for (auto& item : *list)
                labels.add (item["label"].toString());
        return labels;
    }

    /** The song's first segment holds both channels of its own source, sample for sample. */
    ::testing::AssertionResult holdsSourceOf (const juce::String& songFolder,
                                              const juce::String& songName)
    {
        // The last part of the song folder names its first segment, so MultiTrack/Live/intro(2)
        // gives intro(2)(0001).wav.
        auto name = songFolder.fromLastOccurrenceOf ("/", false, false);
        auto segment =
            juce::File (disk.getFullPathName() + "/" + songFolder + "/" + name + "(0001).wav");
        if (! segment.existsAsFile())
            return ::testing::AssertionFailure() << "no " << segment.getFullPathName();
        for (int c = 0; c < 2; ++c)
        {
            auto expected = readChannel (sources[songName], c);
            // The size check rejects a source read short; the comparison rejects a segment that
            // differs in length or in any sample.
            if (expected.size() != (size_t) songFrames || readChannel (segment, c) != expected)
                return ::testing::AssertionFailure()
                       << segment.getFileName() << " channel " << c << " is not " << songName;
        }
        return ::testing::AssertionSuccess();
    }

    bool mountFat()
    {
        // Requires root and all three tools on PATH; a false return makes the test skip.
        if (::geteuid() != 0)
            return false;
        for (auto* tool : { "mkfs.fat", "fusefat", "fusermount" })
            if (runShell (juce::String ("command -v ") + tool) != 0)
                return false;
        auto image = folder.getChildFile ("disk.fat");
        // From here on, every run and scan uses the mount point instead of the fixture's root.
        disk = folder.getChildFile ("mnt");
        disk.createDirectory();
        // Builds a new FAT32 image of 64 * 1024 = 65536 blocks, which mkfs.fat counts in KiB,
        // giving 64 MiB.
        if (runShell ("mkfs.fat -C -F 32 " + quoted (image) + " " + juce::String (64 * 1024)) != 0)
            return false;
        // mounted records success so that unmount acts only on a real mount.
        mounted = runShell ("fusefat -o rw+ " + quoted (image) + " " + quoted (disk)) == 0;
        return mounted;
    }

    void unmount()
    {
        // Tries up to 50 times, 100 ms apart (about 5 seconds), because fusermount -u can fail
        // while the mount is busy; mounted stays true if every attempt fails.
        for (int attempt = 0; attempt < 50 && mounted; ++attempt)
        {
            mounted = runShell ("fusermount -u " + quoted (disk)) != 0;
            if (mounted)
                juce::Thread::sleep (100);
        }
    }

    juce::File projectLib;
    juce::File disk;
    // The source WAV of each saved song by song name, read by holdsSourceOf.
    std::map<juce::String, juce::File> sources;
    // True only while the FAT image is mounted.
    bool mounted = false;
};

// Regression: a name starting with a dot (or sanitised into one) was exported as a hidden
// folder that the scan skips, so every plan said New Export again.
TEST_F (CliExportNamesTest, HiddenAndSanitisedNamesAreWrittenWhereTheScanFindsThem)
{
    // Names that sanitising must change: .Warmup and .Backstage start with a dot, and ../x holds
    // dots and a slash.
    const juce::StringArray items { saveSong (".Backstage", ".Warmup", 1),
                                    saveSong ("Live", "../x", 2) };
    auto exported = runOnDisk ("export", items);
    ASSERT_EQ (exported.exitCode, 0) << exported.output;

    auto nodes = scanDisk();
    // A leading dot becomes _, and ../x becomes ___x, with each of its first three characters
    // replaced.
    ASSERT_EQ (nodes.count ("MultiTrack/_Backstage/_Warmup/_Warmup.set"), 1u);
    ASSERT_EQ (nodes.count ("MultiTrack/Live/___x/___x.set"), 1u);
    // Exactly these two nodes, so nothing was also written under an unsanitised name.
    EXPECT_EQ (nodes.size(), 2u);
    EXPECT_EQ (planLabels (items), juce::StringArray ({ "Quick Export", "Quick Export" }));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/_Backstage/_Warmup", ".Warmup"));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/___x", "../x"));
}

// Regression: a name starting with "~" was taken for a home folder ("~root" is /root), so the
// project, the song folder and its files went elsewhere.
TEST_F (CliExportNamesTest, NamesStartingWithATildeStayInTheirFolders)
{
    // ~root is used as both folder and song name; ~Intro is used only as a song name.
    const juce::StringArray items { saveSong ("~root", "~root", 3),
                                    saveSong ("Live", "~Intro", 4) };
    // The project files stayed inside the library under their tilde names.
    EXPECT_EQ (items,
               juce::StringArray ({ "Orvex/Multitrack Songs/~root/~root.songprj",
                                    "Orvex/Multitrack Songs/Live/~Intro.songprj" }));
    auto exported = runOnDisk ("export", items);
    ASSERT_EQ (exported.exitCode, 0) << exported.output;

    auto nodes = scanDisk();
    // A leading tilde survives export unchanged, unlike a leading dot.
    EXPECT_EQ (nodes.count ("MultiTrack/~root/~root/~root.set"), 1u);
    EXPECT_EQ (nodes.count ("MultiTrack/Live/~Intro/~Intro.set"), 1u);
    EXPECT_EQ (nodes.size(), 2u);
    EXPECT_EQ (planLabels (items), juce::StringArray ({ "Quick Export", "Quick Export" }));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/~root/~root", "~root"));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/~Intro", "~Intro"));
}

// Regression: an Orvex playlist named the song, not the folder written for it.
TEST_F (CliExportNamesTest, OrvexPlaylistNamesTheFoldersItsSongsWereWrittenTo)
{
    // Live: A. has a colon and a trailing dot to sanitise. Intro and intro are case twins, and
    // intro is written as intro(2) even though Intro is not among the exported items.
    auto dotted = saveSong ("Live", "Live: A.", 1);
    saveSong ("Live", "Intro", 2);
    auto twin = saveSong ("Live", "intro", 3);
    // A stereo song, which export writes as one file, Music/Mix_.wav, rather than a MultiTrack
    // folder.
    SongProject mix (SampleRateCode::SR48000,
                     ResolutionCode::Bits24,
                     ProjectType::StereoSong,
                     DeviceModel::StereoSongs);
    // The trailing dot is sanitised to Mix_.
    mix.songName = "Mix.";
    mix.durationSeconds = songFrames / 48000.0;
    addTrack (mix, 0, "Mix", writeWav (audio.getChildFile ("mix.wav"), 2, songFrames));
    projectLib.getChildFile ("Stereo Songs").createDirectory();
    ASSERT_EQ (mix.saveAs (projectLib.getChildFile ("Stereo Songs"), false), FileResult::Success);

    auto playlists = projectLib.getChildFile ("Orvex/Playlists");
    playlists.createDirectory();
    PlaylistProject list (ProjectType::Playlist, playlists);
    list.setPlaylistName ("Set");
    list.entries.add (new PlaylistEntry (projectLib.getChildFile (dotted), 3, 0));
    list.entries.add (new PlaylistEntry (projectLib.getChildFile (twin), 1, 0));
    list.entries.add (new PlaylistEntry (mix.projectFile, 3, 0));
    ASSERT_EQ (list.save(), FileResult::Success);

    auto exported = runOnDisk ("export",
                               { dotted,
                                 twin,
                                 mix.projectFile.getRelativePathFrom (projectLib),
                                 list.projectFile.getRelativePathFrom (projectLib) });
    ASSERT_EQ (exported.exitCode, 0) << exported.output;

    // The exported playlist is written under #PLAYLISTS and named after the playlist.
    auto xml = juce::parseXML (disk.getChildFile ("#PLAYLISTS/Set.play"));
    ASSERT_NE (xml, nullptr);
    juce::StringArray names, locations;
    for (auto* song : xml->getChildWithTagNameIterator ("song"))
    {
        names.add (song->getChildElementAllSubText ("name", {}));
        locations.add (song->getChildElementAllSubText ("location", {}));
    }
    // Each name and location is the sanitised folder or file the song was written to, counter
    // included, in entry order.
    EXPECT_EQ (names, juce::StringArray ({ "Live_ A_", "intro(2)", "Mix_" }));
    EXPECT_EQ (locations,
               juce::StringArray (
                   { "MultiTrack/Live/Live_ A_", "MultiTrack/Live/intro(2)", "Music/Mix_.wav" }));

    // The scan finds every song the playlist names (an entry not found is a problem: exit 1).
    auto nodes = scanDisk();
    // Each entry of the playlist node carries a resolvedFile, and every one must exist on the
    // disk.
    auto* entries = nodes["#PLAYLISTS/Set.play"]["entries"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), 3);
    for (auto& entry : *entries)
        EXPECT_TRUE (juce::File (entry["resolvedFile"].toString()).existsAsFile())
            << entry["resolvedFile"].toString();
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/Live_ A_", "Live: A."));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/intro(2)", "intro"));

    // Imported into another library, the playlist points at the projects its songs' own
    // imports make, which are named after the songs, not after their folders.
    auto imported = folder.getChildFile ("Imported");
    imported.createDirectory();
    folder.getChildFile ("ImportedAudio").createDirectory();
    // Library options come before the import command and point both libraries at new folders, so
    // this import cannot collide with the projects saved above.
    auto imports = runCli ({ "--project-lib",
                             imported.getFullPathName(),
                             "--audio-lib",
                             folder.getChildFile ("ImportedAudio").getFullPathName(),
                             "import",
                             "--source",
                             disk.getFullPathName(),
                             "--session",
                             "Gig",
                             "MultiTrack/Live/Live_ A_/Live_ A_.set",
                             "MultiTrack/Live/intro(2)/intro(2).set",
                             "#PLAYLISTS/Set.play" });
    ASSERT_EQ (imports.exitCode, 0) << imports.output;
    // Switched only after the import, because the child took its libraries from the command line.
    Settings::setProjectLibraryPath (
        imported.getFullPathName()); // the paths it stores resolve there
    PlaylistProject back (imported.getChildFile ("Orvex/Playlists/Set.playlistprj"), false);
    // Only the first two entries, the Orvex songs, are checked.
    ASSERT_GE (back.entries.size(), 2); // the stereo song was not imported
    auto songsFolder = imported.getChildFile ("Orvex/Multitrack Songs/Live");
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (back.entries[i]->song, nullptr);
        // Project names follow the songs: Live: A. keeps its colon and dots, giving Live:
        // A..songprj, and intro loses the (2) counter.
        EXPECT_EQ (back.entries[i]->song->projectFile.getFullPathName(),
                   songsFolder.getChildFile (i == 0 ? "Live: A..songprj" : "intro.songprj")
                       .getFullPathName());
        EXPECT_TRUE (back.entries[i]->song->projectFile.existsAsFile());
    }
}

// Regression: "Intro" and "intro" overwrote each other on FAT32, and both were reported Ok.
TEST_F (CliExportNamesTest, CaseTwinsKeepTheirOwnAudioOnFat32)
{
    // Skips rather than fails where the image cannot be mounted.
    if (! mountFat())
        GTEST_SKIP() << "needs root, dosfstools and fusefat (scripts/setup.sh installs them)";
    const juce::StringArray items { saveSong ("Live", "Intro", 1), saveSong ("Live", "intro", 2) };
    auto exported = runOnDisk ("export", items);
    ASSERT_EQ (exported.exitCode, 0) << exported.output;

    auto nodes = scanDisk();
    ASSERT_EQ (nodes.count ("MultiTrack/Live/Intro/Intro.set"), 1u);
    // On FAT32, names that differ only by case collide, so the second twin gets the (2) counter.
    ASSERT_EQ (nodes.count ("MultiTrack/Live/intro(2)/intro(2).set"), 1u);
    EXPECT_EQ (nodes["MultiTrack/Live/Intro/Intro.set"]["name"].toString(), "Intro");
    // The set file keeps the song's own name; only the folder and files carry the counter.
    EXPECT_EQ (nodes["MultiTrack/Live/intro(2)/intro(2).set"]["name"].toString(), "intro");
    EXPECT_EQ (nodes.size(), 2u);
    EXPECT_EQ (planLabels (items), juce::StringArray ({ "Quick Export", "Quick Export" }));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/Intro", "Intro"));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/intro(2)", "intro"));

    // A quick export rewrites both set files in their own folders and leaves the audio alone.
    auto again = runOnDisk ("export", items);
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_EQ (scanDisk().size(), 2u);
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/Intro", "Intro"));
    EXPECT_TRUE (holdsSourceOf ("MultiTrack/Live/intro(2)", "intro"));
}

//==============================================================================
/** A device disk written by the test, imported with the real plexa2-cli. */
class CliImportNamesTest : public ImportFixture
{
protected:
    CliOutcome runImport (const juce::StringArray& args)
    {
        // Every import here uses session Gig, so audio lands under Gig/ in the audio library.
        juce::StringArray all { "import", "--source", root.getFullPathName(), "--session", "Gig" };
        all.addArray (args);
        return runPlexaCli (folder, all);
    }

    /** An Orvex song whose channels carry the given names. */
    juce::File writeNamedSong (const juce::StringArray& names, const juce::String& unit = {})
    {
        // One channel per name, 3000 frames each; the optional unit is passed to writeOrvexSong.
        auto setFile = writeOrvexSong ("Live", "Song", names.size(), { 3000 }, 24, {}, unit);
        auto text = setFile.loadFileAsString();
        // Replaces the default names Tr1, Tr2 and so on in the set file's text by position; a
        // default name not found as written is left alone.
        for (int i = 0; i < names.size(); ++i)
            text = text.replace ("<track_name>Tr" + juce::String (i + 1) + "</track_name>",
                                 "<track_name>" + names[i] + "</track_name>");
        setFile.replaceWithText (text);
        return setFile;
    }

    juce::StringArray trackFilesOf (const juce::File& projectFile)
    {
        // Loads the imported project and lists its track audio files relative to the audio
        // library, in track order.
        SongProject project (projectFile, DeviceModel::Orvex);
        EXPECT_EQ (project.loadStatus, FileResult::Success) << projectFile.getFullPathName();
        juce::StringArray files;
        for (auto* t : project.tracks)
            files.add (t->audioFile.getRelativePathFrom (audioLib));
        return files;
    }
};

// One row of the parameterised table: name labels the test instance, and mode is the --sync-mode
// value.
struct SyncModeCase
{
    const char* name;
    const char* mode;
    const char* unitSuffix; // what the mode adds to every track file name
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo (const SyncModeCase& c, std::ostream* os) { *os << c.name; }

class CliImportTrackNamesTest : public CliImportNamesTest,
                                public ::testing::WithParamInterface<SyncModeCase>
{};

// Regression: "Kick/1" and "Kick_1" shared Kick_1.wav; with --sync-mode 1 the second channel's
// audio replaced the first's, without it the import stopped with "File already exists".
TEST_P (CliImportTrackNamesTest, ChannelsWhoseNamesMeetInOneFileNameKeepTheirOwnAudio)
{
    writeNamedSong ({ "Kick/1", "Kick_1", "kick\\1" });
    auto outcome = runImport ({ "--sync-mode", GetParam().mode, "MultiTrack/Live/Song/Song.set" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    const juce::String u = GetParam().unitSuffix;
    // The unit suffix follows the counter, so the stacked case gives Kick_1(2)_0.wav.
    const juce::StringArray expected { "Kick_1" + u + ".wav",
                                       "Kick_1(2)" + u + ".wav",
                                       "kick_1(3)" + u + ".wav" };
    auto songFolder = audioLib.getChildFile ("Gig/Live/Song");
    for (int c = 0; c < expected.size(); ++c)
    {
        auto file = songFolder.getChildFile (expected[c]);
        ASSERT_TRUE (file.existsAsFile()) << expected[c];
        EXPECT_TRUE (holdsFrames (file, c, 0, 3000));
    }
    // Exactly three files, so no channel left an extra file behind.
    EXPECT_EQ (filesIn (songFolder).size(), expected.size());

    juce::StringArray inProject;
    for (auto& name : expected)
        inProject.add ("Gig/Live/Song/" + name);
    EXPECT_EQ (trackFilesOf (projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj")),
               inProject);
}

const SyncModeCase syncModeCases[] = {
    { "NoSyncMode", "0", "" },
    { "StackedUnits", "1", "_0" },
};

// Each instance is named after its case, so the tests show as NoSyncMode and StackedUnits.
INSTANTIATE_TEST_SUITE_P (Table,
                          CliImportTrackNamesTest,
                          ::testing::ValuesIn (syncModeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CliImportNamesTest, StackedImportNeverReplacesAFileItWroteInTheSameRun)
{
    // With unit Master, stacked mode writes Kick_1.wav and Snare_1.wav.
    writeNamedSong ({ "Kick", "Snare" }, "Master");
    // The same unit twice in one run: the second may not delete what the first wrote.
    auto outcome = runImport ({ "--sync-mode",
                                "1",
                                "--json",
                                "MultiTrack/Live/Song/Song.set",
                                "MultiTrack/Live/Song/Song.set" });
    // The second job fails with exit 1, and the first job's files must keep their own channels.
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto json = juce::JSON::parse (outcome.output);
    auto* jobs = json["jobs"].getArray();
    ASSERT_TRUE (jobs != nullptr && jobs->size() == 2) << outcome.output;
    EXPECT_TRUE ((*jobs)[0]["result"].toString().startsWith ("Ok")) << outcome.output;
    auto* errors = (*jobs)[1]["errors"].getArray();
    ASSERT_TRUE (errors != nullptr && ! errors->isEmpty()) << outcome.output;
    EXPECT_TRUE ((*errors)[0].toString().startsWith ("File already exists")) << outcome.output;
    auto songFolder = audioLib.getChildFile ("Gig/Live/Song");
    EXPECT_TRUE (holdsFrames (songFolder.getChildFile ("Kick_1.wav"), 0, 0, 3000));
    EXPECT_TRUE (holdsFrames (songFolder.getChildFile ("Snare_1.wav"), 1, 0, 3000));
}

// Regression: with --sync-mode 2 every unit after the Master found the Master's project and
// failed with "Content already exists".
TEST_F (CliImportNamesTest, SeparateUnitsGetAProjectEachNamedAsTheirAudioFolder)
{
    // Each pass rewrites the device folder for one unit and imports only that unit with
    // --sync-mode 2.
    for (auto unit : { "Master", "Slave1", "Slave2" })
    {
        root.getChildFile ("MultiTrack").deleteRecursively();
        writeNamedSong ({ "Kick", "Snare" }, unit);
        auto outcome = runImport ({ "--sync-mode", "2", "MultiTrack/Live/Song/Song.set" });
        ASSERT_EQ (outcome.exitCode, 0) << unit << ": " << outcome.output;
    }
    auto songs = projectLib.getChildFile ("Orvex/Multitrack Songs/Live");
    // Master keeps the song name; each other unit gets Song_<unit> as both its project name and
    // its audio folder.
    const std::pair<const char*, const char*> expected[] = {
        { "Song", "Song.songprj" },
        { "Song_Slave1", "Song_Slave1.songprj" },
        { "Song_Slave2", "Song_Slave2.songprj" },
    };
    for (auto& [name, file] : expected)
    {
        auto projectFile = songs.getChildFile (file);
        ASSERT_TRUE (projectFile.existsAsFile()) << file;
        SongProject project (projectFile, DeviceModel::Orvex);
        EXPECT_EQ (project.songName, name);
        auto folderName = juce::String ("Gig/Live/") + name;
        EXPECT_EQ (trackFilesOf (projectFile),
                   juce::StringArray (folderName + "/Kick.wav", folderName + "/Snare.wav"));
        EXPECT_TRUE (holdsFrames (audioLib.getChildFile (folderName + "/Snare.wav"), 1, 0, 3000));
    }
    // Exactly three projects, one per unit.
    EXPECT_EQ (songs.findChildFiles (juce::File::findFiles, false, "*.songprj").size(), 3);
}
