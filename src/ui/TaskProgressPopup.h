#pragma once

#include "PopupDialogProgress.h"
#include "platform/EjectDrive.h"

/** The progress popup of a long run that reads and writes audio (an export, an import, a queued
    export batch): the totals the run started with, the current step under its headline, the
    statistics with the read and write rate graphs (MyProgress), "Cancel" while the run goes on
    and, once it has ended, its report with "Close".

    Use, for any task:
      1. When the task starts, make the popup, give it the totals (setTotals, one line each, with
         markup) and call showRunning (title).
      2. Forward the task's callbacks: setStep (headline, line), addRead and addWrite (bytes and
         bytes per second; a negative rate is ignored for the peak), setFraction. They may come
         from the task's own threads.
      3. Listen (Listener::taskCancelRequested) and cancel the task there; the popup keeps showing
         the steps until the task reports its end.
      4. When the task has finished (and its follower has looked a last time), call showReport
         (title, lines): the statistics stand still, the busy animation stops, the step text
         gives way to the report and "Cancel" becomes "Close"; "Close" closes the popup and tells
         Listener::taskPopupClosed, where the owner may delete it.
      5. A run that read or wrote a removable drive names it with setEjectTarget: the report then
         offers "Eject" beside "Close", which ejects the drive through the ejector and shows the
         answer as the report's last line.

    Threads: setTotals, setStep, addRead, addWrite and setFraction may be called from any thread
    (they store under `textLock` or under MyProgress's lock and repaint asynchronously).
    Everything else, and every Listener call, on the message thread. */
class TaskProgressPopup final : public PopupDialogProgress, private PopupDialogProgress::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** "Cancel" was pressed while the run goes on. */
        virtual void taskCancelRequested (TaskProgressPopup&) {}
        /** "Close" was pressed after the report; the popup is hidden and may be deleted. */
        virtual void taskPopupClosed (TaskProgressPopup&) {}
    };

    /** Ejects a drive and answers on the message thread (EjectDrive::ejectAsync's signature). */
    using Ejector =
        std::function<void (const juce::File&, std::function<void (EjectDrive::Outcome)>)>;

    TaskProgressPopup();
    ~TaskProgressPopup() override;

    void addTaskListener (Listener* listener) { taskListeners.add (listener); }
    void removeTaskListener (Listener* listener) { taskListeners.remove (listener); }

    /** The lines shown above the steps for the whole run ("To Copy: 1.2 GB"). Any thread. */
    void setTotals (const juce::StringArray& markupLines);
    /** The current step: the headline (which ends in its own line feeds) and the line below it.
        Any thread. */
    void setStep (const juce::String& headline, const juce::String& line);
    /** Throughput of one block. Any thread. */
    void addRead (juce::int64 bytes, float bytesPerSecond);
    void addWrite (juce::int64 bytes, float bytesPerSecond);
    /** The share of the run done, 0..1. Any thread. */
    void setFraction (float fraction) { getProgress().setProgress (fraction); }

    /** Resets the statistics, shows the popup through the popup manager with the statistics
        area and "Cancel" enabled. */
    void showRunning (const juce::String& title);
    /** The run has ended: the title and the report lines replace the steps; "Close" ends it. */
    void showReport (const juce::String& title, const juce::StringArray& reportLines);
    /** Appends a line to a shown report (an explanation found after the end). */
    void appendReportLine (const juce::String& markupLine);

    /** The drive the run used, offered for "Eject" once the report is shown; an empty File (a
        plain folder) offers nothing. */
    void setEjectTarget (const juce::File& drive);
    const juce::File& getEjectTarget() const { return ejectTarget; }
    /** What "Eject" calls; EjectDrive::ejectAsync unless replaced. */
    void setEjector (Ejector newEjector) { ejector = std::move (newEjector); }
    /** True while the report offers "Eject". */
    bool isEjectOffered() const;
    /** "Eject" as the button does it: the button waits until the answer has come. */
    void ejectDrive();

    bool isFinished() const { return finished; }
    /** The markup text shown now (totals, then steps or report). */
    juce::String getShownText() const { return getProgressText(); }

    void popupButtonClicked (int buttonId) override;

    /** The share of the popup's owner the frame takes. */
    static constexpr float sizeRatio = 0.7f;
    static constexpr int ejectId = 1;

private:
    void progressCancelled (PopupDialogProgress&) override;
    void updateText();
    void updateEjectButton();
    void ejectAnswered (const EjectDrive::Outcome& outcome);

    juce::CriticalSection textLock;
    juce::StringArray totals;    // guarded by textLock
    juce::String headline, step; // guarded by textLock
    juce::StringArray report;    // message thread
    std::atomic<bool> finished { false };
    juce::ListenerList<Listener> taskListeners;
    juce::File ejectTarget;
    Ejector ejector = EjectDrive::ejectAsync;
    bool ejecting = false, ejected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskProgressPopup)
};
