// Scans a generated device disk (default 500 songs: half Orvex songs of three 24-channel segments,
// half Quen songs of 16 track files) and reports the scan time and the bytes the scan read, against
// `find TARGET -name '*.set' -exec cat {} +` plus `soxi` on every wav file, in the same run.
//
// usage: bench_target_scan [songs] [frames per file] [work folder]

#include "target/AllTargetCollection.h"
#include <cstdlib>
#include <iostream>

namespace
{
// Writes a silent 24-bit, 48 kHz wav file with the given channel and frame counts, creating the
// parent folder first. The writer owns the output stream it was given.
void writeWav (const juce::File& file, int channels, int frames)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), 48000.0, (unsigned int) channels, 24, {}, 0));
    juce::AudioBuffer<float> buffer (channels, frames);
    // A new AudioBuffer's samples are not initialised, so they are cleared to make every file
    // silent and alike.
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// The song's .set file is named after its folder. Its two switch points at frames and 2 * frames
// split the song into three segments; for example, 4800 frames gives switches 4800 and 9600. The
// three 24-channel files "<name>(0001).wav" to "(0003).wav" each hold one segment.
void writeOrvexSong (const juce::File& folder, int frames)
{
    auto name = folder.getFileName();
    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<song_settings><version>2.0</version><target_device>Orvex</target_device>"
        << "<song_name>" << name
        << "</song_name><sampling_rate>48000</sampling_rate><resolution>24</resolution>"
        << "<wave_file_switches><switch>" << frames << "</switch><switch>" << 2 * frames
        << "</switch></wave_file_switches><channels>";
    // One entry per channel, with ids and output channels 0 to 23.
    for (int c = 0; c < 24; ++c)
        xml << "<channel id=\"" << c << "\"><output_channel>" << c
            << "</output_channel><track_name>T" << c
            << "</track_name><monitor_volume>-12.0</monitor_volume><monitor_mute>0</monitor_mute><monitor_pan>0</monitor_pan></channel>";
    xml << "</channels></song_settings>\r\n";
    folder.createDirectory();
    folder.getChildFile (name + ".set").replaceWithText (xml.toString());
    for (int n = 1; n <= 3; ++n)
        writeWav (folder.getChildFile (name + "(000" + juce::String (n) + ").wav"), 24, frames);
}

// Writes 16 mono track files and one "song.set" that lists a level, pan and mute for channel ids 1
// to 16. The folder itself comes into being in the first writeWav call, before song.set is written
// after the loop.
void writeQuenSong (const juce::File& folder, int frames)
{
    juce::MemoryOutputStream levels, pans, mutes;
    for (int c = 1; c <= 16; ++c)
    {
        levels << "<chan id=\"" << c << "\">-6.0</chan>";
        pans << "<chan id=\"" << c << "\">0</chan>";
        mutes << "<chan id=\"" << c << "\">0</chan>";
        // For c = 3 the file is "Track3_03.wav"; the second number is padded to two digits.
        writeWav (folder.getChildFile ("Track" + juce::String (c) + "_"
                                       + juce::String (c).paddedLeft ('0', 2) + ".wav"),
                  1,
                  frames);
    }
    folder.getChildFile ("song.set")
        .replaceWithText (
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<song_settings><target_device>Quen-A</target_device><song_name>"
            + folder.getFileName() + "</song_name><output_level>" + levels.toString()
            + "</output_level><monitor_pan>" + pans.toString() + "</monitor_pan><channel_mute>"
            + mutes.toString() + "</channel_mute></song_settings>\r\n");
}

/** Bytes this process has read so far (all read calls, cached or not). */
juce::int64 bytesRead()
{
    // Reads the Linux per-process counter rchar, which counts the bytes passed through read calls
    // whether or not they came from the page cache. Without that line it returns -1.
    for (auto line : juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString()))
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

