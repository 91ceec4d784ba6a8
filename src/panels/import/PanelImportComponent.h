#pragma once

#include "ImportHeadComponent.h"
#include "ImportItemDetails.h"
#include "core/GlobalNotifier.h"
#include "import/ImportRequest.h"
#include "import/ImportTask.h"
#include "panels/HeadPanel.h"
#include "panels/target/TargetExplorer.h"
#include "platform/DesktopNotification.h"
#include "target/AllTargetCollection.h"
#include "ui/AppContext.h"
#include "ui/AreaGroupComponent.h"
#include "ui/PushButton.h"
#include "ui/StatusLabel.h"
#include "ui/TaskFollower.h"
#include "ui/TaskProgressPopup.h"

/** The Import panel: the head with the run's settings, the source explorer (the content of a
    directory or device disk) on the left and the details of its current item on the right,
    "Review missing information & warnings", "Import to Project Library", "Import" and a status
    line. Ticking items refreshes their verdicts, the selected size and the free space; "Import"
    builds an ImportTask with one job per chosen item and follows it in the progress popup, whose
    report ends the run. After a run the source is scanned again and the next run is offered a
    fresh session name.

    Threads: message thread only. The task, owned by the job pool while it runs, tells this panel
    that it started and finished; a TaskFollower polls its progress for the popup. */
class PanelImportComponent final : public HeadPanel,
                                   private GlobalNotifierListener,
                                   private juce::Button::Listener,
                                   private juce::ChangeListener,
                                   private TargetExplorer::Listener,
                                   private ImportTask::Listener,
                                   private ImportHeadComponent::Listener,
                                   private TaskProgressPopup::Listener
{
public:
    /** Needs the context's drive detector; without its job pool the owner runs the task. */
    explicit PanelImportComponent (AppContext& context);
    ~PanelImportComponent() override;

    /** What the verdict of an item is: 0 ready, 1 warning, 2 cannot be imported. */
    enum Verdict
    {
        verdictReady = 0,
        verdictWarning = 1,
        verdictBlocked = 2
    };

    void panelShown() override;
    void panelHidden() override;

    /** The verdict of one item with the given choices. */
    static int getItemVerdict (TargetTreeNode& node, const ImportItemDetails::Choices& choices);
    /** The item's size with its related items: a folder its content, a playlist the songs of
        the source it plays, others their own files. */
    static juce::int64 getSizeWithRelatedItems (TargetTreeNode& node, TargetTreeNode* root);

    /** Runs the verdicts of the selected items again and updates the head, details and buttons. */
    void refreshVerdicts();
    /** Scans the source folder of the head again. */
    void rescanSource();
    /** What "Import" does: asks first for synchronised content in a new session. */
    void startImportClicked();
    /** What the review button does. */
    void reviewClicked();

    ImportHeadComponent& getHead() { return head; }
    TargetExplorer& getExplorer() { return explorer; }
    AllTargetCollection& getSourceCollection() { return sourceCollection; }
    ImportItemDetails& getDetails() { return details; }
    PushButton& getImportButton() { return importButton; }
    PushButton& getReviewButton() { return reviewButton; }
    juce::ToggleButton& getImportToLibraryButton() { return importToLibrary; }
    StatusLabel& getStatusLabel() { return statusLabel; }
    TaskProgressPopup* getProgressPopup() const { return progressPopup.get(); }
    /** The run being set up, running or (without a job pool) left to its owner to run. */
    ImportTask* getTask() const { return task != nullptr ? task.get() : runningTask; }
    bool isRunning() const { return running; }
    TargetTreeNode* getLastReviewed() const { return lastReviewed.get(); }
    ImportItemDetails::Choices getChoices() const;

    void resized() override;

private:
    void startImport();
    /** The run the head and the details ask for, without its items. */
    ImportRequest makeRequest() const;

    void settingsPathChanged() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void targetSelectionChanged (TargetExplorer&, TargetTreeNode*) override;
    void importStarted (ImportTask&, const ImportTask::Totals&) override;
    void importFinished (ImportTask&, const juce::String&, const juce::StringArray&) override;
    void importSourceChanged (ImportHeadComponent&) override;
    void importSettingsChanged (ImportHeadComponent&) override;
    void taskCancelRequested (TaskProgressPopup&) override;
    void taskPopupClosed (TaskProgressPopup&) override;

    AppContext& context;
    bool firstShow = true;
    ImportHeadComponent head;
    AreaGroupComponent explorerGroup { "Source Explorer" };
    AreaGroupComponent detailsGroup { "Details" };
    AllTargetCollection sourceCollection;
    TargetExplorer explorer { sourceCollection, false };
    ImportItemDetails details;
    PushButton refreshButton { "", "Scan the source again" };
    PushButton reviewButton { "Review missing information & warnings" };
    juce::ToggleButton importToLibrary { "Import to Project Library" };
    PushButton importButton { "Import" };
    StatusLabel statusLabel;
    std::unique_ptr<ImportTask> task;  // not handed to a job pool (none, or nothing to run)
    ImportTask* runningTask = nullptr; // owned by the job pool until it has finished
    TaskFollower follower;
    DesktopNotification notification { "Import", "imported" }; // a long run ended
    TargetTreeNode::Ptr lastReviewed;
    std::unique_ptr<TaskProgressPopup> progressPopup;
    juce::StringArray refusedLines;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelImportComponent)
};
