#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
juce::var songToJson (SongProject& song, int model, bool valid, const juce::String& message)
{
    // The names are made once: each making of one looks it up in JUCE's shared pool, under a
    // lock that the threads checking songs side by side would otherwise take turns at.
    static const juce::Identifier file ("file"), name ("name"), modelId ("model"), type ("type"),
        rate ("rate"), resolution ("resolution"), syncUnits ("syncUnits"), tracks ("tracks"),
        lengthSeconds ("lengthSeconds"), validId ("valid"), messageId ("message");
    auto* o = new juce::DynamicObject();
    o->setProperty (file, song.projectFile.getFullPathName());
    o->setProperty (name, song.songName);
    o->setProperty (modelId, model);
    o->setProperty (type, song.songType);
    o->setProperty (rate, sampleRateCodeToHz (song.samplingRate));
    o->setProperty (resolution, resolutionCodeToBits (song.resolution));
    o->setProperty (syncUnits, song.syncUnits);
    o->setProperty (tracks, song.tracks.size());
    o->setProperty (lengthSeconds, CliText::lengthToJson (song.getLength (true)));
    o->setProperty (validId, valid);
    o->setProperty (messageId, message);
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
    std::string json;  // the item's object (UTF-8), indented as an element of its list
    juce::String line; // the line of the text listing (only when text is printed)
};

// The items' objects sit in a list in the root object, so they are indented by two levels.
constexpr int itemIndent = 4;
constexpr int jsonDecimals = 15; // as juce::JSON::toString writes numbers

std::string itemJson (const juce::var& object)
{
    juce::MemoryOutputStream out (1024); // room for a song's object at once
    object.getDynamicObject()->writeAsJSON (out, itemIndent, false, jsonDecimals);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

/** One list of the root object, as juce::JSON writes an array at the first level, as pieces of
    text to be written one after the other (a listing of thousands of songs is not copied into
    one string first). The pieces point into `elements` and into string constants. */
void writeJsonList (std::vector<std::string_view>& out,
                    std::string_view nameLine,
                    const std::vector<std::string>& elements,
                    bool last)
{
    const std::string_view newLine = juce::NewLine::getDefault(); // as the JUCE streams write it
    const std::string_view indent = "    ";                       // itemIndent spaces
    static_assert (itemIndent == 4);
    out.push_back (nameLine);
    if (! elements.empty())
    {
        out.push_back (newLine);
        for (size_t i = 0; i < elements.size(); ++i)
        {
            out.push_back (indent);
            out.push_back (elements[i]);
            if (i + 1 < elements.size())
                out.push_back (",");
            out.push_back (newLine);
        }
        out.push_back ("  ");
    }
    out.push_back (last ? "]" : "],");
    out.push_back (newLine);
}

ItemReport reportSong (SongProject& song, bool wantText)
{
    ItemReport report;
    auto model = LibraryPaths::getDeviceModelOfFile (song.projectFile);
    juce::String message;
    // The scan read every listed project file a moment ago.
    // A file the reader gave up on is no empty song, and nothing is ever saved over it.
    const bool unreadable = song.unreadableReason.isNotEmpty();
    auto valid = ! unreadable && song.validate (model, &message, true);
    if (unreadable)
        message = "The song project file cannot be read: " + song.unreadableReason + ".";
    else
        song.flushPendingSave(); // the facts just read are kept for the next scan
    // A length no device can play is as wrong as a missing file, whatever else is right.
    const auto length = song.getLength (true);
    if (valid && (! std::isfinite (length) || length > ExportPlanning::maxSongSeconds))
    {
        valid = false;
        message = "Invalid song length.";
    }
    // A song no device can play (32-bit) is marked, though its project is sound.
    if (valid)
        if (auto problem = song.getExportProblem (model); problem.isNotEmpty())
        {
            valid = false;
            message = problem;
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

    const bool wantText = ! context.wantsJson() && ! context.isQuiet();

    // Each song is checked by the scanning thread that read it, as soon as it is read; its
    // tracks are then let go of (the listing needs no more of them), so their memory serves the
    // next song instead of the library's being held whole.
    AllProjectCollection collection;
    std::mutex reportsLock;
    std::unordered_map<const SongProject*, ItemReport> reportOf;
    collection.getSongLibrary().setSongVisitor ([&] (SongProject& song) {
        auto report = reportSong (song, wantText);
        // A song without its tracks must never be saved over its file.
        song.autoSaveEnabled = false;
        if (! song.isSavePending())
            song.removeAllTracks();
        const std::scoped_lock sl (reportsLock);
        reportOf.emplace (&song, std::move (report));
    });
    collection.scanNow();
    collection.getSongLibrary().getRoot()->sortChildren();
    collection.getPlaylistLibrary().getRoot()->sortChildren();

    // The reports in the listing's order.
    std::vector<ItemReport> songReports;
    collection.getSongLibrary().getRoot()->forEachSong ([&] (SongProject& song) {
        auto it = reportOf.find (&song);
        songReports.push_back (it != reportOf.end() ? std::move (it->second)
                                                    : reportSong (song, wantText));
    });
    std::vector<ItemReport> playlistReports;
    collection.getPlaylistLibrary().getRoot()->forEachPlaylist ([&] (PlaylistProject& playlist) {
        playlistReports.push_back (reportPlaylist (playlist, wantText));
    });

    // Names that are not valid UTF-8 cannot be opened by their text path, so the scan never
    // sees them: they are listed, escaped, as failures.
    const auto unreadableNames = CliText::findUnreadableNames (libraryFolder);

    int failed = unreadableNames.size();
    std::vector<std::string> songJson, playlistJson, nameJson;
    juce::StringArray songLines, playlistLines;
    for (auto& r : songReports)
    {
        failed += r.valid ? 0 : 1;
        songJson.push_back (std::move (r.json));
        songLines.add (r.line);
    }
    for (auto& r : playlistReports)
    {
        failed += r.valid ? 0 : 1;
        playlistJson.push_back (std::move (r.json));
        playlistLines.add (r.line);
    }

    if (context.wantsJson())
    {
        // Written as juce::JSON writes the whole tree, but from the items' own texts.
        for (auto& n : unreadableNames)
            nameJson.push_back (juce::JSON::toString (n).toStdString());
        std::vector<std::string_view> json { "{", juce::NewLine::getDefault() };
        json.reserve (6 * (songJson.size() + playlistJson.size() + nameJson.size()) + 32);
        writeJsonList (json, "  \"songs\": [", songJson, false);
        writeJsonList (json, "  \"playlists\": [", playlistJson, false);
        writeJsonList (json, "  \"unreadableNames\": [", nameJson, true);
        json.push_back ("}");
        CliContext::outUtf8 (json);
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
