/*
 * Tests saving, loading and editing of playlist projects in a temporary Project Library set up by
 * LibraryFixture. SetUp saves two songs of 120 and 60 seconds for entries to point at, and helper
 * functions write playlist XML text directly so that loading can be fed damaged or hostile
 * documents. The tests cover exact round trips, lenient loading, locations outside the library,
 * naming and song lookups.
 */
#include "library/PlaylistProject.h"
#include "LibraryFixture.h"
#include "core/Vocabulary.h"

class PlaylistProjectTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        one = makeSong ("One", 120.0);
        two = makeSong ("Two", 60.0);
    }

    // Saves a song with the given name and length into section folder (3, 2) and returns its
    // project file, which playlist entries then point at.
    juce::File makeSong (const juce::String& name, double seconds)
    {
        SongProject song (2, 2, 2, 3);
        song.songName = name;
        song.durationSeconds = seconds;
        song.saveAs (LibraryPaths::getSectionFolder (3, 2));
        return song.projectFile;
    }

    // Writes raw text as a playlist file in section folder (3, 4), creating the folder if needed,
    // so a test can load any content, well formed or not.
    juce::File writePlaylist (const juce::String& name, const juce::String& body)
    {
        auto file = LibraryPaths::getSectionFolder (3, 4).getChildFile (name + ".playlistprj");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (body);
        return file;
    }

    // Builds one song entry element whose stored name is always "n", so a test can tell whether
    // the referenced song file was read or only the stored name kept.
    static juce::String
    entry (const juce::String& location, const char* mode = "no_wait", const char* delay = "0")
    {
        return "<ns0:song_project><ns0:project_file_location>" + location
               + "</ns0:project_file_location>"
               + "<ns0:song_project_name>n</ns0:song_project_name><ns0:start_mode>" + mode
               + "</ns0:start_mode>" + "<ns0:start_mode_delay>" + delay
               + "</ns0:start_mode_delay></ns0:song_project>";
    }

    static juce::String playlist (const juce::String& entries, const juce::String& name = "Gig")
    {
        return "<ns0:playlist_project><ns0:playlist_name>" + name
               + "</ns0:playlist_name><ns0:project_type>multitrackplaylist</ns0:project_type>"
               + "<ns0:song_projects>" + entries + "</ns0:song_projects></ns0:playlist_project>";
    }

    juce::File one, two;
};

TEST_F (PlaylistProjectTest, RoundTripIsByteExact)
{
    PlaylistProject p (4, LibraryPaths::getSectionFolder (3, 4));
    p.setPlaylistName ("Gig");
    p.entries.add (new PlaylistEntry (one, 2, 5));
    p.entries.add (new PlaylistEntry (two, 3, 0));
    p.modified = true;
    ASSERT_EQ (p.save(), 0);
    EXPECT_FALSE (p.modified);

    juce::StringPairArray values;
    // The timestamp changes on each save, so the template's TS placeholder is filled with the
    // saved value in milliseconds before the text is compared.
    values.set ("TS", juce::String (p.timestamp.toMilliseconds()));
    EXPECT_EQ (p.projectFile.loadFileAsString(), expectedText ("gig.playlistprj", values));

    PlaylistProject back (p.projectFile);
    EXPECT_EQ (back.playlistName, "Gig");
    EXPECT_EQ (back.projectType, 4);
    ASSERT_EQ (back.entries.size(), 2);
    EXPECT_EQ (back.entries[0]->startMode, 2);
    EXPECT_EQ (back.entries[0]->startModeDelay, 5);
    EXPECT_EQ (back.entries[1]->song->songName, "Two");
    // 120 s and 60 s of song plus the first entry's 5 s delay make 185 s, shown as minutes and
    // seconds, 03:05.
    EXPECT_DOUBLE_EQ (back.getTotalLength(), 185.0);
    EXPECT_EQ (back.getTotalLengthText(), "03:05");
    EXPECT_TRUE (back.validate (3));
}

