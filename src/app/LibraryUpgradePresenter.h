#pragma once

#include "library/FolderStructureUpgrader_To_2_0.h"
#include "ui/PopupDialogProgress.h"

/** Shows the library upgrade over the main window: the progress popup "Upgrading Libraries"
    while it runs and, at its end, the message of what was done (or why it stopped). Installed as
    the upgrade's presenter for its own life. Threads: message thread only. */
class LibraryUpgradePresenter final : public FolderStructureUpgrader_To_2_0::Presenter,
                                      private PopupDialogProgress::Listener
{
public:
    LibraryUpgradePresenter();
    ~LibraryUpgradePresenter() override;

    void upgradeStarted (std::function<void()> cancel) override;
    void upgradeProgressed (const juce::StringArray& log, float fraction) override;
    void upgradeEnded (const FolderStructureUpgrader_To_2_0& upgrader,
                       std::function<void()> done) override;

    /** The final message's title and text for an outcome; empty for nothing done. */
    static std::pair<juce::String, juce::String>
    describeOutcome (const FolderStructureUpgrader_To_2_0& upgrader);

private:
    /** The popup's Cancel: the upgrade stops between two chunks and then tells its end. */
    void progressCancelled (PopupDialogProgress&) override;

    juce::Component::SafePointer<PopupDialogProgress> progressPopup;
    std::function<void()> cancelUpgrade;
    // The final message calls back after it was closed, which may be after this presenter (and
    // the main content that listens to the upgrade) went away at shutdown.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryUpgradePresenter)
};
