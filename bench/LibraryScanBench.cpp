// Times `plexa2-cli scan-library --json` as a user runs it, on a generated library (default 2,000
// songs x 24 tracks, every song with its own track files), against Python's xml.etree parsing the
// same project files in the same run.
//
// The command runs once to store the wav files' facts in the projects. Then every wav file is
// overwritten with garbage of the same size and modification time, so a later scan that opened
// one would report it broken: each timed scan must print exactly what the first one printed.
// The timed scans and the Python parses alternate, and each pair gives one ratio of wall times,
// and one of processor times, which a busy machine disturbs less.
//
// usage: bench_library_scan [songs] [tracks] [work folder] [pairs]
//        (plexa2-cli is taken from beside this program)

#include "BenchLibrary.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** The library: project files with validation stamps 0, so the first scan opens every wav file. */
juce::Array<juce::File>
generate (const juce::File& projectLib, const juce::File& audioLib, int songs, int tracks)
{
    juce::Array<juce::File> wavs;
    auto section = projectLib.getChildFile ("Orvex/Multitrack Songs");
    section.createDirectory();
    for (int s = 0; s < songs; ++s)
    {
        auto name = "Song " + juce::String (s);
        auto dir = audioLib.getChildFile (name);
        dir.createDirectory();
        juce::String xml;
        xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:SongProject "
               "xmlns:ns0=\"http://www.vortaneaudio.com/SongProject/1.0\">\r\n"
            << "  <ns0:version>1</ns0:version>\r\n  <ns0:timestamp>0</ns0:timestamp>\r\n"
            << "  <ns0:song_name>" << name << "</ns0:song_name>\r\n"
            << "  <ns0:song_type>multitrack</ns0:song_type>\r\n"
            << "  <ns0:sync_units>1</ns0:sync_units>\r\n"
            << "  <ns0:sampling_rate>48000</ns0:sampling_rate>\r\n"
            << "  <ns0:resolution>24</ns0:resolution>\r\n"
            << "  <ns0:duration_seconds>0.001</ns0:duration_seconds>\r\n"
            << "  <ns0:track_count>" << tracks << "</ns0:track_count>\r\n"
            << "  <ns0:midi_file></ns0:midi_file>\r\n"
            << "  <ns0:midi_duration>0.000</ns0:midi_duration>\r\n  <ns0:tracks>\r\n";
        for (int t = 0; t < tracks; ++t)
        {
            auto wav = dir.getChildFile ("Track" + juce::String (t) + ".wav");
            BenchLibrary::writeWav (wav);
            wavs.add (wav);
            xml << "    <ns0:track id=\"" << t << "\">\r\n"
                << "      <ns0:channel>" << t << "</ns0:channel>\r\n"
                << "      <ns0:audiofile>{$AudioLib}/" << name << "/Track" << t
                << ".wav</ns0:audiofile>\r\n"
                << "      <ns0:validationtimestamp>0</ns0:validationtimestamp>\r\n"
                << "      <ns0:samplingrate>6</ns0:samplingrate>\r\n"
                << "      <ns0:audiofiletrackindex>-1</ns0:audiofiletrackindex>\r\n"
                << "      <ns0:trackname>T" << t << "</ns0:trackname>\r\n"
                << "      <ns0:monitor_level>-12.0</ns0:monitor_level>\r\n"
                << "      <ns0:monitor_pan>0.0</ns0:monitor_pan>\r\n"
                << "      <ns0:monitor_mute>0</ns0:monitor_mute>\r\n"
                << "    </ns0:track>\r\n";
        }
        xml << "  </ns0:tracks>\r\n</ns0:SongProject>\r\n";
        section.getChildFile (name + ".songprj").replaceWithText (xml);
    }
    return wavs;
}

/** Same size, same modification time to the nanosecond, no longer a wav file. */
bool garble (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat before;
    if (::stat (path.c_str(), &before) != 0)
        return false;
    juce::MemoryBlock junk ((size_t) before.st_size);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) (i * 7 + 3);
    // Written in place without a sync (the juce stream syncs on flush, which takes minutes here).
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written =
        ::pwrite (fd, junk.getData(), junk.getSize(), 0) == (ssize_t) junk.getSize();
    ::close (fd);
    if (! written)
        return false;
    const timespec times[] = { before.st_atim, before.st_mtim };
    return ::utimensat (AT_FDCWD, path.c_str(), times, 0) == 0;
}

struct Run
{
    juce::String output;
    int exitCode = -1;
    double seconds = 0.0;
    double cpuSeconds = 0.0; // user + system time of the command (steady on a busy machine)
};

/** Runs a command to its end, reading its standard output as a user's shell would: started with
    posix_spawn (no copy of this process's memory, which a fork of a process that has just
    generated a library pays for), output read in large pieces, processor times from wait4. */
