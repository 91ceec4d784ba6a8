#pragma once

#include "SongProject.h"

/** One song of a playlist with its start mode; holds its own clone of the song. */
class PlaylistEntry final
{
public:
    PlaylistEntry (const SongProject& songToClone, int startMode, int delaySeconds);
    PlaylistEntry (std::unique_ptr<SongProject> ownedSong, int startMode, int delaySeconds);
    /** Opens the song file (unfinished new songs are discarded, leaving no song). */
    PlaylistEntry (const juce::File& songFile, int startMode, int delaySeconds);
    PlaylistEntry (const PlaylistEntry& other);

    /** "Wait For Button Press", "Wait 5 sec.", ... */
    juce::String getStartModeText() const;

    int startMode = StartMode::Undefined;
    int startModeDelay = 0;
    std::unique_ptr<SongProject> song;

private:
    JUCE_LEAK_DETECTOR (PlaylistEntry)
};

/** The display text of a start mode: "Not Defined!", "Wait For Button Press", "Wait N sec.",
    "No Wait". */
juce::String getStartModeDisplayText (int startMode, int delaySeconds);

/** An ordered list of library songs with start modes, and its ".playlistprj" file.
    Threads: loaded on the library scan's job thread, then used on the message thread; one
    thread at a time. */
class PlaylistProject final
{
public:
    /** A new, empty playlist named "New <type>" with a unique file in the folder. */
    PlaylistProject (int projectType, const juce::File& folder);
    /** Loads the playlist; a load error is shown to the user when showErrors is set. */
    explicit PlaylistProject (const juce::File& file, bool showErrors = true);
    PlaylistProject (const PlaylistProject& other);

    std::unique_ptr<PlaylistProject> clone() const
    {
        return std::make_unique<PlaylistProject> (*this);
    }

    int load();
    int save();
    int saveAs (const juce::File& folder);
    void setPlaylistName (const juce::String& name);

    bool validate (int deviceModel, juce::String* message = nullptr);
    double getTotalLength() const;
    juce::String getTotalLengthText() const;

    bool containsSong (const SongProject& song) const;
    bool removeSong (const SongProject& song);
    bool replaceSong (const juce::File& oldProjectFile, const SongProject& song);
    bool hasSongInFolder (const juce::File& folder) const;
    bool areAllSongsInProjectLibrary() const;
    juce::String getLibraryFolderPath() const;
    juce::String getDeviceName() const;

    /** Two songs are the same song when their names and time stamps are equal. */
    static bool isSameSong (const SongProject& a, const SongProject& b);

    juce::Time timestamp;
    juce::String playlistName;
    bool modified = false;
    int projectType = ProjectType::Undefined;
    juce::OwnedArray<PlaylistEntry> entries;
    juce::File projectFile;

    static constexpr const char* namespaceUrl = "http://www.vortaneaudio.com/PlaylistProject/1.0";

private:
    void readEntry (const juce::XmlElement& element);

    JUCE_LEAK_DETECTOR (PlaylistProject)
};
