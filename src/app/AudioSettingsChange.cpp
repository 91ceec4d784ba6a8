#include "AudioSettingsChange.h"
#include "ui/PopupDialog1Btn.h"

namespace
{
enum
{
    stopped = 0,
    succeeded = 1,
    failed = 2
};

class ChangingAudioSettingsWindow final : public PopupDialog1Btn,
                                          private juce::Timer,
                                          private juce::ChangeListener
{
public:
    ChangingAudioSettingsWindow (juce::AudioDeviceManager& dm,
                                 std::function<juce::String()> attemptToUse)
        : PopupDialog1Btn ("Please wait...", "Stop"), manager (dm),
          attempt (std::move (attemptToUse))
    {
        setTitleText ("Changing audio settings");
        manager.addChangeListener (this);
        openedAt = juce::Time::getMillisecondCounter();
        startTimer (1); // the first attempt as soon as the window is up
    }

    ~ChangingAudioSettingsWindow() override { manager.removeChangeListener (this); }

    juce::String lastError;
    bool hasAttempted() const { return attemptedAt != 0; }

private:
    void timerCallback() override
    {
        stopTimer();
        attemptedAt = juce::Time::getMillisecondCounter();
        lastError = attempt();
        if (lastError.isEmpty())
            return closePopup (succeeded);

        auto elapsed = (int) (juce::Time::getMillisecondCounter() - openedAt);
        if (elapsed >= AudioSettingsChange::giveUpAfterMs)
            return closePopup (failed);
        startTimer (juce::jmin (AudioSettingsChange::retryIntervalMs,
                                AudioSettingsChange::giveUpAfterMs - elapsed));
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Our own attempts make the manager report changes too; only later ones count.
        if (lastError.isEmpty() || juce::Time::getMillisecondCounter() - attemptedAt < 1000)
            return;
        auto elapsed = (int) (juce::Time::getMillisecondCounter() - openedAt);
        startTimer (juce::jmax (1,
                                juce::jmin (AudioSettingsChange::retryAfterChangeMs,
                                            AudioSettingsChange::giveUpAfterMs - elapsed)));
    }

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> attempt;
    juce::uint32 openedAt = 0, attemptedAt = 0;
};
} // namespace

namespace AudioSettingsChange
{
juce::String apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt)
{
    ChangingAudioSettingsWindow window (manager, attempt);
    auto result = window.runModal();
    if (result == succeeded)
        return {};
    if (result == failed)
    {
        PopupDialog1Btn::showMessage1 (
            "Error when trying to open audio device!", window.lastError, "OK");
        return window.lastError;
    }
    // No window could be shown (no main window, or quitting): one plain attempt instead.
    if (! window.hasAttempted())
        return attempt();
    return {}; // stopped by the user
}
} // namespace AudioSettingsChange
