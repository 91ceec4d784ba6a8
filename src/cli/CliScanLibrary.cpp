#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
juce::var songToJson (SongProject& song, int model, bool valid, const juce::String& message)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("file", song.projectFile.getFullPathName());
    o->setProperty ("name", song.songName);
    o->setProperty ("model", model);
    o->setProperty ("type", song.songType);
    o->setProperty ("rate", sampleRateCodeToHz (song.samplingRate));
    o->setProperty ("resolution", resolutionCodeToBits (song.resolution));
    o->setProperty ("syncUnits", song.syncUnits);
    o->setProperty ("tracks", song.tracks.size());
    o->setProperty ("lengthSeconds", CliText::lengthToJson (song.getLength (true)));
    o->setProperty ("valid", valid);
    o->setProperty ("message", message);
    return o;
}

juce::var playlistToJson (PlaylistProject& playlist, bool valid, const juce::String& message)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("file", playlist.projectFile.getFullPathName());
    o->setProperty ("name", playlist.playlistName);
    o->setProperty ("type", playlist.projectType);
    o->setProperty ("entries", playlist.entries.size());
    o->setProperty ("lengthSeconds", CliText::lengthToJson (playlist.getTotalLength()));
    o->setProperty ("valid", valid);
    o->setProperty ("message", message);
    return o;
}

juce::String relative (const juce::File& file)
{
    auto inside = getPathInside (file, LibraryPaths::getProjectLibraryFolder());
    return inside.isNotEmpty() ? inside : file.getFullPathName();
}

/** What the listing says about one song or playlist, worked out on any thread. */
struct ItemReport
{
    bool valid = false;
    juce::String json; // the item's object, indented as an element of its list
    juce::String line; // the line of the text listing (only when text is printed)
};

// The items' objects sit in a list in the root object, so they are indented by two levels.
constexpr int itemIndent = 4;
constexpr int jsonDecimals = 15; // as juce::JSON::toString writes numbers

juce::String itemJson (const juce::var& object)
{
    juce::MemoryOutputStream out;
    object.getDynamicObject()->writeAsJSON (out, itemIndent, false, jsonDecimals);
    return out.toString();
}

/** Calls work (i) for every i in [0, count) on a few threads: checking a song stats every one
    of its track files, and a library holds thousands of songs. Each i is worked on once. */
void forEachIndexInParallel (int count, const std::function<void (int)>& work)
{
    std::atomic<int> next { 0 };
    auto worker = [&] {
        for (int i; (i = next++) < count;)
            work (i);
    };
    const auto extraThreads =
        juce::jmin ((int) std::thread::hardware_concurrency() - 1, count / 16, 3);
    std::vector<std::thread> helpers;
    for (int t = 0; t < extraThreads; ++t)
        helpers.emplace_back (worker);
    worker();
    for (auto& h : helpers)
        h.join();
}

/** One list of the root object, as juce::JSON writes an array at the first level. */
void writeJsonList (juce::MemoryOutputStream& out,
                    const char* name,
                    const juce::StringArray& elements,
                    bool last)
{
    out << "  \"" << name << "\": [";
    if (! elements.isEmpty())
    {
        out << juce::newLine;
        for (int i = 0; i < elements.size(); ++i)
        {
            out.writeRepeatedByte (' ', (size_t) itemIndent);
            out << elements[i];
            if (i < elements.size() - 1)
                out << ',';
            out << juce::newLine;
        }
        out << "  ";
    }
    out << ']';
    if (! last)
        out << ',';
    out << juce::newLine;
}

ItemReport reportSong (SongProject& song, bool wantText)
{
    ItemReport report;
    auto model = LibraryPaths::getDeviceModelOfFile (song.projectFile);
    juce::String message;
    auto valid = song.validate (model, &message);
    song.flushPendingSave(); // the facts just read are kept for the next scan
    // A length no device can play is as wrong as a missing file, whatever else is right.
    const auto length = song.getLength (true);
    if (valid && (! std::isfinite (length) || length > ExportPlanning::maxSongSeconds))
    {
        valid = false;
        message = "Invalid song length.";
    }
    report.valid = valid;
    report.json = itemJson (songToJson (song, model, valid, message));
    if (wantText)
        report.line =
            (valid ? "  ok    " : "  FAIL  ") + CliText::escape (relative (song.projectFile))
            + "  [" + CliText::escape (song.songName) + ", "
            + projectTypeToDisplayName (song.songType) + ", "
            + sampleRateCodeToText (song.samplingRate) + ", "
            + resolutionCodeToText (song.resolution) + ", " + juce::String (song.tracks.size())
            + (song.tracks.size() == 1 ? " track, " : " tracks, ")
            + CliText::formatLength (length, ExportPlanning::maxSongSeconds) + "]"
            + (valid ? juce::String() : "  " + CliText::escape (message));
    return report;
}

