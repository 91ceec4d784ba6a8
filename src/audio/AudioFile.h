#pragma once

#include "core/Vocabulary.h"
#include <atomic>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

/** The program's single, shared and read-only view of one wav file: its length, rate,
    resolution, channel count and cue markers, plus low-resolution wave images for display.

    Obtained only through AudioFile::Load, which reads each file once per run and keeps the result
    in the process-wide AudioFileCache. Never modified after Load has returned it.

    Threads: Load may be called from any thread (the cache lock serialises all loads). The facts
    are immutable and may be read from any thread. The wave images are computed on the shared
    "BackgroundThread"; their peaks are written there and read by the drawing code without a lock
    (relaxed atomic floats). Listener callbacks arrive on the background thread: a listener that
    repaints must hand over to the message thread itself. */
class AudioFile final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioFile>;

    /** Hears of progress in the wave images. Called on the background thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void audioFileWaveImagesChanged (AudioFile::Ptr) {}
    };

    /** Peak estimates of each channel in 512 bins, computed lazily on the background thread:
        only the first 100 frames of each bin are examined, one bin per time slice.

        Threads: start() on any thread (normally the message thread, from the drawing code);
        useTimeSlice() on the background thread; the peak accessors on any thread, lock-free.
        While computing, the images keep their AudioFile alive so that the AudioFile::Ptr handed to
        listeners is always valid; the last reference may therefore be dropped on the background
        thread when a computation ends. */
    class WaveImages final : public juce::TimeSliceClient
    {
    public:
        static constexpr int numBins = 512;
        static constexpr int framesExaminedPerBin = 100;

        explicit WaveImages (AudioFile& owner);
        ~WaveImages() override;

        /** Opens a reader and registers with the background thread on the first call; later calls
            do nothing. Returns false when nothing could be started (no readable file, or no
            background thread yet: a later call tries again in that case). */
        bool start();

        bool hasStarted() const noexcept;
        bool isComplete() const noexcept;

        /** Channels of the images: 0 until started. */
        int getNumChannels() const noexcept;
        /** Linear magnitude 0..1 of a bin; 0 for a channel or bin out of range. */
        float getPeak (int channel, int bin) const noexcept;
        /** The loudest bin of a channel (0 for a channel out of range). */
        float getChannelMax (int channel) const noexcept;

        /** Half-height in pixels of the bar drawn in column x of an image `width` wide whose middle
            row is `mid`: one channel (channel >= 0) or all channels mixed (channel < 0), each image
            normalised to its own loudest bin. The drawing code in the GUI uses this. */
        int getBarHalfHeight (int x, int width, int mid, int channel) const noexcept;

        int useTimeSlice() override;

        /** For an owner that stopped a time-slice thread with images still registered: drops their
            readers and the references that kept their files alive. The thread must be stopped. */
        static void abandonAll (juce::TimeSliceThread& stoppedThread);

    private:
        void abandon();
        void notifyListeners();

        AudioFile& owner;
        std::atomic<int> numChannels { 0 };
        std::unique_ptr<std::atomic<float>[]> peaks;      // numChannels * numBins
        std::unique_ptr<std::atomic<float>[]> channelMax; // numChannels
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 samplesPerBin = 0;
        juce::int64 position = 0;
        juce::int64 lengthToScan = 0;
        int lastNotifiedBin = 0;
        juce::HeapBlock<int> scratch;
        juce::HeapBlock<int*> scratchChannels;
        juce::CriticalSection startLock;
        std::atomic<bool> started { false };
        std::atomic<bool> complete { false };
        juce::TimeSliceThread* thread = nullptr;
        AudioFile::Ptr keepAlive;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveImages)
    };

    ~AudioFile() override;

    /** The shared view of `file`; never null. A file that cannot be opened as wav gives an
       AudioFile with length 0, sample rate 0, SampleRateCode::Other, resolution 0, no channels and
       no markers, which is not cached (a later call tries again). Thread-safe. */
    static Ptr Load (const juce::File& file);

    /** True when the wav format accepts the file name (".wav", ".bwf") and something exists at
        that path. Opens nothing. */
    static bool CanLoad (const juce::File& file);
    /** A reader owned by the caller, or nullptr when the file cannot be loaded or its header is
        not one the reader handles safely. */
    static juce::AudioFormatReader* CreateReader (const juce::File& file);
    /** A memory-mapped reader owned by the caller (it maps the sections it reads), or nullptr. */
    static juce::MemoryMappedAudioFormatReader* CreateMemoryMappedReader (const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getSampleRateCode() const noexcept { return sampleRateCode; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    int getNumChannels() const noexcept { return numChannels; }
    const juce::Array<juce::int64>& getMarkers() const noexcept { return markers; }

    /** The playing time, "03:07" or "1:02:05"; empty when the sample rate is unknown. */
    juce::String getLengthText() const;

    WaveImages& getWaveImages() noexcept { return waveImages; }
    const WaveImages& getWaveImages() const noexcept { return waveImages; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    friend class AudioFileCache;

    explicit AudioFile (const juce::File& file);

    /** Stages 1-3 of a load and the markers. False when the file cannot be opened as wav (the
        fields then keep their initial values). */
    bool readFromFile();
    /** CreateReader, with a buffered stream when only the header will be read. */
    static juce::AudioFormatReader* createCheckedReader (const juce::File& file,
                                                         bool forHeaderOnly);
    void readMarkers (const juce::StringPairArray& metadata);

    juce::File file;
    juce::int64 lengthInSamples = 0;
    int sampleRate = 0;
    int sampleRateCode = SampleRateCode::Other;
    int bitsPerSample = 0;
    int numChannels = 0;
    juce::Array<juce::int64> markers;
    WaveImages waveImages { *this };
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFile)
};
