#include "ExportSongLimits.h"
#include "MyAudioFormatWriter.h"
#include "core/Vocabulary.h"
#include "library/SongProject.h"
#include <cmath>

namespace ExportSongLimits
{
namespace
{
    /** Why a file the export writes for the song would be larger than a device file can be:
        a Quen track file (the song's length, mono, at its resolution) or a stereo song's wav
        file (copied as it is). Songs in segments are split far below the limit. */
    juce::String tooLargeForItsFiles (const SongProject& song)
    {
        juce::int64 bytes = 0;
        juce::String what;
        if (song.songType == ProjectType::StereoSong)
        {
            auto* track = song.tracks.getFirst();
            bytes = track != nullptr ? track->audioFile.getSize() : 0;
            what = "The song's wav file holds ";
        }
        else if (song.deviceModel == DeviceModel::QuenA || song.deviceModel == DeviceModel::QuenB)
        {
            const int rate = sampleRateCodeToHz (song.samplingRate);
            const int bits = resolutionCodeToBits (song.resolution);
            const auto frames = (juce::int64) (song.getLength (true) * (double) rate);
            if (rate <= 0 || bits <= 0 || frames <= 0)
                return {};
            const auto data = frames * (bits / 8);
            bytes = (juce::int64) MyAudioFormatWriter::createHeader (1, rate, bits, 0).getSize()
                    + data + (data & 1);
            what = "Each track file of the song would hold ";
        }
        if (bytes <= maxFileBytes)
            return {};
        return what + juce::String (bytes)
               + " bytes: a device file holds 4 GiB at most (4294967295 bytes).\nShorten the song, or lower its sampling rate or resolution.";
    }
} // namespace

juce::Range<int> getUnitChannels (const SongProject& song, int unit)
{
    const int limit = getMaxChannelCount (song.deviceModel, song.samplingRate);
    const int first = unit <= 1 ? 0 : limit * (unit - 1);
    return { first, first + limit };
}

int countChannelEntries (const SongProject& song, int unit)
{
    const auto range = getUnitChannels (song, unit);
    int count = 0;
    for (auto* track : song.tracks)
        if (track->trackName.isNotEmpty() && range.contains (track->channel))
            ++count;
    return count;
}

juce::String getRefusal (const SongProject& song, int unit)
{
    // No device plays 32-bit audio, stereo songs included.
    if (song.resolution == ResolutionCode::Bits32)
        return "The resolution " + resolutionCodeToText (song.resolution)
               + " is not supported by this device.";
    if (song.songType == ProjectType::StereoSong || song.deviceModel == DeviceModel::StereoSongs)
        return unit > 1 ? juce::String() : tooLargeForItsFiles (song); // a slave gets nothing
    // Outside the device folders of the Project Library a song has no device, and so no
    // channels: exported, it would be one silent channel.
    if (song.deviceModel < DeviceModel::QuenB || song.deviceModel > DeviceModel::Zentrix)
        return "The song is not in a device folder of the Project Library.";

    // The checks of the song's validation, in its order and with its words.
    const auto fit = song.checkChannelFit (song.deviceModel);
    if (fit == SongProject::ChannelFit::tooManyChannels)
        return "Too many channels.";
    if (fit == SongProject::ChannelFit::tooManyTracks)
        return "Too many tracks.";
    // Several tracks may share a channel: the unit still has only its device's outputs.
    if (countChannelEntries (song, unit) > getUnitChannels (song, unit).getLength())
        return "Too many tracks.";

    const auto seconds = song.getLength (true);
    if (! std::isfinite (seconds) || seconds < 0.0 || seconds > maxSongSeconds)
        return "The song's length is not a length a device can play.";
    return tooLargeForItsFiles (song);
}
} // namespace ExportSongLimits
