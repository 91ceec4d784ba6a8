#include "AudioFile.h"
#include "AudioFileCache.h"
#include "RegularFileInputStream.h"
#include "WavHeaderScan.h"
#include "audio/SharedBackgroundThread.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfTracker.h"
#include <unordered_map>

namespace
{
// The reader decodes only these resolutions; anything else would leave its buffers unwritten.
bool isDecodedResolution (unsigned int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The reader's sample loop copes with frames of up to a few kilobytes only (wider frames make
// it spin for ever), and no device writes more than 32 channels, so 256 leaves ample room.
constexpr unsigned int maxChannels = 256;

// Holds the headers of ordinary files, including a broadcast-wave chunk.
constexpr int headerBufferSize = 2048;

bool isUsableReader (const juce::AudioFormatReader& reader)
{
    return reader.sampleRate >= 1.0 && reader.numChannels >= 1 && reader.numChannels <= maxChannels
           && isDecodedResolution (reader.bitsPerSample);
}

// Opens the file and checks its header before any reader sees it. The same stream is then
// given to the reader, so what was checked is what gets read. A load reads only the header, so it
// asks for a buffered stream: the reader's many small reads then cost no system calls.
std::unique_ptr<juce::InputStream>
openCheckedStream (const juce::File& file, WavHeaderScan::Result& scan, bool buffered)
{
    if (! AudioFile::CanLoad (file))
        return {};
    // A pipe or a device named like a wav file is never opened for the reader: it could block
    // the open or the reads for ever.
    auto opened = std::make_unique<RegularFileInputStream> (file);
    if (! opened->openedOk())
        return {};
    std::unique_ptr<juce::InputStream> stream = std::move (opened);
    if (buffered)
        stream =
            std::make_unique<juce::BufferedInputStream> (stream.release(), headerBufferSize, true);
    scan = WavHeaderScan::scan (*stream);
    if (! scan.safeForReader || ! stream->setPosition (0))
        return {};
    return stream;
}

// True when the header promises more audio than the file holds (an interrupted recording).
bool claimsMoreThanFile (juce::int64 frames, int bits, int channels, juce::int64 totalLength)
{
    if (frames < 0 || frames > totalLength) // every frame takes at least one byte
        return true;
    juce::int64 bitsTotal = 0, expectedBytes = 0;
    if (__builtin_mul_overflow (frames, (juce::int64) bits, &bitsTotal)
        || __builtin_mul_overflow (bitsTotal / 8, (juce::int64) channels, &expectedBytes))
        return true;
    return expectedBytes > totalLength;
}

// The whole frames after the data chunk's header that the file really holds.
juce::int64
framesInFile (const WavHeaderScan::Result& scan, juce::int64 totalLength, juce::int64 bytesPerFrame)
{
    if (scan.dataStart < 0 || scan.dataStart > totalLength || bytesPerFrame <= 0)
        return 0;
    return (totalLength - scan.dataStart) / bytesPerFrame;
}

// A reader of an interrupted recording would otherwise promise (and deliver as silence) all the
// audio its header claims, and a negative claim would confuse every caller.
void limitToFile (juce::AudioFormatReader& reader,
                  const WavHeaderScan::Result& scan,
                  juce::int64 totalLength)
{
    if (claimsMoreThanFile (reader.lengthInSamples,
                            (int) reader.bitsPerSample,
                            (int) reader.numChannels,
                            totalLength))
        reader.lengthInSamples = framesInFile (
            scan, totalLength, (juce::int64) (reader.bitsPerSample / 8) * reader.numChannels);
}

/** Times one step under a label of the performance tracker. */
struct ScopedPerf
{
    ScopedPerf (const char* l, const void* k) : label (l), key (k) { perfStart (label, key); }
    ~ScopedPerf() { perfStop (label, key); }
    const char* label;
    const void* key;
};
} // namespace

//==============================================================================
AudioFile::AudioFile (const juce::File& f) : file (f) {}

AudioFile::~AudioFile() = default;

AudioFile::Ptr AudioFile::Load (const juce::File& f)
{
    return AudioFileCache::getInstance()->load (f);
}

bool AudioFile::CanLoad (const juce::File& f)
{
    // A directory named like a wav file exists too, but can never be loaded.
    juce::WavAudioFormat wav;
    return wav.canHandleFile (f) && f.existsAsFile();
}

juce::AudioFormatReader* AudioFile::CreateReader (const juce::File& f)
{
    return createCheckedReader (f, false);
}

juce::AudioFormatReader* AudioFile::createCheckedReader (const juce::File& f, bool forHeaderOnly)
{
    WavHeaderScan::Result scan;
    auto stream = openCheckedStream (f, scan, forHeaderOnly);
    if (stream == nullptr)
        return nullptr;
    const auto totalLength = stream->getTotalLength();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || ! isUsableReader (*reader))
        return nullptr;
    limitToFile (*reader, scan, totalLength);
    return reader.release();
}

