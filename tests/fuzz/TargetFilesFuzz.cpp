// libFuzzer target: the readers of device set files and ".play" playlists on arbitrary bytes.
// Everything on a device disk is outside input, so whatever the bytes, reading must neither crash
// nor hang nor grow without bound, no name read must point out of its song folder, no playlist
// entry may resolve outside the target, and what was read must survive being written back.
//
// The first byte picks the reader: 0 an Orvex set file, 1 a Quen set file, 2 a playlist.
#include "core/FileFunctions.h"
#include "diagnostics/PerfTracker.h"
#include "target/TargetLayout.h"
#include "target/TargetMTSong.h"
#include "target/TargetPlaylist.h"
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
juce::File base, root;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void writeWav (const juce::File& file, int channels)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), 48000.0, (unsigned int) channels, 24, {}, 0));
    juce::AudioBuffer<float> buffer (channels, 64);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, 64);
}

bool inFolder (const juce::File& file, const juce::File& folder)
{
    return file == juce::File() || file.getParentDirectory() == folder;
}

void checkSong (const TargetMTSong& song, const juce::File& songFolder)
{
    check (song.channels.size() <= TargetMTSong::maxChannelId + 1);
    check (song.waveFileSwitches.size() < TargetMTSong::maxSegments);
    check (inFolder (song.getMidiFile(), songFolder));
    for (int i = 0; i < song.channels.size(); ++i)
        check (inFolder (song.getTrackFile (i), songFolder));
    for (auto& f : song.getAudioFileList())
        check (inFolder (f, songFolder));
    for (int i = 1; i < song.channels.size(); ++i)
        check (song.channels[i - 1].id < song.channels[i].id);
    song.getSizeOnDisk();
    song.getDurationSeconds (true);
}

void fuzzSetFile (const juce::File& setFile)
{
    juce::StringArray messages;
    auto song = TargetMTSong::load (setFile, messages);
    // An empty input leaves no file (writing no bytes deletes it): then there is no song.
    check ((song != nullptr) == setFile.existsAsFile());
    if (song == nullptr)
        return;
    checkSong (*song, setFile.getParentDirectory());

    // Whatever was read can be written and read again.
    auto copy = root.getChildFile ("Copy/Copy.set");
    copy.deleteFile();
    if (song->saveSetFile (copy) && copy.existsAsFile())
    {
        juce::StringArray again;
        auto back = TargetMTSong::load (copy, again);
        check (back != nullptr);
        checkSong (*back, copy.getParentDirectory());
    }
}

void fuzzPlayFile (const juce::File& playFile)
{
    auto playlist = TargetPlaylist::load (playFile, root);
    check ((playlist != nullptr) == playFile.existsAsFile());
    if (playlist == nullptr)
        return;
    for (auto* entry : playlist->entries)
        check (entry->resolvedFile == juce::File()
               || TargetLayout::isInsideFolder (entry->resolvedFile, root));
    playlist->getSizeOnDisk();

    auto copy = root.getChildFile ("#PLAYLISTS/Copy.play");
    if (playlist->savePlayFile (copy))
    {
        auto back = TargetPlaylist::load (copy, root);
        check (back != nullptr && back->entries.size() == playlist->entries.size());
        for (auto* entry : back->entries)
            check (entry->resolvedFile == juce::File()
                   || TargetLayout::isInsideFolder (entry->resolvedFile, root));
    }
    auto clone = playlist->clone();
    check (clone->entries.size() == playlist->entries.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto shm = juce::File ("/dev/shm");
    auto tmp = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    base = tmp.getChildFile ("plexa2-targetfuzz-" + juce::String ((int) getpid()));
    root = base.getChildFile ("Target");
    // A few real songs for the readers to find, and a secret beside the target to stay away from.
    writeWav (root.getChildFile ("MultiTrack/Song/Song(0001).wav"), 2);
    writeWav (root.getChildFile ("Recording/Song/Kick_01.wav"), 1);
    writeWav (root.getChildFile ("Music/Hit.wav"), 2);
    base.getChildFile ("secret/secret.set").create();
    PerfTracker::getInstance(); // created once here, so it is not taken for a leak of one input
    std::atexit ([] { base.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Larger inputs only slow the search down; the readers' size limits have tests of their own.
    if (size < 1 || size > 1 << 16)
        return 0;
    const auto kind = data[0] % 3;
    const juce::File file = kind == 0   ? root.getChildFile ("MultiTrack/Song/Song.set")
                            : kind == 1 ? root.getChildFile ("Recording/Song/song.set")
                                        : root.getChildFile ("#PLAYLISTS/Gig.play");
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data + 1, size - 1))
        return 0;
    if (kind == 2)
        fuzzPlayFile (file);
    else
        fuzzSetFile (file);
    return 0;
}
