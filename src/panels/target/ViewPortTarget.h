#pragma once

#include "panels/library/ViewPortRows.h"
#include "target/TargetPlaylist.h"

/** The inspector entries that show device content (the target side, used by the Edit Target and
    Import panels): the songs of a device playlist, the device playlists that use a song, and the
    choice of the device a source was made for.
    Threads: message thread only. */

/** The songs of a device playlist: "Song count: n", one row per entry with its name, start mode
    and length, "Missing Song" for an entry whose song is not on the disk. */
class ViewPort_TargetSonglist final : public ViewPortContainerItem
{
public:
    explicit ViewPort_TargetSonglist (TargetPlaylist::Ptr playlist);

    int getNumRows() const noexcept { return rows.size(); }
    ViewPortListRow* getRow (int index) const noexcept { return rows[index]; }

    int getPreferredHeight (int width) const override;
    void resized() override;

private:
    TargetPlaylist::Ptr playlist;
    MyLabel count;
    juce::OwnedArray<ViewPortListRow> rows;
};

/** The device playlists that use a song: "Related Playlists:" and one row per playlist name. */
class ViewPort_RelatedTargetPlaylist final : public ViewPortContainerItem
{
public:
    explicit ViewPort_RelatedTargetPlaylist (const juce::StringArray& playlistNames);

    int getNumRows() const noexcept { return rows.size(); }

    int getPreferredHeight (int width) const override;
    void resized() override;

private:
    MyLabel title;
    juce::OwnedArray<ViewPortListRow> rows;
};

/** "Target Device:" with a choice of device (or "Unknown") and a "Reset" button that gives back
    the value the source file provided. */
class ViewPort_TargetDeviceSelection final : public ViewPortContainerItem
{
public:
    /** `sourceModel` is the device the source file names (0 for unknown). */
    explicit ViewPort_TargetDeviceSelection (int sourceModel);

    int getSelectedModel() const;
    void setSelectedModel (int model);
    juce::ComboBox& getChoice() noexcept { return choice; }
    PushButton& getResetButton() noexcept { return reset; }

    /** Told the device model chosen (0 for "Unknown"). */
    std::function<void (int)> onChange;

    int getPreferredHeight (int) const override { return rowHeight + 4; }
    void resized() override;

private:
    const int sourceModel;
    MyLabel label { "Target Device:" };
    juce::ComboBox choice;
    PushButton reset { "Reset", "Reset the value provided by the source file." };
};
