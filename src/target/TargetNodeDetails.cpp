/*
 * Builds the caption and value rows shown for a node of a device disk. describe() picks one of
 * three describers by node type, and falls back to a title and a size row when the type matches
 * none of them or when the song, stereo file or playlist that type needs is null. It then appends
 * a row for a missing file and one row for each of the node's messages. Each describer sets the
 * title, its rows, and whether the node offers a mixer or an edit. Sizes, dates and the MIDI file
 * are read from the disk at the time of the call.
 */
#include "TargetNodeDetails.h"
#include "core/Vocabulary.h"

namespace
{
// A modification time of zero milliseconds means no time was read, so it shows as a dash rather
// than as a date at the epoch.
juce::String dateOf (const juce::File& file)
{
    const auto time = file.getLastModificationTime();
    return time.toMilliseconds() == 0 ? juce::String ("-")
                                      : time.toString (true, true, false, true);
}

juce::String sizeText (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

// Any other content type falls back to a plain "Playlist". This includes the mixed stereo and
// multitrack type and the 0 that an empty playlist gets.
juce::String playlistTitle (int contentType)
{
    switch (contentType)
    {
        case ProjectType::StereoPlaylist:
            return "Stereo Playlist";
        case ProjectType::MultitrackPlaylist:
            return "Multitrack Playlist";
        default:
            return "Playlist";
    }
}

// The sample rate shows only when it is positive and its code is one the node's model supports;
// otherwise it shows "Invalid". The length includes the MIDI file and the cast cuts it to whole
// seconds, so 12.9 s shows as 12 s.
void describeMultitrack (const TargetTreeNode& node, TargetNodeDetails& d)
{
    const auto& song = *node.song;
    const auto model = node.model;
    d.title = deviceModelToDisplayName (model) + " Multitrack Song";
    d.offersMixer = true;
    const auto rateValid = song.samplingRate > 0
                           && isSampleRateSupported (hzToSampleRateCode (song.samplingRate), model);
    d.rows = { { "Type: ", "Multitrack" },
               { "Sample rate: ",
                 rateValid ? hzToText (song.samplingRate) : juce::String ("Invalid") },
               { "Resolution: ", bitsToText (song.resolution) },
               { "Channel count: ", juce::String (song.channels.size()) },
               { "Length: ", formatDuration ((juce::int64) song.getDurationSeconds (true)) },
               { "Size: ", sizeText (song.getSizeOnDisk()) },
               { "Modification date: ", dateOf (song.setFile) } };
    // A song that names a MIDI file always gets a row. When getMidiFile() gives no existing file,
    // whether the file is gone or its name would leave the folder, the value says it is missing
    // instead of giving the name.
    if (song.midiFileName.isNotEmpty())
    {
        const auto midi = song.getMidiFile();
        d.rows.push_back (
            { "MIDI file: ",
              midi.existsAsFile() ? song.midiFileName : juce::String ("Missing MIDI file") });
    }
}

void describeStereo (const TargetTreeNode& node, TargetNodeDetails& d)
{
    d.title = "Stereo Song";
    const auto& audio = *node.stereoFile;
    // A zero sample rate gives a length of 0 rather than a division by zero.
    const auto seconds =
        audio.getSampleRate() > 0 ? audio.getLengthInSamples() / audio.getSampleRate() : 0;
    d.rows = { { "Type: ", "Stereo" },
               { "Sample rate: ", hzToText (audio.getSampleRate()) },
               { "Resolution:", bitsToText (audio.getBitsPerSample()) },
               { "Length: ", formatDuration (seconds) },
               { "Size: ", sizeText (node.file.getSize()) },
               { "Modification date: ", dateOf (node.file) } };
}

void describePlaylist (const TargetTreeNode& node, TargetNodeDetails& d)
{
    // A copy: its size cache is filled here, away from the message thread's playlist.
    auto playlist = node.playlist->clone();
    d.title = playlistTitle (playlist->contentType);
    d.offersEdit = true;
    double seconds = 0.0;
    // The length is the sum of the durations the entries carry; the songs themselves are not
    // opened for it.
    for (auto* entry : playlist->entries)
        seconds += entry->durationSeconds;
    d.rows = { { "Type: ", deviceModelToDisplayName (playlist->targetDevice) },
               { "Length: ", formatDuration ((juce::int64) seconds) },
               { "Size: ", sizeText (playlist->getSizeOnDisk()) },
               { "Modification date: ", dateOf (node.file) } };
}
} // namespace

// A linear scan that returns the first row whose caption matches exactly, trailing space included.
juce::String TargetNodeDetails::valueOf (const juce::String& caption) const
{
    for (auto& row : rows)
        if (row.caption == caption)
            return row.value;
    return {};
}

TargetNodeDetails TargetNodeDetails::describe (const TargetTreeNode& node)
{
    TargetNodeDetails d;
    // Each type also needs its object. A node of a known type whose object is null falls through
    // to the plain branch below.
    if (node.nodeType == TargetTreeNode::multitrackNode && node.song != nullptr)
        describeMultitrack (node, d);
    else if (node.nodeType == TargetTreeNode::stereoNode && node.stereoFile != nullptr)
        describeStereo (node, d);
    else if (node.nodeType == TargetTreeNode::playlistNode && node.playlist != nullptr)
        describePlaylist (node, d);
    else
    {
        // A node with an empty file name is titled "Folder".
        d.title = node.file.getFileName().isNotEmpty() ? node.file.getFileName() : "Folder";
        d.rows = { { "Size: ", sizeText (node.getSizeOnDisk()) } };
    }
    // The missing and error rows are appended after whatever the branch set, so they come last in
    // every case.
    if (node.missing)
        d.rows.push_back ({ "Missing: ", node.file.getFullPathName() });
    for (auto& message : node.messages)
        d.rows.push_back ({ "Error: ", message });
    return d;
}
