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

/** The program's clock: the millisecond counter and a one-shot message-thread timer. */
class TimerClock final : public AudioSettingsChange::Clock, private juce::Timer
{
public:
    TimerClock() = default;
    ~TimerClock() override { stopTimer(); }

    juce::uint32 getMillisecondCounter() override { return juce::Time::getMillisecondCounter(); }

    void callAfter (int delayMs, std::function<void()> callback) override
    {
        due = std::move (callback);
        startTimer (delayMs);
    }

    void cancel() override
    {
        stopTimer();
        due = nullptr;
    }

private:
    void timerCallback() override
    {
        stopTimer();
        auto call = std::move (due);
        due = nullptr;
        if (call != nullptr)
            call(); // may ask for the next call
    }

    std::function<void()> due;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerClock)
};

class ChangingAudioSettingsWindow final : public PopupDialog1Btn, private juce::ChangeListener
{
public:
    ChangingAudioSettingsWindow (juce::AudioDeviceManager& dm,
                                 std::function<juce::String()> attemptToUse,
                                 AudioSettingsChange::Clock& clockToUse)
        : PopupDialog1Btn ("Please wait...", "Stop"), manager (dm),
          attempt (std::move (attemptToUse)), clock (clockToUse)
    {
        manager.addChangeListener (this);
        openedAt = clock.getMillisecondCounter();
        tryAfter (1); // the first attempt as soon as the window is up
    }

    ~ChangingAudioSettingsWindow() override
    {
        clock.cancel();
        manager.removeChangeListener (this);
    }

    juce::String lastError;
    bool hasAttempted() const { return attemptedAt != 0; }

private:
    void tryAfter (int delayMs)
    {
        clock.callAfter (delayMs, [this] { tryNow(); });
    }

    void tryNow()
    {
        attemptedAt = clock.getMillisecondCounter();
        lastError = attempt();
        if (lastError.isEmpty())
            return closePopup (succeeded);

        // Waiting cannot help when the chosen kind of device has no device at all (ALSA on a
        // machine without a sound card): say so at once instead of after a minute.
        auto missing = AudioSettingsChange::describeMissingDevices (manager);
        if (missing.isNotEmpty())
        {
            lastError = missing;
            return closePopup (failed);
        }

        auto elapsed = (int) (clock.getMillisecondCounter() - openedAt);
        if (elapsed >= AudioSettingsChange::giveUpAfterMs)
            return closePopup (failed);
        tryAfter (juce::jmin (AudioSettingsChange::retryIntervalMs,
                              AudioSettingsChange::giveUpAfterMs - elapsed));
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Our own attempts make the manager report changes too; only later ones count.
        if (lastError.isEmpty() || clock.getMillisecondCounter() - attemptedAt < 1000)
            return;
        auto elapsed = (int) (clock.getMillisecondCounter() - openedAt);
        tryAfter (juce::jmax (1,
                              juce::jmin (AudioSettingsChange::retryAfterChangeMs,
                                          AudioSettingsChange::giveUpAfterMs - elapsed)));
    }

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> attempt;
    AudioSettingsChange::Clock& clock;
    juce::uint32 openedAt = 0, attemptedAt = 0;
};
} // namespace

namespace AudioSettingsChange
{
juce::String describeMissingDevices (juce::AudioDeviceManager& manager)
{
    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};
    type->scanForDevices();
    if (! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty())
        return {};
    return "No " + type->getTypeName()
           + " audio device was found on this computer. Connect a sound card, or choose another "
             "audio device type.";
}

juce::String apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt)
{
    TimerClock clock;
    return apply (manager, std::move (attempt), clock);
}

juce::String
apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt, Clock& clock)
{
    ChangingAudioSettingsWindow window (manager, attempt, clock);
    // Shown over the main window like every message popup; without one it returns at once.
    auto result = BasePopupDialog::runMessagePopup (window, "Changing audio settings");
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
