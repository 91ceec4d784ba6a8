#pragma once

#include "ExportHeadComponent.h"
#include "ExportToSynchedUnitWarningComponent.h"
#include "core/GlobalNotifier.h"
#include "export/ExportPlanner.h"
#include "panels/HeadPanel.h"
#include "panels/library/ProjectExplorer.h"
#include "panels/target/TargetExplorer.h"
#include "panels/target/TargetSelector.h"
#include "platform/DesktopNotification.h"
#include "ui/AppContext.h"
#include "ui/AreaGroupComponent.h"
#include "ui/PopupDialog2Btn_DoNotShowAgain.h"
#include "ui/TaskFollower.h"
#include "ui/TaskProgressPopup.h"

class QueuedExportComponent;

/** The Export panel: the head with the settings and the byte totals, the Project Library on the
    left (a project explorer restricted to the head's device, where songs and playlists are
    ticked for the export), the target's content on the right with the verdict of every ticked
    item, and the buttons "Export" and "Export Batch" with the disk unit for songs spread over
    synchronised units.

    Every change of the ticks, the target, the model, the mode or the unit, and every change of
    the target's content, plans again; the plan runs on the ExportPlanner's thread and its
    result comes back here, so the message thread waits neither for the target disk nor for a
    large library. "Export" runs the plan's ExportTask on the background job thread and follows
    it in a TaskProgressPopup through a TaskFollower; afterwards the target is read again and the
   other panels are told (GNM_OperationExportOperationDone).

    "Eject" ejects the chosen external drive while no export runs, and the progress popup offers
    the same at the end of an export to a drive; the answer is shown in an in-window popup, or
    in the popup's report.

    Threads: message thread only. The task, owned by the job pool while it runs, tells this panel
    only that it started and finished; its progress is polled. */
