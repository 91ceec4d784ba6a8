#pragma once

#include <juce_core/juce_core.h>

class SongProject;

/** What a song must keep to be exported for a synchronised unit at all. Asked by the export
    planning, which refuses the item, and by the song job, which refuses before it builds or
    allocates anything; kept apart from both so that neither needs the other for it.
    Pure functions; any thread. */
namespace ExportSongLimits
{
/** No device plays a song longer than this: a project or set file claiming more is wrong, and
    its sample count must stay far from overflowing. */
inline constexpr double maxSongSeconds = 100.0 * 3600.0;

/** The largest file a device reads: FAT32 holds no larger file, and a wav header describes no
    larger one (a larger file would be RF64, which no device plays). */
inline constexpr juce::int64 maxFileBytes = 0xffffffffLL;

/** The channels of the unit, as the device song is built for it: unit 0 and 1 get 0 .. L-1,
    unit u >= 2 gets L(u-1) .. Lu-1, L being the device's track limit at the song's rate. */
juce::Range<int> getUnitChannels (const SongProject& song, int unit);

/** The channel entries the device song gets for the unit: its named tracks in the unit. */
int countChannelEntries (const SongProject& song, int unit);

/** Why the song cannot be exported for the unit at all, empty when it can: the song's own
    validation message when it has more channels or tracks than its device (and units) have
    ("Too many channels.", "Too many tracks."), also when the unit alone would get more tracks
    than the device has outputs; a 32-bit song, which no device plays; or a song of no known
    device, or of a length no disk holds; or a song one of whose files (a Quen track file, a
    stereo song's wav file) would pass maxFileBytes. */
juce::String getRefusal (const SongProject& song, int unit);
} // namespace ExportSongLimits
