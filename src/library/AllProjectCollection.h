#pragma once

#include "PlaylistProjectLibrary.h"
#include "PlaylistProjectSubSet.h"
#include "SongProjectLibrary.h"
#include "SongProjectSubSet.h"
#include "core/GlobalNotifier.h"

/** The owner of the song and playlist libraries and of the views that show them. Coalesces
    refresh requests into one scan of each library, and refreshes the views when a scan ends.
    Threads: message thread; the scans run on the job pool. One lock, owned here, guards the
    library roots, the nodes appended during scans, the views' refresh and new folders. */
class AllProjectCollection final : public GlobalNotifierListener,
                                   private juce::ChangeListener,
                                   private juce::Timer
{
public:
    AllProjectCollection();
    ~AllProjectCollection() override;

    /** The application's collection, or nullptr. */
    static AllProjectCollection* getInstance();

    /** Rescans both libraries 200 ms after the last of a burst of calls. */
    static void refreshAll();

    /** Start-up: drops a pending refresh and scans the song library, then the playlist library,
        on the job pool. */
    void restartScanning();

    /** Scans both libraries on this thread and refreshes the views (no job pool needed). */
    void scanNow();
    /** Cancels the scans and waits for them (shutdown). */
    void shutdown();

    /** Creates "New folder" (made unique) in the node's folder, or in the folder of its song or
        playlist, and asks for a refresh. Returns the new folder. */
    juce::File createNewFolder (const SongProjectLibraryNode& node);
    juce::File createNewFolder (const PlaylistProjectLibraryNode& node);

    /** Refreshes one playlist view from the current playlist root at once. */
    void refreshNow (PlaylistProjectSubSet& view);

    /** One line "- <name>" per playlist of the device that contains the song, in sorted order. */
    void
    listPlaylistsUsingSong (int deviceModel, const SongProject& song, juce::StringArray& lines);

    SongProjectLibrary& getSongLibrary() { return songLibrary; }
    PlaylistProjectLibrary& getPlaylistLibrary() { return playlistLibrary; }
    juce::CriticalSection& getLock() { return lock; }

    void registerSubSet (SongProjectSubSet* view);
    void unregisterSubSet (SongProjectSubSet* view);
    void registerSubSet (PlaylistProjectSubSet* view);
    void unregisterSubSet (PlaylistProjectSubSet* view);

    void enabledDeviceListChanged() override { refreshAll(); }
    void settingsPathChanged() override { refreshAll(); }
    void importOperationDone() override { refreshAll(); }

    /** The number of scans of each library started by the refresh timer so far. */
    int getRefreshCount() const { return refreshCount; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void requestRefresh();
    juce::File createNewFolderIn (const juce::File& folder);

    static constexpr int quietMs = 200;

    juce::CriticalSection lock;
    SongProjectLibrary songLibrary { lock };
    PlaylistProjectLibrary playlistLibrary { lock };
    juce::Array<SongProjectSubSet*> songViews;
    juce::Array<PlaylistProjectSubSet*> playlistViews;
    double lastRefreshRequestMs = 0.0;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllProjectCollection)
};

/** The summary the explorer shows for a playlist: title, total length and one row per entry. */
struct PlaylistSummary
{
    juce::String title;
    juce::String totalLine;
    juce::StringArray columns { "Index", "Song", "Length", "Start mode" };
    juce::Array<juce::StringArray> rows;

    static PlaylistSummary create (const PlaylistProject& playlist);
};
