/*
 * Hosts the import screen: the head holding the run's settings, the source explorer, the details
 * of one item, and the Review, Import and library-toggle controls. Selection changes, head setting
 * changes, source rescans and the library toggle all lead to refreshVerdicts. That method sums the
 * selected sizes and judges every item, expanding folders into their content. It then greys Import
 * or Review with a reason for each. Clicking Import may first ask for confirmation before
 * startImport builds an ImportTask from the head's choices, keeping refused items as report lines.
 * With a job pool the task is handed over and only tracked through runningTask; importStarted and
 * importFinished drive the progress popup and clear the running flag.
 */
#include "PanelImportComponent.h"
#include "core/JobErrors.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include "panels/library/HomePanel.h"
#include "ui/GreyedReason.h"
#include "ui/PopupDialog2Btn.h"
#include "ui/PopupManager.h"

namespace
{
// Height of the bottom button row; resized adds an 8-pixel gap above it.
constexpr int buttonHeight = 28;
// Reasons shown by greyed buttons and the status line; refreshVerdicts appends a full stop when
// noSyncModeText or badSessionText is used as a button reason.
constexpr const char* noSyncModeText = "Please select a Synched Unit Mode";
constexpr const char* badSessionText = "A session name must be a plain folder name";
constexpr const char* nothingSelectedText = "Select what to import in the source first.";
constexpr const char* importRunningText = "An import is running.";
constexpr const char* blockedText =
    "Some of the selection cannot be imported: Review tells which and why.";
constexpr const char* nothingToReviewText =
    "Nothing to review: no warning and no missing information.";

// Formats a byte count with JUCE's size description, in bytes, KB, MB or GB.
juce::String sizeText (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

/** The kind and name of an item as the import's report writes them. */
juce::String describe (const TargetTreeNode& node)
{
    // Any node type other than multitrack, stereo or playlist is reported as "Folder".
    juce::String kind = node.nodeType == TargetTreeNode::multitrackNode ? "Multitrack Song"
                        : node.nodeType == TargetTreeNode::stereoNode   ? "Stereo Song"
                        : node.nodeType == TargetTreeNode::playlistNode ? "Playlist"
                                                                        : "Folder";
    return kind + " {#FI}" + node.displayName + "{#FD}";
}

bool isSyncContent (const TargetTreeNode& node)
{
    // A multitrack node without a loaded song is not sync content, even if it came from a device.
    return node.nodeType == TargetTreeNode::multitrackNode && node.song != nullptr
           && node.song->syncDevice != 0;
}
} // namespace

PanelImportComponent::PanelImportComponent (AppContext& appContext)
    : context (appContext), head (*appContext.drives)
{
    setName ("Import");
    head.addListener (this);
    addAndMakeVisible (head);
    addAndMakeVisible (explorerGroup);
    addAndMakeVisible (detailsGroup);
    addAndMakeVisible (explorer);
    addAndMakeVisible (details);
    explorer.setMultiSelectEnabled (true);
    explorer.addListener (this);
    sourceCollection.addChangeListener (this);

    refreshButton.setComponentID ("refreshSource");
    refreshButton.setImage (HomePanel::createRefreshIcon (32, juce::Colours::white));
    reviewButton.setComponentID ("reviewButton");
    importButton.setComponentID ("importButton");
    importToLibrary.setComponentID ("importToLibrary");
    // Only the three push buttons are registered here; the toggle is registered separately below
    // with its own setup.
    for (auto* button : { &refreshButton, &reviewButton, &importButton })
    {
        // The cast names the Button::Listener base explicitly, since the panel derives from
        // several listener interfaces.
        button->addListener (static_cast<juce::Button::Listener*> (this));
        addAndMakeVisible (button);
    }
    // Set without a notification so that buttonClicked, and with it refreshVerdicts, does not run
    // during construction.
    importToLibrary.setToggleState (true, juce::dontSendNotification);
    importToLibrary.setTooltip (getMessageText (15));
    importToLibrary.addListener (this);
    addAndMakeVisible (importToLibrary);
    statusLabel.setName ("importStatus");
    addAndMakeVisible (statusLabel);

    // Both buttons start greyed because nothing is selected yet; refreshVerdicts sets their real
    // state.
    GreyedReason::setEnabled (reviewButton, false, nothingToReviewText);
    GreyedReason::setEnabled (importButton, false, nothingSelectedText);
    // The device type can change an item's project or audio location, so it changes the verdicts.
    details.onDeviceTypeChanged = [this] { refreshVerdicts(); };
}

PanelImportComponent::~PanelImportComponent()
{
    // runningTask is set only while the job pool owns a run; a task still held in task is deleted
    // with this panel.
    if (runningTask != nullptr)
    {
        // The job pool owns the run: it stops, tells nobody, and goes when it has ended.
        runningTask->detachListener();
        // The listener is detached before cancelling, so a finishing run cannot call back into
        // this panel while it is being destroyed.
        runningTask->cancel();
        GlobalProgressThread::removeJob (runningTask);
    }
    // The popup tells the popup manager itself when it goes.
    if (progressPopup != nullptr)
        progressPopup->removeTaskListener (this);
    // The collection is shut down before its listener is removed.
    sourceCollection.shutdown();
    sourceCollection.removeChangeListener (this);
    explorer.removeListener (this);
    head.removeListener (this);
    for (auto* button : { &refreshButton, &reviewButton, &importButton })
        button->removeListener (static_cast<juce::Button::Listener*> (this));
    importToLibrary.removeListener (this);
}

//==============================================================================
void PanelImportComponent::panelShown()
{
    // Only the first showing loads the head from settings and so triggers the first scan; later
    // showings keep the current source.
    if (firstShow)
    {
        firstShow = false;
        head.refreshFromSettings(); // scans the source
    }
    // Each showing offers a default session name.
    head.createDefaultSessionName();
}

void PanelImportComponent::panelHidden()
{
    // The session tree lies over the whole window: it goes with the panel.
    head.getSessionSelector().hidePopup();
    head.createDefaultSessionName();
}

void PanelImportComponent::settingsPathChanged() { head.refreshFromSettings(); }

void PanelImportComponent::rescanSource()
{
    auto folder = head.getSourceFolder();
    // An unset source folder gives an empty root, not the path of a default-constructed File.
    explorer.setTargetRoot (folder == juce::File() ? juce::String() : folder.getFullPathName());
}

ImportItemDetails::Choices PanelImportComponent::getChoices() const
{
    ImportItemDetails::Choices choices;
    choices.sessionName = head.getSessionName();
    // The stored path is trimmed before conversion, so stray spaces typed in the head do not end
    // up in the destination.
    choices.audioDestination = LibraryPaths::fileFromStoredPath (head.getAudioDestination().trim());
    choices.syncUnitMode = head.getSyncUnitMode();
    choices.importToProjectLibrary = importToLibrary.getToggleState();
    return choices;
}

//==============================================================================
int PanelImportComponent::getItemVerdict (TargetTreeNode& node,
                                          const ImportItemDetails::Choices& choices)
{
    // A folder is always ready; the items inside it are judged one by one by the callers.
    if (node.nodeType == TargetTreeNode::folderNode)
        return verdictReady;
    // Without the project the library file plays no part; a playlist always makes its project.
    const bool withProject =
        choices.importToProjectLibrary || node.nodeType == TargetTreeNode::playlistNode;
    auto project =
        withProject ? ImportItemDetails::getProjectLocation (node, choices) : juce::File();
    auto audio = ImportItemDetails::getAudioLocation (node, choices);
    const int comparison = node.compareWithLibrary (project, audio);
    // Any library comparison result other than notCompared blocks the item, unless syncUnitMode is
    // 1. For example, a song whose project already exists is blocked in mode 0 and ready in mode
    // 1.
    return comparison != TargetTreeNode::notCompared && choices.syncUnitMode != 1 ? verdictBlocked
                                                                                  : verdictReady;
}

juce::int64 PanelImportComponent::getSizeWithRelatedItems (TargetTreeNode& node,
                                                           TargetTreeNode* root)
{
    auto size = node.getSizeOnDisk();
    // A playlist also counts the songs it plays that are found in the shown tree; without a root
    // only the playlist's own size counts.
    if (node.nodeType == TargetTreeNode::playlistNode && node.playlist != nullptr
        && root != nullptr)
    {
        juce::Array<TargetTreeNode*> counted;
        for (auto* entry : node.playlist->entries)
            if (auto* song = root->findNodeForFile (entry->resolvedFile))
                if (song != &node && ! counted.contains (song))
                {
                    counted.add (song);
                    size += song->getSizeOnDisk();
                }
    }
    return size;
}

void PanelImportComponent::refreshVerdicts()
{
    const auto choices = getChoices();
    auto selected = explorer.getSelectedNodes();
    auto root = explorer.getShownRoot();
    juce::int64 total = 0;
    bool anyWarning = false, anyBlocked = false, syncSelected = false;
    juce::String firstExplanation;
    // Only directly selected nodes add to the total; the explanation shown is that of the first
    // selected one.
    for (int i = 0; i < selected.size(); ++i)
    {
        auto& node = *selected.getUnchecked (i);
        const auto size = getSizeWithRelatedItems (node, root.get());
        total += size;
        auto explanation =
            node.getSizeOnDisk() <= 0
                ? juce::String ("This item will be imported as a Playlist related resource.")
                : "This item and all its related resource (" + sizeText (size)
                      + ") will be imported.";
        if (i == 0)
            firstExplanation = explanation;
    }
    // A selected folder brings in every item inside it: each is judged like a selected one.
    const auto items = ImportRequest::collectItems (selected);
    for (auto& item : items)
    {
        const int verdict = getItemVerdict (*item, choices);
        anyWarning = anyWarning || verdict == verdictWarning;
        anyBlocked = anyBlocked || verdict == verdictBlocked;
        syncSelected = syncSelected || isSyncContent (*item);
    }

    // The head shows the total and whether a sync mode must be chosen.
    head.setSelection (total, syncSelected);
    details.setExplanation (firstExplanation);
    details.setChoices (getChoices());
    // The item shown stays while it is still selected (the review button may have picked it);
    // otherwise the first selected one is shown.
    auto shown = details.getItem();
    if (shown == nullptr || ! selected.contains (shown.get()))
        shown = selected.isEmpty() ? nullptr : selected.getFirst();
    details.setItem (shown);

    const auto session = head.getSessionName();
    // The checks run in order: a missing sync mode wins over a bad session name, which wins over
    // the general case.
    if (syncSelected && head.getSyncUnitMode() == 0)
    {
        statusLabel.setStatus (noSyncModeText);
        GreyedReason::setEnabled (importButton, false, juce::String (noSyncModeText) + ".");
    }
    else if (session.isNotEmpty() && LibraryPaths::toSafeFileName (session) != session)
    {
        // The session becomes a folder of the audio destination: it must stay one name.
        statusLabel.setStatus ("{#CR}" + juce::String (badSessionText) + ": " + session);
        GreyedReason::setEnabled (importButton, false, juce::String (badSessionText) + ".");
    }
    else
    {
        statusLabel.clearStatus();
        // The reason applies only when the button is greyed: a run in progress first, then blocked
        // items, otherwise nothing to import.
        const auto whyNot = running      ? importRunningText
                            : anyBlocked ? blockedText
                                         : nothingSelectedText;
        GreyedReason::setEnabled (
            importButton, ! running && ! anyBlocked && total > 0 && ! items.isEmpty(), whyNot);
    }
    // Review opens something only when an item is not ready, so it is enabled on a warning or a
    // block.
    GreyedReason::setEnabled (reviewButton, anyWarning || anyBlocked, nothingToReviewText);
}

void PanelImportComponent::reviewClicked()
{
    const auto choices = getChoices();
    auto selected = ImportRequest::collectItems (explorer.getSelectedNodes());
    const int n = selected.size();
    if (n == 0)
        return;
    // The search resumes after the item shown last and wraps round. With 4 items and the last
    // reviewed at index 2, it checks 3, 0, 1, then 2.
    int start = 0;
    if (lastReviewed != nullptr)
        if (auto index = selected.indexOf (lastReviewed); index >= 0)
            start = index + 1;
    for (int step = 0; step < n; ++step)
    {
        auto node = selected.getUnchecked ((start + step) % n);
        // When every item is ready the click changes nothing.
        if (getItemVerdict (*node, choices) != verdictReady)
        {
            lastReviewed = node;
            details.setItem (node);
            if (auto* item = explorer.findItem (node->file))
            {
                // Every ancestor is opened so that the explorer can scroll to the item.
                for (auto* parent = item->getParentItem(); parent != nullptr;
                     parent = parent->getParentItem())
                    parent->setOpen (true);
                explorer.scrollToKeepItemVisible (item);
            }
            return;
        }
    }
}

//==============================================================================
ImportRequest PanelImportComponent::makeRequest() const
{
    // The items are left empty; startImport adds only those the request does not refuse.
    const auto choices = getChoices();
    ImportRequest request;
    request.source = head.getSourceFolder();
    request.sessionName = choices.sessionName;
    request.audioDestination = choices.audioDestination;
    request.syncUnitMode = choices.syncUnitMode;
    request.createProjects = choices.importToProjectLibrary;
    request.maxFileSizeOption = head.getMaxFileSizeId();
    request.splitAtMarkers = head.getSplitAtMarkers();
    return request;
}

//==============================================================================
void PanelImportComponent::startImportClicked()
{
    // Guards against a second click during a run and against calls that bypass the greyed button.
    if (running || ! importButton.isEnabled())
        return;
    // Synchronised content in a new session needs confirmation first.
    if (head.areSyncModeButtonsEnabled() && head.isNewSession())
    {
        auto* manager = context.popups;
        // Without a popup manager the import is not started at all.
        if (manager == nullptr)
            return;
        auto* question = new PopupDialog2Btn (getMessageText (2), "Continue", "Back", 1, true);
        manager->show ("Warning", *question, 0.5f);
        // The answer arrives later, so the panel may be gone by then; the safe pointer is checked
        // before starting.
        juce::Component::SafePointer<PanelImportComponent> safeThis (this);
        question->runModalAsync ([safeThis] (int chosen) {
            // Only choice 0, the first button, starts the import.
            if (safeThis != nullptr && chosen == 0)
                safeThis->startImport();
        });
        return;
    }
    startImport();
}

void PanelImportComponent::startImport()
{
    if (running)
        return;
    GreyedReason::setEnabled (importButton, false, importRunningText);
    // A previous run's pointer is dropped; that run is no longer followed.
    runningTask = nullptr;
    ImportTask::Totals totals;
    // Bytes are turned into MiB and capped at the int maximum; for example, 5,368,709,120 bytes
    // become 5120.
    totals.selectedMiB = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                                           head.getSelectedSize() / (1024 * 1024));
    totals.freeAtDestinationMiB = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                                                    head.getFreeSpace() / (1024 * 1024));
    // Replaces any task left from a run that was never handed to a job pool.
    task = std::make_unique<ImportTask> (static_cast<ImportTask::Listener*> (this), totals);
    // Refusals from the previous run must not appear in this run's report.
    refusedLines.clear();

    auto request = makeRequest();
    for (auto& node : ImportRequest::collectItems (explorer.getSelectedNodes()))
    {
        // The same checks as the command line's: the item must be content of the source folder.
        if (auto refusal = request.getRefusal (*node); refusal.isNotEmpty())
        {
            // A refused item becomes report lines with its kind and name, and gets no job.
            refusedLines.addArray (JobErrors::formatReportLines (
                describe (*node), { refusal }, {}, juce::RelativeTime()));
            continue;
        }
        request.items.add (node);
    }
    for (auto& node : request.items)
        if (auto job = request.makeJob (node))
            task->addJob (job.release());
    // The flag is set before the empty-run path below, so that importFinished can clear it again.
    running = true;
    notification.runStarted();
    if (task->getJobs().isEmpty())
    {
        // Nothing the panel takes: the report tells why, and nothing runs.
        task->started();
        task->finished();
        return;
    }
    // Without a job pool (a headless owner) nothing is queued: the owner runs the task.
    if (context.jobs != nullptr)
    {
        // Only a non-owning pointer is kept; the pool owns the task from now on.
        runningTask = task.get();
        GlobalProgressThread::addJob (std::move (task));
    }
}

