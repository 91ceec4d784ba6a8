/*
 * Lists a library playlist's entries as rows showing name, start mode, length and a red problem
 * cell. The problem is judged only from file existence and stat checks. Each row's callbacks
 * capture the song file and whether it lies under the Project Library. Revealing a song in the
 * explorer goes through the explorer's pending selection.
 */
#include "ViewPort_LocalSonglist.h"
#include "ProjectExplorer.h"
#include "core/Vocabulary.h"
#include "platform/RevealFile.h"

namespace
{
bool isInProjectLibrary (const juce::File& file)
{
    return file.isAChildOf (LibraryPaths::getProjectLibraryFolder());
}

/** A song the device could play as far as the file system tells: it loaded, and every file it
    names is there. */
bool hasAllItsFiles (const SongProject& song)
{
    // Tracks with an empty name are not checked. Any named track whose audio file is not a regular
    // file makes the whole song fail.
    if (song.loadStatus != FileResult::Success || ! song.isMidiFileAvailable())
        return false;
    for (auto* track : song.tracks)
        if (track->trackName.isNotEmpty() && ! LibraryPaths::isRegularFile (track->audioFile))
            return false;
    return true;
}
} // namespace

juce::String ViewPort_LocalSonglist::getEntryProblem (const PlaylistEntry& entry)
{
    // The checks run in this order, so a missing song is never also reported as outside the
    // library.
    if (entry.song == nullptr || ! entry.song->projectFile.existsAsFile())
        return "Missing Song";
    if (! isInProjectLibrary (entry.song->projectFile))
        return "Not in the current Project Library";
    if (! hasAllItsFiles (*entry.song))
        return "Invalid or missing Song";
    return {};
}

ViewPort_LocalSonglist::ViewPort_LocalSonglist (PlaylistProjectLibraryNode::Ptr playlistNode,
                                                ProjectExplorer& owner)
    : node (playlistNode), explorer (owner),
      count ("Song count: " + juce::String (playlistNode->playlist->entries.size())),
      hint ("Double-click on a Song to find it in the Project Explorer")
{
    for (auto* label : { &count, &hint })
    {
        label->setFont (juce::Font (14.0f));
        label->setName (label->getText());
        addAndMakeVisible (*label);
    }
    // This is set after the loop so the hint keeps its smaller italic font instead of the 14 set
    // above.
    hint.setFont (juce::Font (12.0f, juce::Font::italic));

    for (auto* entry : node->playlist->entries)
    {
        const auto problem = getEntryProblem (*entry);
        const auto songFile = entry->song != nullptr ? entry->song->projectFile : juce::File();
        const auto name = entry->song != nullptr ? entry->song->songName : juce::String ("?");
        const auto length = entry->song != nullptr
                                ? formatDuration ((juce::int64) entry->song->durationSeconds)
                                : juce::String();
        // The name and problem cells share the free width; the start mode gets 150 and the length
        // 64.
        auto* row = rows.add (new ViewPortListRow (
            { name, entry->getStartModeText(), length, problem }, { 0, 150, 64, 0 }));
        // The markup is applied even when the problem is empty; that cell then shows nothing.
        row->setCellMarkup (3, "{#CR}");
        row->setTooltip (songFile.getFullPathName());
        addAndMakeVisible (row);

        const auto inLibrary = isInProjectLibrary (songFile);
        // A song outside the Project Library gets no action on double-click.
        row->onDoubleClick = [this, songFile, inLibrary] {
            if (inLibrary)
                revealInExplorer (songFile);
        };
        row->onPopupMenu = [this, songFile, inLibrary] {
            juce::PopupMenu menu;
            if (inLibrary)
                menu.addItem (1, "Reveal in Project Explorer");
            if (songFile.existsAsFile())
                menu.addItem (2, "Reveal file on disk");
            if (menu.getNumItems() == 0)
                return;
            // The menu answers later, when the view may have been rebuilt. The pointer is null by
            // then, and only the explorer action needs the view.
            juce::Component::SafePointer<ViewPort_LocalSonglist> safeThis (this);
            menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis, songFile] (int result) {
                if (result == 1 && safeThis != nullptr)
                    safeThis->revealInExplorer (songFile);
                else if (result == 2)
                    RevealFile::revealFileOnDisk (songFile);
            });
        };
    }
}

void ViewPort_LocalSonglist::revealInExplorer (const juce::File& songFile)
{
    explorer.setPendingSelection (songFile, 0);
}

int ViewPort_LocalSonglist::getPreferredHeight (int) const
{
    // The height is the count line, one line per entry, the hint line, plus 4. Three entries give
    // 20 × 5 + 4 = 104.
    return rowHeight * (2 + rows.size()) + 4;
}

void ViewPort_LocalSonglist::resized()
{
    count.setBounds (0, 0, getWidth(), rowHeight);
    int y = rowHeight;
    for (auto* row : rows)
    {
        row->setBounds (12, y, getWidth() - 12, rowHeight);
        y += rowHeight;
    }
    hint.setBounds (0, y, getWidth(), rowHeight);
}
