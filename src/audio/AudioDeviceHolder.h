#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Owns the application's audio device manager, created on first request, and stores its state
    under "AudioSettings" on every change. The device is opened only when something is to be
    played. Threads: message thread. */
class AudioDeviceHolder final : private juce::ChangeListener
{
public:
    AudioDeviceHolder() = default;
    ~AudioDeviceHolder() override;

    /** The process-wide holder (owned by the application or by a test), or nullptr. */
    static AudioDeviceHolder* getInstance();

    juce::AudioDeviceManager& getAudioDeviceManager();

    /** One attempt to open the output device with the saved settings. On failure, title and
        message say what went wrong and false is returned. */
    bool tryOpen (juce::String& title, juce::String& message);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::unique_ptr<juce::AudioDeviceManager> manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceHolder)
};
