/*
 * Keeps the application's one collection, coalesces refresh requests into one scan of each
 * library, and hands new library roots to the registered song and playlist views. A refresh
 * request only stamps its time: a 20 ms timer waits until 200 ms pass with no new request, then
 * starts both scans. The libraries' change messages refresh the matching views under the shared
 * lock. The same lock also guards folder creation and the view lists.
 */
#include "AllProjectCollection.h"
#include "LibraryPaths.h"
#include "core/Vocabulary.h"

namespace
{
AllProjectCollection* collectionInstance = nullptr;

/** A view used once, to list the playlists that contain a song. */
struct UsageView final : public PlaylistProjectSubSet
{
    using PlaylistProjectSubSet::PlaylistProjectSubSet;
    void subSetAboutToChange() override {}
    void subSetChanged() override {}
};
} // namespace

AllProjectCollection::AllProjectCollection()
{
    // The collection constructed last is the one getInstance returns; the destructor clears it
    // only while it still points here.
    collectionInstance = this;
    songLibrary.addChangeListener (this);
    playlistLibrary.addChangeListener (this);
}

AllProjectCollection::~AllProjectCollection()
{
    // The timer stops first, so no scan is started while the libraries shut down.
    stopTimer();
    if (collectionInstance == this)
        collectionInstance = nullptr;
    shutdown();
    songLibrary.removeChangeListener (this);
    playlistLibrary.removeChangeListener (this);
}

AllProjectCollection* AllProjectCollection::getInstance() { return collectionInstance; }

void AllProjectCollection::refreshAll()
{
    // The busy indicator is shown even when no collection exists.
    GlobalProgressThread::showBusyFor (300);
    if (collectionInstance != nullptr)
        collectionInstance->requestRefresh();
}

void AllProjectCollection::requestRefresh()
{
    // A running juce::Timer cannot be reliably pushed back, so a short tick watches for the end of
    // the burst instead.
    lastRefreshRequestMs = juce::Time::getMillisecondCounterHiRes();
    if (! isTimerRunning())
        startTimer (20);
}

void AllProjectCollection::timerCallback()
{
    // With requests at 0 ms and 150 ms, ticks before 350 ms return, and the first tick at or after
    // 350 ms stops the timer and scans once.
    if (juce::Time::getMillisecondCounterHiRes() - lastRefreshRequestMs < quietMs)
        return;
    stopTimer();
    ++refreshCount;
    songLibrary.startScan();
    playlistLibrary.startScan();
}

void AllProjectCollection::restartScanning()
{
    // Unlike the timer path, this start does not count in refreshCount.
    stopTimer();
    songLibrary.startScan();
    playlistLibrary.startScan();
}

void AllProjectCollection::scanNow()
{
    songLibrary.scanNow();
    playlistLibrary.scanNow();
    // The change messages arrive asynchronously; refresh the views now for synchronous callers.
    const juce::ScopedLock sl (lock);
    for (auto* view : songViews)
        view->refresh (songLibrary.getRoot());
    for (auto* view : playlistViews)
        view->refresh (playlistLibrary.getRoot());
}

void AllProjectCollection::shutdown()
{
    playlistLibrary.shutdown();
    songLibrary.shutdown();
}

void AllProjectCollection::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    const juce::ScopedLock sl (lock);
    // A source is compared with each library, and only the views of the library that changed are
    // refreshed.
    if (source == &songLibrary)
        for (auto* view : songViews)
            view->refresh (songLibrary.getRoot());
    if (source == &playlistLibrary)
        for (auto* view : playlistViews)
            view->refresh (playlistLibrary.getRoot());
}

namespace
{
juce::File newFolderIn (const juce::File& folder)
{
    auto created = LibraryPaths::makeUniqueFolder (folder.getChildFile ("New folder"));
    created.createDirectory();
    return created;
}
} // namespace

juce::File AllProjectCollection::createNewFolderIn (const juce::File& folder)
{
    juce::File created;
    {
        // Holding the lock keeps the unique-name choice and the creation together, against scans
        // and other callers.
        const juce::ScopedLock sl (lock);
        created = newFolderIn (folder);
    }
    // The new folder appears in the views only after the coalesced rescan.
    refreshAll();
    return created;
}

juce::File AllProjectCollection::createNewFolder (const SongProjectLibraryNode& node)
{
    // For a song or playlist node the new folder goes beside its file.
    return createNewFolderIn (node.isFolder() ? node.file : node.file.getParentDirectory());
}

juce::File AllProjectCollection::createNewFolder (const PlaylistProjectLibraryNode& node)
{
    return createNewFolderIn (node.isFolder() ? node.file : node.file.getParentDirectory());
}

void AllProjectCollection::refreshNow (PlaylistProjectSubSet& view)
{
    const juce::ScopedLock sl (lock);
    view.refresh (playlistLibrary.getRoot());
}

void AllProjectCollection::listPlaylistsUsingSong (int deviceModel,
                                                   const SongProject& song,
                                                   juce::StringArray& lines)
{
    // A short-lived view, filtered to this song for the device, is filled at once by refreshNow
    // rather than by a later scan.
    UsageView view (*this, deviceModel, false, &song);
    refreshNow (view);
    // Only the root's direct children that are not folders give lines.
    if (auto root = view.getRoot())
        for (auto* child : root->children)
            if (! child->isFolder())
                lines.add ("- " + child->playlist->playlistName);
}

void AllProjectCollection::registerSubSet (SongProjectSubSet* view)
{
    const juce::ScopedLock sl (lock);
    // A view registered twice is kept once, so one unregister removes it.
    songViews.addIfNotAlreadyThere (view);
}

void AllProjectCollection::unregisterSubSet (SongProjectSubSet* view)
{
    const juce::ScopedLock sl (lock);
    songViews.removeFirstMatchingValue (view);
}

void AllProjectCollection::registerSubSet (PlaylistProjectSubSet* view)
{
    const juce::ScopedLock sl (lock);
    playlistViews.addIfNotAlreadyThere (view);
}

void AllProjectCollection::unregisterSubSet (PlaylistProjectSubSet* view)
{
    const juce::ScopedLock sl (lock);
    playlistViews.removeFirstMatchingValue (view);
}

PlaylistSummary PlaylistSummary::create (const PlaylistProject& playlist)
{
    PlaylistSummary summary;
    summary.title = playlist.playlistName;
    summary.totalLine = "Total length: " + playlist.getTotalLengthText();
    // Rows are numbered from 1. An entry without a song keeps its row, with empty song and length
    // cells.
    for (int i = 0; i < playlist.entries.size(); ++i)
    {
        auto* entry = playlist.entries[i];
        auto* song = entry->song.get();
        summary.rows.add ({ juce::String (i + 1),
                            song != nullptr ? song->songName : juce::String(),
                            song != nullptr ? formatDuration ((juce::int64) song->getLength (true))
                                            : juce::String(),
                            entry->getStartModeText() });
    }
    return summary;
}
