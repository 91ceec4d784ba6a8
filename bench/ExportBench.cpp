// Exports a 24-track song (10 minutes at 48 kHz/24-bit by default) the way the program does and
// races, in the same run, the tools that do the nearest job:
//   - the Orvex export (direct pipeline, segments split at 2^31 bytes) against `sox -M` merging
//     the same tracks into one file, and against `cat` of the inputs into one file (the practical
//     limit: reading and writing every byte once);
//   - the Quen-B export (one file per track) against `cp` of the tracks;
//   - the export with resampling to 44.1 kHz against `sox -M ... rate -v 44100` and ffmpeg's
//     soxr resampler with the same filter, one track at a time;
//   - the Orvex export without and with verification after copying (the read back).
// It prints the times, the ratios and the peak resident memory of this process.
//
// Usage: bench_export [seconds per track, default 600] [tracks, default 24] [work folder]
//                     [races, default "direct,verify,split,quen,resampling"]

#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPaths.h"
#include "export/ExportTask.h"
#include "export/Exportjob_Song.h"
#include "library/SongProject.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <sys/resource.h>

namespace
{
// The rate of the generated tracks, also used to turn seconds into frames.
constexpr double rate = 48000.0;
constexpr int blockFrames = 4096;

// Writes a mono 24-bit track of a sine at 55 x (index + 1) Hz with a little noise, block by block;
// returns false as soon as the writer cannot be made or a block fails to write.
bool writeTrack (const juce::File& file, int index, int seconds)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // Seeding with index + 1 gives each track the same noise on every run, and different noise
    // from the other tracks.
    juce::Random random (index + 1);
    juce::AudioBuffer<float> block (1, blockFrames);
    // Track 0 gets 55 Hz and track 23 gets 1320 Hz; peaks stay under 0.4 + 0.05 = 0.45.
    const double f = 55.0 * (index + 1);
    const auto total = (juce::int64) seconds * (juce::int64) rate;
    // 600 s give 28,800,000 frames: 7,031 full blocks of 4096 and a last block of 1,024, which the
    // jmin below cuts to size.
    for (juce::int64 pos = 0; pos < total; pos += blockFrames)
    {
        const int n = (int) juce::jmin ((juce::int64) blockFrames, total - pos);
        for (int i = 0; i < n; ++i)
            block.setSample (0,
                             i,
                             (float) (0.4
                                          * std::sin (juce::MathConstants<double>::twoPi * f
                                                      * (double) (pos + i) / rate)
                                      + 0.1 * (random.nextFloat() - 0.5f)));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

/** Writes back every dirty page first, so that no run pays for the one before it. */
void settle() { std::system ("sync"); }

// Syncs first, outside the timing, then times the command with its output discarded; a non-zero
// exit status, such as from a missing tool, gives -1, which printRace shows as n/a.
double timeShell (const juce::String& command)
{
    settle();
    auto start = juce::Time::getMillisecondCounterHiRes();
    auto rc = std::system ((command + " >/dev/null 2>&1").toRawUTF8());
    auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return rc == 0 ? seconds : -1.0;
}

juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// Starts each run from an emptied root and a synced disk, then times only started() and run() of a
// task holding a single song job, on this thread; finished() is left out of the time. title
// receives the task's title and its report lines joined by " | ".
double timeExport (
    int model, SongProject& song, const juce::File& root, juce::String& title, bool verify = false)
{
    root.deleteRecursively();
    root.createDirectory();
    settle();
    ExportTask task (nullptr);
    auto* job = new Exportjob_Song (
        model, song, ExportPaths::getSongTargetFile (root, model, song), false, 0);
    job->setVerifyAfterWriting (verify);
    task.addJob (job);
    auto start = juce::Time::getMillisecondCounterHiRes();
    task.started();
    task.run();
    auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    task.finished();
    title = task.getTitle()
            + (task.getReport().isEmpty() ? juce::String()
                                          : " " + task.getReport().joinIntoString (" | "));
    return seconds;
}

// Prints the ratio ours / theirs, so below 1 means the export was faster: 12.0 s against 24.0 s
// prints 0.50.
void printRace (const char* what, double ours, const char* other, double theirs)
{
    std::cout << "  " << what << ": " << juce::String (ours, 2) << " s, " << other << ": "
              << (theirs < 0 ? juce::String ("n/a")
                             : juce::String (theirs, 2) + " s  ratio (ours/theirs) "
                                   + juce::String (ours / theirs, 2))
              << std::endl;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    // atoi gives 0 for text that is not a number.
    const int seconds = argc > 1 ? std::atoi (argv[1]) : 600;
    const int tracks = argc > 2 ? std::atoi (argv[2]) : 24;
    auto work = argc > 3 ? juce::File (argv[3])
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2_export_bench");
    const juce::String races =
        argc > 4 ? juce::String (argv[4]) : "direct,verify,split,quen,resampling";
    // Races are picked by exact comma-separated names; the list is split again on each call.
    auto wanted = [&races] (const char* race) {
        return juce::StringArray::fromTokens (races, ",", {}).contains (race);
    };
    work.deleteRecursively();
    // A private settings file: the export reads the library locations from the settings.
    juce::TemporaryFile settingsFile (".settings");
    auto options = Settings::getStorageOptions();
    options.folderName = settingsFile.getFile().getParentDirectory().getFullPathName();
    options.applicationName = settingsFile.getFile().getFileNameWithoutExtension();
    juce::ApplicationProperties properties;
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
    auto sources = work.getChildFile ("tracks");
    sources.createDirectory();

    std::cout << "Generating " << tracks << " tracks of " << seconds << " s (48 kHz, 24-bit)..."
              << std::endl;
    juce::StringArray inputs;
    SongProject orvex (SampleRateCode::SR48000,
                       ResolutionCode::Bits24,
                       ProjectType::MultitrackSong,
                       DeviceModel::Orvex);
    orvex.songName = "Bench";
    orvex.durationSeconds = seconds;
    for (int t = 0; t < tracks; ++t)
    {
        // Two-digit numbering keeps the names in track order when sorted.
        auto file =
            sources.getChildFile ("track" + juce::String (t + 1).paddedLeft ('0', 2) + ".wav");
        // A failed track ends the run with exit code 1 and leaves the work folder in place.
        if (! writeTrack (file, t, seconds))
            return 1;
        inputs.add (quoted (file));
        orvex.addTrack (t, "T" + juce::String (t + 1), 0.0f, false, 0.0f, file, {}, 6, -1);
    }
    // A copy of the song for the per-track model, cut to the first 16 tracks and pointing at the
    // same audio files.
    SongProject quen (orvex);
    quen.deviceModel = DeviceModel::QuenB;
    quen.removeAllTracks();
    for (int t = 0; t < juce::jmin (16, tracks); ++t)
        quen.addTrack (t,
                       "T" + juce::String (t + 1),
                       0.0f,
                       false,
                       0.0f,
                       orvex.tracks[t]->audioFile,
                       {},
                       6,
                       -1);
    // The same tracks with the song's rate set to 44.1 kHz, so the export has to resample.
    SongProject resampled (orvex);
    resampled.samplingRate = SampleRateCode::SR44100;

    const auto out = work.getChildFile ("out");
    // Quoted paths joined by spaces, ready for the shell; quenInputs holds only the first min(16,
    // tracks) of them, the ones the per-track song uses.
    const auto all = inputs.joinIntoString (" ");
    const auto quenInputs =
        juce::StringArray (inputs.begin(), juce::jmin (16, tracks)).joinIntoString (" ");
    juce::String title;

    if (wanted ("direct"))
    {
        std::cout << "Orvex export (direct pipeline), " << tracks << " tracks:" << std::endl;
        auto direct = timeExport (DeviceModel::Orvex, orvex, work.getChildFile ("disk"), title);
        std::cout << "  " << title << std::endl;
        // Counts the wav segments the export wrote into its song folder before that folder is
        // deleted.
        auto segments = work.getChildFile ("disk/MultiTrack/Bench")
                            .findChildFiles (juce::File::findFiles, false, "*.wav")
                            .size();
        std::cout << "  segments written: " << segments << std::endl;
        work.getChildFile ("disk").deleteRecursively();
        // Each tool's output is deleted before the next command, so no run starts with the
        // previous one's file still on disk.
        auto sox = timeShell ("sox -M " + all + " " + quoted (out.withFileExtension ("wav")));
        out.withFileExtension ("wav").deleteFile();
        auto cat = timeShell ("cat " + all + " > " + quoted (out.withFileExtension ("raw")));
        out.withFileExtension ("raw").deleteFile();
        printRace ("export", direct, "sox -M", sox);
        printRace ("export", direct, "cat (practical limit)", cat);
    }

    // Verification after copying reads every segment back from the disk (its cached pages
    // dropped first): the same export without and with it.
    if (wanted ("verify"))
    {
        std::cout << "Orvex export without and with verification, " << tracks
                  << " tracks:" << std::endl;
        auto plain = timeExport (DeviceModel::Orvex, orvex, work.getChildFile ("disk"), title);
        std::cout << "  without: " << juce::String (plain, 2) << " s  " << title << std::endl;
        // The same export with verify set; the 1.5 target is only printed, not checked.
        auto verified =
            timeExport (DeviceModel::Orvex, orvex, work.getChildFile ("disk"), title, true);
        std::cout << "  with:    " << juce::String (verified, 2) << " s  " << title << std::endl;
        std::cout << "  ratio (verified/unverified) " << juce::String (verified / plain, 2)
                  << "  (target <= 1.5)" << std::endl;
        work.getChildFile ("disk").deleteRecursively();
    }

    // At 32 bits the same song passes 2^31 bytes: a real run of the segment split.
    if (wanted ("split"))
    {
        SongProject wide (orvex);
        // At 32 bits the default 600 s x 48000 frames x 24 tracks x 4 bytes come to 2,764,800,000
        // bytes, over 2^31 = 2,147,483,648; at 24 bits they are 2,073,600,000, just under.
        wide.resolution = ResolutionCode::Bits32;
        std::cout << "Orvex export at 32-bit (crosses 2^31 bytes):" << std::endl;
        auto splitTime = timeExport (DeviceModel::Orvex, wide, work.getChildFile ("disk"), title);
        std::cout << "  " << title << std::endl;
        juce::int64 frames = 0;
        auto files = work.getChildFile ("disk/MultiTrack/Bench")
                         .findChildFiles (juce::File::findFiles, false, "*.wav");
        // Sorted by name so the segments print in order.
        files.sort();
        for (auto& f : files)
        {
            std::unique_ptr<juce::AudioFormatReader> r (
                juce::WavAudioFormat().createReaderFor (f.createInputStream().release(), true));
            frames += r != nullptr ? r->lengthInSamples : 0;
            std::cout << "  " << f.getFileName() << ": " << f.getSize() << " bytes"
                      << (f.getSize() > ((juce::int64) 1 << 31) ? "  OVER 2^31" : "") << std::endl;
        }
        std::cout << "  " << juce::String (splitTime, 2) << " s, frames in all segments " << frames
                  << " of " << (juce::int64) seconds * 48000 << std::endl;
        work.getChildFile ("disk").deleteRecursively();
    }

    if (wanted ("quen"))
    {
        std::cout << "Quen-B export (per-track files), " << juce::jmin (16, tracks)
                  << " tracks:" << std::endl;
        auto perTrack = timeExport (DeviceModel::QuenB, quen, work.getChildFile ("disk"), title);
        std::cout << "  " << title << std::endl;
        work.getChildFile ("disk").deleteRecursively();
        out.createDirectory();
        // cp of the same tracks, at most 16, into one folder is the reference for the per-track
        // export.
        auto cp = timeShell ("cp " + quenInputs + " " + quoted (out));
        out.deleteRecursively();
        printRace ("export", perTrack, "cp", cp);
    }

    if (wanted ("resampling"))
    {
        std::cout << "Export with resampling to 44.1 kHz, " << tracks << " tracks:" << std::endl;
        auto withResampling =
            timeExport (DeviceModel::Orvex, resampled, work.getChildFile ("disk"), title);
        std::cout << "  " << title << std::endl;
        work.getChildFile ("disk").deleteRecursively();
        // sox merges all tracks and resamples in one command, while ffmpeg converts one track at a
        // time, each run overwriting the same output file.
        auto soxRate = timeShell ("sox -M " + all + " " + quoted (out.withFileExtension ("wav"))
                                  + " rate -v 44100");
        out.withFileExtension ("wav").deleteFile();
        double ffmpeg = 0.0;
        for (auto& input : inputs)
        {
            auto t = timeShell (
                "ffmpeg -nostdin -y -i " + input
                + " -af aresample=44100:resampler=soxr:precision=29:cutoff=0.98 -c:a pcm_s24le "
                + quoted (out.withFileExtension ("wav")));
            // One failed ffmpeg run makes the whole sum -1, printed as n/a, instead of a partial
            // total.
            if (t < 0)
            {
                ffmpeg = -1.0;
                break;
            }
            ffmpeg += t;
        }
        out.withFileExtension ("wav").deleteFile();
        printRace ("export", withResampling, "sox -M rate -v", soxRate);
        printRace ("export", withResampling, "ffmpeg soxr (one track at a time)", ffmpeg);
    }

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // ru_maxrss counts kilobytes on Linux, so dividing by 1024 gives megabytes.
    std::cout << "Peak resident memory of this process: " << usage.ru_maxrss / 1024 << " MB"
              << std::endl;
    // The targets are printed for reading only; the exit code stays 0 whatever the times.
    std::cout << "Targets: direct <= 0.5 x sox -M, Quen <= 1.5 x cp, resampling <= 0.75 x ffmpeg."
              << std::endl;
    work.deleteRecursively();
    Settings::attachPropertiesHolder (nullptr);
    return 0;
}
