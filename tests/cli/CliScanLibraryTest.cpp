#include "CliRunner.h"
#include "core/Vocabulary.h"
#include "library/LibraryFixture.h"
#include <algorithm>
#include <sys/stat.h>

namespace
{
/** A project file as the program writes it, with validation time stamps 0: the first scan has to
    open every wav file once and keep its facts. */
juce::String projectText (const juce::String& name, const juce::StringArray& wavPaths)
{
    juce::String xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:SongProject "
           "xmlns:ns0=\"http://www.vortaneaudio.com/SongProject/1.0\">\r\n"
        << "  <ns0:song_name>" << name << "</ns0:song_name>\r\n"
        << "  <ns0:song_type>multitrack</ns0:song_type>\r\n"
        << "  <ns0:sampling_rate>48000</ns0:sampling_rate>\r\n"
        << "  <ns0:resolution>24</ns0:resolution>\r\n"
        << "  <ns0:duration_seconds>0.100</ns0:duration_seconds>\r\n  <ns0:tracks>\r\n";
    for (int t = 0; t < wavPaths.size(); ++t)
        xml << "    <ns0:track id=\"" << t << "\"><ns0:channel>" << t
            << "</ns0:channel><ns0:audiofile>" << wavPaths[t]
            << "</ns0:audiofile><ns0:validationtimestamp>0</ns0:validationtimestamp>"
            << "<ns0:trackname>T" << t << "</ns0:trackname></ns0:track>\r\n";
    xml << "  </ns0:tracks>\r\n</ns0:SongProject>\r\n";
    return xml;
}

/** Same size and modification time, no longer a wav file: a scan that opened it would find it
    broken. */
bool garble (const juce::File& file)
{
    struct stat before;
    const auto path = file.getFullPathName();
    if (::stat (path.toRawUTF8(), &before) != 0)
        return false;
    juce::MemoryBlock junk ((size_t) before.st_size);
    junk.fillWith (0x5a);
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0)
            || ! out.write (junk.getData(), junk.getSize()))
            return false;
    }
    const timespec times[] = { before.st_atim, before.st_mtim };
    return ::utimensat (AT_FDCWD, path.toRawUTF8(), times, 0) == 0;
}

class CliScanLibraryTest : public LibraryFixture
{
protected:
    CliOutcome scan() { return runPlexaCli (folder, { "--json", "scan-library" }); }
};
} // namespace

// The songs are checked on several threads; the listing must still hold each song once, in the
// library's order, with its own verdict, and the facts found must be kept for the next scan.
TEST_F (CliScanLibraryTest, ManySongsAreListedInOrderAndTheSecondScanOpensNoWavFile)
{
    constexpr int songs = 60, tracks = 3, missingSong = 37;
    auto section = LibraryPaths::getSectionFolder (3, 2);
    juce::Array<juce::File> wavs;
    for (int s = 0; s < songs; ++s)
    {
        const auto name = "Song " + juce::String (s).paddedLeft ('0', 2);
        juce::StringArray paths;
        for (int t = 0; t < tracks; ++t)
        {
            auto wav = audioLib.getChildFile (name).getChildFile ("T" + juce::String (t) + ".wav");
            if (s != missingSong || t != 1)
                wavs.add (writeWav (wav, 48000.0, 24, 1, 480));
            paths.add (t == 0 ? "{$AudioLib}/" + name + "/T0.wav" : wav.getFullPathName());
        }
        // Sub-folders and file names that do not follow the song names: the listing sorts
        // by song name within each folder.
        auto folderOfSong = s % 2 == 0 ? section : section.getChildFile ("Odd");
        folderOfSong.createDirectory();
        ASSERT_TRUE (folderOfSong.getChildFile ("p" + juce::String (songs - s) + ".songprj")
                         .replaceWithText (projectText (name, paths)));
    }

    auto first = scan();
    ASSERT_EQ (first.exitCode, 1) << first.output; // the song with a missing file
    auto listed = juce::JSON::parse (first.output)["songs"];
    ASSERT_EQ (listed.size(), songs) << first.output;
    // The folder "Odd" comes before the songs beside it.
    for (int i = 0; i < songs; ++i)
    {
        const int s = i < songs / 2 ? 2 * i + 1 : 2 * (i - songs / 2);
        const auto& song = listed[i];
        EXPECT_EQ (song["name"].toString(), "Song " + juce::String (s).paddedLeft ('0', 2));
        EXPECT_EQ ((int) song["tracks"], tracks);
        EXPECT_EQ ((bool) song["valid"], s != missingSong) << s;
        EXPECT_EQ (song["message"].toString(), s == missingSong ? "Missing Wav file." : "");
    }

    for (auto& wav : wavs)
        ASSERT_TRUE (garble (wav));
    auto second = scan();
    EXPECT_EQ (second.exitCode, first.exitCode);
    EXPECT_EQ (second.output, first.output);
}

