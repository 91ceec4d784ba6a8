/*
 * Ties the Export panel's head, target selector, project explorer with tick boxes, and target
 * explorer to an asynchronous planner. Every change of target, model, unit or ticks goes through
 * refreshPlan, which builds a request from the ticked rows and marks the plan pending. planReady
 * stores the plan and the target facts, then updates the totals, the review tool-tip, the buttons
 * and the status. An export hands a task to the global job pool and keeps only a raw pointer to
 * it, cleared in exportFinished or the destructor. A drive that disappears is kept in lostDrive so
 * it can become the target again when it returns.
 */
#include "PanelExportComponent.h"
#include "QueuedExportComponent.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPaths.h"
#include "ui/GreyedReason.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupManager.h"

namespace
{
/** The explorer capabilities of the Export panel: refresh, the panel's own bits, and one more
    for Orvex; the tick boxes are the panel's way of choosing items. */
int explorerCapabilities (int model)
{
    // Only one device model adds the export-units bit. A model of 0 (no device enabled) gets the
    // other three bits.
    return ProjectExplorer::refreshOffered | ProjectExplorer::tickBoxesShown
           | ProjectExplorer::exportPanelOwned
           | (model == DeviceModel::Orvex ? ProjectExplorer::exportUnitsOffered : 0);
}

/** Every song and playlist row below the item, by its file's path. */
void collectRows (juce::TreeViewItem& item,
                  juce::HashMap<juce::String, ProjectExplorerBaseItem*>& rows)
{
    // Recurses into every sub-item, not only folders, and keys each row by its file's full path.
    // If two rows share a path, HashMap::set keeps the one found last.
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = item.getSubItem (i);
        if (auto* row = dynamic_cast<ProjectExplorerBaseItem*> (sub))
            if (row->getKind() == ProjectExplorerBaseItem::songKind
                || row->getKind() == ProjectExplorerBaseItem::playlistKind)
                rows.set (row->file.getFullPathName(), row);
        collectRows (*sub, rows);
    }
}

/** An item the user should look at: it cannot be exported as it is, or it lacks information. */
bool needsReview (const ExportPlanItem& item)
{
    // An item with status none counts only when it carries messages; error and syncError always
    // count.
    return item.status == ExportPlanning::error || item.status == ExportPlanning::syncError
           || (item.status == ExportPlanning::none && ! item.messages.isEmpty());
}

// Shared reason shown on every button until a plan has arrived and is not pending.
const char* const notCheckedYetText = "Available once the selection has been checked.";

juce::File projectFileOf (const ExportPlanItem& item)
{
    // When an item has both a song and a playlist, the song's project file wins. When it has
    // neither, the result is a default File that matches no row.
    return item.song != nullptr       ? item.song->projectFile
           : item.playlist != nullptr ? item.playlist->projectFile
                                      : juce::File();
}
} // namespace