//==============================================================================
void PanelImportComponent::importStarted (ImportTask&, const ImportTask::Totals& totals)
{
    // The popup is created on the first run and reused for later ones.
    if (progressPopup == nullptr)
    {
        progressPopup = std::make_unique<TaskProgressPopup>();
        progressPopup->addTaskListener (this);
    }
    // The MiB counts are widened to 64 bits before multiplying; 3000 MiB times 1048576 would
    // overflow an int.
    progressPopup->setTotals (
        { "Selected: {#F2}" + sizeText ((juce::int64) totals.selectedMiB * 1024 * 1024),
          "Free Space at Destination: {#F2}"
              + sizeText ((juce::int64) totals.freeAtDestinationMiB * 1024 * 1024) });
    progressPopup->setStep ({}, {});
    progressPopup->showRunning ("Import");
    // The follower polls the task's progress into the popup until importFinished stops it.
    follower.follow (getTask()->getProgress(), progressPopup.get());
}

void PanelImportComponent::importFinished (ImportTask& t,
                                           const juce::String& title,
                                           const juce::StringArray& lines)
{
    running = false;
    follower.stop(); // with what the last tick did not see
    // Only the run handed to the pool is forgotten here; a task the panel owns stays in task.
    if (&t == runningTask)
        runningTask = nullptr; // the job pool lets it go once this returns
    bool anyImported = false;
    // A run counts as having imported something if any job finished without errors.
    for (auto* job : t.getJobs())
        anyImported = anyImported || ! job->hasErrors();

    // Refused items come first in the report, then the task's own lines.
    auto report = refusedLines;
    report.addArray (lines);
    auto shownTitle = title;
    // A completed run with refusals gets a neutral title instead of the task's own.
    if (! t.isCancelled() && ! refusedLines.isEmpty())
        shownTitle = "Import operation finished.";
    notification.runEnded (report);
    if (progressPopup != nullptr)
    {
        // A source on an external drive may be ejected from the report; a folder may not.
        auto& selector = head.getSourceSelector();
        // An ejectable target is offered only when the source was chosen as a drive; otherwise an
        // empty File is passed.
        progressPopup->setEjectTarget (selector.isDriveChoice() ? head.getSourceFolder()
                                                                : juce::File());
        progressPopup->showReport (shownTitle, report);
    }

    // The source is rescanned so the tree reflects what the run changed.
    rescanSource();
    // A run that brought nothing in leaves no session behind.
    if (! t.isCancelled() && anyImported)
        head.saveCurrentSession();
    head.createDefaultSessionName();
    // The project collections are refreshed and others notified only when something was imported.
    if (anyImported)
    {
        AllProjectCollection::refreshAll();
        GlobalNotifier::sendImportOperationDone();
    }
    // With running cleared, this re-judges the selection and enables Import again.
    refreshVerdicts();
}

