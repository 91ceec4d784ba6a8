#pragma once

#include "core/FatNames.h"
#include <juce_core/juce_core.h>

class SongProject;
class PlaylistProject;

/** Where an item of the Project Library goes on a device disk, and the names written there.
    Device disks are FAT: every name written is made one that FAT can hold and that the target
    scan sees, the names of one device folder stay distinct when case is ignored (see
    DeviceNames), and the device files name the files as they were written. Any thread. */
namespace ExportPaths
{
/** The name as a FAT file or folder name (FatNames::toDeviceName): separators, control
    characters and \ / : * ? " < > | become '_', and so do trailing dots and spaces and leading
    dots. */
using FatNames::toDeviceName;

/** The name the song's MIDI file has in its song folder on the disk; empty when it has none. */
juce::String getMidiDeviceName (const SongProject& song);

/** The library folders that enclose a project below its section folder, outermost first, each
    made a device name that differs, ignoring case, from the names of everything else in its
    parent folder. Empty when the project is not inside its section of the library. */
juce::StringArray getLibraryFolders (const juce::File& projectFile, int projectType);

/** The folder on the target that holds the item: root / content folder / library folders. Empty
    when the model has no such content. */
juce::File
getTargetFolder (const juce::File& root, int model, int projectType, const juce::File& projectFile);

/** A multitrack song's set file (song folder / set file name), or a stereo song's wav file.
    Inside the library the song's name is chosen with the other names of its library folder:
    when two of them are the same ignoring case, the later one (sub-folders before projects, then
    by library name) gets a counter suffix ("intro(2)"), so the same library always gives the
    same file. A multitrack song's folder name is also chosen with the songs the disk already
    holds there: a name in use on the disk by another song (its set file names another song and
    gives another time stamp) keeps that song, and the newcomer gets the counter suffix. */
juce::File getSongTargetFile (const juce::File& root, int model, const SongProject& song);

/** A playlist's .play file. */
juce::File getPlaylistTargetFile (const juce::File& root, int model, const PlaylistProject& list);
} // namespace ExportPaths
