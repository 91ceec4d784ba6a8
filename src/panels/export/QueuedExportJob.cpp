/*
 * One slot of the batch. Its TargetSelector picks a location, and setTargetLocation points the
 * slot's own AllTargetCollection at it. Every change of target, collection content or unit goes
 * through update, which asks the slot's planner for a Force Overwrite plan of the batch's
 * selection. planReady stores the plan and the target facts, fills the byte figures and colours,
 * and updateButtons derives what can be clicked from the plan, the pending flag, the facts and the
 * running task. startExport hands the plan's task to the job pool and follows its progress;
 * exportFinished clears the task, reads the target again and reports to the owning batch.
 */
#include "QueuedExportJob.h"
#include "ExportHeadComponent.h"
#include "ExportToSynchedUnitWarningComponent.h"
#include "QueuedExportComponent.h"
#include "core/GlobalNotifier.h"
#include "core/GlobalProgressThread.h"
#include "ui/GreyedReason.h"
#include "ui/MyLookAndFeel.h"

QueuedExportJob::Warning::Warning (QueuedExportJob& owner) : slot (owner)
{
    setTooltip (toolTip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QueuedExportJob::Warning::paint (juce::Graphics& g)
{
    ExportToSynchedUnitWarningComponent::drawSign (g, getLocalBounds(), 1.0f);
}

void QueuedExportJob::Warning::mouseUp (const juce::MouseEvent& e)
{
    // Only a click, not a drag, clears; clearing goes through setTargetLocation, so the batch sets
    // every slot's sign again.
    if (e.mouseWasClicked())
        slot.clearTarget();
}

QueuedExportJob::ExportControl::ExportControl()
{
    addAndMakeVisible (exportButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (bar);
}

void QueuedExportJob::ExportControl::resized()
{
    auto area = getLocalBounds();
    // 208 is the two 100 px buttons with 8 px between them, centred in the top 30 px.
    auto buttons = area.removeFromTop (30).withSizeKeepingCentre (208, 30);
    exportButton.setBounds (buttons.removeFromLeft (100));
    cancelButton.setBounds (buttons.removeFromRight (100));
    area.removeFromTop (4);
    bar.setBounds (area.removeFromTop (14));
}

//==============================================================================
QueuedExportJob::QueuedExportJob (QueuedExportComponent& owner,
                                  int slotNumber,
                                  PnPDetector& detector)
    : batch (owner), number (slotNumber),
      selector ("Target:", "Export to a directory", "Export to an external drive", detector)
{
    setComponentID ("batchSlot" + juce::String (number));
    // A slot is half the popup wide: the target gets a row of its own to show whole.
    selector.setFieldOnOwnRow (true);
    selector.addListener (this);
    collection.addChangeListener (this);
    // The captions' order matches the values array in resized, which pairs them by index.
    for (auto* text : { "To Copy:", "Free:", "Free After Export:" })
        addAndMakeVisible (captions.add (new juce::Label ({}, text)));
    for (auto* value : { &toCopyValue, &freeValue, &freeAfterValue })
    {
        value->setText ("-", juce::dontSendNotification);
        addAndMakeVisible (value);
    }
    unitCombo.setTextWhenNothingSelected ("Select disk mode");
    unitCombo.addItem ("Master", 1);
    unitCombo.addItem ("Slave 1", 2);
    unitCombo.addItem ("Slave 2", 3);
    unitCombo.addItem ("Slave 3", 4);
    // Set without notification: the combo's listener would plan, and the slot has no selection
    // yet.
    unitCombo.setSelectedId (1, juce::dontSendNotification);
    unitCombo.addListener (this);
    control.exportButton.onClick = [this] { startExport(); };
    control.cancelButton.onClick = [this] { cancelExport(); };

    addAndMakeVisible (selector);
    addAndMakeVisible (toDiskLabel);
    addAndMakeVisible (unitCombo);
    addChildComponent (warning);
    addAndMakeVisible (control);
    addAndMakeVisible (status);
    updateButtons();
}

QueuedExportJob::~QueuedExportJob()
{
    if (task != nullptr)
    {
        // The listener is detached before the task is cancelled and removed from the pool, while
        // this slot is being destroyed.
        task->detachListener();
        task->cancel();
        GlobalProgressThread::removeJob (task);
    }
    selector.removeListener (this);
    collection.removeChangeListener (this);
    unitCombo.removeListener (this);
    collection.shutdown();
}

void QueuedExportJob::setSelection (const ExportPlanner::Request& newSelection, int maxUnits)
{
    selection = newSelection;
    const bool units = maxUnits >= 2;
    unitCombo.setVisible (units);
    toDiskLabel.setVisible (units);
    // Item id n is enabled when maxUnits exceeds n - 1, e.g. maxUnits 3 enables Master, Slave 1
    // and Slave 2 and disables Slave 3; below 2 the combo is hidden anyway.
    for (int id = 1; id <= 4; ++id)
        unitCombo.setItemEnabled (id, maxUnits > id - 1);
    update();
}

void QueuedExportJob::reset()
{
    // No notification, so the single update below is the only plan this asks for.
    unitCombo.setSelectedId (1, juce::dontSendNotification);
    status.setRichText ({});
    control.progress = 0.0;
    update();
}

int QueuedExportJob::getUnit() const
{
    // jmax turns "nothing selected" (id 0) into Master (1); a hidden combo means no units, and the
    // plan gets 0.
    return unitCombo.isVisible() ? juce::jmax (1, unitCombo.getSelectedId()) : 0;
}

void QueuedExportJob::targetLocationChanged (TargetSelector&, const juce::String& path)
{
    setTargetLocation (path);
}

void QueuedExportJob::setTargetLocation (const juce::String& location)
{
    targetLocation = location;
    collection.setRoot (location); // its change message plans again
    // The duplicate signs are set again before planning, since this slot's target may now equal,
    // or no longer equal, another's.
    batch.slotTargetChanged();
    update();
}

void QueuedExportJob::clearTarget()
{
    selector.chooseDirectoryMode();
    selector.setDirectory (juce::File());
    setTargetLocation ({});
}

void QueuedExportJob::update()
{
    auto request = selection;
    // A location that is not absolute, the empty one included, plans against a default File, i.e.
    // against no target.
    request.root =
        juce::File::isAbsolutePath (targetLocation) ? juce::File (targetLocation) : juce::File();
    request.mode = ExportPlanning::forceOverwrite;
    request.unit = getUnit();
    // Set before the request so updateButtons keeps Export greyed until planReady clears it.
    planPending = true;
    planner.request (std::move (request));
    updateButtons();
}

void QueuedExportJob::planReady (ExportPlanner&,
                                 std::shared_ptr<ExportPlanning> newPlan,
                                 const ExportPlanner::TargetFacts& newFacts)
{
    plan = std::move (newPlan);
    facts = newFacts;
    planPending = false;
    const auto toCopy = plan->getBytesToCopy();
    const bool hasTarget = targetLocation.isNotEmpty();
    toCopyValue.setText (ExportHeadComponent::describeBytes (hasTarget ? toCopy : -1),
                         juce::dontSendNotification);
    const auto freeBytes = hasTarget ? facts.freeBytes : -1;
    // Free after the export is clamped at zero, e.g. 5 GB free and 8 GB to copy shows 0; an
    // unknown free size (-1) stays -1.
    const auto after = freeBytes < 0 ? -1 : juce::jmax ((juce::int64) 0, freeBytes - toCopy);
    freeValue.setText (ExportHeadComponent::describeBytes (freeBytes), juce::dontSendNotification);
    freeAfterValue.setText (ExportHeadComponent::describeBytes (after), juce::dontSendNotification);
    // A figure shown as unknown (below zero) keeps the normal colour; otherwise its room is judged
    // against the bytes to copy.
    auto colour = [toCopy] (juce::int64 shown) {
        return ExportHeadComponent::getRoomColour (
            shown < 0 ? ExportHeadComponent::Room::normal
                      : ExportHeadComponent::getRoom (shown, toCopy));
    };
    freeValue.setColour (juce::Label::textColourId, colour (freeBytes));
    freeAfterValue.setColour (juce::Label::textColourId, colour (after));
    updateButtons();
}

void QueuedExportJob::updateButtons()
{
    const bool ready = plan != nullptr && ! planPending && targetLocation.isNotEmpty()
                       && facts.exists && facts.writable;
    // The reasons are checked in this order, so a running export explains the grey button even
    // when the plan is also stale.
    const auto exportWhyNot =
        task != nullptr ? "This export is running."
        : ! ready       ? "Available once a target that exists and can be written is chosen."
                        : "Nothing to copy: the target holds it all.";
    GreyedReason::setEnabled (
        control.exportButton, ready && task == nullptr && plan->getBytesToCopy() > 0, exportWhyNot);
    GreyedReason::setEnabled (control.cancelButton, task != nullptr, "This export is not running.");
    selector.setEnabled (task == nullptr);
    unitCombo.setEnabled (task == nullptr);
}

void QueuedExportJob::startExport()
{
    // A second click while running, or one before a current plan has arrived, does nothing.
    if (task != nullptr || plan == nullptr || planPending)
        return;
    control.progress = 0.0;
    status.setRichText ({});
    auto created = plan->createExportTask (this, ExportOptions::fromSettings());
    // The raw pointer is taken before ownership moves into the job pool.
    task = created.get();
    if (GlobalProgressThread::addJob (std::move (created)) == nullptr)
        task = nullptr; // no job pool: nothing runs
    else
    {
        notification.runStarted();
        follower.follow (task->getProgress(), nullptr, [this] (const TaskProgress::Snapshot& now) {
            // A negative fraction leaves the bar where it was rather than moving it backwards.
            if (now.fraction >= 0.0f)
                control.progress = now.fraction;
        });
    }
    updateButtons();
}

void QueuedExportJob::cancelExport()
{
    if (task == nullptr)
        return;
    // task stays set here; it goes back to null only in exportFinished, so the buttons stay in
    // their running state until the task reports its end.
    task->cancel();
    GlobalProgressThread::removeJob (task);
}

void QueuedExportJob::exportFinished (ExportTask& finished,
                                      const juce::String&,
                                      const juce::StringArray& lines)
{
    follower.stop();
    // A cancelled run counts as failed: red "Failed" and the bar back to 0.
    const bool failed = finished.hasFailed() || finished.isCancelled();
    status.setRichText (failed ? "{#CR}Failed" : "{#CG}Succeeded");
    control.progress = failed ? 0.0 : 1.0;
    notification.runEnded (lines);
    task = nullptr; // the job pool lets it go once this returns
    updateButtons();
    collection.setRoot (targetLocation); // the new content, and a new plan
    // Other panels are told the export happened, as the Export panel does after its own export.
    GlobalNotifier::sendExportOperationDone();
    // The batch is told last, after this slot's status, buttons and plan request are in place.
    batch.slotFinished (*this, lines);
}

void QueuedExportJob::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourAccent.withAlpha (0.6f));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.0f);
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (
        "Task " + juce::String (number), 8, 2, titleWidth, 22, juce::Justification::centredLeft);
}