juce::MemoryMappedAudioFormatReader* AudioFile::CreateMemoryMappedReader (const juce::File& f)
{
    WavHeaderScan::Result scan;
    auto stream = openCheckedStream (f, scan, false);
    if (stream == nullptr)
        return nullptr;
    const auto totalLength = stream->getTotalLength();
    // The mapped reader opens the file by its name; it is given only a file that has just been
    // found to be a regular file with a safe header.
    auto fileStream = std::make_unique<juce::FileInputStream> (f);
    if (! fileStream->openedOk())
        return nullptr;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (
        wav.createMemoryMappedReader (fileStream.release()));
    if (reader == nullptr || ! isUsableReader (*reader))
        return nullptr;
    limitToFile (*reader, scan, totalLength);
    return reader.release();
}

bool AudioFile::readFromFile()
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        ScopedPerf perf ("AudioFile::Load - 1", this);
        reader.reset (createCheckedReader (file, true));
    }
    if (reader == nullptr)
        return false;

    std::unique_ptr<RegularFileInputStream> stream;
    juce::int64 totalLength = 0;
    {
        ScopedPerf perf ("AudioFile::Load - 2", this);
        stream = std::make_unique<RegularFileInputStream> (file);
        if (stream->openedOk())
            totalLength = stream->getTotalLength();
        else
            stream.reset();
    }
    // The file went away or became unreadable after the reader opened it: treat it as unreadable
    // rather than keep a length that could not be checked against the file for the rest of the run.
    if (stream == nullptr)
        return false;

    lengthInSamples = reader->lengthInSamples;
    sampleRate = (int) reader->sampleRate;
    sampleRateCode = hzToSampleRateCode (sampleRate);
    bitsPerSample = (int) reader->bitsPerSample;
    numChannels = (int) reader->numChannels;

    {
        ScopedPerf perf ("AudioFile::Load - 3", this);
        if (claimsMoreThanFile (lengthInSamples, bitsPerSample, numChannels, totalLength))
        {
            // The reader's length is already limited to the file it opened; this catches a file
            // cut short between the two opens. The data chunk is found by walking the chunk list
            // like the reader does, so a data header off the 4-byte grid is found too.
            lengthInSamples = framesInFile (
                WavHeaderScan::scan (*stream), totalLength, (bitsPerSample / 8) * numChannels);
        }
    }

    readMarkers (reader->metadataValues);
    return true;
}

void AudioFile::readMarkers (const juce::StringPairArray& metadata)
{
    // One pass into a hash map: looking each key up in the array would cost quadratic time for a
    // cue chunk with many points.
    std::unordered_map<juce::String, juce::String> values;
    const auto& keys = metadata.getAllKeys();
    const auto& texts = metadata.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        values.emplace (keys[i], texts[i]);

    const auto count = values.find ("NumCuePoints");
    const int n = count != values.end() ? count->second.getIntValue() : 0;
    for (int i = 0; i < n; ++i)
    {
        // A chunk may claim more points than it stores; only stored points become markers.
        const auto entry = values.find ("Cue" + juce::String (i) + "Offset");
        if (entry == values.end())
            break;
        markers.add (entry->second.getLargeIntValue());
    }
}

juce::String AudioFile::getLengthText() const
{
    if (sampleRate <= 0)
        return {};
    const auto seconds = (float) ((double) lengthInSamples / (double) sampleRate);
    return formatDuration ((juce::int64) juce::jlimit (0.0f, 1.0e15f, seconds));
}

void AudioFile::addListener (Listener* listener) { listeners.add (listener); }

void AudioFile::removeListener (Listener* listener) { listeners.remove (listener); }

//==============================================================================
AudioFile::WaveImages::WaveImages (AudioFile& o) : owner (o) {}

AudioFile::WaveImages::~WaveImages()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

bool AudioFile::WaveImages::start()
{
    const juce::ScopedLock sl (startLock);
    if (started)
        return true;

    auto* backgroundThread = SharedBackgroundThread::get();
    if (backgroundThread == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatReader> r (AudioFile::CreateReader (owner.file));
    if (r == nullptr)
        return false;

    const int channels = (int) r->numChannels;
    peaks.reset (new std::atomic<float>[(size_t) (channels * numBins)]);
    channelMax.reset (new std::atomic<float>[(size_t) channels]);
    for (int i = 0; i < channels * numBins; ++i)
        peaks[(size_t) i].store (0.0f, std::memory_order_relaxed);
    for (int c = 0; c < channels; ++c)
        channelMax[(size_t) c].store (0.0f, std::memory_order_relaxed);
    scratch.allocate ((size_t) (channels * framesExaminedPerBin), true);
    scratchChannels.allocate ((size_t) channels, true);
    for (int c = 0; c < channels; ++c)
        scratchChannels[c] = scratch.get() + c * framesExaminedPerBin;

    // A repaired length is what the file really holds; the reader's own length of an interrupted
    // recording runs far past the end of the file.
    lengthToScan =
        juce::jmax ((juce::int64) 0, juce::jmin (owner.lengthInSamples, r->lengthInSamples));
    // Fewer than 512 frames: one frame per bin, and the bins past the end stay empty.
    samplesPerBin = juce::jmax ((juce::int64) 1, lengthToScan / numBins);
    position = 0;
    lastNotifiedBin = 0;
    numChannels.store (channels, std::memory_order_release);
    started = true;

    if (lengthToScan == 0)
    {
        complete = true;
        return true;
    }
    reader = std::move (r);
    keepAlive = &owner;
    thread = backgroundThread;
    thread->addTimeSliceClient (this);
    return true;
}

bool AudioFile::WaveImages::hasStarted() const noexcept { return started; }

bool AudioFile::WaveImages::isComplete() const noexcept { return complete; }

int AudioFile::WaveImages::getNumChannels() const noexcept
{
    return numChannels.load (std::memory_order_acquire);
}

float AudioFile::WaveImages::getPeak (int channel, int bin) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, getNumChannels())
        || ! juce::isPositiveAndBelow (bin, numBins))
        return 0.0f;
    return peaks[(size_t) (channel * numBins + bin)].load (std::memory_order_relaxed);
}

