#pragma once

#include <juce_core/juce_core.h>

/** The naming rules of the library editing operations: which new names a rename accepts on the
    library's file system, the "-copy" names of copies, and the file facts the operations need
    without following symbolic links. Pure functions apart from reading the file system; any
    thread. */
namespace LibraryNames
{
/** Why the name cannot become the name of a file or folder in the folder (with the extension
    appended), or an empty text when it can. Refused everywhere: an empty name, path separators,
    control characters, leading or trailing spaces, a leading or trailing dot (so "." and ".."),
    and names too long for one file name. On FAT, exFAT, NTFS and FUSE file systems also the
    characters : * ? " < > | and the reserved device names (CON, NUL, COM1, ...). */
juce::String
checkNewName (const juce::String& name, const juce::File& folder, const juce::String& extension);

/** The file itself when nothing has its name, else base(1).ext, base(2).ext, ... */
juce::File makeUniqueFile (const juce::File& file);
/** The folder itself when nothing has its name, else name(1), name(2), ... */
juce::File makeUniqueFolder (const juce::File& folder);

/** The copy rule: the file itself when the name is free, else base + "-copy" + extension, then
    base + "-copy(2)" + extension, base + "-copy(3)" + extension, ... */
juce::File makeCopyFile (const juce::File& file);
/** The copy rule for a folder: name, name + "-copy", name + "-copy(2)", ... */
juce::File makeCopyFolder (const juce::File& folder);

/** True when something (a file, a folder, a link, even a dangling one) has this name. */
bool existsNoFollow (const juce::File& file);

/** True when both names lead to the same file on disk (as two spellings of one name do on a
    file system that ignores case). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** True when `path` is the folder or lies inside it, by name or through symbolic links. */
bool isSelfOrInside (const juce::File& path, const juce::File& folder);

/** Renames `from` to `to` without ever replacing something already called `to`, except when
    both are the same file (a change of case only). */
bool renameNoReplace (const juce::File& from, const juce::File& to);

/** True when the folder holds any file or folder; hidden ones count only when asked. */
bool folderHasContent (const juce::File& folder, bool countHidden);
} // namespace LibraryNames
