/*
 * Resamples a positionable source with one mono libsoxr converter per channel, all fed the same
 * input so they stay in lockstep. prepareToPlay turns the output rate and ratio into integer
 * rates, sizes the buffers and makes the converters. getNextAudioBlock then alternates pullInput,
 * which refills the input buffer, with runConverters, which hands the unread part to every
 * converter. When the input runs dry, a null input flushes each converter's tail. Positions are
 * counted in output frames, and a seek maps them to input frames and clears the converters.
 */
#include "SoxrResamplingAudioSource.h"

#include <soxr.h>

SoxrResamplingAudioSource::SoxrResamplingAudioSource (juce::PositionableAudioSource* source,
                                                      int channels,
                                                      bool deleteInputWhenDeleted)
    : input (source, deleteInputWhenDeleted), numChannels (juce::jmax (1, channels))
{
    jassert (source != nullptr);
}

SoxrResamplingAudioSource::~SoxrResamplingAudioSource() { deleteConverters(); }

void SoxrResamplingAudioSource::setResamplingRatio (double samplesInPerOutputSample)
{
    jassert (samplesInPerOutputSample > 0.0);
    // A value clamped to 0 later gives an input rate of 0, so no converters are made.
    ratio = juce::jmax (0.0, samplesInPerOutputSample);
}

soxr_quality_spec_t SoxrResamplingAudioSource::makeQualitySpec()
{
    // 29 bits of precision gives the stop-band rejection (above 180 dB); the default pass band
    // (91.3 %) would leave a far wider transition than 2 %, so the pass band is pushed to 98 %
    // with the stop band still starting at the Nyquist frequency: nothing aliases.
    auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.precision = 29.0;
    quality.passband_end = 0.98;
    quality.stopband_begin = 1.0;
    return quality;
}

bool SoxrResamplingAudioSource::createConverters()
{
    deleteConverters();
    if (inputRate <= 0 || outputRate <= 0)
    {
        lastError = "Invalid sample rates";
        return false;
    }
    const auto quality = makeQualitySpec();
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto runtime = soxr_runtime_spec (1);
    for (int c = 0; c < numChannels; ++c)
    {
        soxr_error_t error = nullptr;
        auto* converter = soxr_create (
            (double) inputRate, (double) outputRate, 1, &error, &io, &quality, &runtime);
        if (converter == nullptr || error != nullptr)
        {
            lastError = soxr_strerror (error);
            if (converter != nullptr)
                soxr_delete (converter);
            // A partial set is deleted, so converters is either complete or empty, and an empty
            // set makes getNextAudioBlock output silence.
            deleteConverters();
            return false;
        }
        converters.push_back (converter);
    }
    lastError.clear();
    return true;
}

void SoxrResamplingAudioSource::deleteConverters()
{
    for (auto* converter : converters)
        soxr_delete (converter);
    converters.clear();
}

void SoxrResamplingAudioSource::prepareToPlay (int samplesPerBlockExpected, double outputSampleRate)
{
    // Rounded, not truncated: 44100 × (48000 / 44100) is 47999.999... in floating point.
    outputRate = juce::roundToInt (outputSampleRate);
    // For example, a ratio of 0.91875 at 48000 Hz gives an input rate of 44100.
    inputRate = juce::roundToInt (outputSampleRate * ratio);

    const int inputBlock =
        (int) std::ceil (juce::jmax (1, samplesPerBlockExpected) * juce::jmax (ratio, 1.0e-6));
    input->prepareToPlay (inputBlock, (double) inputRate);

    // pullInput never reads more than this buffer holds.
    inputBuffer.setSize (numChannels, inputBlock + 32, false, true, false);
    inputPointers.assign ((size_t) numChannels, nullptr);
    for (int c = 0; c < numChannels; ++c)
        inputPointers[(size_t) c] = inputBuffer.getReadPointer (c);
    // The discard buffer takes output for channels the caller's buffer lacks, and its length caps
    // outWanted in that case.
    discard.setSize (1, juce::jmax (1, samplesPerBlockExpected), false, true, false);

    createConverters();
    inputAvailable = inputOffset = 0;
    inputEnded = false;
    // Maps the input's read position to output frames, rounded to nearest: input frame 44100 at
    // 44100 to 48000 gives 48000.
    outputPosition =
        inputRate > 0 ? (input->getNextReadPosition() * outputRate + inputRate / 2) / inputRate : 0;
}

void SoxrResamplingAudioSource::releaseResources()
{
    input->releaseResources();
    inputBuffer.setSize (0, 0);
    discard.setSize (0, 0);
    inputPointers.clear();
    deleteConverters();
}

void SoxrResamplingAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    newPosition = juce::jmax ((juce::int64) 0, newPosition);
    outputPosition = newPosition;
    // Before the first prepareToPlay both rates are 0, so the ratio is used instead.
    const double inPerOut =
        (inputRate > 0 && outputRate > 0) ? (double) inputRate / outputRate : ratio;
    input->setNextReadPosition ((juce::int64) std::llround ((double) newPosition * inPerOut));
    for (auto* converter : converters)
        soxr_clear (converter);
    inputAvailable = inputOffset = 0;
    inputEnded = false;
}

juce::int64 SoxrResamplingAudioSource::getTotalLength() const
{
    const auto inputLength = input->getTotalLength();
    if (inputRate > 0 && outputRate > 0)
        return (inputLength * outputRate + inputRate / 2) / inputRate;
    return ratio > 0.0 ? (juce::int64) std::llround ((double) inputLength / ratio) : 0;
}

int SoxrResamplingAudioSource::pullInput (int wanted)
{
    inputAvailable = inputOffset = 0;
    juce::int64 remaining = input->getTotalLength() - input->getNextReadPosition();
    // A looping input never runs out, so its remaining count is treated as unbounded.
    if (input->isLooping())
        remaining = std::numeric_limits<juce::int64>::max();
    // At least 1 and at most the buffer's size, then cut to what the input has left; returning 0
    // makes getNextAudioBlock mark the input ended.
    const int n = (int) juce::jmin (
        (juce::int64) juce::jlimit (1, inputBuffer.getNumSamples(), wanted), remaining);
    if (n <= 0)
        return 0;
    juce::AudioSourceChannelInfo info (&inputBuffer, 0, n);
    input->getNextAudioBlock (info);
    inputAvailable = n;
    return n;
}

bool SoxrResamplingAudioSource::runConverters (
    int outStart, int outWanted, int& used, int& produced, juce::AudioBuffer<float>& out)
{
    // Once all pulled input is used, soxr gets a null input, which marks the end of input and
    // releases its delayed output.
    const bool flushing = inputOffset >= inputAvailable;
    // Channels the caller has no room for still run, into a throw-away buffer, so that every
    // converter stays in step with the others.
    if (out.getNumChannels() < numChannels)
        outWanted = juce::jmin (outWanted, discard.getNumSamples());

    used = produced = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = flushing ? nullptr : inputPointers[(size_t) c] + inputOffset;
        float* dest = c < out.getNumChannels() ? out.getWritePointer (c, outStart)
                                               : discard.getWritePointer (0);
        size_t idone = 0, odone = 0;
        auto error = soxr_process (converters[(size_t) c],
                                   in,
                                   flushing ? 0 : (size_t) (inputAvailable - inputOffset),
                                   &idone,
                                   dest,
                                   (size_t) outWanted,
                                   &odone);
        if (error != nullptr)
        {
            lastError = soxr_strerror (error);
            return false;
        }
        // Identical converters fed identical amounts stay in lockstep.
        jassert (c == 0 || ((int) idone == used && (int) odone == produced));
        // Channel 0's counts stand for all channels.
        used = (int) idone;
        produced = (int) odone;
    }
    return true;
}

void SoxrResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    // Output stops at the total length, so the whole input yields exactly getTotalLength frames,
    // and none once past it.
    const int wanted = (int) juce::jlimit (
        (juce::int64) 0, (juce::int64) info.numSamples, getTotalLength() - outputPosition);
    int done = 0;

    if (! converters.empty())
    {
        int idleRounds = 0;
        while (done < wanted && idleRounds < 4)
        {
            if (inputOffset >= inputAvailable && ! inputEnded)
            {
                // Asks for the input the remaining output needs plus one frame: 100 frames at
                // ratio 0.5 pull 51.
                const int toPull = (int) std::ceil ((wanted - done) * ratio) + 1;
                if (pullInput (toPull) == 0)
                    inputEnded = true;
            }
            if (inputOffset >= inputAvailable && ! inputEnded)
                break;

            int used = 0, produced = 0;
            if (! runConverters (info.startSample + done, wanted - done, used, produced, out))
                break;
            // Skips the input the converters took; the next round writes after what this one
            // produced.
            inputOffset += used;
            done += produced;
            // Nothing in and nothing out means the converters hold no more (after the end), or
            // something is wrong; never spin on the audio thread.
            idleRounds = (used == 0 && produced == 0) ? idleRounds + 1 : 0;
        }
    }

    // Channels beyond numChannels are zeroed entirely and the unfilled tail of the others is
    // zeroed, so a short or failed block ends in silence.
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        if (c >= numChannels)
            out.clear (c, info.startSample, info.numSamples);
        else if (done < info.numSamples)
            out.clear (c, info.startSample + done, info.numSamples - done);
    }
    // Advances by the whole request, not by done, so padded silence still moves the position on.
    outputPosition += info.numSamples;
}
