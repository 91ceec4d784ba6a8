#pragma once

#include "MyLabel.h"
#include "ProgressBarSlider.h"
#include "PushButton.h"
#include "audio/MutableAudioTransportSource.h"
#include <functional>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

class AudioDeviceHolder;

/** The preview player of one wav file (all of its channels, or one channel heard on both sides)
    on the application's audio device: a Play/Stop button, the position in hours, minutes and
    seconds ("00:00:00", font height 30) and a position slider. 200 x 100 pixels.
    The file is read ahead on the shared "BackgroundThread" when there is one; the device is
    opened on the first Play, asking the user to retry or go to the settings when it fails (only
    while a popup manager exists; otherwise Play just fails).
    Threads: message thread, except the transport's audio callback (device thread) and its
    read-ahead (background thread); transport change messages arrive on the message thread. */
class AudioFilePlayerComponent final : public juce::Component,
                                       private PushButton::Listener,
                                       private juce::ChangeListener,
                                       private juce::Timer
{
public:
    /** Opens the output when something is to be played (AppContext::openAudioDevice); called
        with true when a window can ask the user. */
    using DeviceOpener = std::function<bool (bool interactive)>;

    /** Without an opener a failed open is tried once and fails quietly. */
    explicit AudioFilePlayerComponent (AudioDeviceHolder& devices, DeviceOpener opener = {});
    ~AudioFilePlayerComponent() override;

    /** Loads the file, stopped at its start; channel -1 plays every channel. False (and nothing
        loaded) when the file cannot be read or has no such channel. */
    bool setFile (const juce::File& file, int channel = -1);
    void clearFile();
    const juce::File& getFile() const noexcept { return file; }
    int getChannel() const noexcept { return transport.getChannelToPlay(); }

    /** Opens the device when needed and starts; false when there is no file or no device. */
    bool play();
    void stop();
    bool isPlaying() const noexcept { return transport.isPlaying(); }
    double getPosition() const { return transport.getCurrentPosition(); }
    double getLength() const { return transport.getLengthInSeconds(); }

    const MyLabel& getPositionLabel() const noexcept { return positionLabel; }
    PushButton& getPlayButton() noexcept { return playButton; }

    /** Seconds as "hh:mm:ss". */
    static juce::String formatPosition (double seconds);

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void pushButtonClicked (PushButton&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void _ShowState();
    void _Detach();

    AudioDeviceHolder& devices;
    DeviceOpener openDevice;
    juce::AudioFormatManager formats;
    juce::File file;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    MutableAudioTransportSource transport;
    juce::AudioSourcePlayer player;
    juce::AudioDeviceManager* attachedTo = nullptr;

    PushButton playButton { "Play", "Play or stop the preview" };
    MyLabel positionLabel { "00:00:00" };
    ProgressBarSlider positionSlider { "Position" };
    MyLabel nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFilePlayerComponent)
};