ItemReport reportPlaylist (PlaylistProject& playlist, bool wantText)
{
    ItemReport report;
    juce::String message;
    auto valid =
        playlist.validate (LibraryPaths::getDeviceModelOfFile (playlist.projectFile), &message);
    report.valid = valid;
    report.json = itemJson (playlistToJson (playlist, valid, message));
    if (wantText)
        report.line = (valid ? "  ok    " : "  FAIL  ")
                      + CliText::escape (relative (playlist.projectFile)) + "  ["
                      + projectTypeToDisplayName (playlist.projectType) + ", "
                      + juce::String (playlist.entries.size()) + " songs, "
                      + CliText::escape (playlist.getTotalLengthText()) + "]"
                      + (valid ? juce::String() : "  " + CliText::escape (message));
    return report;
}
} // namespace

int runScanLibrary (CliContext& context)
{
    if (! context.checkNoOptionsLeft() || ! context.getArgs().isEmpty())
    {
        CliContext::err ("plexa2-cli: scan-library takes no arguments (see --help)");
        return CliContext::exitBadInput;
    }
    auto libraryFolder = LibraryPaths::getProjectLibraryFolder();
    if (! libraryFolder.isDirectory())
    {
        CliContext::err ("plexa2-cli: the Project Library folder does not exist: "
                         + Settings::getProjectLibraryPath());
        return CliContext::exitBadInput;
    }

    AllProjectCollection collection;
    collection.scanNow();
    collection.getSongLibrary().getRoot()->sortChildren();
    collection.getPlaylistLibrary().getRoot()->sortChildren();

    const bool wantText = ! context.wantsJson() && ! context.isQuiet();

    // The songs are checked side by side; each song is touched by one thread only, and the
    // reports come back in the listing's order.
    std::vector<SongProject*> songs;
    collection.getSongLibrary().getRoot()->forEachSong (
        [&] (SongProject& song) { songs.push_back (&song); });
    std::vector<ItemReport> songReports (songs.size());
    forEachIndexInParallel ((int) songs.size(), [&] (int i) {
        songReports[(size_t) i] = reportSong (*songs[(size_t) i], wantText);
    });

    std::vector<ItemReport> playlistReports;
    collection.getPlaylistLibrary().getRoot()->forEachPlaylist ([&] (PlaylistProject& playlist) {
        playlistReports.push_back (reportPlaylist (playlist, wantText));
    });

    // Names that are not valid UTF-8 cannot be opened by their text path, so the scan never
    // sees them: they are listed, escaped, as failures.
    const auto unreadableNames = CliText::findUnreadableNames (libraryFolder);

    int failed = unreadableNames.size();
    juce::StringArray songJson, songLines, playlistJson, playlistLines, nameJson;
    for (auto& r : songReports)
    {
        failed += r.valid ? 0 : 1;
        songJson.add (r.json);
        songLines.add (r.line);
    }
    for (auto& r : playlistReports)
    {
        failed += r.valid ? 0 : 1;
        playlistJson.add (r.json);
        playlistLines.add (r.line);
    }

    if (context.wantsJson())
    {
        // Written as juce::JSON writes the whole tree, but from the items' own texts.
        for (auto& n : unreadableNames)
            nameJson.add (juce::JSON::toString (n));
        juce::MemoryOutputStream json;
        json << '{' << juce::newLine;
        writeJsonList (json, "songs", songJson, false);
        writeJsonList (json, "playlists", playlistJson, false);
        writeJsonList (json, "unreadableNames", nameJson, true);
        json << '}';
        CliContext::out (json.toString());
    }
    else if (! context.isQuiet())
    {
        CliContext::out ("Project Library: " + CliText::escape (libraryFolder.getFullPathName()));
        CliContext::out ("Songs (" + juce::String ((int) songReports.size()) + "):");
        for (auto& l : songLines)
            CliContext::out (l);
        CliContext::out ("Playlists (" + juce::String ((int) playlistReports.size()) + "):");
        for (auto& l : playlistLines)
            CliContext::out (l);
        for (auto& n : unreadableNames)
            CliContext::out ("  FAIL  " + n + "  The name is not valid UTF-8.");
    }
    return failed > 0 ? CliContext::exitItemFailed : CliContext::exitOk;
}