PanelExportComponent::PanelExportComponent (AppContext& appContext)
    : context (appContext), projects (*appContext.projects), drives (*appContext.drives),
      targetSelector ("Target:", "Export to a directory", "Export to an external drive", drives)
{
    setName ("Export");
    // The target is restored before any listener is added, so a setTargetAbsent call inside
    // restoreTarget reaches no one.
    restoreTarget();
    head.addListener (this);
    targetSelector.addListener (this);
    targetCollection.addChangeListener (this);
    targetExplorer.addListener (this);
    targetExplorer.setComponentID ("exportTargetExplorer");
    drives.addListener (this);

    unitCombo.setComponentID ("exportUnit");
    unitCombo.addItem ("Master", 1);
    unitCombo.addItem ("Slave 1", 2);
    unitCombo.addItem ("Slave 2", 3);
    unitCombo.addItem ("Slave 3", 4);
    // Item ids 1 to 4 double as unit numbers: getSelectedUnit returns the id, and applyUnitRules
    // compares ids with the unit count.
    unitCombo.setSelectedId (1, juce::dontSendNotification);
    unitCombo.addListener (this);

    exportButton.setComponentID ("exportButton");
    batchButton.setComponentID ("exportBatchButton");
    reviewButton.setComponentID ("exportReviewButton");
    ejectButton.setComponentID ("exportEjectButton");
    ejectButton.setTooltip ("Unmounts the drive and powers it off, so it can be unplugged safely.");
    statusLabel.setComponentID ("exportStatus");
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setFont (juce::Font (13.0f));
    statusLabel.setMinimumHorizontalScale (1.0f);
    for (auto* button : { &exportButton, &batchButton, &reviewButton, &ejectButton })
    {
        button->addListener (this);
        // Every button stays greyed until the first plan arrives and updateButtons decides again.
        GreyedReason::setEnabled (*button, false, notCheckedYetText);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &head,
                                                             &explorerGroup,
                                                             &targetGroup,
                                                             &targetExplorer,
                                                             &reviewButton,
                                                             &exportButton,
                                                             &batchButton,
                                                             &ejectButton,
                                                             &toDiskLabel,
                                                             &unitCombo,
                                                             &statusLabel })
        addAndMakeVisible (c);
    // Added hidden, so its pulse timer does not run until refreshPlan shows it with the unit
    // combo.
    addChildComponent (unitWarning);
    toDiskLabel.setVisible (false);
    unitCombo.setVisible (false);
    // Called last because makeExplorer calls resized, which lays out every child added above.
    makeExplorer();
}

PanelExportComponent::~PanelExportComponent()
{
    // task is a raw pointer into the job pool, so the panel only detaches, cancels and removes it
    // here and never deletes it.
    if (task != nullptr)
    {
        // The job pool owns the task: it stops, tells nobody, and goes when it has ended.
        task->detachListener();
        task->cancel();
        GlobalProgressThread::removeJob (task);
    }
    if (explorer != nullptr)
        explorer->removeListener (this);
    drives.removeListener (this);
    head.removeListener (this);
    targetSelector.removeListener (this);
    targetCollection.removeChangeListener (this);
    targetExplorer.removeListener (this);
    for (auto* button : { &exportButton, &batchButton, &reviewButton, &ejectButton })
        button->removeListener (this);
    unitCombo.removeListener (this);
    batch = nullptr;
    progressDlg = nullptr;
    autoPlaylistQuestion = nullptr;
    // The collection is shut down after every listener registration has been removed above.
    targetCollection.shutdown();
}

void PanelExportComponent::restoreTarget()
{
    const auto stored = head.getTargetLocation();
    const bool storedDrive = ExportHeadComponent::isStoredTargetADrive();
    // The head has already loaded the stored location and drive flag; the selector tries to match
    // them with a present drive or a folder.
    targetSelector.restoreTargetLocation (stored, storedDrive);
    // A stored drive target that the selector could not find leaves the selector's location empty.
    // The path is then kept as lostDrive so the status can ask for that drive.
    if (storedDrive && juce::File::isAbsolutePath (stored)
        && targetSelector.getTargetLocation().isEmpty())
    {
        // Its drive is not plugged in: no target until it is (the listeners are not there yet).
        lostDrive = juce::File (stored);
        head.setTargetAbsent();
    }
}

void PanelExportComponent::makeExplorer()
{
    if (explorer != nullptr)
    {
        explorer->removeListener (this);
        removeChildComponent (explorer.get());
    }
    const auto model = head.getModel();
    // A model of 0 lists the projects of all devices.
    explorer = std::make_unique<ProjectExplorer> (projects,
                                                  model > 0 ? model : ProjectExplorer::allDevices,
                                                  ProjectExplorer::allSections,
                                                  explorerCapabilities (model));
    explorer->setComponentID ("exportExplorer");
    explorer->addListener (this);
    addAndMakeVisible (*explorer);
    // A new explorer has no bounds until resized places it inside the explorer group.
    resized();
}

void PanelExportComponent::panelShown()
{
    // Re-reads every project and the target before planning, so the plan matches what is on disk
    // when the panel is shown.
    AllProjectCollection::refreshAll();
    targetExplorer.setTargetRoot (head.getTargetLocation());
    refreshPlan();
}

void PanelExportComponent::panelHidden() {}

