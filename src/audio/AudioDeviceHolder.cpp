/*
 * Makes one audio device manager on first request and registers this holder as the process-wide
 * instance at that moment. tryOpen initialises the manager from the saved settings, and every
 * change the manager broadcasts is written back to the settings.
 */
#include "AudioDeviceHolder.h"
#include "core/Settings.h"

namespace
{
// Set only when a holder first creates its manager, so a holder that was never asked for one is
// not found.
AudioDeviceHolder* instance = nullptr;
}

AudioDeviceHolder::~AudioDeviceHolder()
{
    if (manager != nullptr)
        manager->removeChangeListener (this);
    if (instance == this)
        instance = nullptr;
}

AudioDeviceHolder* AudioDeviceHolder::getInstance() { return instance; }

juce::AudioDeviceManager& AudioDeviceHolder::getAudioDeviceManager()
{
    if (manager == nullptr)
    {
        manager = std::make_unique<juce::AudioDeviceManager>();
        manager->addChangeListener (this);
        instance = this;
    }
    return *manager;
}

bool AudioDeviceHolder::tryOpen (juce::String& title, juce::String& message)
{
    auto& dm = getAudioDeviceManager();
    title.clear();
    message.clear();

    // Only a manager without a current device is initialised; a second call after success opens
    // nothing anew.
    if (dm.getCurrentAudioDevice() == nullptr)
    {
        auto saved =
            Settings::getPropertiesHolder() != nullptr ? Settings::getAudioSettingsXml() : nullptr;
        auto error = dm.initialise (0, 2, saved.get(), false, {}, nullptr);
        if (error.isNotEmpty())
        {
            title = "Error when trying to open audio device!";
            message = error;
        }
    }

    // Checked even when initialise reported no error, and this message replaces that error's text.
    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen())
    {
        title = "Unable to initialize audio device";
        message =
            "Please check if the device is connected correctly and make sure that the device drivers are installed.";
    }
    return title.isEmpty();
}

void AudioDeviceHolder::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Without a properties holder there is nowhere to store the state, so the change is dropped.
    if (manager == nullptr || Settings::getPropertiesHolder() == nullptr)
        return;
    if (auto state = manager->createStateXml())
        Settings::setAudioSettingsXml (state.get());
}
