#pragma once

#include "MyMixerAudioSource.h"
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

class AudioDeviceHolder;

/** The playback graph of a song preview: one transport per track, each reading its wav file ahead
    on the shared background thread, resampled to the device rate where the rates differ, mixed by
    a MyMixerAudioSource under the track's channel index, and played by an AudioSourcePlayer.
    The mixer panel owns one and only adds the strips; the graph knows nothing of the GUI.

    Threads: build, clear, attach, detach and the transport calls are made on the message thread.
    The device thread drives the player; the read-ahead runs on the thread given to build. */
class PreviewGraph final
{
public:
    /** What the graph needs to know of one track of the song. */
    struct TrackSource
    {
        int channel = 0;   // mixer channel, the track's channel index from 0
        juce::String name; // given to the channel's strip
        juce::File file;   // the track's wav file
    };

    /** The playback record of one built track. */
    struct Track
    {
        int channel = 0;
        juce::String name;
        double fileSampleRate = 0.0;
        std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
        std::unique_ptr<juce::AudioTransportSource> transport;
        std::unique_ptr<juce::ResamplingAudioSource> resampler; // only when the rates differ
    };

    static constexpr int readAheadSamples = 65536;

    PreviewGraph();
    ~PreviewGraph();

    /** Opens the device when it is not open yet, then builds for its current rate. On failure the
        result says why and nothing is built. */
    juce::Result build (AudioDeviceHolder& devices,
                        const juce::Array<TrackSource>& tracks,
                        const std::function<bool (int channel)>& hasStrip,
                        juce::TimeSliceThread& readAheadThread,
                        juce::ChangeListener* transportListener);

    /** Builds for a given output rate, without a device (offline renders). Tracks whose file is
        missing or unreadable, or whose channel has no strip, are skipped. Returns the number of
        tracks built. Any previous graph is cleared first. */
    int buildForRate (double deviceSampleRate,
                      const juce::Array<TrackSource>& tracks,
                      const std::function<bool (int channel)>& hasStrip,
                      juce::TimeSliceThread& readAheadThread,
                      juce::ChangeListener* transportListener);

    /** Detaches from the device and deletes every track. */
    void clear();

    /** Makes the mixer the player's source and the player the device's callback. */
    void attach (juce::AudioDeviceManager& deviceManager);
    void detach();

    void start();
    /** Each transport fades out on the next device block; call it while attached. */
    void stop();
    bool isPlaying() const;
    /** Every transport to the same position, in seconds. */
    void setPosition (double seconds);
    /** The first track's position and length, in seconds (0 without tracks). */
    double getPosition() const;
    double getLength() const;

    MyMixerAudioSource& getMixer() noexcept { return mixer; }
    int getNumTracks() const noexcept { return (int) tracks.size(); }
    const Track& getTrack (int index) const { return *tracks[(size_t) index]; }

private:
    std::unique_ptr<Track> makeTrack (const TrackSource& source,
                                      juce::TimeSliceThread& readAheadThread,
                                      juce::ChangeListener* transportListener);

    juce::AudioFormatManager formats;
    MyMixerAudioSource mixer;
    juce::AudioSourcePlayer player;
    std::vector<std::unique_ptr<Track>> tracks;
    juce::ChangeListener* listener = nullptr;
    juce::AudioDeviceManager* attachedTo = nullptr;
    double deviceRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewGraph)
};
