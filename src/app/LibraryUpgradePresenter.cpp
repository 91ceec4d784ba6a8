/*
 * Shows the library folder-structure upgrade to the user while it runs and once it ends. The
 * presenter registers itself with the upgrader for its whole life. The first progress report opens
 * a progress popup, and later reports update that popup's text and bar. At the end the popup
 * closes and a one-button message describes the outcome. That message's callback runs `done` only
 * if the presenter still exists.
 */
#include "LibraryUpgradePresenter.h"
#include "core/Settings.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupManager.h"

LibraryUpgradePresenter::LibraryUpgradePresenter()
{
    // Paired with the destructor's reset, so the upgrader holds this presenter only while it
    // exists.
    FolderStructureUpgrader_To_2_0::setPresenter (this);
}

LibraryUpgradePresenter::~LibraryUpgradePresenter()
{
    FolderStructureUpgrader_To_2_0::setPresenter (nullptr);
    // The SafePointer is already null if the popup was deleted elsewhere, so the listener is
    // removed only from a live popup.
    if (progressPopup != nullptr)
        progressPopup->removeListener (this);
}

void LibraryUpgradePresenter::upgradeStarted (std::function<void()> cancel)
{
    cancelUpgrade = std::move (cancel);
    // A popup may already be open when the cancel function arrives, so its Cancel button is
    // enabled here as well as when the popup is made.
    if (progressPopup != nullptr)
        progressPopup->enableCancel (cancelUpgrade != nullptr);
}

void LibraryUpgradePresenter::progressCancelled (PopupDialogProgress& popup)
{
    // Disabled before cancelling, so further presses cannot call the cancel function again while
    // the upgrade winds down.
    popup.enableCancel (false);
    if (cancelUpgrade != nullptr)
        cancelUpgrade();
}

void LibraryUpgradePresenter::upgradeProgressed (const juce::StringArray& log, float fraction)
{
    auto* manager = PopupManager::getInstance();
    if (manager == nullptr)
        return;
    // The popup is made lazily on the first progress report, so an upgrade that never reports
    // progress never opens one.
    if (progressPopup == nullptr)
    {
        auto* popup = new PopupDialogProgress (true);
        popup->enableCancel (cancelUpgrade != nullptr);
        popup->addListener (this);
        manager->show ("Upgrading Libraries", *popup, 0.8f);
        progressPopup = popup;
    }
    // The whole log replaces the text each time, one entry per line.
    progressPopup->setProgressText (log.joinIntoString ("\n"));
    progressPopup->getProgress().setProgress (fraction);
}

std::pair<juce::String, juce::String>
LibraryUpgradePresenter::describeOutcome (const FolderStructureUpgrader_To_2_0& upgrader)
{
    using Outcome = FolderStructureUpgrader_To_2_0::Outcome;
    // The list of skipped links is added only when it is non-empty; for example, skipped {"a",
    // "b"} appends ":\n- a\n- b".
    if (upgrader.getOutcome() == Outcome::upgraded)
        return { "Project library upgraded",
                 "The Project Library folder structure has been upgraded to be compatible with "
                 "this version of Plexa.\n\nLocation: "
                     + upgrader.getFormerLibrary().getFullPathName()
                     + "\n\nIMPORTANT NOTE: the previous Project Library content has been moved to "
                       "the folder "
                     + upgrader.getOldContentFolder().getFullPathName()
                     + ", and Settings have been changed to ensure that the former version of "
                       "Plexa is still usable."
                     + (upgrader.getSkipped().isEmpty()
                            ? juce::String()
                            : "\n\nThese links could not be followed to projects; they are kept "
                              "as links in the folder "
                                  + upgrader.getOldContentFolder().getFullPathName() + ":\n- "
                                  + upgrader.getSkipped().joinIntoString ("\n- ")) };
    if (upgrader.getOutcome() == Outcome::failed)
        return { "Project library upgrade stopped",
                 "The Project Library could not be upgraded to the folder structure of this "
                 "version of Plexa:\n"
                     + upgrader.getFailure()
                     + "\n\nThe former Project Library is unchanged and still works with the "
                       "former version of Plexa. The upgrade is tried again at the next start." };
    // Any other outcome gives an empty title, which upgradeEnded takes to mean there is nothing to
    // show.
    return {};
}

void LibraryUpgradePresenter::upgradeEnded (const FolderStructureUpgrader_To_2_0& upgrader,
                                            std::function<void()> done)
{
    auto* manager = PopupManager::getInstance();
    if (progressPopup != nullptr)
    {
        progressPopup->removeListener (this);
        if (manager != nullptr)
            manager->close (*progressPopup);
    }
    // Both are reset even without a popup, so a later upgrade starts with no stale cancel
    // function.
    progressPopup = nullptr;
    cancelUpgrade = nullptr;

    auto [title, text] = describeOutcome (upgrader);
    // With no message or no popup manager, the base presenter's handling receives `done`.
    if (title.isEmpty() || manager == nullptr)
    {
        Presenter::upgradeEnded (upgrader, done);
        return;
    }
    // Shown without a modal loop of its own: this runs in a job's finished callback.
    auto button = upgrader.getOutcome() == FolderStructureUpgrader_To_2_0::Outcome::upgraded
                      ? "I understand"
                      : "OK";
    auto* popup = new PopupDialog1Btn (text, button, true);
    manager->show (title, *popup, 0.5f);
    // The weak pointer expires when this presenter and its `alive` flag are destroyed, so a
    // message closed after shutdown does not call `done`.
    popup->runModalAsync ([done, weak = std::weak_ptr<bool> (alive)] (int) {
        if (! weak.expired())
            done();
    });
}
