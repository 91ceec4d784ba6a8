/*
 * Mixes mono inputs into the output under one lock: each input is pulled into a one-channel
 * scratch buffer, metered, scaled by its gain or muted, and added to every output channel with its
 * pan gain. Per-input settings live in hash maps keyed by id, while inputIds keeps the mixing
 * order. Preparing and releasing sources, and allocating or freeing scratch, happen outside the
 * lock. After each block an asynchronous update calls the listener on the message thread.
 */
#include "MyMixerAudioSource.h"

namespace
{
// The scratch buffer is kept a multiple of 4 samples long so vectorised loops never need a
// scalar tail on the buffer's own storage.
int roundUpToMultipleOf4 (int n) { return (juce::jmax (1, n) + 3) & ~3; }
} // namespace

MyMixerAudioSource::~MyMixerAudioSource()
{
    // Drops a pending listener call before the inputs are let go.
    cancelPendingUpdate();
    removeAllInputs();
}

void MyMixerAudioSource::addInputSource (int id, juce::AudioSource* source)
{
    jassert (source != nullptr);
    if (source == nullptr)
        return;

    // A zero rate means not prepared (releaseResources sets it), so the source is then left for
    // prepareToPlay.
    double rate = 0.0;
    int block = 0;
    {
        const juce::ScopedLock sl (lock);
        rate = sampleRate;
        block = blockSize;
    }
    // Preparing may allocate and start read-ahead: keep it out of the audio thread's way.
    if (rate > 0.0)
        source->prepareToPlay (block, rate);

    // Room is made before locking so the add under the lock need not grow the id list.
    inputIds.ensureStorageAllocated (inputIds.size() + 1);
    const juce::ScopedLock sl (lock);
    // A replaced id keeps its place in the mixing order; its settings go back to the defaults.
    if (! inputIds.contains (id))
        inputIds.add (id);
    inputs.set (id, source);
    gains.set (id, 1.0f);
    mutes.set (id, false);
    pans.set (id, 0.0f);
    levels.set (id, 0.0f);
}

void MyMixerAudioSource::removeAllInputs()
{
    juce::Array<int> oldIds;
    juce::HashMap<int, juce::AudioSource*> oldInputs;
    juce::HashMap<int, float> oldGains, oldPans, oldLevels;
    juce::HashMap<int, bool> oldMutes;
    {
        // Swapping is constant time: the audio thread waits for no deallocation.
        const juce::ScopedLock sl (lock);
        inputIds.swapWith (oldIds);
        inputs.swapWith (oldInputs);
        gains.swapWith (oldGains);
        mutes.swapWith (oldMutes);
        pans.swapWith (oldPans);
        levels.swapWith (oldLevels);
    }
    // Released after unlocking; the swapped-out maps are freed when this method returns.
    for (auto id : oldIds)
        if (auto* source = oldInputs[id])
            source->releaseResources();
}

void MyMixerAudioSource::setGain (int id, float gain)
{
    const juce::ScopedLock sl (lock);
    gains.set (id, gain);
}

void MyMixerAudioSource::setMute (int id, bool shouldMute)
{
    const juce::ScopedLock sl (lock);
    mutes.set (id, shouldMute);
}

void MyMixerAudioSource::setPan (int id, float pan)
{
    const juce::ScopedLock sl (lock);
    pans.set (id, juce::jlimit (-1.0f, 1.0f, pan));
}

float MyMixerAudioSource::getEffectiveGain (int id) const
{
    const juce::ScopedLock sl (lock);
    // An id never added reads 0, as does a muted one.
    if (! gains.contains (id) || mutes[id])
        return 0.0f;
    return gains[id];
}

float MyMixerAudioSource::getPan (int id) const
{
    const juce::ScopedLock sl (lock);
    // A missing id reads 0, the centre.
    return pans[id];
}

void MyMixerAudioSource::getLevels (juce::Array<float>& result) const
{
    // Sized by the highest id: ids 0 and 3 give four entries with 1 and 2 left at 0; negative ids
    // are left out.
    int highestId = -1;
    for (auto id : inputIds) // only the message thread changes the id list
        highestId = juce::jmax (highestId, id);
    result.clearQuick();
    result.insertMultiple (0, 0.0f, highestId + 1);

    const juce::ScopedLock sl (lock);
    for (auto id : inputIds)
        if (id >= 0 && id < result.size())
            result.setUnchecked (id, levels[id]);
}

void MyMixerAudioSource::setPre (bool shouldMeterPreFader)
{
    const juce::ScopedLock sl (lock);
    pre = shouldMeterPreFader;
}

