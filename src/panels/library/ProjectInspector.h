#pragma once

#include "ProjectExplorer.h"
#include "ViewPortContainer.h"

/** The details of what is selected in the project explorer: one song (its location on a device
    disk, type, rate, resolution, units, length, size, tracks with their marks and wave images,
    MIDI file, related playlists), one playlist (its songs, length, size), a folder or section
    (what it holds, the rates and resolutions in use), or several items at once.

    The stack is made again on the message after each selection change and after each rebuild
    of the explorer's rows (a rescan), so it always shows the library as scanned last. Making it
    never opens a wav file: the facts come from the scanned projects and stat(); the track list
    opens its files on the job pool.

    The "Change" buttons of rates and resolutions are shown disabled: their popups are not part of
    the program yet.
    Threads: message thread only. */
class ProjectInspector final : public juce::Component,
                               private ProjectExplorer::Listener,
                               private juce::AsyncUpdater
{
public:
    ProjectInspector (ProjectExplorer& explorer, AllProjectCollection& collection);
    ~ProjectInspector() override;

    ViewPortContainer& getContainer() noexcept { return container; }

    /** Makes the stack again now, for the explorer's current selection. */
    void rebuildNow();

    static constexpr const char* emptySelectionText = "This selection is empty.";

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void explorerSelectionChanged (ProjectExplorer&) override { triggerAsyncUpdate(); }
    void explorerRowsRebuilt (ProjectExplorer&) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { rebuildNow(); }

    void showSong (ProjectExplorerBaseItem& item);
    void showPlaylist (ProjectExplorerBaseItem& item);
    void showSummary (const juce::Array<ProjectExplorerBaseItem*>& items);
    void addLocation (int projectType, const juce::File& file, int model);
    void addActionButtons (ProjectExplorerBaseItem& item, int actions);

    ProjectExplorer& explorer;
    AllProjectCollection& collection;
    ViewPortContainer container;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectInspector)
};
