/*
 * Puts malformed or special files wherever plexa2-cli commands read documents, settings included.
 * Each run must exit with an allowed code, stay under 100 MiB peak memory, never print the secret
 * file's contents, say the expected message, and leave the temporary folder empty. runChild forks
 * and execs the CLI with its own TMPDIR and reads the child's peak memory through wait4.
 * writeHostile makes one of six kinds of file at a given path. Each CommandCase row says where
 * that file goes, which command reads it, and which exit codes and messages are accepted. The
 * single parameterized test loops over all six kinds for every row.
 */
#include "core/SettingsFixture.h"
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** How a run of the real plexa2-cli ended, and its peak memory (ru_maxrss of that child). */
struct ChildRun
{
    juce::String output;
    // False when a signal ended the child or when no wait succeeded; exitCode then stays -1.
    bool exited = false;
    int exitCode = -1;
    // ru_maxrss as wait4 reported it for this child, in kilobytes on Linux.
    long peakKilobytes = 0;
};

/** Runs plexa2-cli in a child with TMPDIR pointing at `tmp`; both outputs go to one file. A hang
    shows as the test's timeout. */
ChildRun runChild (const juce::StringArray& args, const juce::File& tmp, const juce::File& log)
{
    // argv[0] is the full path of the built CLI, so execve needs no PATH search. words must
    // outlive argv, which only points into those strings.
    std::vector<std::string> words { PLEXA2_CLI_PATH };
    for (auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    // TMPDIR is put first and every inherited TMPDIR entry is dropped, so the child sees a single
    // value, the test's own tmp folder.
    std::vector<std::string> environment { "TMPDIR=" + tmp.getFullPathName().toStdString() };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "TMPDIR=", 7) != 0)
            environment.push_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // The log path becomes a std::string before fork, so the child needs no JUCE calls between
    // fork and execve.
    const auto logPath = log.getFullPathName().toStdString();
    ChildRun run;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Standard output and error share one descriptor, so both land in the log in the order
        // they were written. 127 marks an execve that failed.
        const int fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 1);
        ::dup2 (fd, 2);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    // A failed fork returns the default run, with exited false.
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage
    {};
    pid_t waited;
    // wait4 is retried only on EINTR. Any other failure leaves waited different from pid and
    // returns the default run.
    while ((waited = ::wait4 (pid, &status, 0, &usage)) < 0 && errno == EINTR)
    {}
    if (waited != pid)
        return run;
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    // The log is read only after the child has ended, so it holds the whole output.
    run.output = log.loadFileAsString();
    return run;
}

// Reserves the full length first: "<x>" repeated 40000 times needs 120000 bytes.
juce::String repeated (const char* text, int times)
{
    juce::String result;
    result.preallocateBytes ((size_t) times * std::strlen (text));
    for (int i = 0; i < times; ++i)
        result << text;
    return result;
}

/** The hostile files: the text ones are documents of the right kind, with their attack. */
enum class Hostility
{
    // 40000 nested elements, each closed in order, which is deep enough to exhaust the stack of a
    // recursive reader.
    deepNesting,
    // The root tag followed by 40000 open elements and no closing tags at all.
    unclosed,
    // A DOCTYPE entity that names the secret file.
    externalEntity,
    // Ten levels of entities, each expanding to ten copies of the level below.
    billionLaughs,
    // A symbolic link to an endless source of zero bytes.
    linkToDevZero,
    // A named pipe that no one writes to.
    fifo
};

struct HostileKind
{
    const char* name;
    Hostility kind;
};

const HostileKind hostileKinds[] = {
    { "deep nesting", Hostility::deepNesting },
    { "unclosed elements", Hostility::unclosed },
    { "external entity", Hostility::externalEntity },
    { "billion laughs", Hostility::billionLaughs },
    { "link to /dev/zero", Hostility::linkToDevZero },
    { "fifo", Hostility::fifo },
};