void PanelImportComponent::taskCancelRequested (TaskProgressPopup&)
{
    // getTask finds the run whether the panel owns it or the pool does.
    if (auto* t = getTask())
        t->cancel();
}

void PanelImportComponent::taskPopupClosed (TaskProgressPopup&) {}

//==============================================================================
void PanelImportComponent::buttonClicked (juce::Button* button)
{
    if (button == &refreshButton)
        rescanSource();
    else if (button == &reviewButton)
        reviewClicked();
    else if (button == &importButton)
        startImportClicked();
    else if (button == &importToLibrary)
    {
        details.setImportToProjectLibrary (importToLibrary.getToggleState());
        refreshVerdicts();
    }
}

// A rescan of the source collection replaces the nodes, so the verdicts are recomputed.
void PanelImportComponent::changeListenerCallback (juce::ChangeBroadcaster*) { refreshVerdicts(); }

void PanelImportComponent::targetSelectionChanged (TargetExplorer&, TargetTreeNode*)
{
    refreshVerdicts();
}

void PanelImportComponent::importSourceChanged (ImportHeadComponent&) { rescanSource(); }

void PanelImportComponent::importSettingsChanged (ImportHeadComponent&) { refreshVerdicts(); }

//==============================================================================
void PanelImportComponent::resized()
{
    auto area = getLocalBounds();
    head.setBounds (area.removeFromTop (ImportHeadComponent::preferredHeight));
    area.removeFromTop (8);

    // The bottom row is 36 pixels tall; trimming 8 from the top leaves 28 for the controls.
    auto bottom = area.removeFromBottom (buttonHeight + 8).withTrimmedTop (8);
    // Import sits at the right edge, then the library toggle after a 10-pixel gap; Review takes
    // 290 pixels on the left and the status line gets what is left.
    importButton.setBounds (bottom.removeFromRight (120));
    bottom.removeFromRight (10);
    importToLibrary.setBounds (bottom.removeFromRight (200));
    bottom.removeFromRight (10);
    reviewButton.setBounds (bottom.removeFromLeft (290));
    bottom.removeFromLeft (10);
    statusLabel.setBounds (bottom);

    // Two equal columns with a 10-pixel gap; an 810-pixel width gives 400 each.
    const auto groupWidth = (area.getWidth() - 10) / 2;
    explorerGroup.setBounds (area.removeFromLeft (groupWidth));
    area.removeFromLeft (10);
    detailsGroup.setBounds (area);
    // The explorer is a sibling of its group, so the group's content area is moved by the group's
    // position.
    explorer.setBounds (explorerGroup.getContentArea() + explorerGroup.getPosition());
    details.setBounds (detailsGroup.getContentArea() + detailsGroup.getPosition());
    // A 16-pixel icon placed in the top-right corner of the explorer group's frame.
    refreshButton.setBounds (explorerGroup.getRight() - 28, explorerGroup.getY() + 2, 16, 16);
}