//==============================================================================
ExportPlanner::Request PanelExportComponent::makeRequest() const
{
    ExportPlanner::Request request;
    const auto& location = head.getTargetLocation();
    // A relative or empty location gives a default File root, which the planner receives as is.
    request.root = juce::File::isAbsolutePath (location) ? juce::File (location) : juce::File();
    request.model = head.getModel();
    request.mode = head.getMode();
    request.unit = getSelectedUnit();

    const auto& ticked = explorer->getTickedFiles();
    // With nothing ticked the request still goes out with no items, so the target's facts and free
    // space are still shown.
    if (ticked.isEmpty())
        return request;
    juce::HashMap<juce::String, ProjectExplorerBaseItem*> rows;
    if (auto* rootItem = explorer->getRootItem())
        collectRows (*rootItem, rows);
    for (auto& file : ticked)
    {
        // HashMap's operator[] gives nullptr for a missing path, which is how files of rows hidden
        // for this model are skipped.
        auto* row = rows[file.getFullPathName()];
        if (row == nullptr)
            continue; // not shown for this device
        ExportPlanner::Item item;
        item.song = row->getSongNode();
        item.playlist = row->getPlaylistNode();
        // The flag is set by comparing the file with the explorer's auto-playlist file.
        item.isAutoPlaylist = file == explorer->getAutoPlaylist();
        if (item.song != nullptr || item.playlist != nullptr)
            request.items.add (item);
    }
    return request;
}

int PanelExportComponent::getMaxUnits() const
{
    // Uses the same rule as refreshPlan: the largest syncUnits among the ticked songs that have a
    // project.
    int units = 0;
    for (auto& item : makeRequest().items)
        if (item.song != nullptr && item.song->project != nullptr)
            units = juce::jmax (units, item.song->project->syncUnits);
    return units;
}

int PanelExportComponent::getSelectedUnit() const
{
    // A hidden combo means no unit (0). A visible combo with nothing selected (id 0) counts as
    // Master (1).
    return unitCombo.isVisible() ? juce::jmax (1, unitCombo.getSelectedId()) : 0;
}

bool PanelExportComponent::applyUnitRules (juce::ComboBox& combo, int maxUnits)
{
    // With fewer than two units the combo is hidden and reset to Master, and the unit is always
    // valid.
    if (maxUnits < 2)
    {
        combo.setVisible (false);
        combo.setSelectedId (1, juce::dontSendNotification);
        return true;
    }
    combo.setVisible (true);
    // Id n is enabled when maxUnits > n - 1, that is, when n <= maxUnits. Example: with maxUnits
    // 3, Master, Slave 1 and Slave 2 are enabled and Slave 3 is greyed. If Slave 3 was chosen, the
    // function returns false and export is greyed with "Choose the unit".
    for (int id = 1; id <= 4; ++id)
        combo.setItemEnabled (id, maxUnits > id - 1);
    return combo.getSelectedId() <= maxUnits;
}

void PanelExportComponent::refreshPlan()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (explorer == nullptr)
        return;
    auto request = makeRequest();
    int units = 0;
    for (auto& item : request.items)
        if (item.song != nullptr && item.song->project != nullptr)
            units = juce::jmax (units, item.song->project->syncUnits);
    // unitValid feeds updateButtons, which greys export while the chosen unit exceeds what the
    // ticked songs have.
    unitValid = applyUnitRules (unitCombo, units);
    toDiskLabel.setVisible (unitCombo.isVisible());
    unitWarning.setVisible (unitCombo.isVisible());
    // makeRequest read the unit before applyUnitRules could hide or reset the combo, so the unit
    // is read again here.
    request.unit = getSelectedUnit();

    // While the plan is pending, updateButtons treats it as not ready, so no action can use the
    // previous plan.
    planPending = true;
    planner.request (std::move (request));
    updateButtons();
}

