/*
 * Lists the library playlists that contain a song. It keeps one filtered playlist view per
 * relevant device, refreshes each once at construction, and rebuilds the rows whenever a view
 * reports a change. The rows and the file list are rebuilt together, so getPlaylistFiles matches
 * the row order. A double-click goes through the message queue before it looks for the playlist in
 * the explorer.
 */
#include "ViewPort_RelatedLocalPlaylist.h"
#include "ProjectExplorer.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"

/** One device's song-usage view; tells the owner when the collection refreshed it. */
class ViewPort_RelatedLocalPlaylist::Usage final : public PlaylistProjectSubSet
{
public:
    Usage (ViewPort_RelatedLocalPlaylist& viewOwner,
           AllProjectCollection& collection,
           int model,
           int playlistType,
           const SongProject& song)
        : PlaylistProjectSubSet (collection, model, true, &song), owner (viewOwner)
    {
        // The base constructor call above does not pass the playlist type, so it is set here.
        projectType = playlistType;
    }

    void subSetAboutToChange() override {}
    void subSetChanged() override
    {
        // ready stays false until the constructor's own refresh of every view has run. Changes
        // reported before that are ignored, and the rows are built once, at the end.
        if (ready)
            owner.rebuildRows();
    }

    bool ready = false;

private:
    ViewPort_RelatedLocalPlaylist& owner;
};

ViewPort_RelatedLocalPlaylist::ViewPort_RelatedLocalPlaylist (AllProjectCollection& collection,
                                                              SongProjectLibraryNode::Ptr songNode,
                                                              ProjectExplorer& owner)
    : node (songNode), explorer (owner), title ("Related Playlists:"),
      hint ("Double-click on a Playlist to find it in the Project Explorer")
{
    title.setFont (juce::Font (15.0f, juce::Font::bold));
    hint.setFont (juce::Font (12.0f, juce::Font::italic));
    for (auto* label : { &title, &hint })
    {
        label->setName (label->getText());
        addAndMakeVisible (*label);
    }

    auto& song = *node->project;
    // A stereo song can appear in the stereo playlists of both devices, each only if that device
    // is enabled. With neither device enabled, no view is made and the list stays empty.
    if (song.songType == ProjectType::StereoSong)
    {
        if (Settings::isDeviceEnabled (DeviceModel::Orvex))
            usages.add (
                new Usage (*this, collection, DeviceModel::Orvex, ProjectType::Playlist, song));
        if (Settings::isDeviceEnabled (DeviceModel::QuenB))
            usages.add (new Usage (
                *this, collection, DeviceModel::QuenB, ProjectType::StereoPlaylist, song));
    }
    else
    {
        // A multitrack song is searched only in its own device's playlists: multitrack playlists
        // for QuenB, plain playlists otherwise.
        const auto type = song.deviceModel == DeviceModel::QuenB ? ProjectType::MultitrackPlaylist
                                                                 : ProjectType::Playlist;
        usages.add (new Usage (*this, collection, song.deviceModel, type, song));
    }
    for (auto* usage : usages)
    {
        collection.refreshNow (*usage);
        usage->ready = true;
    }
    rebuildRows();
}

// Clearing here destroys the views before the rows and labels, which reverse member order would
// otherwise destroy first. The node, destroyed last, keeps the song alive meanwhile.
ViewPort_RelatedLocalPlaylist::~ViewPort_RelatedLocalPlaylist() { usages.clear(); }

void ViewPort_RelatedLocalPlaylist::rebuildRows()
{
    // The rows and files are cleared together so they stay index-aligned.
    rows.clear();
    files.clear();
    for (auto* usage : usages)
    {
        auto root = usage->getRoot();
        if (root == nullptr)
            continue;
        for (auto* child : root->children)
        {
            // Only the root's direct children are listed; a folder is skipped and not descended
            // into.
            if (child->isFolder())
                continue;
            const auto file = child->file;
            auto* row = rows.add (new ViewPortListRow (
                { child->playlist->playlistName, deviceModelToDisplayName (usage->deviceModel) },
                { 0, 110 }));
            row->setTooltip (file.getFullPathName());
            // Later: the answer may show a popup, and a rescan meanwhile rebuilds these rows.
            juce::Component::SafePointer<ViewPort_RelatedLocalPlaylist> safeThis (this);
            row->onDoubleClick = [safeThis, file] {
                juce::MessageManager::callAsync ([safeThis, file] {
                    if (safeThis != nullptr)
                        safeThis->findInExplorer (file);
                });
            };
            addAndMakeVisible (row);
            files.add (file);
        }
    }
    // resized places the new rows, and heightChanged lets the container make room when the row
    // count changes.
    resized();
    heightChanged();
}

void ViewPort_RelatedLocalPlaylist::findInExplorer (const juce::File& playlistFile)
{
    // The file is checked against the explorer's current rows first. A playlist removed by a
    // rescan gives a warning instead of a pending selection.
    if (explorer.findItem (playlistFile) == nullptr)
    {
        UserPrompts::get().showWarning ("Related Playlists", "Playlist not found");
        return;
    }
    explorer.setPendingSelection (playlistFile, 0);
}

int ViewPort_RelatedLocalPlaylist::getPreferredHeight (int) const
{
    // The height is the title, one line per row, the hint, plus 4.
    return rowHeight * (2 + rows.size()) + 4;
}

void ViewPort_RelatedLocalPlaylist::resized()
{
    title.setBounds (0, 0, getWidth(), rowHeight);
    int y = rowHeight;
    for (auto* row : rows)
    {
        row->setBounds (12, y, getWidth() - 12, rowHeight);
        y += rowHeight;
    }
    hint.setBounds (0, y, getWidth(), rowHeight);
}