bool MyMixerAudioSource::isPre() const
{
    const juce::ScopedLock sl (lock);
    return pre;
}

void MyMixerAudioSource::setListener (Listener* newListener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listener = newListener;
}

float MyMixerAudioSource::leftGainForPan (float pan) noexcept
{
    // e.g. pan 0.5 gives left 0.25 and right 1; pan -1 gives left 1 and right 0.
    return pan <= 0.0f ? 1.0f : (1.0f - pan) * 0.5f;
}

float MyMixerAudioSource::rightGainForPan (float pan) noexcept
{
    return pan >= 0.0f ? 1.0f : (1.0f + pan) * 0.5f;
}

void MyMixerAudioSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    // The device calls this from its own thread before the first block.
    juce::Array<juce::AudioSource*> sources;
    {
        const juce::ScopedLock sl (lock);
        for (auto id : inputIds)
            sources.add (inputs[id]);
    }
    for (auto* source : sources)
        source->prepareToPlay (samplesPerBlockExpected, newSampleRate);

    // One channel, rounded up to a multiple of 4: 441 samples become 444.
    juce::AudioBuffer<float> newScratch (1, roundUpToMultipleOf4 (samplesPerBlockExpected));
    const juce::ScopedLock sl (lock);
    scratch = std::move (newScratch);
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;
}

void MyMixerAudioSource::releaseResources()
{
    juce::Array<juce::AudioSource*> sources;
    juce::AudioBuffer<float> oldScratch;
    {
        const juce::ScopedLock sl (lock);
        for (auto id : inputIds)
            sources.add (inputs[id]);
        // The old scratch is freed after unlocking; a zero-length scratch makes blocks silent, and
        // a zero rate stops addInputSource preparing.
        std::swap (oldScratch, scratch);
        sampleRate = 0.0;
        blockSize = 0;
    }
    for (auto* source : sources)
        source->releaseResources();
}

void MyMixerAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    {
        const juce::ScopedLock sl (lock);
        // Cleared first because mixChunk only adds into it; with no scratch the block stays
        // silent.
        info.clearActiveBufferRegion();
        const int chunk = scratch.getNumSamples();
        if (chunk > 0)
        {
            // A device may ask for more than the block size it announced: mix in pieces rather
            // than grow the scratch buffer on the audio thread.
            for (int done = 0; done < info.numSamples; done += chunk)
                mixChunk (*info.buffer,
                          info.startSample + done,
                          juce::jmin (chunk, info.numSamples - done),
                          done == 0);
        }
    }
    // Triggered every block; the calls coalesce into one listener call on the message thread.
    triggerAsyncUpdate();
}

void MyMixerAudioSource::mixChunk (juce::AudioBuffer<float>& out,
                                   int startSample,
                                   int numSamples,
                                   bool firstChunk)
{
    // Wraps scratch's storage without allocating; numSamples never exceeds its length, as the
    // caller cuts pieces by it.
    juce::AudioBuffer<float> mono (scratch.getArrayOfWritePointers(), 1, numSamples);

    for (auto id : inputIds)
    {
        auto* source = inputs[id];
        if (source == nullptr)
            continue;

        mono.clear();
        // The one-channel buffer is why a source contributes only its first channel.
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&mono, 0, numSamples));

        if (pre)
            updateLevel (id, mono.getMagnitude (0, 0, numSamples), firstChunk);

        const float pan = pans[id];
        const float leftGain = leftGainForPan (pan);
        const float rightGain = rightGainForPan (pan);
        const float gain = mutes[id] ? 0.0f : gains[id];
        mono.applyGain (0, 0, numSamples, gain);

        if (! pre)
            updateLevel (id, mono.getMagnitude (0, 0, numSamples), firstChunk);

        // Even output channels take the left gain and odd ones the right, so with four outputs 0
        // and 2 are left.
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addFrom (
                ch, startSample, mono, 0, 0, numSamples, (ch % 2) == 0 ? leftGain : rightGain);
    }
}

// Runs under the lock on the audio thread; the first piece of a block replaces the old peak, later
// pieces can only raise it.
void MyMixerAudioSource::updateLevel (int id, float peak, bool firstChunk)
{
    // The meter shows the peak of the whole block, however many pieces it was mixed in.
    levels.set (id, firstChunk ? peak : juce::jmax (peak, levels[id]));
}

void MyMixerAudioSource::handleAsyncUpdate()
{
    if (listener != nullptr)
        listener->mixerLevelsChanged();
}
