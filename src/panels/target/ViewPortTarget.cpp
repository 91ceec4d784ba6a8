/*
 * Builds the small views shown for a target item: a playlist's song list under a count header, a
 * list of related playlist names, and a device model picker with a reset button. Both lists use
 * layOutList, which stacks a full-width header and indented rows of one fixed height. Each list
 * asks for one row per item, plus the header, plus 4.
 */
#include "ViewPortTarget.h"
#include "core/Vocabulary.h"
#include "library/PlaylistProject.h"

namespace
{
void layOutList (juce::Component& header,
                 const juce::OwnedArray<ViewPortListRow>& rows,
                 int width,
                 int rowHeight)
{
    // Rows start one row height down and are indented 12. With a row height of 22, the third row
    // sits at y 66.
    header.setBounds (0, 0, width, rowHeight);
    int y = rowHeight;
    for (auto* row : rows)
    {
        row->setBounds (12, y, width - 12, rowHeight);
        y += rowHeight;
    }
}
} // namespace

ViewPort_TargetSonglist::ViewPort_TargetSonglist (TargetPlaylist::Ptr list)
    : playlist (list), count ("Song count: " + juce::String (list->entries.size()))
{
    count.setName (count.getText());
    addAndMakeVisible (count);
    for (auto* entry : playlist->entries)
    {
        // Existence is checked on the disk once per entry, here.
        const auto missing = ! entry->resolvedFile.exists();
        auto* row = rows.add (
            new ViewPortListRow ({ entry->name,
                                   getStartModeDisplayText (entry->startMode, entry->waitTime),
                                   formatDuration ((juce::int64) entry->durationSeconds),
                                   missing ? "Missing Song" : "" },
                                 { 0, 150, 64, 0 }));
        // Only the fourth cell, which holds "Missing Song" or nothing, gets this markup.
        row->setCellMarkup (3, "{#CR}");
        row->setTooltip (entry->resolvedFile.getFullPathName());
        addAndMakeVisible (row);
    }
}

int ViewPort_TargetSonglist::getPreferredHeight (int) const
{
    // A header line plus one line per entry, plus 4: 10 entries at a row height of 22 give 246.
    return rowHeight * (1 + rows.size()) + 4;
}

void ViewPort_TargetSonglist::resized() { layOutList (count, rows, getWidth(), rowHeight); }

//==============================================================================
ViewPort_RelatedTargetPlaylist::ViewPort_RelatedTargetPlaylist (const juce::StringArray& names)
    : title ("Related Playlists:")
{
    title.setFont (juce::Font (15.0f, juce::Font::bold));
    title.setName (title.getText());
    addAndMakeVisible (title);
    for (auto& name : names)
        addAndMakeVisible (rows.add (new ViewPortListRow ({ name }, { 0 })));
}

int ViewPort_RelatedTargetPlaylist::getPreferredHeight (int) const
{
    // The title takes one line and each name another, as in the song list.
    return rowHeight * (1 + rows.size()) + 4;
}

void ViewPort_RelatedTargetPlaylist::resized() { layOutList (title, rows, getWidth(), rowHeight); }

//==============================================================================
ViewPort_TargetDeviceSelection::ViewPort_TargetDeviceSelection (int model) : sourceModel (model)
{
    label.setName (label.getText());
    addAndMakeVisible (label);
    // Only these four models get their own item, with the model value as the item ID. ID 100
    // stands for every other model.
    for (auto device :
         { DeviceModel::QuenB, DeviceModel::QuenA, DeviceModel::Orvex, DeviceModel::Zentrix })
        choice.addItem (deviceModelToDisplayName (device), device);
    choice.addItem ("Unknown", 100);
    choice.setComponentID ("targetDevice");
    addAndMakeVisible (choice);
    reset.setComponentID ("resetTargetDevice");
    addAndMakeVisible (reset);
    // This selection notifies synchronously, but onChange is assigned only below, so the initial
    // model reaches no onChange handler.
    setSelectedModel (sourceModel);

    choice.onChange = [this] {
        if (onChange != nullptr)
            onChange (getSelectedModel());
    };
    // Reset returns to the model the view was built with, and now that the handler is set, reports
    // it.
    reset.onClick = [this] { setSelectedModel (sourceModel); };
}

int ViewPort_TargetDeviceSelection::getSelectedModel() const
{
    const auto id = choice.getSelectedId();
    // The Unknown item maps to 0, not to the model the view started from. No selection, ID 0, also
    // gives 0.
    return id == 100 ? 0 : id;
}

void ViewPort_TargetDeviceSelection::setSelectedModel (int model)
{
    // A model from QuenB to Zentrix inclusive counts as known; anything else selects Unknown.
    const auto known = model >= DeviceModel::QuenB && model <= DeviceModel::Zentrix;
    choice.setSelectedId (known ? model : 100, juce::sendNotificationSync);
}

void ViewPort_TargetDeviceSelection::resized()
{
    auto area = getLocalBounds().reduced (0, 2);
    // The label takes 110 at the left and reset takes 60 at the right. The combo box fills the
    // rest after a 6 gap.
    label.setBounds (area.removeFromLeft (110));
    reset.setBounds (area.removeFromRight (60));
    area.removeFromRight (6);
    choice.setBounds (area);
}
