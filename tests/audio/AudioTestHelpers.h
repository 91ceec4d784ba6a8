#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <complex>
#include <functional>
#include <vector>

/** Shared pieces of the audio tests: real wav files written into a temporary folder, a source
    that plays a constant value per channel, and a double-precision windowed spectrum. */
namespace audiotest
{
/** A temporary folder deleted with the object. */
struct TempFolder
{
    TempFolder()
    {
        dir = juce::File::createTempFile ("plexa2-audio");
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File dir;
};

/** Writes a float wav file (32-bit, so the test reads back exactly what it meant) whose
    sample (channel, frame) is given by the generator. */
inline bool writeWav (const juce::File& file,
                      double sampleRate,
                      int numChannels,
                      juce::int64 numFrames,
                      const std::function<float (int channel, juce::int64 frame)>& generator,
                      int bitsPerSample = 32)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> block (numChannels, 4096);
    for (juce::int64 pos = 0; pos < numFrames; pos += 4096)
    {
        const int n = (int) juce::jmin ((juce::int64) 4096, numFrames - pos);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, generator (c, pos + i));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

inline std::function<float (int, juce::int64)>
sine (double frequency, double sampleRate, float amplitude)
{
    return [=] (int, juce::int64 frame) {
        return (float) (amplitude
                        * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) frame
                                    / sampleRate));
    };
}

/** Plays a constant value per channel (channel c gets values[c], or the last value). */
class ConstantSource final : public juce::AudioSource
{
public:
    explicit ConstantSource (std::vector<float> channelValues) : values (std::move (channelValues))
    {}
    void prepareToPlay (int, double) override { ++prepareCount; }
    void releaseResources() override { ++releaseCount; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            const float v = values[(size_t) juce::jmin (c, (int) values.size() - 1)];
            juce::FloatVectorOperations::fill (
                info.buffer->getWritePointer (c, info.startSample), v, info.numSamples);
        }
    }
    std::vector<float> values;
    int prepareCount = 0, releaseCount = 0;
};

/** In-place radix-2 FFT in double precision; size must be a power of two. */
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / (double) len;
        const std::complex<double> wlen (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Recomputing every 64 steps keeps the twiddle error far below the -180 dB we
                // measure.
                if ((k & 63) == 0)
                    w = std::polar (1.0, angle * (double) k);
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
}

inline double besselI0 (double x);

/** Kaiser window of n points whose side lobes lie below -200 dB. */
inline std::vector<double> kaiserWindow (size_t n)
{
    const double beta = 24.0;
    const double denom = besselI0 (beta);
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double r = 2.0 * (double) i / (double) (n - 1) - 1.0;
        w[i] = besselI0 (beta * std::sqrt (juce::jmax (0.0, 1.0 - r * r))) / denom;
    }
    return w;
}

/** The amplitude of the tone at exactly `hz` (no bin rounding), through the same window. */
inline double toneAmplitude (const std::vector<double>& samples, double sampleRate, double hz)
{
    const auto w = kaiserWindow (samples.size());
    std::complex<double> sum (0.0);
    double windowSum = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        sum +=
            samples[i] * w[i]
            * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
        windowSum += w[i];
    }
    return 2.0 * std::abs (sum) / windowSum;
}

inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200 && term > 1e-30 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** Amplitude spectrum (linear, a full-scale sine reads 1.0 at its bin) of the samples under
    a Kaiser window whose side lobes lie below -200 dB. */
struct Spectrum
{
    std::vector<double> amplitude;
    double binHz = 0.0;

    std::vector<double> samples;
    double sampleRate = 0.0;

    /** The exact amplitude of a tone (see toneAmplitude). */
    double levelOf (double hz) const { return toneAmplitude (samples, sampleRate, hz); }

    static Spectrum of (const std::vector<double>& samples, double sampleRate)
    {
        const size_t n = samples.size();
        const auto w = kaiserWindow (n);
        std::vector<std::complex<double>> data (n);
        double windowSum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            windowSum += w[i];
            data[i] = samples[i] * w[i];
        }
        fft (data);
        Spectrum s;
        s.samples = samples;
        s.sampleRate = sampleRate;
        s.binHz = sampleRate / (double) n;
        s.amplitude.resize (n / 2 + 1);
        for (size_t k = 0; k <= n / 2; ++k)
            s.amplitude[k] = 2.0 * std::abs (data[k]) / windowSum;
        return s;
    }

    size_t binOf (double hz) const { return (size_t) std::llround (hz / binHz); }

    /** The largest amplitude over bins [from, to] in Hz. */
    double peakBetween (double fromHz, double toHz, size_t* where = nullptr) const
    {
        double best = 0.0;
        const size_t last = juce::jmin (amplitude.size() - 1, binOf (toHz));
        for (size_t k = binOf (fromHz); k <= last; ++k)
            if (amplitude[k] > best)
            {
                best = amplitude[k];
                if (where != nullptr)
                    *where = k;
            }
        return best;
    }
};

inline double toDb (double linear) { return 20.0 * std::log10 (juce::jmax (linear, 1.0e-30)); }
} // namespace audiotest