void PanelExportComponent::planReady (ExportPlanner&,
                                      std::shared_ptr<ExportPlanning> newPlan,
                                      const ExportPlanner::TargetFacts& newFacts)
{
    plan = std::move (newPlan);
    facts = newFacts;
    planPending = false;
    targetExplorer.showPlan (*plan);
    // The selected bytes and free space come from the target facts; the bytes to copy come from
    // the plan.
    head.setTotals (facts.selectedBytes, plan->getBytesToCopy(), facts.freeBytes);

    juce::StringArray review;
    // Collects the messages of items with status error, syncError or none, one line each as "name:
    // message". Items with other statuses add nothing to the tool-tip.
    for (auto* item : plan->getItems())
        if (needsReview (*item) || item->status == ExportPlanning::none)
            for (auto& message : item->messages)
                review.add (item->getName() + ": " + message);
    reviewButton.setTooltip (review.joinIntoString ("\n"));

    updateButtons();
    updateStatus();
    // Set by a failed, uncancelled export. It waits for the next plan, so the explanation uses
    // facts read after the failure.
    if (explainAfterPlan)
    {
        explainAfterPlan = false;
        explainFailedExport();
    }
}

void PanelExportComponent::updateButtons()
{
    const bool ready = plan != nullptr && ! planPending;
    const bool lacks = ready && plan->lacksInformation();
    const bool ticked = explorer != nullptr && ! explorer->getTickedFiles().isEmpty();
    // No file system is passed here, so a non-FAT32 disk never greys the buttons; updateStatus
    // reports it.
    const auto problem = describeTargetProblem (
        head.getTargetLocation(), facts, ready ? plan->getBytesToCopy() : 0, {});
    const auto toCopy = ready && plan->getBytesToCopy() > 0;
    // The first unmet condition is the reason a greyed button gives.
    const auto notReady = juce::String (notCheckedYetText);
    const auto lacking =
        juce::String ("Some songs lack information: \"Review missing information & warnings\" "
                      "tells which.");
    const auto busy =
        juce::String (ejecting ? "The drive is being ejected." : "An export is running.");
    // Reasons are checked in order. Example: a ready plan, files ticked, a valid unit and no
    // target problem, with an export still running, falls through to the busy text.
    const auto exportWhyNot = ! ready       ? notReady
                              : lacks       ? lacking
                              : ! ticked    ? juce::String ("Tick the songs to export first.")
                              : ! unitValid ? juce::String ("Choose the unit to export to first.")
                              : problem.isNotEmpty() ? problem
                                                     : busy;
    GreyedReason::setEnabled (exportButton,
                              ready && ! lacks && ticked && unitValid && problem.isEmpty()
                                  && task == nullptr && ! ejecting,
                              exportWhyNot);
    // Batch does not depend on ticks, the unit or the target's state. It needs a ready plan with
    // no missing information and more than 0 bytes to copy.
    GreyedReason::setEnabled (batchButton,
                              ready && ! lacks && toCopy,
                              ! ready ? notReady
                              : lacks ? lacking
                                      : juce::String ("Nothing to copy: the target holds it all."));
    // The review button checks the plan's lacksInformation and hasWarning flags, not needsReview.
    GreyedReason::setEnabled (
        reviewButton,
        ready && (plan->lacksInformation() || plan->hasWarning()),
        ! ready ? notReady
                : juce::String ("Nothing to review: no warning and no missing information."));
    // Eject is offered only for a drive choice that has a target, and never while an export or an
    // eject is running.
    const auto drive = targetSelector.isDriveChoice() && head.getTargetLocation().isNotEmpty();
    GreyedReason::setEnabled (
        ejectButton,
        drive && task == nullptr && ! ejecting,
        drive ? busy : juce::String ("Choose an external drive as the target first."));
}

juce::String PanelExportComponent::getFileSystemOfTarget() const
{
    if (! targetSelector.isDriveChoice())
        return {};
    // Matches only a present drive whose root path equals the target string exactly, so a
    // subfolder of a drive gives an empty file system.
    for (auto* drive : drives.getDrives())
        if (drive->present && drive->root.getFullPathName() == head.getTargetLocation())
            return drive->fileSystem;
    return {};
}

