// libFuzzer target: the readers of the files on the computer's side on arbitrary bytes: song
// projects (".songprj"), playlist projects (".playlistprj"), mixer presets (".preset", read as the
// preset reading steps describe), the settings file and "sessions.xml". They are all outside
// input, so whatever the bytes, reading must neither crash nor hang nor grow without bound, no
// other file may be read in their place, and what was read must survive being written back.
//
// The first byte picks the reader: 0 song project, 1 playlist project, 2 preset, 3 settings,
// 4 sessions. PLEXA2_FUZZ_READER (songprj, playlistprj, preset, settings, sessions) keeps one
// reader for a long run of its own.
#include "core/SafeXml.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfTracker.h"
#include "import/ImportSessionList.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "library/SongProjectReader.h"
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
enum Reader
{
    songReader,
    playlistReader,
    presetReader,
    settingsReader,
    sessionsReader,
    readerCount
};

const char* const readerNames[] = { "songprj", "playlistprj", "preset", "settings", "sessions" };

juce::File base, library;
int onlyReader = -1;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** What a reading gave, item by item. */
std::vector<std::string> itemsOf (const SongProjectReader& reader)
{
    std::vector<std::string> items;
    for (auto& item : reader.topLevel)
        items.push_back (std::to_string ((int) item.tag) + "=" + std::string (item.text));
    for (int i = 0; i < reader.getNumTracks(); ++i)
    {
        items.push_back ("track");
        for (auto& item : reader.getTrack (i))
            items.push_back (std::to_string ((int) item.tag) + "=" + std::string (item.text));
    }
    return items;
}

void fuzzSong (const juce::File& file)
{
    // The reader of plain project files and expat must agree on every document.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    SongProjectReader plain, viaExpat;
    const bool plainOk = plain.parse (bytes.getData(), bytes.getSize(), true);
    const bool expatOk = viaExpat.parse (bytes.getData(), bytes.getSize(), false);
    check (plainOk == expatOk);
    if (plainOk)
        check (itemsOf (plain) == itemsOf (viaExpat));

    auto song = openSongProject (file, false);
    if (song == nullptr)
        return;
    song->validate (3);
    auto copyFolder = library.getChildFile ("Copy");
    copyFolder.createDirectory();
    if (song->saveAs (copyFolder) == FileResult::Success)
    {
        // Saved under the song's own name.
        auto back = openSongProject (song->projectFile, false);
        // A stereo song's file holds its first track only.
        const auto kept = song->songType == ProjectType::StereoSong
                              ? juce::jmin (1, song->tracks.size())
                              : song->tracks.size();
        check (back != nullptr && back->tracks.size() == kept);
    }
    copyFolder.deleteRecursively();
}

void fuzzPlaylist (const juce::File& file)
{
    PlaylistProject playlist (file, false);
    // Entries may name any file; each must have been read as a song project or dropped.
    for (int i = 0; i < playlist.entries.size(); ++i)
        check (playlist.entries[i]->song != nullptr);
    playlist.getTotalLength();
    auto copy = playlist.clone();
    check (copy->entries.size() == playlist.entries.size());
}

// The preset reading steps, on the tree SafeXml gives; the tree must also come back the same
// from its own text.
void fuzzPreset (const juce::File& file)
{
    auto xml = SafeXml::parseFile (file);
    if (xml == nullptr)
        return;
    juce::Array<float> levels;
    if (xml->hasTagName ("ns0:mixerpreset"))
        for (auto* child : xml->getChildIterator())
            if (child->hasTagName ("ns0:channels"))
                for (auto* channel : child->getChildWithTagNameIterator ("ns0:channel"))
                    levels.add ((float) channel->getDoubleAttribute ("level"));

    // Not on one line: the framework crashes writing text followed by an element that way (the
    // settings reader refuses such values for that reason).
    const auto format = juce::XmlElement::TextFormat().withoutHeader();
    auto once = SafeXml::parseText (xml->toString (format));
    check (once != nullptr);
    auto twice = SafeXml::parseText (once->toString (format));
    check (twice != nullptr && twice->isEquivalentTo (once.get(), false));
}

void fuzzSettings (const juce::File& file)
{
    auto options = Settings::getStorageOptions();
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile values (juce::File(), options);
    auto read = Settings::readValuesInto (values, file);
    // The application keeps exactly the files the companion can read.
    auto aside = Settings::setAsideUnreadableFile (file);
    check ((aside == juce::File()) == read.wasOk());
    aside.deleteFile();
    if (read.failed())
        return;
    Settings::getUserSettings().setValue ("AudioSettings", values.getValue ("AudioSettings"));
    Settings::getAudioSettingsXml();
}

void fuzzSessions (const juce::File& file)
{
    ImportSessionList list;
    list.loadSessions (file);
    const auto count = list.getSessions().size();
    auto copy = library.getChildFile ("copy-sessions.xml");
    if (list.saveSession ("fuzz", copy))
    {
        ImportSessionList back;
        back.loadSessions (copy);
        check (back.getSessions().size() >= count);
    }
    list.buildTree();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto shm = juce::File ("/dev/shm");
    auto tmp = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    base = tmp.getChildFile ("plexa2-libraryfuzz-" + juce::String ((int) getpid()));
    library = base.getChildFile ("ProjectLib");
    library.createDirectory();
    auto wanted = juce::SystemStats::getEnvironmentVariable ("PLEXA2_FUZZ_READER", {});
    for (int i = 0; i < readerCount; ++i)
        if (wanted == readerNames[i])
            onlyReader = i;
    PerfTracker::getInstance(); // created once here, so it is not taken for a leak of one input
    std::atexit ([] { base.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Larger inputs only slow the search down; the size limits have tests of their own.
    if (size < 1 || size > 1 << 16)
        return 0;
    const auto kind = onlyReader >= 0 ? onlyReader : data[0] % readerCount;
    static const char* const fileNames[] = {
        "Song.songprj", "Gig.playlistprj", "Mix.preset", "Plexa2.settings", "sessions.xml"
    };
    auto file = library.getChildFile (fileNames[kind]);
    if (! file.replaceWithData (data + 1, size - 1))
        return 0;
    switch (kind)
    {
        case songReader:
            fuzzSong (file);
            break;
        case playlistReader:
            fuzzPlaylist (file);
            break;
        case presetReader:
            fuzzPreset (file);
            break;
        case settingsReader:
            fuzzSettings (file);
            break;
        default:
            fuzzSessions (file);
            break;
    }
    file.deleteFile();
    return 0;
}
