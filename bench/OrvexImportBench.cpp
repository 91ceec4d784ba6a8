// Races the Orvex import (one 24-channel segment of 10 minutes at 48 kHz/24-bit into 24 mono
// files, through the import task and its writer thread) against ffmpeg's channelsplit writing
// the same 24 files in one pass and `sox in.wav out_k.wav remix k` for each channel, in the
// same run. Prints each time, the ratio to the faster tool and the peak resident memory.
//
// usage: bench_orvex_import [minutes] [work folder]

#include "core/Settings.h"
#include "import/ImportJob_MTSong.h"
#include "import/ImportTask.h"
#include <iostream>
#include <sys/resource.h>

namespace
{
// Used for the generated file, the song settings, the ffmpeg output labels and the sox loop, so
// all four always agree on 24 channels.
constexpr int channels = 24;
// Sets the frame count in main: 10 minutes gives 10 × 60 × 48000 = 28,800,000 frames per channel.
constexpr int rate = 48000;

/** Writes the segment block by block, so the generator itself stays small in memory. */
void writeSegment (const juce::File& file, juce::int64 frames)
{
    juce::WavAudioFormat wav;
    // The stream gets a 1 MiB buffer, so the disk sees large writes. The writer is 24-bit, 24
    // channels, at the sample rate above.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file, 1 << 20), rate, channels, 24, {}, 0));
    constexpr int block = 4096;
    // One block of 4096 ints per channel is reused for the whole file. That keeps the generator at
    // about 24 × 4096 × 4 = 393,216 bytes whatever the length.
    std::vector<std::vector<int>> data (channels, std::vector<int> (block));
    std::vector<const int*> pointers;
    for (auto& d : data)
        pointers.push_back (d.data());
    // The channel pointer array ends in a null entry, which is the form the JUCE writer's write
    // call takes.
    pointers.push_back (nullptr);
    // The fixed seed gives the same samples on every run, so timings compare across runs.
    juce::Random random (1);
    for (juce::int64 pos = 0; pos < frames; pos += block)
    {
        // The last block is short: 28,800,000 frames is 7031 full blocks (28,798,976 frames) plus
        // one block of 1024.
        const int n = (int) juce::jmin ((juce::int64) block, frames - pos);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                data[(size_t) c][(size_t) i] = (random.nextInt() & ~0xff);
        writer->write (pointers.data(), n);
    }
}

juce::File writeSong (const juce::File& disk, juce::int64 frames)
{
    auto folder = disk.getChildFile ("MultiTrack/Bench/Song");
    folder.createDirectory();
    writeSegment (folder.getChildFile ("Song(0001).wav"), frames);
    // The song settings give the frame count as total_sample_count and one channel entry per
    // channel, named T0 to T23 and routed to outputs 0 to 23.
    juce::String xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<song_settings><version>2.0</version>"
        "<target_device>Orvex</target_device><song_name>Song</song_name><sampling_rate>48000</sampling_rate>"
        "<resolution>24</resolution><total_sample_count>"
        + juce::String (frames) + "</total_sample_count><channels>";
    for (int c = 0; c < channels; ++c)
        xml << "<channel id=\"" << c << "\"><output_channel>" << c
            << "</output_channel><track_name>T" << c << "</track_name></channel>";
    xml << "</channels></song_settings>";
    auto set = folder.getChildFile ("Song.set");
    set.replaceWithText (xml);
    return set;
}

double seconds (juce::int64 startTicks)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()
                                                     - startTicks);
}

// Returns -1 if the process fails to start or exits nonzero. Otherwise it returns wall seconds,
// process start-up included. The 0 flag asks for neither output stream.
double runCommand (const juce::StringArray& command)
{
    auto start = juce::Time::getHighResolutionTicks();
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return -1.0;
    process.waitForProcessToFinish (-1);
    return process.getExitCode() == 0 ? seconds (start) : -1.0;
}

