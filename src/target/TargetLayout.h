#pragma once

#include <juce_core/juce_core.h>

/** Where content lives on a device disk: the content folder of each model and content type, and
    the name of a song's settings file. Pure functions; any thread. */
namespace TargetLayout
{
inline constexpr const char* completionMarkerName = "_marker_.tmp";
inline constexpr const char* completionMarkerText = "Completion marker";
inline constexpr const char* quenSetFileName = "song.set";

/** The folder, relative to the target root, that holds content of this project type on this
    model ("MultiTrack", "Recording/#PLAYLISTS", ...); empty when the model has no such
    content. DeviceModel::StereoSongs gives "Music" with a trailing separator. */
juce::String getContentFolder (int model, int projectType);

/** "song.set" for the Quen models, song name + ".set" for Orvex and Zentrix, empty for
    others. The song name is made a device name (FatNames::toDeviceName), so it cannot lead out
    of its folder and the scan sees the file as it was written. */
juce::String getSetFileName (int model, const juce::String& songName);

/** The number NNNN of a segment file "base(NNNN).wav" of an Orvex or Zentrix song, `base` being
    its set file's name without ".set"; compared ignoring case, as a FAT disk compares names.
    -1 for any other name. */
int getSegmentNumber (const juce::String& fileName, const juce::String& base);

/** Whether a name read from a device file is a single, plain file name: not empty, no
    separator, no control character, not "." or "..". */
bool isPlainFileName (const juce::String& name);

/** What a directory entry is, without following a symbolic link (one system call). */
enum class EntryKind
{
    missing,
    file,
    folder,
    link,
    other
};
EntryKind getEntryKind (const juce::File& file);

/** The document element of an XML file read from a device disk, or null when it is not a
    regular file, is larger than `maxBytes`, or is not a document SafeXml accepts (cut short,
    nested too deep, declaring entities, holding a processing instruction besides the
    declaration). */
std::unique_ptr<juce::XmlElement> parseDeviceFile (const juce::File& file, juce::int64 maxBytes);

/** True when the folder holds at least one file ending in ".wav" (not looking into its
    sub-folders): a song folder whose audio is there. */
bool holdsWavFile (const juce::File& folder);

/** True when the file lies inside the folder, also after symbolic links of the existing part
    of its path are followed. */
bool isInsideFolder (const juce::File& file, const juce::File& folder);

/** The file below `root` as the disk spells it. A FAT disk finds "MULTITRACK/LIVE" when its
    folders are "MultiTrack/Live", as the devices do: each part of the path that its folder does
    not hold letter for letter takes the spelling of the one entry there that differs only in
    letter case. A file that is not there, or a part that two entries could stand for, gives
    the file back unchanged. Lists the folders on the way: for a scan's thread. */
juce::File spellAsOnDisk (const juce::File& root, const juce::File& file);
} // namespace TargetLayout
