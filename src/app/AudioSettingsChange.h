#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Applies a change of the audio device setup behind a modal window "Changing audio settings"
    ("Please wait...", a "Stop" button, Escape). A failing change is tried again every 20 s, and
    2 s after the device manager reports a change (a device plugged back in), for at most 60 s
    after the window opened; a final failure is shown as "Error when trying to open audio device!".
    Threads: message thread only. */
namespace AudioSettingsChange
{
/** The attempt returns an error text, empty on success. Returns the last error (empty when the
    change was made, or when the user stopped it). */
juce::String apply (juce::AudioDeviceManager& manager, std::function<juce::String()> attempt);

inline constexpr int retryIntervalMs = 20000;
inline constexpr int retryAfterChangeMs = 2000;
inline constexpr int giveUpAfterMs = 60000;
} // namespace AudioSettingsChange
