#include "ExportSongLimits.h"
#include "core/Vocabulary.h"
#include "library/SongProject.h"
#include <cmath>

namespace ExportSongLimits
{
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
        return {};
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
    return {};
}
} // namespace ExportSongLimits