// The two kinds that are not documents; each row gives a separate expected message for them.
bool isSpecial (Hostility h) { return h == Hostility::linkToDevZero || h == Hostility::fifo; }

// Returns whether the file could be made. Deleting first lets mkfifo and the link take over a path
// where the demo had a real file.
bool writeHostile (const juce::File& file,
                   Hostility h,
                   const juce::String& rootTag,
                   const juce::File& secret)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (h == Hostility::linkToDevZero)
        return juce::File ("/dev/zero").createSymbolicLink (file, true);
    if (h == Hostility::fifo)
        return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;

    juce::String doctype, body;
    if (h == Hostility::deepNesting)
        body = repeated ("<x>", 40000) + repeated ("</x>", 40000);
    else if (h == Hostility::unclosed)
        return file.replaceWithText ("<" + rootTag + ">" + repeated ("<x>", 40000));
    else if (h == Hostility::externalEntity)
    {
        // Any reader that expands this entity would copy SecretWord into its output, which the
        // test forbids.
        doctype = "<!DOCTYPE " + rootTag + " [<!ENTITY secret SYSTEM \"" + secret.getFullPathName()
                  + "\">]>";
        body = "<x>&secret;</x>";
    }
    else
    {
        // l0 is "lol" and each l_i holds ten references to l_(i-1). So l10 would expand to 10^10
        // copies of three bytes, about 30 GB.
        doctype = "<!DOCTYPE " + rootTag + " [<!ENTITY l0 \"lol\">";
        for (int i = 1; i <= 10; ++i)
            doctype << "<!ENTITY l" << i << " \""
                    << repeated (("&l" + juce::String (i - 1) + ";").toRawUTF8(), 10) << "\">";
        doctype << "]>";
        body = "<x>&l10;</x>";
    }
    // Every text kind except unclosed shares this frame: the XML declaration, an optional DOCTYPE,
    // then the row's root tag around the body.
    return file.replaceWithText ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + doctype + "<"
                                 + rootTag + ">" + body + "</" + rootTag + ">\n");
}

/** One command that reads a hostile file in one place. */
struct CommandCase
{
    const char* name;
    /** Where the hostile file goes, relative to the demo folder. */
    const char* hostilePath;
    // The root element a real file in that place would have, so the file gets past a check on the
    // kind of document.
    const char* rootTag;
    /** The arguments after the library options; "DISK" stands for the demo's device disk,
        "HOSTILE" for the hostile file and "FRESH" for a new folder of each run. */
    std::vector<const char*> args;
    // The run passes when its exit code is any one of these. Rows that list several codes check
    // only that the command ends.
    std::vector<int> allowedExitCodes;
    /** What the output must say about a hostile document, and about a special file. */
    const char* textMessage;
    // An empty message is contained in any output, so a row with "" checks no text for that group
    // of kinds.
    const char* specialMessage;
    /** The file is given as --settings rather than found by the command. */
    bool asSettings = false;
};

void PrintTo (const CommandCase& c, std::ostream* os) { *os << c.name; }

// These paths are relative to the demo folder and point at the disk, the project library, or the
// sessions file.
const char* const setFile = "Disk/MultiTrack/Live/Hostile/Hostile.set";
const char* const playFile = "Disk/#PLAYLISTS/Hostile.play";
const char* const songFile = "ProjectLib/Orvex/Multitrack Songs/Live/Hostile.songprj";
const char* const playlistFile = "ProjectLib/Orvex/Playlists/Hostile.playlistprj";
const char* const sessionsFile = "ProjectLib/sessions.xml";
// Items the demo library holds, so plan and export run past the hostile file that sits next to
// them.
const char* const opener = "Orvex/Multitrack Songs/Live/Opener.songprj";
const char* const friday = "Orvex/Playlists/Friday.playlistprj";

