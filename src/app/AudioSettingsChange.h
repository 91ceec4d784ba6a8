#pragma once

#include <functional>
#include <juce_audio_devices/juce_audio_devices.h>

/** Applies a change of the audio device setup behind a modal window "Changing audio settings"
    ("Please wait...", a "Stop" button, Escape). A failing change is tried again every 20 s, and
    2 s after the device manager reports a change (a device plugged back in), for at most 60 s
    after the window opened; a final failure is shown as "Error when trying to open audio device!".
    A failure while the current device type has no device at all is final at once.
    Threads: message thread only. */
namespace AudioSettingsChange
{
/** Where the change window takes the time and its waits from. The program uses the millisecond
    counter and a message-thread timer; a test can let a whole minute pass without waiting. */
class Clock
{
public:
    virtual ~Clock() = default;

    /** Milliseconds since some fixed moment; may wrap round like juce::Time's counter. */
    virtual juce::uint32 getMillisecondCounter() = 0;
    /** Calls `callback` once on the message thread `delayMs` from now, in place of a call still
        due. */
    virtual void callAfter (int delayMs, std::function<void()> callback) = 0;
    /** Drops the call still due, if any. */
    virtual void cancel() = 0;
};

/** The error to show when the manager's current device type finds no device (input or output)
    after a fresh scan, naming the type; empty when it has one, or when there is no type. */
juce::String describeMissingDevices (juce::AudioDeviceManager& manager);

/** The attempt returns an error text, empty on success. Returns the last error (empty when the
    change was made, or when the user stopped it). */
juce::String apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt);

/** The same, timed by `clock`, which must outlive the call. */
juce::String
apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt, Clock& clock);

inline constexpr int retryIntervalMs = 20000;
inline constexpr int retryAfterChangeMs = 2000;
inline constexpr int giveUpAfterMs = 60000;
} // namespace AudioSettingsChange
