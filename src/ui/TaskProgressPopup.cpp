/*
 * Shows the popup's text in two phases. While running, the totals stand above the headline and
 * step; once finished, the totals stand above the report. Setters store under textLock, and
 * updateText rebuilds the whole string, with the finished flag choosing the phase. The Eject
 * button exists from construction, and updateEjectButton shows it from finished, ejectTarget and
 * ejected, while ejecting disables it until the ejector answers. popupButtonClicked routes Cancel
 * to the base class during a run and closes the popup afterwards.
 */
#include "TaskProgressPopup.h"
#include "PopupManager.h"

TaskProgressPopup::TaskProgressPopup() : PopupDialogProgress (false)
{
    setComponentID ("taskProgressPopup");
    // Listening to itself lets the base class's cancel notice arrive in progressCancelled.
    addListener (this);
    addButton ("Eject", ejectId)->setComponentID ("ejectButton");
    // Nothing is finished yet, so this hides the Eject button from the start.
    updateEjectButton();
}

TaskProgressPopup::~TaskProgressPopup() { removeListener (this); }

void TaskProgressPopup::setTotals (const juce::StringArray& markupLines)
{
    {
        const juce::ScopedLock sl (textLock);
        totals = markupLines;
    }
    updateText();
}

void TaskProgressPopup::setStep (const juce::String& newHeadline, const juce::String& line)
{
    {
        const juce::ScopedLock sl (textLock);
        headline = newHeadline;
        step = line;
    }
    updateText();
}

void TaskProgressPopup::addRead (juce::int64 bytes, float bytesPerSecond)
{
    // The rate is clamped at 0, so a negative rate cannot enter the statistics.
    getProgress().addRead (bytes, juce::jmax (0.0f, bytesPerSecond));
}

void TaskProgressPopup::addWrite (juce::int64 bytes, float bytesPerSecond)
{
    getProgress().addWrite (bytes, juce::jmax (0.0f, bytesPerSecond));
}

void TaskProgressPopup::updateText()
{
    // The string is built under the lock, and setProgressText is called outside it. For example,
    // totals {A, B}, headline "H\n" and step "S" give "A\nB\n\nH\nS".
    juce::String shown;
    {
        const juce::ScopedLock sl (textLock);
        if (! totals.isEmpty())
            shown << totals.joinIntoString ("\n") << "\n\n";
        if (finished)
            shown << report.joinIntoString ("\n");
        else
            shown << headline << step;
    }
    setProgressText (shown);
}

void TaskProgressPopup::showRunning (const juce::String& newTitle)
{
    JUCE_ASSERT_MESSAGE_THREAD
    finished = false;
    report.clear();
    getProgress().start();
    setOperationEnded (false);
    if (auto* button = getButtonBar().getButton (cancelId))
        button->setButtonText ("Cancel");
    ejected = false;
    updateEjectButton();
    showStatistics (true);
    enableCancel (true);
    updateText();
    setName (newTitle); // the window tests find the popup by its title
    // Without a manager, the popup titles and shows itself.
    if (auto* manager = PopupManager::getInstance())
        manager->show (newTitle, *this, sizeRatio);
    else
    {
        setTitleText (newTitle);
        setVisible (true);
    }
}

void TaskProgressPopup::showReport (const juce::String& newTitle,
                                    const juce::StringArray& reportLines)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock sl (textLock);
        report = reportLines;
        finished = true;
    }
    // The statistics stand still at what the run did: the bar keeps the share the run told.
    setOperationEnded (true);
    setTitleText (newTitle);
    setName (newTitle);
    // The cancelId button now reads Close, and popupButtonClicked tells the two meanings apart by
    // finished.
    if (auto* button = getButtonBar().getButton (cancelId))
        button->setButtonText ("Close");
    enableCancel (true);
    updateEjectButton();
    updateText();
}

void TaskProgressPopup::appendReportLine (const juce::String& markupLine)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock sl (textLock);
        report.add (markupLine);
    }
    updateText();
}

void TaskProgressPopup::setEjectTarget (const juce::File& drive)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ejectTarget = drive;
    ejected = false;
    updateEjectButton();
}

bool TaskProgressPopup::isEjectOffered() const
{
    // Offered at the end of a run on a drive, until the drive has gone.
    return finished && ejectTarget != juce::File() && ! ejected;
}

void TaskProgressPopup::updateEjectButton()
{
    const bool offered = isEjectOffered();
    auto& bar = getButtonBar();
    auto* button = bar.getButton (ejectId);
    if (button == nullptr)
        return;
    // The button is disabled while an answer is awaited, so a second eject cannot start meanwhile.
    bar.setButtonEnabled (ejectId, ! ejecting);
    // The bar is laid out again only when the visibility actually changes.
    if (button->isVisible() != offered)
    {
        button->setVisible (offered);
        bar.layoutButtons (false);
    }
}

void TaskProgressPopup::ejectDrive()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isEjectOffered() || ejecting || ejector == nullptr)
        return;
    ejecting = true;
    updateEjectButton();
    appendReportLine ("Ejecting the drive...");
    // The ejector may answer after the popup has been deleted; the SafePointer then drops the
    // answer.
    juce::Component::SafePointer<TaskProgressPopup> self (this);
    ejector (ejectTarget, [self] (EjectDrive::Outcome outcome) {
        if (self != nullptr)
            self->ejectAnswered (outcome);
    });
}

void TaskProgressPopup::ejectAnswered (const EjectDrive::Outcome& outcome)
{
    ejecting = false;
    // Any status other than ejected leaves Eject offered, so it can be tried again.
    ejected = outcome.status == EjectDrive::Status::ejected;
    appendReportLine ((ejected ? "{#CG}" : "{#CR}") + outcome.message + "{#CD}");
    updateEjectButton();
}

void TaskProgressPopup::popupButtonClicked (int buttonId)
{
    if (buttonId == ejectId)
    {
        ejectDrive();
        return;
    }
    if (buttonId != cancelId)
        return;
    if (! finished)
    {
        PopupDialogProgress::popupButtonClicked (buttonId); // disables Cancel, tells us
        return;
    }
    // The checker is taken before closing because the manager's close may delete this popup, and
    // then neither listeners nor members may be touched.
    const juce::Component::BailOutChecker checker (this);
    if (auto* manager = PopupManager::getInstance())
        manager->close (*this);
    else
        setVisible (false);
    if (checker.shouldBailOut())
        return;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    taskListeners.callChecked (checker, [this] (Listener& l) { l.taskPopupClosed (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void TaskProgressPopup::progressCancelled (PopupDialogProgress&)
{
    // A listener may delete the popup while being told; the checker ends the loop then.
    const juce::Component::BailOutChecker checker (this);
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    taskListeners.callChecked (checker, [this] (Listener& l) { l.taskCancelRequested (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
