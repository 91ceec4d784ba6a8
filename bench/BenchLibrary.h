#pragma once

#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>

/** Libraries the benchmarks generate: songs whose tracks are {$AudioLib}/NAME/TrackN.wav. */
namespace BenchLibrary
{
/** A mono wav file of `frames` frames at 48 kHz, 24 bits: silence, or a tone (different for each
    `tone`) when tone > 0. */
inline void writeWav (const juce::File& file, int frames = 48, int tone = 0)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    juce::AudioBuffer<float> buffer (1, frames);
    buffer.clear();
    for (int i = 0; tone > 0 && i < frames; ++i)
        buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.01f * (float) tone));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** The project text of a multitrack song of `tracks` tracks of `seconds`, each track stored
    with the given sample-rate code and a validation stamp of 0. */
inline juce::String songText (const juce::String& name, int tracks, double seconds, int rateCode)
{
    juce::String xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<ns0:SongProject xmlns:ns0=\"x\">\r\n"
        << "  <ns0:song_name>" << name
        << "</ns0:song_name>\r\n  <ns0:song_type>multitrack</ns0:song_type>\r\n"
        << "  <ns0:sampling_rate>48000</ns0:sampling_rate>\r\n  "
           "<ns0:resolution>24</ns0:resolution>\r\n"
        << "  <ns0:duration_seconds>" << juce::String (seconds, 3)
        << "</ns0:duration_seconds>\r\n  <ns0:tracks>\r\n";
    for (int t = 0; t < tracks; ++t)
        xml << "    <ns0:track id=\"" << t << "\"><ns0:channel>" << t
            << "</ns0:channel><ns0:audiofile>{$AudioLib}/" << name << "/Track" << t
            << ".wav</ns0:audiofile><ns0:validationtimestamp>0</"
               "ns0:validationtimestamp><ns0:samplingrate>"
            << rateCode << "</ns0:samplingrate>"
            << "<ns0:trackname>T" << t << "</ns0:trackname></ns0:track>\r\n";
    xml << "  </ns0:tracks>\r\n</ns0:SongProject>\r\n";
    return xml;
}

/** "Song S" with `tracks` tiny silent tracks, its project in section/"Folder (S % 20)". */
inline juce::File writeTinySong (
    const juce::File& section, const juce::File& audioLib, int s, int tracks, int rateCode)
{
    const auto name = "Song " + juce::String (s);
    const auto dir = audioLib.getChildFile (name);
    dir.createDirectory();
    for (int t = 0; t < tracks; ++t)
        writeWav (dir.getChildFile ("Track" + juce::String (t) + ".wav"));
    auto folder = section.getChildFile ("Folder " + juce::String (s % 20));
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".songprj");
    file.replaceWithText (songText (name, tracks, 0.001, rateCode));
    return file;
}
} // namespace BenchLibrary
