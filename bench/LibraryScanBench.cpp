// Scans a generated library of songs (default 2,000 songs x 24 tracks) twice and reports how many
// wav files each scan opened, and the scan time against Python's xml.etree.ElementTree parsing
// the same project files in the same run.
//
// usage: bench_library_scan [songs] [tracks] [work folder]

#include "core/Settings.h"
#include "diagnostics/PerfTracker.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include <ctime>
#include <iostream>

namespace
{
/** CPU seconds of the whole process (every thread of the scan): steadier than wall time on a busy
 * machine. */
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1.0e9;
}

double lastScanCpu = 0.0;

juce::int64 countOf (const juce::String& label)
{
    for (auto line : juce::StringArray::fromLines (PerfTracker::getInstance()->createReport()))
        if (line.startsWith (label + ": #"))
            return line.fromFirstOccurrenceOf ("#", false, false).getLargeIntValue();
    return 0;
}

void writeTinyWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    juce::AudioBuffer<float> buffer (1, 48);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, 48);
}

void generate (const juce::File& projectLib, const juce::File& audioLib, int songs, int tracks)
{
    auto section = projectLib.getChildFile ("Orvex/Multitrack Songs");
    section.createDirectory();
    for (int s = 0; s < songs; ++s)
    {
        auto name = "Song " + juce::String (s);
        auto dir = audioLib.getChildFile (name);
        dir.createDirectory();
        juce::String xml;
        xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:SongProject xmlns:ns0=\"x\">\r\n"
            << "  <ns0:song_name>" << name
            << "</ns0:song_name>\r\n  <ns0:song_type>multitrack</ns0:song_type>\r\n"
            << "  <ns0:sampling_rate>48000</ns0:sampling_rate>\r\n  <ns0:resolution>24</ns0:resolution>\r\n"
            << "  <ns0:duration_seconds>0.001</ns0:duration_seconds>\r\n  <ns0:tracks>\r\n";
        for (int t = 0; t < tracks; ++t)
        {
            auto wav = dir.getChildFile ("Track" + juce::String (t) + ".wav");
            writeTinyWav (wav);
            xml << "    <ns0:track id=\"" << t << "\"><ns0:channel>" << t
                << "</ns0:channel><ns0:audiofile>{$AudioLib}/" << name << "/Track" << t
                << ".wav</ns0:audiofile><ns0:validationtimestamp>0</ns0:validationtimestamp><ns0:samplingrate>6</ns0:samplingrate>"
                << "<ns0:trackname>T" << t << "</ns0:trackname></ns0:track>\r\n";
        }
        xml << "  </ns0:tracks>\r\n</ns0:SongProject>\r\n";
        section.getChildFile (name + ".songprj").replaceWithText (xml);
    }
}

/** One scan, then the validation of every song as the explorer does it. Returns the seconds
    of the scan alone; the validation's seconds go to validationSeconds. */
double scanAndValidate (int& invalid, double& validationSeconds)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    auto cpuStart = processCpuSeconds();
    AllProjectCollection collection;
    collection.getSongLibrary().scanNow();
    lastScanCpu = processCpuSeconds() - cpuStart;
    auto scanned = juce::Time::getMillisecondCounterHiRes();
    invalid = 0;
    collection.getSongLibrary().getRoot()->forEachSong ([&] (SongProject& song) {
        invalid += song.validate (LibraryPaths::getDeviceModelOfFile (song.projectFile)) ? 0 : 1;
        song.flushPendingSave();
    });
    validationSeconds = (juce::Time::getMillisecondCounterHiRes() - scanned) / 1000.0;
    return (scanned - start) / 1000.0;
}

/** Wall and CPU seconds of Python parsing every project file, as "wall cpu". */
juce::String pythonParseSeconds (const juce::File& projectLib)
{
    juce::ChildProcess python;
    juce::String script = "import xml.etree.ElementTree as ET, glob, time\n"
                          "files = glob.glob(r'"
                          + projectLib.getFullPathName()
                          + "/**/*.songprj', recursive=True)\n"
                            "t = time.perf_counter(); c = time.process_time()\n"
                            "for f in files: ET.parse(f)\n"
                            "print(time.perf_counter() - t, time.process_time() - c)\n";
    juce::StringArray command;
    command.add ("python3");
    command.add ("-c");
    command.add (script);
    if (! python.start (command))
        return {};
    return python.readAllProcessOutput().trim();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    auto songs = argc > 1 ? juce::String (argv[1]).getIntValue() : 2000;
    auto tracks = argc > 2 ? juce::String (argv[2]).getIntValue() : 24;
    auto work = argc > 3 ? juce::File (argv[3])
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2-bench-library");
    work.deleteRecursively();
    auto projectLib = work.getChildFile ("ProjectLib");
    auto audioLib = work.getChildFile ("AudioLib");

    juce::TemporaryFile settingsFile (".settings");
    auto options = Settings::getStorageOptions();
    options.folderName = settingsFile.getFile().getParentDirectory().getFullPathName();
    options.applicationName = settingsFile.getFile().getFileNameWithoutExtension();
    juce::ApplicationProperties properties;
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
    Settings::setProjectLibraryPath (projectLib.getFullPathName());
    Settings::setAudioLibraryPath (audioLib.getFullPathName());

    std::cout << "generating " << songs << " songs x " << tracks << " tracks in "
              << work.getFullPathName() << std::endl;
    generate (projectLib, audioLib, songs, tracks);

    int invalid = 0;
    double validation = 0.0;
    auto opensBefore = countOf ("AudioFile::Load");
    auto first = scanAndValidate (invalid, validation);
    auto opensFirst = countOf ("AudioFile::Load") - opensBefore;
    std::cout << "first scan:  " << first << " s, validation " << validation
              << " s, wav files opened: " << opensFirst << ", invalid songs: " << invalid
              << std::endl;

    auto second = scanAndValidate (invalid, validation);
    auto opensSecond = countOf ("AudioFile::Load") - opensBefore - opensFirst;
    std::cout << "second scan: " << second << " s, validation " << validation
              << " s, wav files opened: " << opensSecond << ", invalid songs: " << invalid
              << std::endl;

    auto secondCpu = lastScanCpu;
    auto python = juce::StringArray::fromTokens (pythonParseSeconds (projectLib), " ", {});
    auto pythonWall = python[0].getDoubleValue(), pythonCpu = python[1].getDoubleValue();
    std::cout << "python xml.etree parse of the same files: " << pythonWall << " s (cpu "
              << pythonCpu << " s)" << std::endl;
    std::cout << "second scan cpu: " << secondCpu << " s" << std::endl;
    if (pythonWall > 0 && pythonCpu > 0)
        std::cout << "ratio second scan / python parse: wall " << second / pythonWall << ", cpu "
                  << secondCpu / pythonCpu << " (below 1 is faster)" << std::endl;

    Settings::attachPropertiesHolder (nullptr);
    work.deleteRecursively();
    return opensSecond == 0 ? 0 : 1;
}