class PanelExportComponent final : public HeadPanel,
                                   private ExportHeadComponent::Listener,
                                   private ProjectExplorer::Listener,
                                   private ExportPlanner::Listener,
                                   private ExportTask::Listener,
                                   private TaskProgressPopup::Listener,
                                   private TargetSelector::Listener,
                                   private PnPDetector::Listener,
                                   private TargetExplorer::Listener,
                                   private juce::ChangeListener,
                                   private GlobalNotifierListener,
                                   private juce::Button::Listener,
                                   private juce::ComboBox::Listener
{
public:
    /** Needs the context's projects and drive detector. */
    explicit PanelExportComponent (AppContext& context);
    ~PanelExportComponent() override;

    void panelShown() override;
    void panelHidden() override;

    /** Plans the current ticks against the current target, in the background. */
    void refreshPlan();
    /** True while a plan has been asked for and its result has not arrived. */
    bool isPlanPending() const { return planPending; }
    /** The newest plan (may be null before the first one). */
    const ExportPlanning* getPlan() const { return plan.get(); }
    const ExportPlanner::TargetFacts& getTargetFacts() const { return facts; }

    /** The auto-playlist question: calls `proceed` at once when there is no auto-playlist or the
        question is silenced; otherwise asks and calls it only after "Continue". */
    void checkAutoPlaylistWarning (std::function<void()> proceed);
    /** "Export" as the button does it. */
    void startExport();
    /** "Export Batch" as the button does it. */
    void openExportBatch();
    /** "Review missing information & warnings": selects the next ticked item that needs a look
        and shows its messages. */
    void reviewNextItem();
    bool isExporting() const { return task != nullptr; }
    /** "Eject" as the button does it: ejects the chosen drive and shows the answer. */
    void ejectTargetDrive();
    /** What "Eject" calls, here and in the progress popup; EjectDrive::ejectAsync unless
        replaced. */
    void setEjector (TaskProgressPopup::Ejector newEjector) { ejector = std::move (newEjector); }

    /** The unit combo rules: hidden below two units (Master chosen), otherwise the units up to
        the count enabled. True when the chosen unit fits the count. */
    static bool applyUnitRules (juce::ComboBox& unitCombo, int maxUnits);
    /** The unit the plan uses: the combo's unit when it is shown, else 0. */
    int getSelectedUnit() const;
    /** The largest number of synchronised units of the ticked songs. */
    int getMaxUnits() const;

    /** The user's words for what keeps the target from taking the export, or empty. */
    static juce::String describeTargetProblem (const juce::String& location,
                                               const ExportPlanner::TargetFacts& target,
                                               juce::int64 toCopyBytes,
                                               const juce::String& fileSystem);

    ExportHeadComponent& getHead() { return head; }
    ProjectExplorer& getExplorer() { return *explorer; }
    TargetExplorer& getTargetExplorer() { return targetExplorer; }
    TargetSelector& getTargetSelector() { return targetSelector; }
    AllTargetCollection& getTargetCollection() { return targetCollection; }
    juce::Button& getExportButton() { return exportButton; }
    juce::Button& getBatchButton() { return batchButton; }
    juce::Button& getReviewButton() { return reviewButton; }
    juce::Button& getEjectButton() { return ejectButton; }
    juce::ComboBox& getUnitCombo() { return unitCombo; }
    ExportToSynchedUnitWarningComponent& getUnitWarning() { return unitWarning; }
    juce::Label& getStatusLabel() { return statusLabel; }
    TaskProgressPopup* getProgressPopup() { return progressDlg.get(); }
    PopupDialog2Btn_DoNotShowAgain* getAutoPlaylistQuestion() { return autoPlaylistQuestion.get(); }
    QueuedExportComponent* getBatch() { return batch.get(); }

    void resized() override;

private:
    // ExportHeadComponent::Listener
    void exportTargetChanged (ExportHeadComponent&) override;
    void exportModelChanged (ExportHeadComponent&) override;
    void exportModeChanged (ExportHeadComponent&) override { refreshPlan(); }
    // ProjectExplorer::Listener
    void explorerSelectionChanged (ProjectExplorer&) override;
    void explorerTicksChanged (ProjectExplorer&) override { refreshPlan(); }
    // ExportPlanner::Listener
    void planReady (ExportPlanner&,
                    std::shared_ptr<ExportPlanning> newPlan,
                    const ExportPlanner::TargetFacts& newFacts) override;
    // ExportTask::Listener
    void exportStarted (const ExportTask::Totals& totals) override;
    void exportFinished (ExportTask&,
                         const juce::String& title,
                         const juce::StringArray& reportLines) override;
    // TaskProgressPopup::Listener
    void taskCancelRequested (TaskProgressPopup&) override;
    void taskPopupClosed (TaskProgressPopup&) override;
    // TargetSelector::Listener
    void targetLocationChanged (TargetSelector&, const juce::String& path) override;
    void selectedDriveRemoved (TargetSelector&, const juce::File& root) override;
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&) override;
    void takeBackLostDrive();
    // TargetExplorer::Listener
    void targetContentDeleted (TargetExplorer&, int) override { refreshPlan(); }
    // juce::ChangeListener (the target collection)
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshPlan(); }
    // GlobalNotifierListener
    void enabledDeviceListChanged() override;
    void exportOperationDone() override;
    void importOperationDone() override { targetExplorer.rescan(); }
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override { refreshPlan(); }

    /** The stored target: a drive target whose drive is not plugged in stays a drive target,
        with no target until the drive is back. */
    void restoreTarget();
    void makeExplorer();
    ExportPlanner::Request makeRequest() const;
    void updateButtons();
    void updateStatus();
    juce::String getFileSystemOfTarget() const;
    void explainFailedExport();

    AppContext& context;
    AllProjectCollection& projects;
    PnPDetector& drives;
    AllTargetCollection targetCollection;
    ExportPlanner planner { targetCollection, *this };
    TargetSelector targetSelector;
    ExportHeadComponent head { &targetSelector };
    AreaGroupComponent explorerGroup { "Project Explorer" };
    AreaGroupComponent targetGroup { "Target Content" };
    std::unique_ptr<ProjectExplorer> explorer;
    TargetExplorer targetExplorer { targetCollection, false };
    juce::TextButton reviewButton { "Review missing information & warnings" };
    juce::TextButton exportButton { "Export" };
    juce::TextButton batchButton { "Export Batch" };
    juce::TextButton ejectButton { "Eject" };
    juce::Label toDiskLabel { {}, "to disk" };
    juce::ComboBox unitCombo;
    ExportToSynchedUnitWarningComponent unitWarning;
    juce::Label statusLabel;

    std::shared_ptr<ExportPlanning> plan;
    ExportPlanner::TargetFacts facts;
    bool planPending = false;
    bool unitValid = true;
    int reviewIndex = -1;

    ExportTask* task = nullptr; // the running export, owned by the job pool
    std::unique_ptr<TaskProgressPopup> progressDlg;
    TaskFollower follower;
    DesktopNotification notification { "Export", "exported" }; // a long run ended
    std::unique_ptr<PopupDialog2Btn_DoNotShowAgain> autoPlaylistQuestion;
    std::unique_ptr<QueuedExportComponent> batch;
    bool explainAfterPlan = false;
    juce::File lostDrive; // the chosen drive, unplugged (or not plugged in at the start)
    TaskProgressPopup::Ejector ejector = EjectDrive::ejectAsync;
    bool ejecting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelExportComponent)
};