juce::String PanelExportComponent::describeTargetProblem (const juce::String& location,
                                                          const ExportPlanner::TargetFacts& target,
                                                          juce::int64 toCopyBytes,
                                                          const juce::String& fileSystem)
{
    // Returns the first problem found, checked in a fixed order: no target, then missing, then
    // read-only, then too full, then not FAT32.
    if (location.isEmpty())
        return "Choose the target: a directory or an external drive.";
    if (! target.exists)
        return "The target is not available: the disk was unplugged or unmounted, or the folder "
               "no longer exists.";
    if (! target.writable)
        return "The target is read-only: nothing can be written there. Check the disk's write "
               "protection or the folder's permissions.";
    // A negative free size skips this check. Example: 2 GB to copy with 1.5 GB free gives the "too
    // full" text.
    if (target.freeBytes >= 0 && toCopyBytes > target.freeBytes)
        return "The target is too full: " + juce::File::descriptionOfSizeInBytes (toCopyBytes)
               + " to copy and only " + juce::File::descriptionOfSizeInBytes (target.freeBytes)
               + " free. Make room on it or choose another disk.";
    // An empty file system (a directory target or an unknown drive) skips the format check.
    if (fileSystem.isNotEmpty() && fileSystem != "FAT32")
        return "The disk is formatted as " + fileSystem
               + ", not FAT32: the devices may not read it. Format it as FAT32 for use in a "
                 "device.";
    return {};
}

void PanelExportComponent::updateStatus()
{
    const auto toCopy = plan != nullptr ? plan->getBytesToCopy() : 0;
    auto text =
        describeTargetProblem (head.getTargetLocation(), facts, toCopy, getFileSystemOfTarget());
    // The missing-information note appears only when the target itself has no problem.
    if (text.isEmpty() && plan != nullptr && (plan->lacksInformation() || plan->hasWarning()))
        text = "Some items will not be exported as they are: see \"Review missing information & "
               "warnings\".";
    // A lost drive replaces any other status text while no target is chosen.
    if (head.getTargetLocation().isEmpty() && lostDrive != juce::File())
        text = "The drive " + lostDrive.getFullPathName()
               + " was unplugged or unmounted: plug it in again or choose another target.";
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setName (text); // the window tests read it by name
    statusLabel.setColour (juce::Label::textColourId,
                           MyLookAndFeel::getColour (MyLookAndFeel::warningText));
}

//==============================================================================
void PanelExportComponent::exportTargetChanged (ExportHeadComponent&)
{
    // A real target ends the wait for a lost drive and clears the target explorer's removal
    // notice.
    if (head.getTargetLocation().isNotEmpty())
    {
        lostDrive = juce::File();
        targetExplorer.setNotice ({});
    }
    // An empty location is passed on as well.
    targetExplorer.setTargetRoot (head.getTargetLocation());
    // The scan's change message plans again; meanwhile nothing may be exported.
    refreshPlan();
}

void PanelExportComponent::exportModelChanged (ExportHeadComponent&)
{
    makeExplorer();
    refreshPlan();
}

void PanelExportComponent::targetLocationChanged (TargetSelector&, const juce::String& path)
{
    // A drive that went away leaves the stored target as it was, for when it is back.
    if (path.isEmpty() && lostDrive != juce::File())
        head.setTargetAbsent();
    else
        head.setTargetLocation (path, targetSelector.isDriveChoice());
    updateButtons(); // the drive or directory choice decides "Eject"
}

void PanelExportComponent::drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&)
{
    // The status asks for the lost drive to be plugged in again: when it is, it is the target
    // again. Looked at once every listener was told, so the drive selector lists it by then.
    juce::Component::SafePointer<PanelExportComponent> self (this);
    // The SafePointer drops the call if the panel is deleted before the message runs.
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->takeBackLostDrive();
    });
}

void PanelExportComponent::takeBackLostDrive()
{
    // Acts only while no target is chosen, so a target the user picked in the meantime is not
    // replaced.
    if (head.getTargetLocation().isEmpty())
        targetSelector.takeBackDrive (lostDrive);
}

void PanelExportComponent::selectedDriveRemoved (TargetSelector&, const juce::File& root)
{
    // Remembered until a non-empty target arrives through exportTargetChanged.
    lostDrive = root;
    targetExplorer.setNotice ("The drive " + root.getFullPathName() + " was removed.");
    updateStatus();
}

