/*
 * Builds the batch popup with four slots and coordinates them. `open` gives the same selection,
 * and the largest synchronised-unit count in it, to every slot that is not running.
 * `slotTargetChanged` sets the duplicate signs again across all slots after any target change.
 * `slotFinished` appends each finished slot's report and shows the joined text in one report
 * popup, created on first use and reused after that. `resizeContent` puts the size row on top and
 * the slots in a two-by-two grid below it.
 */
#include "QueuedExportComponent.h"
#include "ui/PopupManager.h"

QueuedExportComponent::QueuedExportComponent (PnPDetector& detector) : BasePopupComponent (false)
{
    setComponentID ("exportBatch");
    for (int i = 1; i <= 4; ++i)
        addAndMakeVisible (slots.add (new QueuedExportJob (*this, i, detector)));
    addAndMakeVisible (selectedCaption);
    addAndMakeVisible (selectedValue);
    addButton ("Close", closeId);
    getButtonBar().setEscapeId (closeId);
}

QueuedExportComponent::~QueuedExportComponent()
{
    // The slots' tasks report to the slots: they go first.
    slots.clear();
    reportPopup = nullptr;
}

void QueuedExportComponent::open (const ExportPlanner::Request& selection,
                                  juce::int64 selectedBytes)
{
    selectedValue.setText (selectedBytes > 0 ? juce::File::descriptionOfSizeInBytes (selectedBytes)
                                             : juce::String ("-"),
                           juce::dontSendNotification);
    // The largest syncUnits among the selected songs that have a project; items without a song or
    // project leave it alone, e.g. songs with 1, 3 and 2 units give 3, and no such song gives 0.
    int units = 0;
    for (auto& item : selection.items)
        if (item.song != nullptr && item.song->project != nullptr)
            units = juce::jmax (units, item.song->project->syncUnits);
    for (auto* slot : slots)
    {
        if (slot->isBusy())
            continue; // a running slot keeps its export
        slot->reset();
        slot->setSelection (selection, units);
    }
    if (auto* manager = PopupManager::getInstance())
        manager->show ("Export Batch", *this, 0.9f);
    else
        setVisible (true);
}

void QueuedExportComponent::slotTargetChanged()
{
    for (auto* slot : slots)
    {
        bool duplicate = false;
        // A slot with an empty target is never marked. Otherwise every slot sharing its target
        // with another non-empty one is marked, so both slots of an equal pair show the sign.
        // Targets are compared as juce::File, not as raw text.
        if (slot->getTargetLocation().isNotEmpty())
            for (auto* other : slots)
                duplicate = duplicate
                            || (other != slot
                                && juce::File (other->getTargetLocation())
                                       == juce::File (slot->getTargetLocation())
                                && other->getTargetLocation().isNotEmpty());
        slot->setDuplicateWarning (duplicate);
    }
}

void QueuedExportComponent::slotFinished (QueuedExportJob&, const juce::StringArray& reportLines)
{
    reports.add (reportLines.joinIntoString ("\n"));
    // The popup is made by the first finished slot and then kept, so later reports land in the
    // same popup.
    if (reportPopup == nullptr)
        reportPopup = std::make_unique<TaskProgressPopup>();
    // showRunning only when hidden, so a report the user still has open is updated in place rather
    // than restarted.
    if (! reportPopup->isVisible())
        reportPopup->showRunning (reportTitle);
    reportPopup->showStatistics (false);
    // The whole collected text each time, e.g. after a second slot finishes, both reports joined
    // by the separator.
    reportPopup->showReport (reportTitle, { getBatchReport() });
}

void QueuedExportComponent::popupButtonClicked (int buttonId)
{
    if (buttonId == closeId)
        closePopup (buttonId);
}

void QueuedExportComponent::resizeContent (juce::Rectangle<int> area)
{
    area.reduce (12, 4);
    auto top = area.removeFromTop (24);
    selectedCaption.setBounds (top.removeFromLeft (80));
    selectedValue.setBounds (top.removeFromLeft (200));
    area.removeFromTop (4);
    // Two columns and two rows with an 8 px gap, e.g. an area of 400 x 300 gives slots of 196 x
    // 146, and slot index 2 sits at the left, 154 px down.
    const auto w = (area.getWidth() - 8) / 2, h = (area.getHeight() - 8) / 2;
    for (int i = 0; i < slots.size(); ++i)
        slots[i]->setBounds (
            area.getX() + (i % 2) * (w + 8), area.getY() + (i / 2) * (h + 8), w, h);
}
