/*
 * Builds the library explorer's tree rows: a device group, song and playlist sections, their
 * subfolders, and leaf songs or playlists. Each section is a subset view of the project
 * collection. When the subset is about to change, the section tells the explorer, saves its
 * openness and selected files, and clears its rows. When the change is done, it rebuilds the rows
 * from the new root through the subfolder classes' recursive addChildren, restores that state, and
 * tells the explorer again. Each row reports action bits from its kind, and from whether it lies
 * under the stereo songs folder. Folders and sections OR together their children's audio-file
 * bits, which songs derive from their tracks.
 */
#include "ProjectExplorerItems.h"
#include "ProjectExplorer.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include "ui/MyLookAndFeel.h"

namespace EA = ExplorerAction;

// Playlist sections, subfolders and playlists all use this mapping, so they offer the same "New"
// entry. Any type other than the stereo or multitrack playlist types gets the generic new-playlist
// bit.
int newPlaylistActionFor (int playlistType)
{
    switch (playlistType)
    {
        case ProjectType::StereoPlaylist:
            return EA::newStereoPlaylist;
        case ProjectType::MultitrackPlaylist:
            return EA::newMultitrackPlaylist;
        default:
            return EA::newPlaylist;
    }
}

namespace
{
// True for the stereo songs folder itself and for anything below it. This choice decides whether a
// song or subfolder row offers stereo or multitrack actions.
bool isStereoSongFile (const juce::File& file)
{
    return file.isAChildOf (LibraryPaths::getStereoSongsFolder())
           || file == LibraryPaths::getStereoSongsFolder();
}

// Only direct children are asked. Subfolder children answer by calling this again on themselves,
// so the result covers the whole subtree. Children that are not explorer rows are skipped.
int gatherAudioFileActions (juce::TreeViewItem& item)
{
    int bits = 0;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
            bits |= child->getAudioFileActions();
    return bits;
}

// The walk continues below unselected rows too, so a selected song inside an unselected folder is
// still recorded.
void collectSelectedFiles (juce::TreeViewItem& item, juce::Array<juce::File>& files)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
        {
            if (child->isSelected())
                files.add (child->file);
            collectSelectedFiles (*child, files);
        }
}

// Rows are matched by file because the rebuilt rows are new objects. Passing false for deselecting
// others keeps earlier matches selected, and no selection notification is sent while restoring.
void reselectFiles (juce::TreeViewItem& item, const juce::Array<juce::File>& files)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<ProjectExplorerBaseItem*> (item.getSubItem (i)))
        {
            if (files.contains (child->file))
                child->setSelected (true, false, juce::dontSendNotification);
            reselectFiles (*child, files);
        }
}
} // namespace

/** Remembers the openness and the selected rows of a section while its rows are rebuilt. */
struct SectionRowState
{
    // The openness and the selected files must be read before clearSubItems, because clearing
    // destroys the rows whose state they record.
    void save (juce::TreeViewItem& section)
    {
        openness = section.getOpennessState();
        selected.clear();
        collectSelectedFiles (section, selected);
        section.clearSubItems();
    }

    // Expects the rows to be rebuilt already. A null openness is skipped. Both members are reset
    // afterwards, so a second restore without a save changes nothing.
    void restore (juce::TreeViewItem& section)
    {
        if (openness != nullptr)
            section.restoreOpennessState (*openness);
        openness = nullptr;
        reselectFiles (section, selected);
        selected.clear();
    }

    // XML from getOpennessState, owned here until restore consumes it.
    std::unique_ptr<juce::XmlElement> openness;
    juce::Array<juce::File> selected;
};

// Defined here, where SectionRowState is complete, because the unique_ptr member needs the
// complete type to delete it and the header only forward-declares it.
ProjectExplorerItem_SongSection::~ProjectExplorerItem_SongSection() = default;
ProjectExplorerItem_PlaylistSection::~ProjectExplorerItem_PlaylistSection() = default;

//==============================================================================
ProjectExplorerItem_Group::ProjectExplorerItem_Group (ProjectExplorer& explorerOwner, int model)
    : ProjectExplorerBaseItem (explorerOwner, groupKind, LibraryPaths::getDeviceFolder (model)),
      groupDeviceModel (model)
{}