float AudioFile::WaveImages::getChannelMax (int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, getNumChannels()))
        return 0.0f;
    return channelMax[(size_t) channel].load (std::memory_order_relaxed);
}

int AudioFile::WaveImages::getBarHalfHeight (int x, int width, int mid, int channel) const noexcept
{
    const int channels = getNumChannels();
    if (width <= 0 || channels == 0 || channel >= channels)
        return 0;
    const int bin = juce::jlimit (0, numBins - 1, (int) (x * (double) numBins / width));

    float value = 0.0f, max = 0.0f;
    int count = 1;
    if (channel >= 0)
    {
        value = getPeak (channel, bin);
        max = getChannelMax (channel);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
        {
            value += getPeak (c, bin);
            max = juce::jmax (max, getChannelMax (c));
        }
        count = channels;
    }
    if (count == 0 || max <= 0.0f)
        return 0;
    return (int) ((float) mid * (value / (float) count) / max);
}

int AudioFile::WaveImages::useTimeSlice()
{
    if (reader == nullptr)
        return -1;

    const int channels = numChannels.load (std::memory_order_relaxed);
    const auto frames = (int) juce::jmin (
        (juce::int64) framesExaminedPerBin, samplesPerBin, lengthToScan - position);
    const bool ok = reader->read (scratchChannels.get(), channels, position, frames, false);
    const bool isFloat = reader->usesFloatingPointData;

    if (ok)
    {
        const int bin = (int) juce::jmin ((juce::int64) numBins - 1, position / samplesPerBin);
        for (int c = 0; c < channels; ++c)
        {
            float v = 0.0f;
            if (isFloat)
            {
                auto range = juce::FloatVectorOperations::findMinAndMax (
                    reinterpret_cast<const float*> (scratchChannels[c]), frames);
                // Float files may hold anything, NaN included; the image shows 0 to full scale.
                v = juce::jmax (-range.getStart(), range.getEnd());
                v = std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
            }
            else
            {
                int lo = 0, hi = 0;
                for (int i = 0; i < frames; ++i)
                {
                    lo = juce::jmin (lo, scratchChannels[c][i]);
                    hi = juce::jmax (hi, scratchChannels[c][i]);
                }
                v = juce::jmax (-(float) lo, (float) hi) * (1.0f / 2147483648.0f);
            }
            auto& peak = peaks[(size_t) (c * numBins + bin)];
            peak.store (juce::jmax (peak.load (std::memory_order_relaxed), v),
                        std::memory_order_relaxed);
            auto& top = channelMax[(size_t) c];
            top.store (juce::jmax (top.load (std::memory_order_relaxed), v),
                       std::memory_order_relaxed);
        }

        position += samplesPerBin;
        if (position < lengthToScan)
        {
            if (bin != lastNotifiedBin)
            {
                lastNotifiedBin = bin;
                notifyListeners();
            }
            return 1;
        }
    }

    // Done, or the file can no longer be read: keep the bins filled so far. The reference that
    // kept the file alive is released last, as it may be the final one.
    AudioFile::Ptr lastReference = std::move (keepAlive);
    reader.reset();
    thread = nullptr;
    complete = true;
    if (ok)
        notifyListeners();
    return -1;
}

void AudioFile::WaveImages::notifyListeners()
{
    AudioFile::Ptr self (&owner);
    owner.listeners.call ([&self] (Listener& l) { l.audioFileWaveImagesChanged (self); });
}

void AudioFile::WaveImages::abandon()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
    AudioFile::Ptr lastReference = std::move (keepAlive);
    reader.reset();
    thread = nullptr;
    complete = true;
}

void AudioFile::WaveImages::abandonAll (juce::TimeSliceThread& stoppedThread)
{
    jassert (! stoppedThread.isThreadRunning());
    for (int i = stoppedThread.getNumClients(); --i >= 0;)
        if (auto* images = dynamic_cast<WaveImages*> (stoppedThread.getClient (i)))
            images->abandon();
}