void PanelExportComponent::explorerSelectionChanged (ProjectExplorer& source)
{
    const auto& location = head.getTargetLocation();
    // A relative or empty target cannot be mapped to files, so selecting in the explorer does
    // nothing.
    if (! juce::File::isAbsolutePath (location))
        return;
    const juce::File root (location);
    // Only the first selected item that maps to a target file is shown. Items without a project or
    // playlist are skipped.
    for (auto* item : source.getSelectedExplorerItems())
    {
        juce::File target;
        if (auto song = item->getSongNode(); song != nullptr && song->project != nullptr)
            target = ExportPaths::getSongTargetFile (root, head.getModel(), *song->project);
        else if (auto list = item->getPlaylistNode(); list != nullptr && list->playlist != nullptr)
            target = ExportPaths::getPlaylistTargetFile (root, head.getModel(), *list->playlist);
        if (target != juce::File())
        {
            targetExplorer.selectNodeForFile (target);
            return;
        }
    }
}

void PanelExportComponent::enabledDeviceListChanged()
{
    // The model combo is rebuilt first, so makeExplorer reads the model as it stands now.
    head.refreshModels();
    makeExplorer();
    refreshPlan();
}

void PanelExportComponent::exportOperationDone()
{
    // An export from another place (a batch slot) changed a target this panel may show.
    if (task == nullptr)
        targetExplorer.rescan();
}

void PanelExportComponent::buttonClicked (juce::Button* button)
{
    // Export and batch both pass through the auto-playlist question and start only if it lets them
    // go on.
    if (button == &exportButton)
        checkAutoPlaylistWarning ([this] { startExport(); });
    else if (button == &batchButton)
        checkAutoPlaylistWarning ([this] { openExportBatch(); });
    else if (button == &reviewButton)
        reviewNextItem();
    else if (button == &ejectButton)
        ejectTargetDrive();
}

void PanelExportComponent::ejectTargetDrive()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& location = head.getTargetLocation();
    // Each guard leaves silently; updateButtons has already greyed the button in those cases. A
    // null ejector means ejecting is not available.
    if (ejecting || task != nullptr || ! targetSelector.isDriveChoice()
        || ! juce::File::isAbsolutePath (location) || ejector == nullptr)
        return;
    ejecting = true;
    updateButtons();
    juce::Component::SafePointer<PanelExportComponent> self (this);
    // The outcome arrives later; the SafePointer ignores it if the panel has gone by then.
    ejector (juce::File (location), [self] (EjectDrive::Outcome outcome) {
        if (self == nullptr)
            return;
        self->ejecting = false;
        self->updateButtons();
        // No modal loop: the answer may arrive inside another popup's.
        if (auto* manager = self->context.popups)
            manager->show ("Eject", *new PopupDialog1Btn (outcome.message, "OK", true), 0.4f);
        else
            self->statusLabel.setText (outcome.message, juce::dontSendNotification);
    });
}

//==============================================================================
void PanelExportComponent::checkAutoPlaylistWarning (std::function<void()> proceed)
{
    // Goes on at once when there is no explorer or auto-playlist, or when the warning was hidden
    // earlier.
    if (explorer == nullptr || explorer->getAutoPlaylist() == juce::File()
        || Settings::getHideAutoPlaylistWarningMessage())
    {
        proceed();
        return;
    }
    autoPlaylistQuestion =
        std::make_unique<PopupDialog2Btn_DoNotShowAgain> (getMessageText (4), "Cancel", "Continue");
    if (auto* manager = context.popups)
        manager->show ("Warning About Auto-Playlist", *autoPlaylistQuestion, 0.5f);
    juce::Component::SafePointer<PanelExportComponent> self (this);
    autoPlaylistQuestion->runModalAsync ([self, proceed] (int) {
        // A null question means the panel already released the popup, for example while being
        // destroyed.
        if (self == nullptr || self->autoPlaylistQuestion == nullptr)
            return;
        const auto result = self->autoPlaylistQuestion->getResult();
        // The popup goes once its modal callback has returned.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->autoPlaylistQuestion = nullptr;
        });
        // A result of 0 stops here, without storing the do-not-show choice.
        if (result == 0)
            return;
        if ((result & PopupDialog2Btn_DoNotShowAgain::doNotShowBit) != 0)
            Settings::setHideAutoPlaylistWarningMessage();
        proceed();
    });
}

