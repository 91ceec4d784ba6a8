#pragma once

#include "QueuedExportJob.h"
#include "ui/BasePopupComponent.h"
#include "ui/TaskProgressPopup.h"

/** The popup "Export Batch": the same selection written to up to four targets, typically the
    disks of synchronised units, by four slots (QueuedExportJob) that each plan in Force
    Overwrite mode and run their own export. A slot whose target another slot has too shows a
    warning sign. The reports of the finished slots are collected and shown, joined by a
    separator line, in a progress popup titled "Queued Export jobs report".

    The Export panel owns it and opens it with its current selection (open); "Close" hides it,
    while slots that run go on.
    Threads: message thread only. */
class QueuedExportComponent final : public BasePopupComponent
{
public:
    explicit QueuedExportComponent (PnPDetector& detector);
    ~QueuedExportComponent() override;

    /** Shows the popup for the selection: the size, and every slot reset and planned. */
    void open (const ExportPlanner::Request& selection, juce::int64 selectedBytes);

    int getNumSlots() const { return slots.size(); }
    QueuedExportJob& getSlot (int index) { return *slots[index]; }
    juce::Label& getSelectedValue() { return selectedValue; }

    /** A slot's target changed: the duplicate signs are set again. */
    void slotTargetChanged();
    /** A slot's export has ended with these report lines. */
    void slotFinished (QueuedExportJob& slot, const juce::StringArray& reportLines);

    /** The collected report: the slots' reports joined by the separator. */
    juce::String getBatchReport() const { return reports.joinIntoString (separator); }
    TaskProgressPopup* getReportPopup() { return reportPopup.get(); }

    void popupButtonClicked (int buttonId) override;

    static constexpr int closeId = 0;
    static constexpr const char* separator = "\r\n------------------------------------------\r\n";
    static constexpr const char* reportTitle = "Queued Export jobs report";

protected:
    void resizeContent (juce::Rectangle<int> area) override;

private:
    juce::Label selectedCaption { {}, "Selected:" }, selectedValue { {}, "-" };
    juce::OwnedArray<QueuedExportJob> slots;
    juce::StringArray reports;
    std::unique_ptr<TaskProgressPopup> reportPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedExportComponent)
};