TEST_F (PlaylistProjectTest, LoadingEdgeCases)
{
    // Four entries go in and only the first and fourth survive, since the entry without a delay
    // and the one whose file is missing are both dropped.
    auto body = playlist (
        entry ("{$projectlib}/Orvex/Multitrack Songs/One.songprj") // token in another case
            + "<ns0:song_project><ns0:project_file_location>{$ProjectLib}/Orvex/Multitrack Songs/Two.songprj</ns0:project_file_location>"
              "<ns0:song_project_name>n</ns0:song_project_name><ns0:start_mode>no_wait</ns0:start_mode></ns0:song_project>" // no delay
            + entry ("{$ProjectLib}/Orvex/Multitrack Songs/Missing.songprj")
            + entry ("{$ProjectLib}/Orvex/Multitrack Songs/Two.songprj", "wait_for_button_press")
                  .replace ("ns0:song_project>", "whatever>"), // an entry whatever its tag
        "Another Name");
    PlaylistProject p (writePlaylist ("Gig", body));
    EXPECT_EQ (p.playlistName, "Gig"); // the file's base name wins
    ASSERT_EQ (p.entries.size(), 2);
    EXPECT_EQ (p.entries[0]->song->songName, "One");
    EXPECT_EQ (p.entries[1]->startMode, 1);
    EXPECT_EQ (p.entries[1]->getStartModeText(), "Wait For Button Press");

    // Unparseable text, a root in the wrong case and an empty file all load as an empty playlist
    // that still remembers its file.
    for (auto text : { "garbage", "<ns0:PLAYLIST_PROJECT/>", "" })
    {
        PlaylistProject bad (writePlaylist ("bad", text), false);
        EXPECT_TRUE (bad.entries.isEmpty()) << text;
        EXPECT_EQ (bad.projectFile,
                   LibraryPaths::getSectionFolder (3, 4).getChildFile ("bad.playlistprj"));
    }

    // A file that does not exist leaves projectFile empty, and a later load reports 3.
    PlaylistProject missing (projectLib.getChildFile ("none.playlistprj"), false);
    EXPECT_EQ (missing.projectFile, juce::File());
    EXPECT_EQ (missing.load(), 3);
}

TEST_F (PlaylistProjectTest, LocationsOutsideTheLibraryAreNeverOpened)
{
    // A song file outside the Project Library, reached directly and through "..".
    SongProject outside (2, 2, 2, 3);
    outside.songName = "Outside";
    outside.saveAs (folder.getChildFile ("elsewhere"));
    auto self = LibraryPaths::getSectionFolder (3, 4).getChildFile ("Self.playlistprj");

    // An absolute path and a path climbing out through ".." both name the outside song; the other
    // three are the playlist itself, a relative path and a device file.
    auto body = playlist (entry (outside.projectFile.getFullPathName())
                              + entry ("{$ProjectLib}/../elsewhere/Outside.songprj")
                              + entry ("{$ProjectLib}/Orvex/Multitrack Playlists/Self.playlistprj")
                              + entry ("relative/One.songprj") + entry ("/dev/zero"),
                          "Self");
    PlaylistProject p (writePlaylist ("Self", body));
    ASSERT_EQ (p.entries.size(),
               2); // the playlist itself, a relative path and a device leave nothing
    // The two entries kept are the outside song, reached both ways, and each resolves to the same
    // file.
    for (auto* e : p.entries)
    {
        EXPECT_EQ (e->song->songName, "n"); // the stored name: the file was not read
        EXPECT_EQ (e->song->projectFile, outside.projectFile);
    }
    juce::String message;
    EXPECT_FALSE (p.validate (3, &message));
    EXPECT_EQ (message, "Track file not located in the current Project library.");

    // Nothing is lost when such a playlist is saved again.
    ASSERT_EQ (p.save(), 0);
    PlaylistProject again (self);
    EXPECT_EQ (again.entries.size(), 2);
}