void PanelExportComponent::startExport()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (task != nullptr || plan == nullptr || planPending || ejecting)
        return;
    // Greyed at once, before the task exists, so a second click cannot start another export.
    GreyedReason::setEnabled (exportButton, false, "An export is running.");
    auto created = plan->createExportTask (this, ExportOptions::fromSettings());
    task = created.get();
    // addJob takes ownership either way. A null result leaves nothing running, so the pointer is
    // dropped.
    if (GlobalProgressThread::addJob (std::move (created)) == nullptr)
        task = nullptr; // no job pool: nothing runs
    else
        notification.runStarted();
    updateButtons();
}

void PanelExportComponent::exportStarted (const ExportTask::Totals& totals)
{
    // A dialog left over from an earlier export is unhooked before it is replaced.
    if (progressDlg != nullptr)
        progressDlg->removeTaskListener (this);
    progressDlg = std::make_unique<TaskProgressPopup>();
    progressDlg->addTaskListener (this);
    progressDlg->setEjector (ejector);
    juce::StringArray lines;
    // The bytes the share done counts against, as the head shows them: whole MiB would say
    // "0 bytes" for a short song while "Data written" counts its bytes.
    lines.add ("To Copy: " + juce::File::descriptionOfSizeInBytes (totals.bytesToCopy));
    // The second line appears only when the two MiB totals differ. The shift by 20 turns MiB into
    // bytes: 3 MiB gives 3 145 728 bytes.
    if (totals.secondToCopyMiB != totals.toCopyMiB)
        lines.add (
            "Planned in all: "
            + juce::File::descriptionOfSizeInBytes ((juce::int64) totals.secondToCopyMiB << 20));
    if (totals.lacksInformation)
        lines.add ("{#CR}Some items lack information and are left out.{#CD}");
    if (totals.hasWarning)
        lines.add ("{#CR}Some items do not match the target content and are not exported.{#CD}");
    progressDlg->setTotals (lines);
    progressDlg->showRunning ("Export");
    // Without a task there is no progress for the follower to track.
    if (task != nullptr)
        follower.follow (task->getProgress(), progressDlg.get());
}

void PanelExportComponent::exportFinished (ExportTask& finishedTask,
                                           const juce::String& title,
                                           const juce::StringArray& reportLines)
{
    // Progress following stops before the report replaces the running view.
    follower.stop();
    if (progressDlg != nullptr)
    {
        // A folder of the system disk is not offered for ejection; a drive is.
        const auto& location = head.getTargetLocation();
        progressDlg->setEjectTarget (targetSelector.isDriveChoice()
                                             && juce::File::isAbsolutePath (location)
                                         ? juce::File (location)
                                         : juce::File());
        progressDlg->showReport (title, reportLines);
    }
    // A cancelled export is not explained; only a failure asks for the explanation after the next
    // plan.
    explainAfterPlan = finishedTask.hasFailed() && ! finishedTask.isCancelled();
    notification.runEnded (reportLines);
    task = nullptr; // the job pool lets it go once this returns
    // The rescan leads to a new plan, whose facts explainFailedExport reads.
    targetExplorer.rescan();
    GlobalNotifier::sendExportOperationDone();
    updateButtons();
}

void PanelExportComponent::explainFailedExport()
{
    // Explains only when the report is already on screen. The first matching fact wins, and a free
    // size of 0 means the disk is full.
    if (progressDlg == nullptr || ! progressDlg->isFinished())
        return;
    if (! facts.exists)
        progressDlg->appendReportLine (
            "{#CR}The target disk is no longer available: it was unplugged or unmounted during the "
            "export. Plug it in again: the unfinished songs on it are removed when it is read.");
    else if (! facts.writable)
        progressDlg->appendReportLine (
            "{#CR}The target is read-only: nothing could be written there.");
    else if (facts.freeBytes == 0)
        progressDlg->appendReportLine ("{#CR}The target disk is full.");
}

