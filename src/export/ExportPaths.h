#pragma once

#include <juce_core/juce_core.h>

class SongProject;
class PlaylistProject;

/** Where an item of the Project Library goes on a device disk, and the names written there.
    Device disks are FAT: every name written is made one that FAT can hold, and the device files
    name the files as they were written. Pure functions; any thread. */
namespace ExportPaths
{
/** The name as a FAT file or folder name: separators, control characters and
    \ / : * ? " < > | become '_', and so do trailing dots and spaces (FAT drops them, which would
    make the written name differ from the one the device files hold). */
juce::String toDeviceName (const juce::String& name);

/** The library folders that enclose a project below its section folder, outermost first, each
    made a device name. Empty when the project is not inside its section of the library. */
juce::StringArray getLibraryFolders (const juce::File& projectFile, int projectType);

/** The folder on the target that holds the item: root / content folder / library folders. Empty
    when the model has no such content. */
juce::File
getTargetFolder (const juce::File& root, int model, int projectType, const juce::File& projectFile);

/** A multitrack song's set file (song folder / set file name), or a stereo song's wav file. */
juce::File getSongTargetFile (const juce::File& root, int model, const SongProject& song);

/** A playlist's .play file. */
juce::File getPlaylistTargetFile (const juce::File& root, int model, const PlaylistProject& list);
} // namespace ExportPaths
