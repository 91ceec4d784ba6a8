#include "core/SettingsFixture.h"
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** How a run of the real plexa2-cli ended: its standard output and exit code, or `finished`
    false when it was still running after the deadline (it is killed then). */
struct DeadlineRun
{
    juce::String output;
    bool finished = false;
    int exitCode = -1;
};

DeadlineRun runWithDeadline (const juce::StringArray& args, const juce::File& outputFile)
{
    std::vector<std::string> words { PLEXA2_CLI_PATH };
    for (auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (
        &actions, 1, outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    DeadlineRun run;
    if (! started)
        return run;

    // Far more than any of these commands needs on a demo library; a command that waits on the
    // pipe never ends by itself.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    int status = 0;
    while (! run.finished && juce::Time::getMillisecondCounter() < deadline)
    {
        run.finished = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! run.finished)
            ::usleep (20000);
    }
    if (! run.finished)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    run.exitCode = run.finished && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.output = outputFile.loadFileAsString();
    return run;
}

/** A named pipe put in the place of one wav file, and a command that has to read that file. */
struct FifoCase
{
    const char* name;
    /** The wav file replaced by a pipe, relative to the demo folder. */
    const char* wavFile;
    /** The arguments after the library options; "DISK" stands for the demo's device disk and
        "FRESH" for a new folder. */
    std::vector<const char*> args;
    int expectedExit;
    /** What the output must say, each on its own. */
    std::vector<const char*> messages;
};

void PrintTo (const FifoCase& c, std::ostream* os) { *os << c.name; }

const char* const libraryKick = "AudioLib/Orvex/Opener/Kick.wav";
const char* const diskTrack = "Disk/MultiTrack/Live/Opener/Opener(0001).wav";
const char* const opener = "Orvex/Multitrack Songs/Live/Opener.songprj";

const FifoCase fifoCases[] = {
    { "ScanLibraryWithATrackPipe",
      libraryKick,
      { "scan-library" },
      1,
      { "FAIL  Orvex/Multitrack Songs/Live/Opener.songprj", "Missing Wav file." } },
    { "ExportOfASongWithATrackPipe",
      libraryKick,
      { "export", "--target", "FRESH", "--model", "orvex", opener },
      1,
      { "Multitrack Song Opener: Error", "Invalid audio file", "Opener/Kick.wav" } },
    { "ScanTargetWithAPipeOnTheDisk",
      diskTrack,
      { "scan-target", "DISK" },
      1,
      { "MultiTrack/Live/Opener/Opener.set", "Missing Opener(0001).wav" } },
    { "ImportOfASongWithAPipeOnTheDisk",
      diskTrack,
      { "import",
        "--source",
        "DISK",
        "--no-project",
        "--audio-dest",
        "FRESH",
        "MultiTrack/Live/Opener/Opener.set" },
      1,
      { "Multitrack Song Opener: Error", "File reading error", "Opener(0001).wav" } },
};

class CliFifoTrackTest : public SettingsFixture, public ::testing::WithParamInterface<FifoCase>
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        demo = folder.getChildFile ("Demo");
        auto made = runWithDeadline ({ "--settings",
                                       folder.getChildFile ("none.settings").getFullPathName(),
                                       "--quiet",
                                       "demo",
                                       demo.getFullPathName() },
                                     folder.getChildFile ("demo.txt"));
        ASSERT_EQ (made.exitCode, 0) << made.output;
    }

    juce::File demo;
};
} // namespace

// Regression: a named pipe in the place of a wav file blocked the framework's wav reader in its
// open for ever: whichever command reached that file never ended.
TEST_P (CliFifoTrackTest, EndsWithAClearMessage)
{
    const auto& c = GetParam();
    auto wav = demo.getChildFile (c.wavFile);
    ASSERT_TRUE (wav.deleteFile());
    ASSERT_EQ (::mkfifo (wav.getFullPathName().toRawUTF8(), 0600), 0);

    juce::StringArray args {
        "--settings",    folder.getChildFile ("none.settings").getFullPathName(),
        "--project-lib", demo.getChildFile ("ProjectLib").getFullPathName(),
        "--audio-lib",   demo.getChildFile ("AudioLib").getFullPathName()
    };
    for (juce::String a : c.args)
    {
        if (a == "DISK")
            a = demo.getChildFile ("Disk").getFullPathName();
        else if (a == "FRESH")
            a = folder.getChildFile ("Fresh").getFullPathName();
        args.add (a);
    }
    auto run = runWithDeadline (args, folder.getChildFile ("run.txt"));
    ASSERT_TRUE (run.finished) << "still waiting on the pipe\n" << run.output;
    EXPECT_EQ (run.exitCode, c.expectedExit) << run.output;
    for (auto* message : c.messages)
        EXPECT_TRUE (run.output.contains (message)) << message << "\n" << run.output;
    // Still a pipe: nothing wrote to it or replaced it.
    struct stat info;
    ASSERT_EQ (::lstat (wav.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CliFifoTrackTest,
                          ::testing::ValuesIn (fifoCases),
                          [] (const auto& p) { return std::string (p.param.name); });
