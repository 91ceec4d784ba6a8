/*
 * Plays a positionable source through a chain built by setSource: the source, then an optional
 * read-ahead buffer, then an optional resampler, the last link being the master that the audio
 * callback pulls. Each new chain is built and prepared outside callbackLock and swapped in under
 * it, so the audio thread only sees whole chains. Positions are read and set in output-rate
 * samples and converted at the chain head. Stopping is a handshake: stop() clears `playing`, and
 * the next block fades out and sets `stopped`.
 */
#include "MutableAudioTransportSource.h"

namespace
{
// Length of the fade at the start of the first block after stop(); the rest of that block is
// silenced.
constexpr int fadeOutSamples = 256;
}

MutableAudioTransportSource::~MutableAudioTransportSource()
{
    setSource (nullptr);
    releaseMasterResources();
}

void MutableAudioTransportSource::setSource (juce::PositionableAudioSource* newSource,
                                             int readAheadSize,
                                             juce::TimeSliceThread* readAheadThread,
                                             double sourceSampleRateToCorrectFor,
                                             int maxChannels)
{
    // Passing the current source again rebuilds its chain: the nested call swaps out and releases
    // the old one, then this call builds afresh. Two nulls do nothing.
    if (source == newSource)
    {
        if (source == nullptr)
            return;
        setSource (nullptr); // deselect first so that the old chain is released exactly once
    }

    std::unique_ptr<juce::ResamplingAudioSource> newResampler;
    std::unique_ptr<juce::BufferingAudioSource> newBuffering;
    juce::PositionableAudioSource* newPositionable = nullptr;
    juce::AudioSource* newMaster = nullptr;
    maxChannels = juce::jmax (1, maxChannels);

    if (newSource != nullptr)
    {
        newPositionable = newSource;
        if (readAheadSize > 0)
        {
            // Without a thread the read-ahead is skipped and the source is pulled directly.
            jassert (readAheadThread != nullptr);
            if (readAheadThread != nullptr)
            {
                newBuffering = std::make_unique<juce::BufferingAudioSource> (
                    newPositionable, *readAheadThread, false, readAheadSize, maxChannels);
                newPositionable = newBuffering.get();
            }
        }
        // Every new source starts from its beginning, rewound at the chain head.
        newPositionable->setNextReadPosition (0);

        if (sourceSampleRateToCorrectFor > 0)
        {
            newResampler =
                std::make_unique<juce::ResamplingAudioSource> (newPositionable, false, maxChannels);
            newMaster = newResampler.get();
        }
        else
        {
            newMaster = newPositionable;
        }

        // When already prepared, the new chain is prepared here, before the swap, so the audio
        // thread never pulls an unprepared link; a 48000 Hz source at 44100 Hz output gets a ratio
        // of about 1.088.
        if (isPrepared)
        {
            if (newResampler != nullptr && sampleRate > 0)
                newResampler->setResamplingRatio (sourceSampleRateToCorrectFor / sampleRate);
            newMaster->prepareToPlay (blockSize, sampleRate);
            sizeScratch (maxChannels, blockSize);
        }
    }

    // The old chain is handed over under the lock and released after it, and its owned links are
    // deleted when this method returns, so the audio thread never waits on that work.
    juce::AudioSource* oldMaster = masterSource;
    std::unique_ptr<juce::ResamplingAudioSource> oldResampler;
    std::unique_ptr<juce::BufferingAudioSource> oldBuffering;
    {
        const juce::ScopedLock sl (callbackLock);
        std::swap (oldResampler, resamplerSource);
        std::swap (oldBuffering, bufferingSource);
        resamplerSource = std::move (newResampler);
        bufferingSource = std::move (newBuffering);
        source = newSource;
        masterSource = newMaster;
        positionableSource = newPositionable;
        readAheadBufferSize = readAheadSize;
        sourceSampleRate = sourceSampleRateToCorrectFor;
        maxNumChannels = maxChannels;
        // A new source always starts stopped; no change message is sent for that.
        playing = false;
        endOfStream = false;
    }

    if (oldMaster != nullptr)
        oldMaster->releaseResources();
}

void MutableAudioTransportSource::setChannelToPlay (int channel)
{
    // Anything below -1 becomes -1, which plays every channel.
    channelToPlay = juce::jmax (-1, channel);
}

int MutableAudioTransportSource::getChannelToPlay() const { return channelToPlay; }

