/*
 * Builds and drives a preview playback chain. Each track file goes through a checked reader, a
 * reader source, a transport that reads ahead on a given thread and an optional resampler, then
 * into the mixer under its channel. build opens the device and takes its rate, while buildForRate
 * assembles the chain after clearing any earlier graph. attach hooks the mixer-fed player into a
 * device manager, and clear detaches before tearing tracks down. Transport calls go to every
 * track, but position and length come from the first track only.
 */
#include "PreviewGraph.h"
#include "audio/AudioDeviceHolder.h"
#include "audio/AudioFile.h"

PreviewGraph::PreviewGraph() { formats.registerBasicFormats(); }

PreviewGraph::~PreviewGraph() { clear(); }

juce::Result PreviewGraph::build (AudioDeviceHolder& devices,
                                  const juce::Array<TrackSource>& sources,
                                  const std::function<bool (int)>& hasStrip,
                                  juce::TimeSliceThread& readAheadThread,
                                  juce::ChangeListener* transportListener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String title, message;
    // On failure tryOpen fills title and message, and they are joined into the result text.
    if (! devices.tryOpen (title, message))
        return juce::Result::fail (title + ": " + message);

    auto* device = devices.getAudioDeviceManager().getCurrentAudioDevice();
    if (device == nullptr)
        return juce::Result::fail ("No audio device");

    // The device's current rate decides which tracks get a resampler.
    buildForRate (
        device->getCurrentSampleRate(), sources, hasStrip, readAheadThread, transportListener);
    return juce::Result::ok();
}

int PreviewGraph::buildForRate (double deviceSampleRate,
                                const juce::Array<TrackSource>& sources,
                                const std::function<bool (int)>& hasStrip,
                                juce::TimeSliceThread& readAheadThread,
                                juce::ChangeListener* transportListener)
{
    // Clearing first removes the old listener from the old transports before listener is
    // overwritten below.
    clear();
    deviceRate = deviceSampleRate;
    listener = transportListener;

    for (const auto& source : sources)
    {
        // A null hasStrip accepts every channel.
        if (hasStrip != nullptr && ! hasStrip (source.channel))
            continue;
        auto track = makeTrack (source, readAheadThread, transportListener);
        if (track == nullptr)
            continue;

        // A resampler wraps the transport, so when one exists the mixer pulls through it instead.
        juce::AudioSource* mixerInput = track->transport.get();
        if (track->resampler != nullptr)
            mixerInput = track->resampler.get();
        // The mixer gets the pointer before the track moves into tracks; moving the unique_ptr
        // leaves the pointed-to objects where they are.
        mixer.addInputSource (track->channel, mixerInput);
        tracks.push_back (std::move (track));
    }
    return (int) tracks.size();
}

std::unique_ptr<PreviewGraph::Track>
PreviewGraph::makeTrack (const TrackSource& source,
                         juce::TimeSliceThread& readAheadThread,
                         juce::ChangeListener* transportListener)
{
    if (! source.file.existsAsFile())
        return {};
    // The checked reader: a track file is outside input (a pipe must not block the open, a
    // damaged header must not reach the framework's reader).
    auto* reader = AudioFile::CreateReader (source.file);
    if (reader == nullptr)
        return {};

    auto track = std::make_unique<Track>();
    track->channel = source.channel;
    track->name = source.name;
    track->fileSampleRate = reader->sampleRate;
    // Read before the reader source takes ownership of the reader.
    const int fileChannels = (int) reader->numChannels;
    track->readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
    track->transport = std::make_unique<juce::AudioTransportSource>();
    track->transport->setSource (
        track->readerSource.get(), readAheadSamples, &readAheadThread, 0.0, fileChannels);
    if (transportListener != nullptr)
        track->transport->addChangeListener (transportListener);

    // Only the first channel of a track reaches the mixer, so one resampled channel is enough.
    if (track->fileSampleRate != deviceRate && deviceRate > 0.0 && track->fileSampleRate > 0.0)
    {
        track->resampler =
            std::make_unique<juce::ResamplingAudioSource> (track->transport.get(), false, 1);
        // The ratio is input over output: a 44100 Hz file on a 48000 Hz device gives 0.91875.
        track->resampler->setResamplingRatio (track->fileSampleRate / deviceRate);
    }
    return track;
}

void PreviewGraph::clear()
{
    // Once detached nothing renders the transports any more, so stopping them one by one would
    // wait about a second each for a fade that never comes; releasing their sources stops them.
    detach();
    // Inputs are removed before the sources they point to are taken apart.
    mixer.removeAllInputs();
    for (auto& track : tracks)
    {
        if (listener != nullptr)
            track->transport->removeChangeListener (listener);
        // The resampler goes first because it holds a non-owning pointer to the transport.
        track->resampler.reset();
        track->transport->setSource (nullptr);
    }
    tracks.clear();
}

void PreviewGraph::attach (juce::AudioDeviceManager& deviceManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (attachedTo == &deviceManager)
        return;
    detach();
    player.setSource (&mixer);
    deviceManager.addAudioCallback (&player);
    attachedTo = &deviceManager;
}

void PreviewGraph::detach()
{
    // Does nothing when not attached, so clear and attach can call it unconditionally.
    if (attachedTo == nullptr)
        return;
    attachedTo->removeAudioCallback (&player);
    player.setSource (nullptr);
    attachedTo = nullptr;
}

void PreviewGraph::start()
{
    for (auto& track : tracks)
        track->transport->start();
}

void PreviewGraph::stop()
{
    for (auto& track : tracks)
        track->transport->stop();
}

bool PreviewGraph::isPlaying() const
{
    for (auto& track : tracks)
        if (track->transport->isPlaying())
            return true;
    return false;
}

void PreviewGraph::setPosition (double seconds)
{
    for (auto& track : tracks)
        track->transport->setPosition (seconds);
}

double PreviewGraph::getPosition() const
{
    // Only the first track is asked, so a longer later track is not reflected here.
    return tracks.empty() ? 0.0 : tracks.front()->transport->getCurrentPosition();
}

double PreviewGraph::getLength() const
{
    return tracks.empty() ? 0.0 : tracks.front()->transport->getLengthInSeconds();
}
