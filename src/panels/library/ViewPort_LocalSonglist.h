#pragma once

#include "ViewPortRows.h"
#include "library/PlaylistProjectLibraryNode.h"

class ProjectExplorer;

/** The songs of a library playlist in the project inspector: "Song count: n", one row per entry
    with the song's name, start mode and length, and a mark for a song that is missing ("Missing
    Song"), outside the Project Library ("Not in the current Project Library") or not playable
    ("Invalid or missing Song"). A double-click finds the song in the explorer; a right click
    offers "Reveal in Project Explorer" and "Reveal file on disk".
    The marks come from the entries and one stat() per file: no wav file is opened.
    Threads: message thread only. */
class ViewPort_LocalSonglist final : public ViewPortContainerItem
{
public:
    ViewPort_LocalSonglist (PlaylistProjectLibraryNode::Ptr playlistNode,
                            ProjectExplorer& explorer);

    int getNumRows() const noexcept { return rows.size(); }
    ViewPortListRow* getRow (int index) const noexcept { return rows[index]; }

    /** The mark of an entry, empty for a song that is fine. */
    static juce::String getEntryProblem (const PlaylistEntry& entry);

    int getPreferredHeight (int width) const override;
    void resized() override;

private:
    void revealInExplorer (const juce::File& songFile);

    PlaylistProjectLibraryNode::Ptr node;
    ProjectExplorer& explorer;
    MyLabel count, hint;
    juce::OwnedArray<ViewPortListRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPort_LocalSonglist)
};