// The last row's file is given as --settings, so its path is relative to the fixture folder, and
// every kind must end with exit code 2 and the same message.
const CommandCase commandCases[] = {
    { "ScanTargetWithSetFile",
      setFile,
      "song_settings",
      { "scan-target", "DISK" },
      { 0, 1 },
      "Bad Hostile.set file format.",
      "" },
    { "PlanWithSetFile",
      setFile,
      "song_settings",
      { "plan", "--target", "DISK", "--model", "orvex", opener },
      { 0 },
      "",
      "" },
    { "ExportWithSetFile",
      setFile,
      "song_settings",
      { "export", "--target", "DISK", "--model", "orvex", opener },
      { 0 },
      "",
      "" },
    { "ImportWithSetFile",
      setFile,
      "song_settings",
      { "import",
        "--source",
        "DISK",
        "--no-project",
        "--audio-dest",
        "FRESH",
        "MultiTrack/Live/Opener/Opener.set" },
      { 0 },
      "",
      "" },
    { "ImportOfTheSetFile",
      setFile,
      "song_settings",
      { "import", "--source", "DISK", "MultiTrack/Live/Hostile/Hostile.set" },
      { 1, 2 },
      "Hostile.set",
      "Hostile.set" },
    { "ScanTargetWithPlayFile",
      playFile,
      "playlist",
      { "scan-target", "DISK" },
      { 0, 1 },
      "Bad Hostile.play file format.",
      "" },
    { "PlanWithPlayFile",
      playFile,
      "playlist",
      { "plan", "--target", "DISK", "--model", "orvex", friday },
      { 0 },
      "",
      "" },
    { "ExportWithPlayFile",
      playFile,
      "playlist",
      { "export", "--target", "DISK", "--model", "orvex", friday },
      { 0 },
      "",
      "" },
    { "ImportOfThePlayFile",
      playFile,
      "playlist",
      { "import", "--source", "DISK", "#PLAYLISTS/Hostile.play" },
      { 0, 1, 2 },
      "",
      "" },
    { "ScanLibraryWithSongProject",
      songFile,
      "ns0:SongProject",
      { "scan-library" },
      { 0, 1 },
      "",
      "" },
    { "PlanOfTheSongProject",
      songFile,
      "ns0:SongProject",
      { "plan", "--target", "DISK", "--model", "orvex", "HOSTILE" },
      { 0, 1, 2 },
      "",
      "" },
    { "ExportOfTheSongProject",
      songFile,
      "ns0:SongProject",
      { "export", "--target", "DISK", "--model", "orvex", "HOSTILE" },
      { 0, 1, 2 },
      "",
      "" },
    { "ScanLibraryWithPlaylistProject",
      playlistFile,
      "ns0:playlist_project",
      { "scan-library" },
      { 0, 1 },
      "",
      "" },
    { "PlanOfThePlaylistProject",
      playlistFile,
      "ns0:playlist_project",
      { "plan", "--target", "DISK", "--model", "orvex", "HOSTILE" },
      { 0, 1, 2 },
      "",
      "" },
    { "ExportOfThePlaylistProject",
      playlistFile,
      "ns0:playlist_project",
      { "export", "--target", "DISK", "--model", "orvex", "HOSTILE" },
      { 0, 1, 2 },
      "",
      "" },
    { "ImportWithSessions",
      sessionsFile,
      "ns0:sessiontree",
      { "import",
        "--source",
        "DISK",
        "--no-project",
        "--audio-dest",
        "FRESH",
        "MultiTrack/Live/Opener/Opener.set" },
      { 0 },
      "",
      "" },
    { "ScanLibraryWithSettings",
      "Hostile.settings",
      "PROPERTIES",
      { "scan-library" },
      { 2 },
      "the settings file cannot be read",
      "the settings file cannot be read",
      true },
};

