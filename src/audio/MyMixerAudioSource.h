#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

/** Mixes one mono source per mixer channel into a stereo (or wider) output, with a gain, a pan, a
    mute and a peak meter per channel. Inputs are identified by their mixer channel id and mixed in
    the order they were added; a source with several channels contributes its first one.

    Threads: getNextAudioBlock runs on the audio thread and holds `lock` while it renders, so every
    parameter change lands on a block boundary. The message thread's setters hold the lock only for
    a copy of the value (preparing or releasing a source happens outside it), so the audio thread
    never waits on more than that. The listener is called on the message thread, through the
    asynchronous update triggered after each block; it reads the meters with getLevels. Inputs are
    added and removed on the message thread only. */
class MyMixerAudioSource final : public juce::AudioSource, private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void mixerLevelsChanged() {}
    };

    MyMixerAudioSource() = default;
    ~MyMixerAudioSource() override;

    /** Adds a source (not owned) under a mixer channel id, with gain 1, no mute, centre pan. The
        source is prepared first when the mixer already knows its rate. An id that is already
        present is replaced. */
    void addInputSource (int id, juce::AudioSource* source);
    /** Forgets every input and releases it; the sources stay owned by their creators. */
    void removeAllInputs();

    void setGain (int id, float gain);
    void setMute (int id, bool shouldMute);
    /** -1 is hard left, +1 hard right, 0 the centre. */
    void setPan (int id, float pan);
    /** 0 when muted or never added, else the gain. */
    float getEffectiveGain (int id) const;
    float getPan (int id) const;
    /** The last block's peak of every input, indexed by input id (missing ids read 0). */
    void getLevels (juce::Array<float>& levels) const;

    /** Pre-fader meters (true, the default) read the signal before the gain and mute. */
    void setPre (bool shouldMeterPreFader);
    bool isPre() const;

    void setListener (Listener* newListener);

    /** The pan law: both sides at full level in the centre; the far side drops to half as soon as
        the pan leaves the centre and fades to 0 at the end. */
    static float leftGainForPan (float pan) noexcept;
    static float rightGainForPan (float pan) noexcept;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    void handleAsyncUpdate() override;
    void mixChunk (juce::AudioBuffer<float>& out, int startSample, int numSamples, bool firstChunk);
    void updateLevel (int id, float peak, bool firstChunk);

    juce::CriticalSection lock;
    juce::AudioBuffer<float> scratch;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool pre = true;
    juce::Array<int> inputIds;
    juce::HashMap<int, juce::AudioSource*> inputs;
    juce::HashMap<int, float> gains;
    juce::HashMap<int, bool> mutes;
    juce::HashMap<int, float> pans;
    juce::HashMap<int, float> levels;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyMixerAudioSource)
};
