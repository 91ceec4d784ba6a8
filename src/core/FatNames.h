#pragma once

#include <juce_core/juce_core.h>

/** The one rule for file and folder names written to a device disk. Device disks are FAT, which
    refuses separators, control characters and : * ? " < > | in a name and silently drops the
    dots and spaces that end one; a name starting with a dot is legal there, but other systems
    (and the target scan) take it for a hidden entry. The library (a Quen song's track file
    names), the target layout and the export all name device entries through here.
    Pure functions; any thread. */
namespace FatNames
{
/** The name as FAT can hold it: separators, control characters and the ASCII characters FAT
    refuses (: * ? " < > |) become '_', and the names "." and ".." become "_". Everything else is
    kept, dots and spaces at either end too. */
juce::String toFatName (const juce::String& name);

/** A FAT file or folder name that the device and the target scan both see as it was written:
    toFatName, and also trailing dots and spaces (FAT drops them, so the written name would
    differ from the one the device files hold) and leading dots (a hidden entry that the scan
    skips) become '_', one for one, so the same name always gives the same result. Never
    empty. */
juce::String toDeviceName (const juce::String& name);
} // namespace FatNames