/** A demo library and disk made by the real plexa2-cli, with a secret file beside them. */
class CliHostileFilesTest : public SettingsFixture,
                            public ::testing::WithParamInterface<CommandCase>
{
protected:
    // Each test starts from its own freshly made demo, built through runChild so the same TMPDIR
    // rule applies.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        demo = folder.getChildFile ("Demo");
        tmp = folder.getChildFile ("tmp");
        tmp.createDirectory();
        secret = folder.getChildFile ("secret.txt");
        secret.replaceWithText ("SecretWord");
        // none.settings is never created, so the demo and every later run start from a settings
        // path with no file.
        auto run = runChild ({ "--settings",
                               folder.getChildFile ("none.settings").getFullPathName(),
                               "--quiet",
                               "demo",
                               demo.getFullPathName() },
                             tmp,
                             folder.getChildFile ("demo.log"));
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    // Every command gets the same library options. Only a settings row swaps the hostile file in
    // for none.settings.
    juce::StringArray argsFor (const CommandCase& c, const juce::File& hostile) const
    {
        juce::StringArray args { "--settings",
                                 c.asSettings
                                     ? hostile.getFullPathName()
                                     : folder.getChildFile ("none.settings").getFullPathName(),
                                 "--project-lib",
                                 demo.getChildFile ("ProjectLib").getFullPathName(),
                                 "--audio-lib",
                                 demo.getChildFile ("AudioLib").getFullPathName() };
        for (juce::String a : c.args)
        {
            if (a == "DISK")
                a = demo.getChildFile ("Disk").getFullPathName();
            else if (a == "HOSTILE")
                a = hostile.getFullPathName();
            else if (a == "FRESH")
                a = folder.getChildFile ("Fresh").getNonexistentSibling().getFullPathName();
            args.add (a);
        }
        return args;
    }

    juce::File demo, tmp;
    juce::File secret;
};
} // namespace

// Regression: such files crashed the commands (stack overflow), made them hang on a pipe or grow
// without bound on /dev/zero, read other files through entities, and left settings copies in
// /tmp.
TEST_P (CliHostileFilesTest, EveryHostileFileEndsQuicklyAndSmall)
{
    const auto& c = GetParam();
    // All six kinds run inside one test on the same path, and SCOPED_TRACE names the kind in any
    // failure.
    for (auto& hostile : hostileKinds)
    {
        SCOPED_TRACE (hostile.name);
        auto file =
            c.asSettings ? folder.getChildFile (c.hostilePath) : demo.getChildFile (c.hostilePath);
        ASSERT_TRUE (writeHostile (file, hostile.kind, c.rootTag, secret));

        auto run = runChild (argsFor (c, file), tmp, folder.getChildFile ("run.log"));
        // exited is false when a signal ended the child, as a stack overflow would.
        ASSERT_TRUE (run.exited) << run.output;
        EXPECT_NE (std::find (c.allowedExitCodes.begin(), c.allowedExitCodes.end(), run.exitCode),
                   c.allowedExitCodes.end())
            << "exit " << run.exitCode << "\n"
            << run.output;
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        // A sanitizer's shadow memory counts in the peak: the bound holds for the build users run.
        EXPECT_LT (run.peakKilobytes, 100 * 1024);
#endif
        // Any trace of SecretWord would mean the external entity was read.
        EXPECT_FALSE (run.output.contains ("SecretWord")) << run.output;
        // The link and the pipe are checked against the row's special message, and every other
        // kind against its text message.
        auto message = isSpecial (hostile.kind) ? c.specialMessage : c.textMessage;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        // Nothing is copied or set aside in the temporary folder.
        EXPECT_EQ (tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                              | juce::File::ignoreHiddenFiles),
                   0);
        // Removes the hostile file so that the next kind, and the next row's demo, start without
        // it.
        file.deleteFile();
    }
}

// The lambda names each generated test after its row, for example
// Table/CliHostileFilesTest.EveryHostileFileEndsQuicklyAndSmall/ImportOfTheSetFile.
INSTANTIATE_TEST_SUITE_P (Table,
                          CliHostileFilesTest,
                          ::testing::ValuesIn (commandCases),
                          [] (const auto& p) { return std::string (p.param.name); });
