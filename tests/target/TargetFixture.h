#pragma once

#include "core/SettingsFixture.h"
#include <juce_audio_formats/juce_audio_formats.h>

/** A settings file of its own and an empty target folder in a temporary place, with helpers that
    write what a device disk holds: wav files (with cue markers), set files and playlists. */
class TargetFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        root = folder.getChildFile ("Target");
        root.createDirectory();
    }

    /** A wav file of a quiet sine; markers go into its cue chunk. */
    static juce::File writeWav (const juce::File& file,
                                int channels = 1,
                                int frames = 4800,
                                double rate = 48000.0,
                                int bits = 24,
                                juce::Array<int> markers = {})
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::StringPairArray metadata;
        if (! markers.isEmpty())
        {
            metadata.set ("NumCuePoints", juce::String (markers.size()));
            for (int i = 0; i < markers.size(); ++i)
            {
                metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
                metadata.set ("Cue" + juce::String (i) + "Offset", juce::String (markers[i]));
            }
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, metadata, 0));
        if (writer == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

public:
    /** A layout-B set file without a model: channels (id, output channel, name). */
    static juce::String layoutB (const juce::String& extraHeader, const juce::String& channelsXml)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<song_settings><version>2.0</version>"
               "<song_name>Song</song_name>"
               + extraHeader + "<channels>" + channelsXml + "</channels></song_settings>";
    }

    static juce::String
    channelXml (int id, int output, const juce::String& name, const juce::String& extra = {})
    {
        return "<channel id=\"" + juce::String (id) + "\"><output_channel>" + juce::String (output)
               + "</output_channel><track_name>" + name + "</track_name>" + extra + "</channel>";
    }

protected:
    juce::File root;
};
