#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct soxr;
struct soxr_quality_spec;

/** High-quality sample-rate conversion of a positionable source (export with resampling), built
    on libsoxr with one converter per channel.

    The quality is at least a 2 % transition band (flat to 98 % of the lower Nyquist frequency) with
    more than 180 dB of stop-band rejection. The converters compensate their own delay, and the
    end of the input is flushed through them, so a whole file of L input frames gives exactly
    round (L × output rate / input rate) output frames, whatever block sizes are asked for; after
    that the source plays silence.

    Threads: not shared. prepareToPlay, getNextAudioBlock and releaseResources are called by the
    one thread that pulls the audio (an export job, or an audio callback). To use both cores, run
    several of these (one per track) on different threads. */
class SoxrResamplingAudioSource final : public juce::PositionableAudioSource
{
public:
    /** numChannels is the number of channels rendered from the input (and converters made). */
    SoxrResamplingAudioSource (juce::PositionableAudioSource* input,
                               int numChannels,
                               bool deleteInputWhenDeleted);
    ~SoxrResamplingAudioSource() override;

    /** Input rate / output rate; takes effect at the next prepareToPlay. Not negative. */
    void setResamplingRatio (double samplesInPerOutputSample);

    /** An empty string, or libsoxr's text for why the converters could not be made; then the
        source plays silence. */
    juce::String getLastError() const { return lastError; }

    /** The quality used by the converters: libsoxr's very-high-quality recipe at 29 bits of
        precision with the pass band kept to 98 % of the Nyquist frequency. */
    static struct soxr_quality_spec makeQualitySpec();

    void prepareToPlay (int samplesPerBlockExpected, double outputSampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Output frames already produced (a repositioning restarts the converters). */
    juce::int64 getNextReadPosition() const override { return outputPosition; }
    void setNextReadPosition (juce::int64 newPosition) override;
    /** Output frames the whole input yields. */
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }

private:
    bool createConverters();
    void deleteConverters();
    int pullInput (int wanted);
    bool runConverters (
        int outStart, int outWanted, int& used, int& produced, juce::AudioBuffer<float>& out);

    juce::OptionalScopedPointer<juce::PositionableAudioSource> input;
    const int numChannels;
    double ratio = 1.0;
    int inputRate = 0, outputRate = 0;
    std::vector<soxr*> converters;
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> discard;
    std::vector<const float*> inputPointers;
    int inputAvailable = 0, inputOffset = 0;
    bool inputEnded = false;
    juce::int64 outputPosition = 0;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoxrResamplingAudioSource)
};
