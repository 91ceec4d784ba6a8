#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The file browser's player transport: JUCE's AudioTransportSource plus a channel pick, so that
    one channel of a multichannel file can be heard on both sides.

    Threads: getNextAudioBlock runs on the audio thread under `callbackLock`; setSource, start,
    stop and the position calls come from the message thread. The read-ahead runs on the
    TimeSliceThread given to setSource. Change messages (start, stop, end of stream) arrive on the
    message thread. */
class MutableAudioTransportSource final : public juce::PositionableAudioSource,
                                          public juce::ChangeBroadcaster
{
public:
    MutableAudioTransportSource() = default;
    ~MutableAudioTransportSource() override;

    /** As AudioTransportSource::setSource: a read-ahead buffer when readAheadSize > 0 (then a
        thread is required), a resampler when sourceSampleRateToCorrectFor > 0. */
    void setSource (juce::PositionableAudioSource* newSource,
                    int readAheadSize = 0,
                    juce::TimeSliceThread* readAheadThread = nullptr,
                    double sourceSampleRateToCorrectFor = 0.0,
                    int maxNumChannels = 2);

    /** -1 plays every channel as it is; 0 or more plays that source channel on outputs 0 and 1
        and silences the others. */
    void setChannelToPlay (int channel);
    int getChannelToPlay() const;

    void start();
    /** Waits (up to about a second) for the audio thread to fade out, then tells listeners. */
    void stop();
    bool isPlaying() const noexcept { return playing; }
    /** True once playback has run past the end of a non-looping source. */
    bool hasStreamFinished() const noexcept { return endOfStream; }

    void setPosition (double newPositionSeconds);
    double getCurrentPosition() const;
    double getLengthInSeconds() const;

    void setGain (float newGain) noexcept { gain = newGain; }

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    bool hasSourceRunPastEnd() const noexcept;
    void releaseMasterResources();
    void renderPickedChannel (const juce::AudioSourceChannelInfo& info);
    void sizeScratch (int numChannels, int numSamples);

    juce::PositionableAudioSource* source = nullptr;
    std::unique_ptr<juce::ResamplingAudioSource> resamplerSource;
    std::unique_ptr<juce::BufferingAudioSource> bufferingSource;
    juce::PositionableAudioSource* positionableSource = nullptr;
    juce::AudioSource* masterSource = nullptr;

    juce::CriticalSection callbackLock;
    float lastGain = 1.0f;
    std::atomic<float> gain { 1.0f };
    std::atomic<bool> playing { false }, stopped { true };
    double sampleRate = 44100.0, sourceSampleRate = 0.0;
    int blockSize = 128, readAheadBufferSize = 0;
    bool isPrepared = false;
    std::atomic<bool> endOfStream { false };
    int maxNumChannels = 2;

    std::atomic<int> channelToPlay { -1 };
    juce::HeapBlock<char> scratchMemory; // channel pointer table and samples in one block
    float** scratchChannels = nullptr;
    int scratchNumChannels = 0, scratchNumSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MutableAudioTransportSource)
};
