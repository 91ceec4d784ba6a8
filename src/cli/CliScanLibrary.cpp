#include "CliCommands.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"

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
    o->setProperty ("lengthSeconds", song.getLength (true));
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
    o->setProperty ("lengthSeconds", playlist.getTotalLength());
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
        failed += valid ? 0 : 1;
        songs.add (songToJson (song, model, valid, message));
        lines.add ((valid ? "  ok    " : "  FAIL  ") + relative (song.projectFile) + "  ["
                   + song.songName + ", " + projectTypeToDisplayName (song.songType) + ", "
                   + sampleRateCodeToText (song.samplingRate) + ", "
                   + resolutionCodeToText (song.resolution) + ", "
                   + juce::String (song.tracks.size())
                   + (song.tracks.size() == 1 ? " track, " : " tracks, ")
                   + formatDuration ((juce::int64) song.getLength (true)) + "]"
                   + (valid ? juce::String() : "  " + message));
    });
    auto songLines = lines;
    lines.clear();

    collection.getPlaylistLibrary().getRoot()->forEachPlaylist ([&] (PlaylistProject& playlist) {
        juce::String message;
        auto valid =
            playlist.validate (LibraryPaths::getDeviceModelOfFile (playlist.projectFile), &message);
        failed += valid ? 0 : 1;
        playlists.add (playlistToJson (playlist, valid, message));
        lines.add ((valid ? "  ok    " : "  FAIL  ") + relative (playlist.projectFile) + "  ["
                   + projectTypeToDisplayName (playlist.projectType) + ", "
                   + juce::String (playlist.entries.size()) + " songs, "
                   + playlist.getTotalLengthText() + "]"
                   + (valid ? juce::String() : "  " + message));
    });

    if (context.wantsJson())
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("songs", songs);
        root->setProperty ("playlists", playlists);
        CliContext::out (juce::JSON::toString (juce::var (root), false));
    }
    else if (! context.isQuiet())
    {
        CliContext::out ("Project Library: " + libraryFolder.getFullPathName());
        CliContext::out ("Songs (" + juce::String (songs.size()) + "):");
        for (auto& l : songLines)
            CliContext::out (l);
        CliContext::out ("Playlists (" + juce::String (playlists.size()) + "):");
        for (auto& l : lines)
            CliContext::out (l);
    }
    return failed > 0 ? CliContext::exitItemFailed : CliContext::exitOk;
}