juce::String ProjectExplorerItem_Group::getLabel() const
{
    return deviceModelToDisplayName (groupDeviceModel);
}

// JUCE keys a row's openness state by this name. For example, model 3 gives "group:3", so each
// device keeps its own openness.
juce::String ProjectExplorerItem_Group::getUniqueName() const
{
    return "group:" + juce::String (groupDeviceModel);
}

//==============================================================================
ProjectExplorerItem_SongSubfolder::ProjectExplorerItem_SongSubfolder (
    ProjectExplorer& explorerOwner, SongProjectLibraryNode::Ptr folderNode)
    : ProjectExplorerBaseItem (explorerOwner, songSubfolderKind, folderNode->file),
      node (folderNode)
{
    // Children are built in the constructor, so building one subfolder builds its entire subtree
    // at once.
    addChildren (explorerOwner, *this, *node);
}

int ProjectExplorerItem_SongSubfolder::getOwnActions() const
{
    // Stereo song folders offer adding stereo songs and other folders offer a new multitrack song.
    // Both also get folder, rename, remove and duplicate.
    return (isStereoSongFile (file) ? EA::addStereoSongs : EA::newMultiTrackSong) | EA::newFolder
           | EA::rename | EA::remove | EA::duplicate;
}

int ProjectExplorerItem_SongSubfolder::getAudioFileActions()
{
    return gatherAudioFileActions (*this);
}

// Rows are added in the order of the node's children. Each subfolder row's constructor calls this
// again, which is how one call fills every level below folderNode.
void ProjectExplorerItem_SongSubfolder::addChildren (ProjectExplorer& explorerOwner,
                                                     juce::TreeViewItem& parent,
                                                     const SongProjectLibraryNode& folderNode)
{
    for (auto* child : folderNode.children)
    {
        if (child->isFolder())
            parent.addSubItem (new ProjectExplorerItem_SongSubfolder (explorerOwner, child));
        else
            parent.addSubItem (new ProjectExplorerItem_Song (explorerOwner, child));
    }
}

//==============================================================================
ProjectExplorerItem_Song::ProjectExplorerItem_Song (ProjectExplorer& explorerOwner,
                                                    SongProjectLibraryNode::Ptr songNode)
    : ProjectExplorerBaseItem (explorerOwner, songKind, songNode->file), node (songNode)
{}

// Stereo songs get no edit or mixer action, only adding, folder and file operations.
int ProjectExplorerItem_Song::getOwnActions() const
{
    if (isStereoSongFile (file))
        return EA::addStereoSongs | EA::newFolder | EA::rename | EA::remove | EA::duplicate;
    return EA::newMultiTrackSong | EA::newFolder | EA::edit | EA::mixer | EA::rename | EA::remove
           | EA::duplicate;
}

int ProjectExplorerItem_Song::getAudioFileActions()
{
    // Asked only when a menu opens: the answer looks at the track files.
    auto& song = *node->project;
    // A track with no file is ignored. For example, with one track inside the audio library and
    // one elsewhere, copyAudioFiles is set because of the second. relocateAudioFiles depends only
    // on the song's own check of its files.
    int bits = 0;
    const juce::File audioLibrary (Settings::getAudioLibraryPath());
    for (auto* track : song.tracks)
        if (track->audioFile != juce::File() && ! track->audioFile.isAChildOf (audioLibrary))
            bits |= EA::copyAudioFiles;
    if (! song.areAllAudioFilesValid())
        bits |= EA::relocateAudioFiles;
    return bits;
}

// Returns at the first track whose recorded rate code differs from the song's. A song with no
// tracks gives false.
bool ProjectExplorerItem_Song::hasTrackWithOtherRate() const
{
    // The rates the library scan recorded: painting never reads a wav file (asking the song
    // would open every track file that changed since the scan, on the message thread).
    for (auto* track : node->project->tracks)
        if (track->sampleRateCode != node->project->samplingRate)
            return true;
    return false;
}