juce::int64 totalSize (const juce::File& folder, const juce::String& pattern)
{
    juce::int64 size = 0;
    // Searches recursively (true) for files that match the wildcard pattern, for example "*.wav".
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, pattern))
        size += entry.getFileSize();
    return size;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    // Arguments that are not numbers give 0 through getIntValue.
    auto songs = argc > 1 ? juce::String (argv[1]).getIntValue() : 500;
    auto frames = argc > 2 ? juce::String (argv[2]).getIntValue() : 4800;
    auto work = argc > 3 ? juce::File (argv[3])
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2-bench-target");
    // The folder left by an earlier run is removed, so the counts and sizes cover only this run's
    // files.
    work.deleteRecursively();
    auto target = work.getChildFile ("Target");

    std::cout << "generating " << songs << " songs (" << frames << " frames per wav file) in "
              << target.getFullPathName() << std::endl;
    for (int s = 0; s < songs; ++s)
    {
        auto name = "Song " + juce::String (s);
        // Even numbers become Orvex songs under MultiTrack and odd numbers become Quen songs under
        // Recording, so the default 500 songs give 250 of each. s / 100 groups them into sets;
        // song 250 goes into "Set 2".
        if (s % 2 == 0)
            writeOrvexSong (target.getChildFile ("MultiTrack/Set " + juce::String (s / 100))
                                .getChildFile (name),
                            frames);
        else
            writeQuenSong (
                target.getChildFile ("Recording/Set " + juce::String (s / 100)).getChildFile (name),
                frames);
    }
    auto wavBytes = totalSize (target, "*.wav");
    auto setBytes = totalSize (target, "*.set");

    // The counter is taken only after generation and the size sums, so scanRead holds the scan's
    // own reads plus the small read of /proc itself.
    auto readBefore = bytesRead();
    auto start = juce::Time::getMillisecondCounterHiRes();
    AllTargetCollection collection;
    collection.setRoot (target.getFullPathName());
    collection.scanNow();
    auto scanSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    auto scanRead = bytesRead() - readBefore;

    int found = 0, withMessages = 0;
    // A std::function is used so the lambda can call itself. found counts multitrack nodes at any
    // depth, and withMessages counts nodes of any type that carry messages.
    std::function<void (const TargetTreeNode&)> count = [&] (const TargetTreeNode& node) {
        for (auto* child : node.children)
        {
            found += child->nodeType == TargetTreeNode::multitrackNode ? 1 : 0;
            withMessages += child->messages.isEmpty() ? 0 : 1;
            count (*child);
        }
    };
    count (*collection.getRootNode());

    juce::ChildProcess shell;
    // The root path is single-quoted for sh, because the work folder may contain spaces. find
    // hands the song paths, which have spaces too, to cat and soxi directly, without a shell.
    auto quoted = target.getFullPathName().quoted ('\'');
    juce::StringArray command { "sh",
                                "-c",
                                "find " + quoted
                                    + " -name '*.set' -exec cat {} + > /dev/null && find " + quoted
                                    + " -name '*.wav' -exec soxi {} + > /dev/null" };
    auto shellStart = juce::Time::getMillisecondCounterHiRes();
    // Waits at most 600000 ms, that is ten minutes. shellOk is true only if the process started,
    // finished in that time and exited with 0.
    auto shellOk = shell.start (command, 0) && shell.waitForProcessToFinish (600000)
                   && shell.getExitCode() == 0;
    auto shellSeconds = (juce::Time::getMillisecondCounterHiRes() - shellStart) / 1000.0;

    std::cout << "songs found: " << found << " of " << songs
              << ", nodes with messages: " << withMessages << std::endl;
    std::cout << "scan: " << scanSeconds << " s, read " << scanRead << " bytes (set files "
              << setBytes << " bytes, wav files " << wavBytes << " bytes)" << std::endl;
    if (shellOk)
        std::cout << "find + cat + soxi: " << shellSeconds
                  << " s; ratio scan / shell: " << scanSeconds / shellSeconds
                  << " (below 1 is faster)" << std::endl;
    else
        std::cout << "find + cat + soxi failed (is sox installed?)" << std::endl;

    // Setting PLEXA2_BENCH_KEEP keeps the generated disk for inspection.
    if (std::getenv ("PLEXA2_BENCH_KEEP") == nullptr)
        work.deleteRecursively();
    // Exits with 0 only when every generated song was found as a multitrack node and no node
    // reported messages.
    return found == songs && withMessages == 0 ? 0 : 1;
}
