#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include <cmath>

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

    juce::Array<juce::var> songs, playlists;
    int failed = 0;
    juce::StringArray lines;

    collection.getSongLibrary().getRoot()->forEachSong ([&] (SongProject& song) {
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
        failed += valid ? 0 : 1;
        songs.add (songToJson (song, model, valid, message));
        lines.add ((valid ? "  ok    " : "  FAIL  ") + CliText::escape (relative (song.projectFile))
                   + "  [" + CliText::escape (song.songName) + ", "
                   + projectTypeToDisplayName (song.songType) + ", "
                   + sampleRateCodeToText (song.samplingRate) + ", "
                   + resolutionCodeToText (song.resolution) + ", "
                   + juce::String (song.tracks.size())
                   + (song.tracks.size() == 1 ? " track, " : " tracks, ")
                   + CliText::formatLength (length, ExportPlanning::maxSongSeconds) + "]"
                   + (valid ? juce::String() : "  " + CliText::escape (message)));
    });
    auto songLines = lines;
    lines.clear();

    collection.getPlaylistLibrary().getRoot()->forEachPlaylist ([&] (PlaylistProject& playlist) {
        juce::String message;
        auto valid =
            playlist.validate (LibraryPaths::getDeviceModelOfFile (playlist.projectFile), &message);
        failed += valid ? 0 : 1;
        playlists.add (playlistToJson (playlist, valid, message));
        lines.add ((valid ? "  ok    " : "  FAIL  ")
                   + CliText::escape (relative (playlist.projectFile)) + "  ["
                   + projectTypeToDisplayName (playlist.projectType) + ", "
                   + juce::String (playlist.entries.size()) + " songs, "
                   + CliText::escape (playlist.getTotalLengthText()) + "]"
                   + (valid ? juce::String() : "  " + CliText::escape (message)));
    });

    // Names that are not valid UTF-8 cannot be opened by their text path, so the scan never
    // sees them: they are listed, escaped, as failures.
    const auto unreadableNames = CliText::findUnreadableNames (libraryFolder);
    failed += unreadableNames.size();

    if (context.wantsJson())
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("songs", songs);
        root->setProperty ("playlists", playlists);
        juce::Array<juce::var> names;
        for (auto& n : unreadableNames)
            names.add (n);
        root->setProperty ("unreadableNames", names);
        CliContext::out (juce::JSON::toString (juce::var (root), false));
    }
    else if (! context.isQuiet())
    {
        CliContext::out ("Project Library: " + CliText::escape (libraryFolder.getFullPathName()));
        CliContext::out ("Songs (" + juce::String (songs.size()) + "):");
        for (auto& l : songLines)
            CliContext::out (l);
        CliContext::out ("Playlists (" + juce::String (playlists.size()) + "):");
        for (auto& l : lines)
            CliContext::out (l);
        for (auto& n : unreadableNames)
            CliContext::out ("  FAIL  " + n + "  The name is not valid UTF-8.");
    }
    return failed > 0 ? CliContext::exitItemFailed : CliContext::exitOk;
}