// The text is built on the first call and kept for the row's life. A section rebuild makes new
// rows, which is what refreshes it. For example, a multitrack song with 8 tracks and 2 sync units
// gives "<rate>   8 ch - <res> - SU 2", while a stereo song shows only the rate and a possible "
// [R]".
juce::String ProjectExplorerItem_Song::getInfoText()
{
    if (infoText.isEmpty())
    {
        auto& song = *node->project;
        infoText = sampleRateCodeToText (song.samplingRate);
        if (hasTrackWithOtherRate())
            infoText << " [R]";
        if (! isStereoSongFile (file))
        {
            infoText << "   " << song.tracks.size() << " ch - "
                     << resolutionCodeToText (song.resolution);
            if (song.syncUnits > 1)
                infoText << " - SU " << song.syncUnits;
        }
    }
    return infoText;
}

void ProjectExplorerItem_Song::paintItem (juce::Graphics& g, int width, int height)
{
    // paintTickBox returns the x where text may start.
    const auto x = paintTickBox (g, height);
    auto& song = *node->project;
    const auto info = getInfoText();
    const auto length = formatDuration ((juce::int64) song.durationSeconds);
    // The info column takes half the width, capped at 190. For example, with width 500 and x 20,
    // info is 190 and the name gets 500-20-190-64-12 = 214. Length is then drawn from 238 and info
    // from 306.
    const auto infoWidth = juce::jmin (width / 2, 190);
    const auto lengthWidth = 64;
    const auto nameWidth = juce::jmax (20, width - x - infoWidth - lengthWidth - 12);

    // A song that did not load well is drawn red: acting on it will report the problem.
    using LF = MyLookAndFeel;
    const auto nameColour =
        LF::getColour (song.loadStatus != FileResult::Success ? LF::treeProblemText : LF::treeText);
    const auto infoColour = LF::getColour (LF::treeSecondaryText);
    g.setFont (14.0f);
    g.setColour (nameColour);
    g.drawText (getLabel(), x + 4, 0, nameWidth, height, juce::Justification::centredLeft, true);
    g.setColour (infoColour);
    g.setFont (12.0f);
    g.drawText (
        length, x + 4 + nameWidth, 0, lengthWidth, height, juce::Justification::centredRight, true);
    // The info colour uses the same recorded rates as the " [R]" mark, so the mark and the colour
    // agree.
    g.setColour (hasTrackWithOtherRate() ? LF::getColour (LF::treeOtherRateText) : infoColour);
    g.drawText (
        info, width - infoWidth - 4, 0, infoWidth, height, juce::Justification::centredRight, true);
}

juce::String ProjectExplorerItem_Song::getTooltip()
{
    return getLabel() + " (" + formatDuration ((juce::int64) node->project->durationSeconds) + ")\n"
           + file.getFullPathName();
}

//==============================================================================
ProjectExplorerItem_SongSection::ProjectExplorerItem_SongSection (ProjectExplorer& explorerOwner,
                                                                  AllProjectCollection& collection,
                                                                  int model,
                                                                  int type)
    : ProjectExplorerBaseItem (
        explorerOwner, songSectionKind, LibraryPaths::getSectionFolder (model, type)),
      SongProjectSubSet (collection, model, type), savedState (std::make_unique<SectionRowState>())
{
    // The first rows are built from the song library root while the collection's lock is held.
    const juce::ScopedLock sl (collection.getLock());
    refresh (collection.getSongLibrary().getRoot());
}

int ProjectExplorerItem_SongSection::getOwnActions() const
{
    // The refresh action is offered only on sections, not on their rows.
    return (projectType == ProjectType::StereoSong ? EA::addStereoSongs : EA::newMultiTrackSong)
           | EA::newFolder | EA::refresh;
}

int ProjectExplorerItem_SongSection::getAudioFileActions()
{
    return gatherAudioFileActions (*this);
}

juce::String ProjectExplorerItem_SongSection::getLabel() const
{
    return projectType == ProjectType::StereoSong ? LibraryPaths::stereoSongsFolderName
                                                  : LibraryPaths::multitrackSongsFolderName;
}

// The explorer is told before the rows are saved and cleared, and subSetChanged tells it again
// only after the rebuild and restore, so the two calls bracket the rebuild.
void ProjectExplorerItem_SongSection::subSetAboutToChange()
{
    explorer.rowsAboutToBeRebuilt();
    savedState->save (*this);
}

