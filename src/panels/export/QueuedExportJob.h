#pragma once

#include "export/ExportPlanner.h"
#include "panels/target/TargetSelector.h"
#include "platform/DesktopNotification.h"
#include "ui/MyLabel.h"
#include "ui/TaskFollower.h"

class QueuedExportComponent;

/** One slot of the export batch ("Task 1" .. "Task 4"): its own target (a directory or a
    drive), its own disk unit, its own scan of the target and plan (always Force Overwrite), and
    its own export with a progress bar.

    Threads: message thread only. The slot's export is owned by the job pool while it runs; a
    TaskFollower moves the slot's progress bar. */
class QueuedExportJob final : public juce::Component,
                              private TargetSelector::Listener,
                              private ExportPlanner::Listener,
                              private ExportTask::Listener,
                              private juce::ChangeListener,
                              private juce::ComboBox::Listener
{
public:
    /** The sign shown when another slot has the same target; a click clears this slot's. */
    class Warning final : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit Warning (QueuedExportJob& owner);
        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

        static constexpr const char* toolTip = "The Target location is already selected in another "
                                               "slot.\nClick here to clear the selection.";

    private:
        QueuedExportJob& slot;
        JUCE_DECLARE_NON_COPYABLE (Warning)
    };

    /** "Export" and "Cancel", centred (100 x 30), with the progress bar below. */
    class ExportControl final : public juce::Component
    {
    public:
        ExportControl();
        void resized() override;

        juce::TextButton exportButton { "Export" }, cancelButton { "Cancel" };
        double progress = 0.0; // shown by the bar; message thread
        juce::ProgressBar bar { progress };

    private:
        JUCE_DECLARE_NON_COPYABLE (ExportControl)
    };

    QueuedExportJob (QueuedExportComponent& owner, int number, PnPDetector& detector);
    ~QueuedExportJob() override;

    /** The batch's selection for this slot: planned again for the slot's target and unit. */
    void setSelection (const ExportPlanner::Request& selection, int maxUnits);
    /** Back to the start: unit "Master", no status. The target stays. */
    void reset();

    const juce::String& getTargetLocation() const { return targetLocation; }
    /** The target as the selector would give it. */
    void setTargetLocation (const juce::String& location);
    void clearTarget();
    void setDuplicateWarning (bool shown) { warning.setVisible (shown); }
    bool isDuplicateWarningShown() const { return warning.isVisible(); }
    bool isBusy() const { return task != nullptr; }
    bool isPlanPending() const { return planPending; }
    const ExportPlanning* getPlan() const { return plan.get(); }
    /** The unit the slot plans for: its combo's when shown, else 0. */
    int getUnit() const;

    void startExport();
    void cancelExport();

    TargetSelector& getTargetSelector() { return selector; }
    Warning& getWarning() { return warning; }
    ExportControl& getControl() { return control; }
    juce::ComboBox& getUnitCombo() { return unitCombo; }
    juce::Label& getToCopyValue() { return toCopyValue; }
    juce::Label& getFreeValue() { return freeValue; }
    juce::Label& getFreeAfterValue() { return freeAfterValue; }
    const juce::String& getStatus() const { return status.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The height each of the target's two rows takes. */
    static constexpr int targetRowHeight = 26;
    /** The width "Task n" takes in the title row. */
    static constexpr int titleWidth = 70;

private:
    void targetLocationChanged (TargetSelector&, const juce::String& path) override;
    void planReady (ExportPlanner&,
                    std::shared_ptr<ExportPlanning> newPlan,
                    const ExportPlanner::TargetFacts& newFacts) override;
    void exportFinished (ExportTask&, const juce::String&, const juce::StringArray& lines) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }
    void comboBoxChanged (juce::ComboBox*) override { update(); }
    void update();
    void updateButtons();

    QueuedExportComponent& batch;
    const int number;
    TargetSelector selector;
    juce::String targetLocation;
    AllTargetCollection collection;
    ExportPlanner planner { collection, *this };
    ExportPlanner::Request selection;
    std::shared_ptr<ExportPlanning> plan;
    ExportPlanner::TargetFacts facts;
    bool planPending = false;

    juce::OwnedArray<juce::Label> captions;
    juce::Label toCopyValue, freeValue, freeAfterValue;
    juce::Label toDiskLabel { {}, "to disk" };
    juce::ComboBox unitCombo;
    Warning warning { *this };
    ExportControl control;
    MyLabel status;

    ExportTask* task = nullptr; // the running export, owned by the job pool
    TaskFollower follower;
    DesktopNotification notification { "Export", "exported" }; // a long run ended

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedExportJob)
};