Run runCommand (const juce::StringArray& command)
{
    Run run;
    int pipeFds[2];
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> args;
    for (auto& a : command)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pid_t pid = -1;
    const int spawned = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);
    if (spawned != 0)
    {
        ::close (pipeFds[0]);
        return run;
    }
    juce::MemoryOutputStream out;
    std::vector<char> buffer (1 << 16);
    for (;;)
    {
        const auto got = ::read (pipeFds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.write (buffer.data(), (size_t) got);
    }
    ::close (pipeFds[0]);
    int status = 0;
    rusage usage {};
    while (::wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR)
    {}
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    run.output = out.toString();
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.cpuSeconds = (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1.0e6
                     + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1.0e6;
    return run;
}

struct PythonTimes
{
    double parse = 0.0, parseCpu = 0.0, whole = 0.0;
};

/** Seconds (wall and processor) Python spends parsing every project file, its start-up and
    the file search not counted, and the whole python3 run. */
PythonTimes pythonParseSeconds (const juce::File& projectLib)
{
    const juce::String script = "import xml.etree.ElementTree as ET, glob, time\n"
                                "files = glob.glob(r'"
                                + projectLib.getFullPathName()
                                + "/**/*.songprj', recursive=True)\n"
                                  "t = time.perf_counter(); c = time.process_time()\n"
                                  "for f in files: ET.parse(f)\n"
                                  "print(time.perf_counter() - t, time.process_time() - c)\n";
    auto run = runCommand ({ "python3", "-c", script });
    auto times = juce::StringArray::fromTokens (run.output.trim(), " ", {});
    return { times[0].getDoubleValue(), times[1].getDoubleValue(), run.seconds };
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    const auto songs = argc > 1 ? juce::String (argv[1]).getIntValue() : 2000;
    const auto tracks = argc > 2 ? juce::String (argv[2]).getIntValue() : 24;
    const auto work = argc > 3 ? juce::File (argv[3])
                               : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("plexa2-bench-library");
    const auto pairs = argc > 4 ? juce::jmax (1, juce::String (argv[4]).getIntValue()) : 5;

    const auto cli = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                         .getSiblingFile ("plexa2-cli");
    if (! cli.existsAsFile())
    {
        std::cerr << "plexa2-cli not found beside this program: " << cli.getFullPathName()
                  << std::endl;
        return 2;
    }

    work.deleteRecursively();
    const auto projectLib = work.getChildFile ("ProjectLib");
    const auto audioLib = work.getChildFile ("AudioLib");
    std::cout << "generating " << songs << " songs x " << tracks << " tracks in "
              << work.getFullPathName() << std::endl;
    const auto wavs = generate (projectLib, audioLib, songs, tracks);

    const juce::StringArray scan { cli.getFullPathName(),
                                   "--settings",
                                   work.getChildFile ("none.settings").getFullPathName(),
                                   "--project-lib",
                                   projectLib.getFullPathName(),
                                   "--audio-lib",
                                   audioLib.getFullPathName(),
                                   "--json",
                                   "scan-library" };
    const auto first = runCommand (scan);
    std::cout << "first scan (opens every wav file, stores the facts): " << first.seconds
              << " s, exit " << first.exitCode << ", " << first.output.length()
              << " characters of JSON" << std::endl;
    if (first.exitCode != 0 || ! first.output.contains ("\"songs\""))
    {
        std::cerr << "the first scan failed" << std::endl;
        return 1;
    }

    for (auto& wav : wavs)
        if (! garble (wav))
        {
            std::cerr << "could not overwrite " << wav.getFullPathName() << std::endl;
            return 1;
        }

    std::vector<double> ratios, cpuRatios, wholeRatios;
    bool opened = false;
    for (int pair = 1; pair <= pairs; ++pair)
    {
        const auto again = runCommand (scan);
        const auto python = pythonParseSeconds (projectLib);
        const bool same = again.exitCode == first.exitCode && again.output == first.output;
        opened |= ! same;
        if (python.parse > 0.0 && python.parseCpu > 0.0)
        {
            ratios.push_back (again.seconds / python.parse);
            cpuRatios.push_back (again.cpuSeconds / python.parseCpu);
            wholeRatios.push_back (again.seconds / python.whole);
        }
        std::cout << "pair " << pair << ": scan-library " << again.seconds << " s (cpu "
                  << again.cpuSeconds << " s); python xml.etree parse " << python.parse
                  << " s (cpu " << python.parseCpu << " s, whole python3 run " << python.whole
                  << " s); ratio " << (python.parse > 0.0 ? again.seconds / python.parse : 0.0)
                  << (same ? "" : "  [OUTPUT DIFFERS: a wav file was opened]") << std::endl;
    }

    if (ratios.empty())
    {
        std::cerr << "python3 gave no time" << std::endl;
        return 2;
    }
    std::cout << "ratio scan-library (second scan, whole command) / python parse: median "
              << median (ratios) << ", best " << *std::min_element (ratios.begin(), ratios.end())
              << ", worst " << *std::max_element (ratios.begin(), ratios.end()) << std::endl;
    std::cout << "the same in processor time: median " << median (cpuRatios)
              << "; against the whole python3 run (wall): median " << median (wholeRatios)
              << std::endl;
    std::cout << "second scans opened no wav file: " << (opened ? "NO" : "yes") << std::endl;

    if (std::getenv ("PLEXA2_BENCH_KEEP") == nullptr) // kept for profiling the command by hand
        work.deleteRecursively();
    return opened ? 1 : 0;
}