void ProjectExplorerItem_SongSection::subSetChanged()
{
    // With no root the section stays empty, but the saved state is still consumed and the explorer
    // still told.
    if (auto node = getRoot())
        ProjectExplorerItem_SongSubfolder::addChildren (explorer, *this, *node);
    savedState->restore (*this);
    explorer.rowsRebuilt();
}

//==============================================================================
ProjectExplorerItem_PlaylistSubfolder::ProjectExplorerItem_PlaylistSubfolder (
    ProjectExplorer& explorerOwner, PlaylistProjectLibraryNode::Ptr folderNode, int type)
    : ProjectExplorerBaseItem (explorerOwner, playlistSubfolderKind, folderNode->file),
      node (folderNode), sectionType (type)
{
    // The section type is passed down so every row below knows which "New" playlist action to
    // offer.
    addChildren (explorerOwner, *this, *node, sectionType);
}

int ProjectExplorerItem_PlaylistSubfolder::getOwnActions() const
{
    return newPlaylistActionFor (sectionType) | EA::newFolder | EA::rename | EA::remove
           | EA::duplicate | EA::descriptionDoc;
}

void ProjectExplorerItem_PlaylistSubfolder::addChildren (
    ProjectExplorer& explorerOwner,
    juce::TreeViewItem& parent,
    const PlaylistProjectLibraryNode& folderNode,
    int type)
{
    for (auto* child : folderNode.children)
    {
        if (child->isFolder())
            parent.addSubItem (
                new ProjectExplorerItem_PlaylistSubfolder (explorerOwner, child, type));
        else
            parent.addSubItem (new ProjectExplorerItem_Playlist (explorerOwner, child, type));
    }
}

//==============================================================================
ProjectExplorerItem_Playlist::ProjectExplorerItem_Playlist (
    ProjectExplorer& explorerOwner, PlaylistProjectLibraryNode::Ptr playlistNode, int type)
    : ProjectExplorerBaseItem (explorerOwner, playlistKind, playlistNode->file),
      node (playlistNode), sectionType (type)
{}

int ProjectExplorerItem_Playlist::getOwnActions() const
{
    return newPlaylistActionFor (sectionType) | EA::newFolder | EA::edit | EA::rename | EA::remove
           | EA::duplicate | EA::descriptionDoc | EA::autoPlaylist;
}

juce::String ProjectExplorerItem_Playlist::getLabel() const
{
    auto name = node->playlist->playlistName;
    // The mark is chosen by comparing this row's file with the explorer's auto-playlist file.
    if (explorer.getAutoPlaylist() == file)
        name << "  (Auto-Playlist)";
    return name;
}

//==============================================================================
ProjectExplorerItem_PlaylistSection::ProjectExplorerItem_PlaylistSection (
    ProjectExplorer& explorerOwner, AllProjectCollection& collection, int model, int type)
    : ProjectExplorerBaseItem (
        explorerOwner, playlistSectionKind, LibraryPaths::getSectionFolder (model, type)),
      PlaylistProjectSubSet (collection, model, type),
      savedState (std::make_unique<SectionRowState>())
{
    // Unlike the song section, the rows here come from the collection's refreshNow on this subset
    // rather than from a direct build under the lock.
    collection.refreshNow (*this);
}

int ProjectExplorerItem_PlaylistSection::getOwnActions() const
{
    return newPlaylistActionFor (projectType) | EA::newFolder | EA::refresh;
}

juce::String ProjectExplorerItem_PlaylistSection::getLabel() const
{
    switch (projectType)
    {
        case ProjectType::StereoPlaylist:
            return LibraryPaths::stereoPlaylistsFolderName;
        case ProjectType::MultitrackPlaylist:
            return LibraryPaths::multitrackPlaylistsFolderName;
        default:
            return LibraryPaths::playlistsFolderName;
    }
}

void ProjectExplorerItem_PlaylistSection::subSetAboutToChange()
{
    explorer.rowsAboutToBeRebuilt();
    savedState->save (*this);
}

void ProjectExplorerItem_PlaylistSection::subSetChanged()
{
    // The section's own type becomes the section type of every row below it.
    if (auto node = getRoot())
        ProjectExplorerItem_PlaylistSubfolder::addChildren (explorer, *this, *node, projectType);
    savedState->restore (*this);
    explorer.rowsRebuilt();
}