void QueuedExportJob::resized()
{
    // Title row: "Task n" (painted), the outcome, the duplicate sign. Then the target, two rows
    // (caption and choices, the directory or the drive), the figures and the export controls.
    auto area = getLocalBounds().reduced (8);
    auto titleRow = area.removeFromTop (22);
    warning.setBounds (titleRow.removeFromRight (22));
    // The painted "Task n" title takes this width, so the status starts after it.
    titleRow.removeFromLeft (titleWidth);
    // On the line of the title, which is drawn near the top edge.
    status.setBounds (titleRow.reduced (4, 0).withY (2));
    // The selector shows its field on its own row, so it gets two rows of targetRowHeight, 52 px
    // in all.
    selector.setBounds (area.removeFromTop (2 * targetRowHeight));
    juce::Label* values[] = { &toCopyValue, &freeValue, &freeAfterValue };
    for (int i = 0; i < captions.size(); ++i)
    {
        auto row = area.removeFromTop (22);
        captions[i]->setBounds (row.removeFromLeft (130));
        values[i]->setBounds (row.removeFromLeft (120));
        // The unit choice shares the "To Copy:" row, to the right of its value.
        if (i == 0)
        {
            toDiskLabel.setBounds (row.removeFromLeft (60));
            unitCombo.setBounds (row.removeFromLeft (120).reduced (0, 1));
        }
    }
    area.removeFromTop (4);
    control.setBounds (area.removeFromTop (50));
}