void PanelExportComponent::taskCancelRequested (TaskProgressPopup&)
{
    if (task == nullptr)
        return;
    task->cancel();
    // Removing the job from the pool is how the task is let go; the pointer is cleared when
    // exportFinished arrives.
    GlobalProgressThread::removeJob (task);
}

void PanelExportComponent::taskPopupClosed (TaskProgressPopup&)
{
    juce::Component::SafePointer<PanelExportComponent> self (this);
    // Checked on a later message, so the dialog is released only if it is finished and still
    // hidden by then.
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr && self->progressDlg != nullptr && self->progressDlg->isFinished()
            && ! self->progressDlg->isVisible())
        {
            self->progressDlg->removeTaskListener (self.getComponent());
            self->progressDlg = nullptr;
        }
    });
}

//==============================================================================
void PanelExportComponent::reviewNextItem()
{
    if (plan == nullptr)
        return;
    const auto& items = plan->getItems();
    // Visits every item once, starting after the last one reviewed and wrapping round. Example:
    // with 5 items and reviewIndex 3, it visits 4, 0, 1, 2, 3. If no item needs review, nothing
    // changes.
    for (int step = 1; step <= items.size(); ++step)
    {
        const auto index = (reviewIndex + step) % items.size();
        auto* item = items[index];
        if (! needsReview (*item))
            continue;
        reviewIndex = index;
        // The item's message goes to the status even when its row is not shown in the explorer.
        if (auto* row = explorer->findItem (projectFileOf (*item)))
        {
            row->setSelected (true, true);
            explorer->scrollToKeepItemVisible (row);
        }
        statusLabel.setText (item->getName() + ": " + item->messages.joinIntoString (" "),
                             juce::dontSendNotification);
        return;
    }
}

void PanelExportComponent::openExportBatch()
{
    // The batch window is made once and reused, each time opened with a fresh request.
    if (batch == nullptr)
        batch = std::make_unique<QueuedExportComponent> (drives);
    batch->open (makeRequest(), facts.selectedBytes);
}

//==============================================================================
void PanelExportComponent::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto top = area.removeFromTop (ExportHeadComponent::preferredHeight);
    // The button column takes a third of the top band, at most 300 pixels; the head gets the rest.
    auto buttons = top.removeFromRight (juce::jmin (300, top.getWidth() / 3));
    head.setBounds (top);

    buttons.reduce (10, 0);
    buttons.removeFromTop (AreaGroupComponent::titleHeight);
    exportButton.setBounds (buttons.removeFromTop (30).withSizeKeepingCentre (140, 30));
    buttons.removeFromTop (8);
    batchButton.setBounds (buttons.removeFromTop (30).withSizeKeepingCentre (140, 30));
    buttons.removeFromTop (8);
    auto unitRow = buttons.removeFromTop (26);
    toDiskLabel.setBounds (unitRow.removeFromLeft (60));
    unitWarning.setBounds (unitRow.removeFromRight (26));
    unitCombo.setBounds (unitRow.reduced (2, 0));
    ejectButton.setBounds (buttons.removeFromBottom (26).withSizeKeepingCentre (140, 26));
    buttons.removeFromBottom (4);
    statusLabel.setBounds (buttons);

    area.removeFromTop (6);
    // Two equal halves with a 10 pixel gap. Example: a width of 810 gives halves of 400.
    const auto half = (area.getWidth() - 10) / 2;
    explorerGroup.setBounds (area.removeFromLeft (half));
    area.removeFromLeft (10);
    targetGroup.setBounds (area);
    if (explorer != nullptr)
        explorer->setBounds (explorerGroup.getContentArea() + explorerGroup.getPosition());
    targetExplorer.setBounds (targetGroup.getContentArea() + targetGroup.getPosition());
    // Places the review button in the explorer group's title row, 290 pixels from its right edge.
    reviewButton.setBounds (explorerGroup.getRight() - 290, explorerGroup.getY() + 2, 270, 20);
}
