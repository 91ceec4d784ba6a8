#pragma once

#include "ProjectExplorerBaseItem.h"
#include "library/PlaylistProjectSubSet.h"
#include "library/SongProjectSubSet.h"

struct SectionRowState;

/** The explorer's item classes, one per kind of row. Sections are views of the library and
    rebuild their rows whenever their view changes, keeping the rows' openness and selection.
    Threads: message thread only. */

/** A device: holds the device's sections. */
class ProjectExplorerItem_Group final : public ProjectExplorerBaseItem
{
public:
    ProjectExplorerItem_Group (ProjectExplorer& explorerOwner, int deviceModel);

    int getOwnActions() const override { return 0; }
    juce::String getLabel() const override;
    juce::String getUniqueName() const override;

private:
    const int groupDeviceModel;
};

/** A song folder below a section. */
class ProjectExplorerItem_SongSubfolder final : public ProjectExplorerBaseItem
{
public:
    ProjectExplorerItem_SongSubfolder (ProjectExplorer& explorerOwner,
                                       SongProjectLibraryNode::Ptr node);

    int getOwnActions() const override;
    int getAudioFileActions() override;
    juce::String getLabel() const override { return file.getFileName(); }
    SongProjectLibraryNode::Ptr getSongNode() const override { return node; }

    /** Adds one row per child node, recursively. */
    static void addChildren (ProjectExplorer& explorerOwner,
                             juce::TreeViewItem& parent,
                             const SongProjectLibraryNode& folderNode);

private:
    SongProjectLibraryNode::Ptr node;
};

/** A multitrack or stereo song. */
class ProjectExplorerItem_Song final : public ProjectExplorerBaseItem
{
public:
    ProjectExplorerItem_Song (ProjectExplorer& explorerOwner, SongProjectLibraryNode::Ptr node);

    int getOwnActions() const override;
    int getAudioFileActions() override;
    juce::String getLabel() const override { return node->project->songName; }
    SongProjectLibraryNode::Ptr getSongNode() const override { return node; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getTooltip() override;

    /** The right-hand information: rate, " [R]", track count, resolution and units. */
    juce::String getInfoText();
    /** Some track's file has another rate than the song, as the library last saw it. */
    bool hasTrackWithOtherRate() const;

private:
    SongProjectLibraryNode::Ptr node;
    juce::String infoText;
};

/** "Multitrack Songs" or "Stereo Songs": a view of the song library. */
class ProjectExplorerItem_SongSection final : public ProjectExplorerBaseItem,
                                              public SongProjectSubSet
{
public:
    ProjectExplorerItem_SongSection (ProjectExplorer& explorerOwner,
                                     AllProjectCollection& collection,
                                     int deviceModel,
                                     int projectType);
    ~ProjectExplorerItem_SongSection() override;

    int getOwnActions() const override;
    int getAudioFileActions() override;
    juce::String getLabel() const override;
    SongProjectLibraryNode::Ptr getSongNode() const override { return getRoot(); }

    void subSetAboutToChange() override;
    void subSetChanged() override;

private:
    std::unique_ptr<SectionRowState> savedState;
};

/** A playlist folder below a section. */
class ProjectExplorerItem_PlaylistSubfolder final : public ProjectExplorerBaseItem
{
public:
    ProjectExplorerItem_PlaylistSubfolder (ProjectExplorer& explorerOwner,
                                           PlaylistProjectLibraryNode::Ptr node,
                                           int sectionType);

    int getOwnActions() const override;
    juce::String getLabel() const override { return file.getFileName(); }
    PlaylistProjectLibraryNode::Ptr getPlaylistNode() const override { return node; }

    static void addChildren (ProjectExplorer& explorerOwner,
                             juce::TreeViewItem& parent,
                             const PlaylistProjectLibraryNode& folderNode,
                             int sectionType);

private:
    PlaylistProjectLibraryNode::Ptr node;
    const int sectionType;
};

/** A playlist, with the "Auto-Playlist" mark when it is the explorer's auto-playlist. */
class ProjectExplorerItem_Playlist final : public ProjectExplorerBaseItem
{
public:
    ProjectExplorerItem_Playlist (ProjectExplorer& explorerOwner,
                                  PlaylistProjectLibraryNode::Ptr node,
                                  int sectionType);

    int getOwnActions() const override;
    juce::String getLabel() const override;
    PlaylistProjectLibraryNode::Ptr getPlaylistNode() const override { return node; }

private:
    PlaylistProjectLibraryNode::Ptr node;
    const int sectionType;
};

/** "Playlists", "Multitrack Playlists" or "Stereo Playlists": a view of the playlist library. */
class ProjectExplorerItem_PlaylistSection final : public ProjectExplorerBaseItem,
                                                  public PlaylistProjectSubSet
{
public:
    ProjectExplorerItem_PlaylistSection (ProjectExplorer& explorerOwner,
                                         AllProjectCollection& collection,
                                         int deviceModel,
                                         int projectType);
    ~ProjectExplorerItem_PlaylistSection() override;

    int getOwnActions() const override;
    juce::String getLabel() const override;
    PlaylistProjectLibraryNode::Ptr getPlaylistNode() const override { return getRoot(); }

    void subSetAboutToChange() override;
    void subSetChanged() override;

private:
    std::unique_ptr<SectionRowState> savedState;
};

/** The bit of "New ... Playlist" for a playlist section type. */
int newPlaylistActionFor (int playlistType);