void MutableAudioTransportSource::start()
{
    // Starting needs a master; the flags change together under the lock so a block sees them as
    // one.
    if ((! playing) && masterSource != nullptr)
    {
        {
            const juce::ScopedLock sl (callbackLock);
            playing = true;
            stopped = false;
            endOfStream = false;
        }
        sendChangeMessage();
    }
}

void MutableAudioTransportSource::stop()
{
    if (playing)
    {
        // Waits in 2 ms steps, at most 500 of them, for the audio thread's fade; if no callback
        // runs it gives up after about a second.
        playing = false;
        // The audio thread fades the last block out and then sets `stopped`.
        for (int n = 500; --n >= 0 && ! stopped;)
            juce::Thread::sleep (2);
        sendChangeMessage();
    }
}

void MutableAudioTransportSource::setPosition (double newPosition)
{
    // Seconds become output-rate samples, e.g. 1.5 s at 44100 Hz is 66150; setNextReadPosition
    // converts them to the source rate. With a zero rate the call does nothing.
    if (sampleRate > 0.0)
        setNextReadPosition ((juce::int64) (newPosition * sampleRate));
}

double MutableAudioTransportSource::getCurrentPosition() const
{
    return sampleRate > 0.0 ? (double) getNextReadPosition() / sampleRate : 0.0;
}

double MutableAudioTransportSource::getLengthInSeconds() const
{
    return sampleRate > 0.0 ? (double) getTotalLength() / sampleRate : 0.0;
}

bool MutableAudioTransportSource::hasSourceRunPastEnd() const noexcept
{
    // Callers must have a chain; one sample of slack past the total length is allowed before a
    // non-looping source counts as finished.
    return positionableSource->getNextReadPosition() > positionableSource->getTotalLength() + 1
           && ! positionableSource->isLooping();
}

void MutableAudioTransportSource::setNextReadPosition (juce::int64 newPosition)
{
    if (positionableSource == nullptr)
        return;
    // Output samples to source samples: 44100 at 44100 Hz output with a 48000 Hz source becomes
    // 48000.
    if (sampleRate > 0 && sourceSampleRate > 0)
        newPosition = (juce::int64) ((double) newPosition * sourceSampleRate / sampleRate);
    positionableSource->setNextReadPosition (newPosition);
    // The resampler's history belongs to the old position; flushing keeps it from bleeding into
    // the new one.
    if (resamplerSource != nullptr)
        resamplerSource->flushBuffers();
    endOfStream = false;
}

juce::int64 MutableAudioTransportSource::getNextReadPosition() const
{
    const juce::ScopedLock sl (callbackLock);
    if (positionableSource == nullptr)
        return 0;
    // The inverse of setNextReadPosition's ratio, so positions and lengths read in output samples;
    // without a source rate they pass through unchanged.
    const double ratio =
        (sampleRate > 0 && sourceSampleRate > 0) ? sampleRate / sourceSampleRate : 1.0;
    return (juce::int64) ((double) positionableSource->getNextReadPosition() * ratio);
}

juce::int64 MutableAudioTransportSource::getTotalLength() const
{
    const juce::ScopedLock sl (callbackLock);
    if (positionableSource == nullptr)
        return 0;
    const double ratio =
        (sampleRate > 0 && sourceSampleRate > 0) ? sampleRate / sourceSampleRate : 1.0;
    return (juce::int64) ((double) positionableSource->getTotalLength() * ratio);
}

bool MutableAudioTransportSource::isLooping() const
{
    const juce::ScopedLock sl (callbackLock);
    return positionableSource != nullptr && positionableSource->isLooping();
}

void MutableAudioTransportSource::sizeScratch (int numChannels, int numSamples)
{
    // Channel pointers and samples live in one allocation, sample counts rounded up to 4.
    numSamples = (juce::jmax (1, numSamples) + 3) & ~3;
    // The pointer table is padded to 16 bytes so the samples start aligned: 3 channels take 24
    // bytes, padded to 32; 130 samples round up to 132.
    const size_t tableBytes = ((size_t) numChannels * sizeof (float*) + 15) & ~(size_t) 15;
    // Zeroed and built outside the lock; the old block is freed only after the lock is released,
    // since `memory` outlives `sl`.
    juce::HeapBlock<char> memory (
        tableBytes + (size_t) numChannels * (size_t) numSamples * sizeof (float), true);
    auto** table = reinterpret_cast<float**> (memory.get());
    auto* samples = reinterpret_cast<float*> (memory.get() + tableBytes);
    for (int c = 0; c < numChannels; ++c)
        table[c] = samples + (size_t) c * (size_t) numSamples;

    const juce::ScopedLock sl (callbackLock);
    std::swap (scratchMemory, memory);
    scratchChannels = table;
    scratchNumChannels = numChannels;
    scratchNumSamples = numSamples;
}

void MutableAudioTransportSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    // Scratch is sized for the channel count given to setSource, before the lock is taken.
    sizeScratch (maxNumChannels, samplesPerBlockExpected);

    const juce::ScopedLock sl (callbackLock);
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;
    if (masterSource != nullptr)
        masterSource->prepareToPlay (samplesPerBlockExpected, sampleRate);
    // Source over output rate: the number of source samples the resampler reads per output sample.
    if (resamplerSource != nullptr && sourceSampleRate > 0)
        resamplerSource->setResamplingRatio (sourceSampleRate / sampleRate);
    isPrepared = true;
}

void MutableAudioTransportSource::releaseMasterResources()
{
    const juce::ScopedLock sl (callbackLock);
    if (masterSource != nullptr)
        masterSource->releaseResources();
    isPrepared = false;
}

void MutableAudioTransportSource::releaseResources() { releaseMasterResources(); }

// Renders every source channel into scratch, piece by piece, and copies the picked one to outputs
// 0 and 1; a pick beyond the scratch channels gives silence there, and outputs from 2 up are
// cleared. A 512-sample request with 256-sample scratch takes two pieces.
void MutableAudioTransportSource::renderPickedChannel (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    // Read once so a change mid-block cannot switch channels between pieces.
    const int pick = channelToPlay;
    // A device may ask for more than it announced: render in scratch-sized pieces.
    for (int done = 0; done < info.numSamples; done += scratchNumSamples)
    {
        const int n = juce::jmin (scratchNumSamples, info.numSamples - done);
        juce::AudioBuffer<float> all (scratchChannels, scratchNumChannels, n);
        all.clear();
        masterSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&all, 0, n));

        for (int ch = 0; ch < juce::jmin (2, out.getNumChannels()); ++ch)
        {
            if (pick < scratchNumChannels)
                out.copyFrom (ch, info.startSample + done, all, pick, 0, n);
            else
                out.clear (ch, info.startSample + done, n);
        }
    }
    for (int ch = 2; ch < out.getNumChannels(); ++ch)
        out.clear (ch, info.startSample, info.numSamples);
}

void MutableAudioTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (callbackLock);
    // Read once and ramped from the last block's value, so a gain change never jumps within a
    // block.
    const float currentGain = gain;

    // `stopped` means the fade has already played, so later blocks are silent until start().
    if (masterSource != nullptr && ! stopped)
    {
        // The picked-channel path needs scratch from prepareToPlay; before that the whole source
        // plays.
        if (channelToPlay >= 0 && scratchNumSamples > 0)
            renderPickedChannel (info);
        else
            masterSource->getNextAudioBlock (info);

        // e.g. a 512-sample block ramps its first 256 samples from 1 to 0 and clears the other
        // 256.
        if (! playing)
        {
            // Just stopped: fade the start of this block out and silence the rest.
            for (int i = info.buffer->getNumChannels(); --i >= 0;)
                info.buffer->applyGainRamp (
                    i, info.startSample, juce::jmin (fadeOutSamples, info.numSamples), 1.0f, 0.0f);
            if (info.numSamples > fadeOutSamples)
                info.buffer->clear (info.startSample + fadeOutSamples,
                                    info.numSamples - fadeOutSamples);
        }

        // Reaching the end stops without a fade and sets endOfStream; listeners get the change
        // message on the message thread.
        if (playing && hasSourceRunPastEnd())
        {
            playing = false;
            endOfStream = true;
            sendChangeMessage();
        }

        // This is what stop()'s wait loop watches for.
        stopped = ! playing;

        for (int i = info.buffer->getNumChannels(); --i >= 0;)
            info.buffer->applyGainRamp (
                i, info.startSample, info.numSamples, lastGain, currentGain);
    }
    else
    {
        info.clearActiveBufferRegion();
        stopped = true;
    }
    lastGain = currentGain;
}
