#pragma once

#include "core/SettingsFixture.h"
#include "library/LibraryPaths.h"
#include <juce_audio_formats/juce_audio_formats.h>

/** A settings file of its own with a Project Library and an Audio File Library in a temporary
    folder, and a way to write real wav files. */
class LibraryFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        projectLib = folder.getChildFile ("ProjectLib");
        audioLib = folder.getChildFile ("AudioLib");
        projectLib.createDirectory();
        audioLib.createDirectory();
        Settings::setProjectLibraryPath (projectLib.getFullPathName());
        Settings::setAudioLibraryPath (audioLib.getFullPathName());
    }

    /** Writes a wav file of a sine at the given format; returns the file. */
    static juce::File writeWav (const juce::File& file,
                                double rate = 48000.0,
                                int bits = 24,
                                int channels = 1,
                                int frames = 4800)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    /** Reads a test data file with "\n" line ends turned into CR LF and the placeholders replaced.
     */
    static juce::String expectedText (const juce::String& name, const juce::StringPairArray& values)
    {
        auto text = juce::File (PLEXA2_TEST_DATA)
                        .getChildFile ("library")
                        .getChildFile (name)
                        .loadFileAsString();
        text = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
        for (auto& key : values.getAllKeys())
            text = text.replace ("{" + key + "}", values[key]);
        return text;
    }

    juce::File projectLib, audioLib;
};