// The listing is written from each song's own text; the whole is exactly what the framework's
// JSON writer makes of the same tree.
TEST_F (CliScanLibraryTest, JsonIsWrittenAsTheFrameworkWritesIt)
{
    ASSERT_EQ (
        runPlexaCli (folder, { "--quiet", "demo", folder.getChildFile ("Demo").getFullPathName() })
            .exitCode,
        0);
    Settings::setProjectLibraryPath (folder.getChildFile ("Demo/ProjectLib").getFullPathName());
    Settings::setAudioLibraryPath (folder.getChildFile ("Demo/AudioLib").getFullPathName());
    // A name the JSON writer has to escape.
    auto odd = folder.getChildFile ("Demo/ProjectLib/Stereo Songs/Intro.songprj");
    ASSERT_TRUE (odd.replaceWithText (odd.loadFileAsString().replace (
        "<ns0:song_name>Intro", "<ns0:song_name>\"Intro\" &#233;")));

    auto outcome = scan();
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    const auto tree = juce::JSON::parse (outcome.output);
    EXPECT_EQ (outcome.output, juce::JSON::toString (tree) + "\n");
    ASSERT_EQ (tree["songs"].size(), 8);
    EXPECT_EQ (tree["songs"][0]["name"].toString(), "Ballad");
    EXPECT_EQ (tree["songs"][5]["name"].toString(), juce::String::fromUTF8 ("\"Intro\" \xc3\xa9"));
    EXPECT_EQ (tree["playlists"].size(), 1);
    EXPECT_EQ (tree["unreadableNames"].size(), 0);
}

namespace
{
/** The calls one run made, as strace (a second tool, watching from outside) wrote them down: one
    line per call, with the name of the call and its text arguments. */
struct SystemCalls
{
    juce::StringArray lines;

    /** The calls of one of the names that name the file (by its last part). */
    int count (std::initializer_list<const char*> calls, const juce::String& fileName = {}) const
    {
        int n = 0;
        for (auto& line : lines)
        {
            // "1234  newfstatat(5, "T0.wav", ..." or, cut in two by another thread,
            // "1234  newfstatat(5, "T0.wav", <unfinished ...>"; the resumed half names no file.
            const auto call = line.fromFirstOccurrenceOf (" ", false, false)
                                  .trimStart()
                                  .upToFirstOccurrenceOf ("(", false, false);
            if (std::none_of (calls.begin(), calls.end(), [&] (auto c) { return call == c; }))
                continue;
            if (fileName.isEmpty() || line.contains ("/" + fileName + "\"")
                || line.contains ("\"" + fileName + "\""))
                ++n;
        }
        return n;
    }
};

/** True when strace is here and may trace a child of ours (a container may forbid it). */
bool straceWorks()
{
    juce::ChildProcess probe;
    return probe.start (juce::StringArray { "strace", "-o", "/dev/null", "true" })
           && probe.waitForProcessToFinish (10000) && probe.getExitCode() == 0;
}
} // namespace

