/*
 * Previews one wav file through a transport fed by a reader source. setFile replaces whatever was
 * loaded, and play opens and attaches the device lazily on first use. Afterwards _ShowState keeps
 * the button, label and slider in step with the transport, driven by transport change messages and
 * a 50 ms timer that runs only while playing.
 */
#include "AudioFilePlayerComponent.h"

#include "GreyedReason.h"
#include "MyLookAndFeel.h"
#include "PopupManager.h"
#include "audio/AudioDeviceHolder.h"
#include "audio/SharedBackgroundThread.h"

namespace
{
// Read-ahead buffer size, used only when the shared background thread exists.
constexpr int readAheadSamples = 65536;
const char* const noFileText = "Select an audio file to play first.";
} // namespace

AudioFilePlayerComponent::AudioFilePlayerComponent (AudioDeviceHolder& deviceHolder,
                                                    DeviceOpener opener)
    : devices (deviceHolder), openDevice (std::move (opener))
{
    // Only wav is registered, so createReaderFor returns null for any other format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    transport.addChangeListener (this);

    playButton.addListener (this);
    GreyedReason::setEnabled (playButton, false, noFileText);
    addAndMakeVisible (playButton);

    positionLabel.setFont (juce::Font (30.0f));
    positionLabel.setJustification (juce::Justification::centred);
    addAndMakeVisible (positionLabel);

    positionSlider.setEnabled (false);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Seeks only when the drag ends; while the mouse is down _ShowState leaves the slider where
    // the user holds it.
    positionSlider.onDragEnd = [this] { transport.setPosition (positionSlider.getValue()); };
    addAndMakeVisible (positionSlider);

    nameLabel.setFont (MyLookAndFeel::getSmallFont());
    addAndMakeVisible (nameLabel);
    setSize (200, 100);
}

AudioFilePlayerComponent::~AudioFilePlayerComponent()
{
    // The player is detached from the device before the transport loses its source, so the device
    // callback stops pulling from it first.
    stopTimer();
    transport.removeChangeListener (this);
    playButton.removeListener (this);
    _Detach();
    transport.setSource (nullptr);
}

void AudioFilePlayerComponent::_Detach()
{
    if (attachedTo != nullptr)
        attachedTo->removeAudioCallback (&player);
    attachedTo = nullptr;
    player.setSource (nullptr);
}

bool AudioFilePlayerComponent::setFile (const juce::File& newFile, int channel)
{
    // Cleared first, so a failed load leaves nothing loaded.
    clearFile();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (newFile));
    // Valid channels are -1 (all) through numChannels - 1; a stereo file accepts -1, 0 and 1.
    if (reader == nullptr || reader->sampleRate <= 0.0 || channel < -1
        || channel >= (int) reader->numChannels)
        return false;

    const auto rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    // The reader source takes ownership of the reader.
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    auto* readAhead = SharedBackgroundThread::get();
    // Without the background thread the buffer is 0 and reading happens on the audio callback. At
    // least two output channels let a mono file or a single channel be heard on both sides.
    transport.setSource (readerSource.get(),
                         readAhead != nullptr ? readAheadSamples : 0,
                         readAhead,
                         rate,
                         juce::jmax (2, channels));
    transport.setChannelToPlay (channel);
    file = newFile;
    nameLabel.setText (channel < 0 ? file.getFileName()
                                   : file.getFileName() + " - Track " + juce::String (channel + 1));
    // The minimum length keeps the slider range non-empty for a zero-length file.
    positionSlider.setRange (0.0, juce::jmax (0.001, transport.getLengthInSeconds()), 0.0);
    _ShowState();
    return true;
}

void AudioFilePlayerComponent::clearFile()
{
    stop();
    transport.setSource (nullptr);
    readerSource = nullptr;
    file = juce::File();
    nameLabel.setText ({});
    _ShowState();
}

bool AudioFilePlayerComponent::play()
{
    if (readerSource == nullptr)
        return false;
    if (attachedTo == nullptr)
    {
        // The question needs a window to show in; without one a failed open just fails.
        const bool interactive = PopupManager::getInstance() != nullptr;
        juce::String title, message;
        // The title and message that tryOpen fills are not shown here.
        if (! (openDevice ? openDevice (interactive) : devices.tryOpen (title, message)))
            return false;
        // Attached once and reused by later plays until _Detach.
        attachedTo = &devices.getAudioDeviceManager();
        player.setSource (&transport);
        attachedTo->addAudioCallback (&player);
    }
    // A finished stream restarts from the beginning instead of staying at the end.
    if (transport.hasStreamFinished())
        transport.setPosition (0.0);
    transport.start();
    startTimer (50);
    _ShowState();
    return true;
}

void AudioFilePlayerComponent::stop()
{
    if (transport.isPlaying())
        transport.stop();
    _ShowState();
}

juce::String AudioFilePlayerComponent::formatPosition (double seconds)
{
    // Truncated to whole seconds with negatives clamped to 0; 3725.9 gives 1 h, 62 % 60 = 2 min, 5
    // s, so "01:02:05".
    const auto whole = (juce::int64) juce::jmax (0.0, seconds);
    auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return two (whole / 3600) + ":" + two ((whole / 60) % 60) + ":" + two (whole % 60);
}

void AudioFilePlayerComponent::_ShowState()
{
    const bool loaded = readerSource != nullptr;
    GreyedReason::setEnabled (playButton, loaded, noFileText);
    playButton.setButtonText (transport.isPlaying() ? "Stop" : "Play");
    positionSlider.setEnabled (loaded);
    const double position = loaded ? transport.getCurrentPosition() : 0.0;
    positionLabel.setText (formatPosition (position));
    // While the user drags the slider it is not overwritten.
    if (! positionSlider.isMouseButtonDown())
        positionSlider.setValue (position, juce::dontSendNotification);
    // The timer stops here once the transport stops, including at end of stream, which arrives as
    // a change message.
    if (! transport.isPlaying())
        stopTimer();
}

void AudioFilePlayerComponent::pushButtonClicked (PushButton&)
{
    if (transport.isPlaying())
        stop();
    else
        play();
}

void AudioFilePlayerComponent::changeListenerCallback (juce::ChangeBroadcaster*) { _ShowState(); }

void AudioFilePlayerComponent::timerCallback() { _ShowState(); }

void AudioFilePlayerComponent::resized()
{
    // For the default 200 x 100, this leaves 12 unused pixels between the position label and the
    // bottom row.
    auto area = getLocalBounds().reduced (4);
    nameLabel.setBounds (area.removeFromTop (14));
    positionLabel.setBounds (area.removeFromTop (40));
    auto bottom = area.removeFromBottom (26);
    playButton.setBounds (bottom.removeFromLeft (60));
    bottom.removeFromLeft (6);
    positionSlider.setBounds (bottom);
}

void AudioFilePlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (MyLookAndFeel::colourBackground);
}