// Default names depend on the project type, and a name already taken by a saved playlist in the
// section folder gets a counter suffix.
TEST_F (PlaylistProjectTest, NewPlaylistsGetUniqueNames)
{
    auto section = LibraryPaths::getSectionFolder (3, 3);
    PlaylistProject first (3, section);
    EXPECT_EQ (first.playlistName, "New Stereo Playlist");
    ASSERT_EQ (first.save(), 0);
    PlaylistProject second (3, section);
    EXPECT_EQ (second.playlistName, "New Stereo Playlist(1)");
    EXPECT_EQ (second.projectFile.getFileName(), "New Stereo Playlist(1).playlistprj");
    EXPECT_EQ (PlaylistProject (5, section).playlistName, "New Playlist");

    // A name containing path separators and ".." must not move the project file out of its section
    // folder.
    second.setPlaylistName ("a/../b");
    EXPECT_EQ (second.projectFile.getParentDirectory(), section);
}

// The first song appears twice, at positions 0 and 2, with different start modes, so lookups must
// act on every matching entry.
TEST_F (PlaylistProjectTest, SongReferences)
{
    PlaylistProject p (4, LibraryPaths::getSectionFolder (3, 4));
    p.entries.add (new PlaylistEntry (one, 1, 0));
    p.entries.add (new PlaylistEntry (two, 1, 0));
    p.entries.add (new PlaylistEntry (one, 3, 0));
    auto song = openSongProject (one, 3);

    EXPECT_TRUE (p.containsSong (*song));
    EXPECT_TRUE (p.hasSongInFolder (one.getParentDirectory()));
    EXPECT_FALSE (p.hasSongInFolder (folder.getChildFile ("x")));
    EXPECT_TRUE (p.areAllSongsInProjectLibrary());
    EXPECT_EQ (p.getLibraryFolderPath(), "Orvex/Multitrack Playlists");

    auto renamed = song->clone();
    renamed->setSongName ("One Renamed");
    // Replacing updates every entry whose file matches, so afterwards no entry still holds the old
    // song.
    EXPECT_TRUE (p.replaceSong (one.getSiblingFile ("ONE.SONGPRJ"),
                                *renamed)); // file names compare ignoring case
    EXPECT_EQ (p.entries[2]->song->songName, "One Renamed");
    EXPECT_FALSE (p.containsSong (*song));
    // Removing drops both entries of the renamed song, leaving only the second song; a second
    // attempt finds nothing and returns false.
    EXPECT_TRUE (p.removeSong (*renamed));
    EXPECT_EQ (p.entries.size(), 1);
    EXPECT_FALSE (p.removeSong (*renamed));

    p.setPlaylistName (juce::String::fromUTF8 ("Caf\xc3\xa9 Set"));
    // The device name replaces the one non-ASCII character with a single underscore.
    EXPECT_EQ (p.getDeviceName(), "Caf_ Set");
}

struct StartModeCase
{
    int mode, delay;
    const char* text;
};
TEST (StartModeTextTest, Table)
{
    // Only WaitPeriod shows its delay; WaitForButtonPress ignores its delay of 9, and a value past
    // NoWait gets a fallback text.
    const StartModeCase cases[] = { { StartMode::Undefined, 0, "Not Defined!" },
                                    { StartMode::WaitForButtonPress, 9, "Wait For Button Press" },
                                    { StartMode::WaitPeriod, 7, "Wait 7 sec." },
                                    { StartMode::NoWait, 0, "No Wait" },
                                    { StartMode::NoWait + 1, 0, "[todo]" } }; // no such mode
    for (auto& c : cases)
        EXPECT_EQ (getStartModeDisplayText (c.mode, c.delay), c.text) << c.mode;
}

// Regression: the framework's XML parser never returns on a processing instruction followed by
// text inside an element, which would hang the library scan on one damaged playlist.
TEST_F (PlaylistProjectTest, ProcessingInstructionsDoNotHangTheLoad)
{
    // The processing instruction sits inside the name element; the load must still return, with no
    // entries and the name taken from the file.
    PlaylistProject p (
        writePlaylist (
            "Hostile",
            "<ns0:playlist_project><ns0:playlist_name><?x y?>text</ns0:playlist_name></ns0:playlist_project>"),
        false);
    EXPECT_TRUE (p.entries.isEmpty());
    EXPECT_EQ (p.playlistName, "Hostile");
}