// A second scan of a library whose facts are current asks the system only what it must: one
// look at each track file (its size and time), one opening of each project file, no wav file
// opened, nothing asked twice per song and nothing random per song.
TEST_F (CliScanLibraryTest, TheSecondScanLooksAtEachTrackFileOnceAndOpensNoWavFile)
{
    if (! straceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here";
    constexpr int songs = 40, tracks = 6;
    auto section = LibraryPaths::getSectionFolder (3, 2);
    section.createDirectory();
    for (int s = 0; s < songs; ++s)
    {
        const auto name = "Song " + juce::String (s);
        juce::StringArray paths;
        for (int t = 0; t < tracks; ++t)
        {
            const auto file = "S" + juce::String (s) + "T" + juce::String (t) + ".wav";
            writeWav (audioLib.getChildFile (name).getChildFile (file), 48000.0, 24, 1, 48);
            paths.add ("{$AudioLib}/" + name + "/" + file);
        }
        ASSERT_TRUE (section.getChildFile ("P" + juce::String (s) + ".songprj")
                         .replaceWithText (projectText (name, paths)));
    }
    const auto first = scan(); // stores the facts of every wav file in its project
    ASSERT_EQ (first.exitCode, 0) << first.output;

    auto trace = folder.getChildFile ("scan.trace");
    juce::StringArray tracer { "strace",
                               "-f",
                               "-qq",
                               "-s",
                               "4096",
                               "-o",
                               trace.getFullPathName(),
                               "-e",
                               "trace=%file,%stat,getrandom" };
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer cannot work under a tracer (it ends the run with an error): the traced run
    // leaves the leak check to the untraced ones.
    tracer.insert (0,
                   "ASAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {})
                       + ":detect_leaks=0");
    tracer.insert (0, "env");
#endif
    const auto traced = runPlexaCliChild (folder, { "--json", "scan-library" }, {}, tracer);
    ASSERT_EQ (traced.exitCode, 0) << traced.output;
    EXPECT_EQ (traced.output, first.output);

    SystemCalls calls;
    calls.lines.addLines (trace.loadFileAsString());
    ASSERT_GT (calls.lines.size(), songs * tracks) << "no trace";
    const std::initializer_list<const char*> looks = {
        "newfstatat", "statx", "stat", "lstat", "fstatat64"
    };
    const std::initializer_list<const char*> opens = { "openat", "open", "openat2" };
    for (int s = 0; s < songs; ++s)
    {
        for (int t = 0; t < tracks; ++t)
        {
            const auto file = "S" + juce::String (s) + "T" + juce::String (t) + ".wav";
            EXPECT_EQ (calls.count (looks, file), 1) << file;
            EXPECT_EQ (calls.count (opens, file), 0) << file;
        }
        const auto project = "P" + juce::String (s) + ".songprj";
        EXPECT_EQ (calls.count (opens, project), 1) << project;
        // Read a moment ago, it is not looked at again (the listing told it was a file).
        EXPECT_EQ (calls.count (looks, project), 0) << project;
    }
    // What the program asks once at its start (the loader's look for a preload file, the
    // settings file's place, one seed) is allowed; nothing that grows with the songs.
    EXPECT_LE (calls.count ({ "access", "faccessat", "faccessat2" }), 8);
    EXPECT_LE (calls.count ({ "getrandom" }), 2);
    // Each song's folder is looked at, and its completion marker looked for, a few times at most.
    EXPECT_LE (calls.count (looks, "_marker_.tmp") + calls.count (opens, "_marker_.tmp"), songs);
    EXPECT_LE (calls.count (looks), songs * tracks + 4 * songs + 100);
}

// Regression: a song of 32-bit wav files at 32 bits was listed as "ok", though no device plays
// it and the export wrote its integer samples into a file tagged as floats.
TEST_F (CliScanLibraryTest, ThirtyTwoBitSongsAreMarkedForEveryDevice)
{
    for (int model : { (int) DeviceModel::Orvex, (int) DeviceModel::StereoSongs })
    {
        const bool stereo = model == DeviceModel::StereoSongs;
        auto wav = writeWav (audioLib.getChildFile ("Deep" + juce::String (model) + ".wav"),
                             48000.0,
                             32,
                             stereo ? 2 : 1,
                             480);
        auto text = projectText ("Deep", juce::StringArray (wav.getFullPathName()))
                        .replace ("<ns0:resolution>24<", "<ns0:resolution>32<");
        if (stereo)
            text = text.replace (">multitrack<", ">stereo<");
        auto section = stereo ? LibraryPaths::getStereoSongsFolder()
                              : LibraryPaths::getSectionFolder (model, ProjectType::MultitrackSong);
        section.createDirectory();
        ASSERT_TRUE (section.getChildFile ("Deep.songprj").replaceWithText (text));
    }

    auto outcome = scan();
    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto listed = juce::JSON::parse (outcome.output)["songs"];
    ASSERT_EQ (listed.size(), 2) << outcome.output;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE ((bool) listed[i]["valid"]) << outcome.output;
        EXPECT_EQ (listed[i]["message"].toString(),
                   "The resolution 32-bit is not supported by this device.");
    }
}

// Regression: a song project larger than the reader takes was listed as "ok" with an empty name
// and no tracks, as if it were an empty song.
TEST_F (CliScanLibraryTest, ASongProjectTooLargeToReadIsListedAsAFailure)
{
    auto section = LibraryPaths::getSectionFolder (3, 2);
    section.createDirectory();
    const auto wav = writeWav (audioLib.getChildFile ("Fine/T0.wav"), 48000.0, 24, 1, 480);
    ASSERT_TRUE (section.getChildFile ("Fine.songprj")
                     .replaceWithText (projectText ("Fine", { wav.getFullPathName() })));
    // A whole, well-formed project padded with a comment past 16 MiB.
    auto huge = projectText ("Huge", { wav.getFullPathName() });
    huge = huge.replace ("</ns0:SongProject>",
                         "<!-- " + juce::String::repeatedString ("x", 17 * 1024 * 1024)
                             + " -->\r\n</ns0:SongProject>");
    ASSERT_TRUE (section.getChildFile ("Huge.songprj").replaceWithText (huge));

    auto outcome = runPlexaCli (folder, { "scan-library" });

    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    auto lines = juce::StringArray::fromLines (outcome.output);
    juce::String found;
    for (auto& line : lines)
        if (line.contains ("Huge.songprj"))
            found = line;
    EXPECT_TRUE (found.startsWith ("  FAIL  ")) << outcome.output;
    EXPECT_TRUE (found.contains ("The song project file cannot be read: it is larger than 16 MB."))
        << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("  ok    Orvex/Multitrack Songs/Fine.songprj  [Fine, "))
        << outcome.output;
}