// ru_maxrss is the process's peak so far and never falls. main divides it by 1024 to print MB.
long peakResidentKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double minutes = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 10.0;
    auto work = argc > 2 ? juce::File (juce::String (argv[2]))
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2-import-bench");
    work.deleteRecursively();
    work.createDirectory();
    // Truncates toward zero, so a fractional minute count gives a whole number of frames.
    const auto frames = (juce::int64) (minutes * 60.0 * rate);

    juce::ApplicationProperties properties;
    auto options = Settings::getStorageOptions();
    // Settings are stored under the work folder, which is deleted at the end. They are detached in
    // the last lines before `properties` goes out of scope.
    options.folderName = work.getFullPathName();
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
    Settings::setProjectLibraryPath (work.getChildFile ("ProjectLib").getFullPathName());

    std::cout << "Generating " << channels << " channels, " << minutes << " min, 48 kHz/24-bit..."
              << std::endl;
    auto disk = work.getChildFile ("Disk");
    auto set = writeSong (disk, frames);
    auto input = set.getSiblingFile ("Song(0001).wav");
    // Taken after generation, so this peak already includes the generator. The later reading can
    // only be equal or higher.
    const auto rssBefore = peakResidentKiB();

    // Plexa2: the import task with its writer thread.
    juce::StringArray messages;
    auto song = TargetMTSong::load (set, messages);
    auto node = TargetTreeNode::createMultitrack (disk, song, messages);
    auto audioOut = work.getChildFile ("AudioLib");
    double plexa;
    {
        ImportTask task (nullptr);
        // With createProject false, only the audio files are produced and no project file.
        task.addJob (new ImportJob_MTSong (node, "Bench", audioOut, { .createProject = false }));
        auto start = juce::Time::getHighResolutionTicks();
        // started, run and finished are all called on this thread in order, and the timing covers
        // all three.
        task.started();
        task.run();
        task.finished();
        plexa = seconds (start);
        if (! task.succeeded())
        {
            std::cerr << "import failed: " << task.getJobs()[0]->getErrors().joinIntoString ("; ")
                      << std::endl;
            return 1;
        }
        std::cout << "highest writer queue: " << task.getHighestQueueLength() << " write jobs"
                  << std::endl;
    }
    const auto rssAfter = peakResidentKiB();
    // Each tool's output is deleted after its run, so only one set of 24 files is on disk at a
    // time.
    audioOut.deleteRecursively();

    // ffmpeg: one pass, 24 outputs.
    auto ffOut = work.getChildFile ("ffmpeg");
    ffOut.createDirectory();
    juce::StringArray ff { "ffmpeg",         "-y", "-v", "error", "-i", input.getFullPathName(),
                           "-filter_complex" };
    juce::String labels;
    for (int k = 0; k < channels; ++k)
        labels << "[c" << k << "]";
    // The 22.2 layout has 24 channels, so channelsplit gives one labelled output, [c0] to [c23],
    // for each channel.
    ff.add ("channelsplit=channel_layout=22.2" + labels);
    // Each label goes to its own file as 24-bit PCM, matching the import's output.
    for (int k = 0; k < channels; ++k)
        ff.addArray ({ "-map",
                       "[c" + juce::String (k) + "]",
                       "-c:a",
                       "pcm_s24le",
                       ffOut.getChildFile ("out_" + juce::String (k) + ".wav").getFullPathName() });
    const double ffmpeg = runCommand (ff);
    ffOut.deleteRecursively();

    // sox: one run per channel.
    auto soxOut = work.getChildFile ("sox");
    soxOut.createDirectory();
    double sox = 0.0;
    // sox's remix counts channels from 1, so k runs from 1 to 24. The loop stops at the first
    // failure.
    for (int k = 1; k <= channels && sox >= 0.0; ++k)
    {
        auto t = runCommand (
            { "sox",
              input.getFullPathName(),
              soxOut.getChildFile ("out_" + juce::String (k) + ".wav").getFullPathName(),
              "remix",
              juce::String (k) });
        // After a failure the total stays at -1, which the report prints as failed.
        sox = t < 0.0 ? -1.0 : sox + t;
    }
    soxOut.deleteRecursively();

    std::cout << "plexa2 import : " << plexa << " s" << std::endl;
    std::cout << "ffmpeg        : " << ffmpeg << " s" << (ffmpeg < 0 ? " (failed)" : "")
              << std::endl;
    std::cout << "sox remix x24 : " << sox << " s" << (sox < 0 ? " (failed)" : "") << std::endl;
    double fastest = -1.0;
    // Only tools that succeeded count. For example, ffmpeg 30 s and plexa 5 s print 6x, so above 1
    // means the import was faster.
    for (auto t : { ffmpeg, sox })
        if (t > 0.0 && (fastest < 0.0 || t < fastest))
            fastest = t;
    if (fastest > 0.0)
        std::cout << "ratio (faster tool / plexa2): " << fastest / plexa << "x (target >= 5x)"
                  << std::endl;
    std::cout << "peak resident memory: " << rssAfter / 1024 << " MB (before the import "
              << rssBefore / 1024 << " MB; target < 100 MB)" << std::endl;

    Settings::attachPropertiesHolder (nullptr);
    work.deleteRecursively();
    return 0;
}
