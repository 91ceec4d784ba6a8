#pragma once

#include "core/FatNames.h"
#include <juce_core/juce_core.h>

/** The rules that make names written to a device disk visible and distinct there. Device disks
    are FAT, which ignores letter case: "Intro" and "intro" in one folder are one entry, so the
    names of one folder are chosen together, ignoring case. Pure functions; any thread. */
namespace DeviceNames
{
/** One entry of a folder: the name to choose for, and what follows it in its file name (".wav",
    ".play"; empty for a folder). */
struct Entry
{
    juce::String name;
    juce::String extension;
};

/** The suffix that tells a renamed entry apart: "(2)", "(3)", ... */
juce::String counterSuffix (int number);

/** Names for the entries of one folder, in the order given, that stay distinct when letter case
    is ignored. An entry keeps its name unless an earlier entry has the same name and extension
    (ignoring case); such an entry gets the lowest counter suffix ("Intro(2)") that no entry of
    the folder wants and no earlier entry was given. The choice depends only on the entries and
    their order, so the same folder always gives the same names. */
juce::StringArray makeDistinct (const juce::Array<Entry>& entries);

/** As above, where the folder also holds names that no entry may be given (`taken`, each with
    its extension): what the disk already holds for something else. An entry that asks for a
    taken name gets a counter suffix that is neither taken nor wanted. */
juce::StringArray makeDistinct (const juce::Array<Entry>& entries, const juce::StringArray& taken);

/** The name as FAT compares it: letter case folded, beyond ASCII too. Two names are one entry of
    a FAT folder when their folded names are equal. */
juce::String foldedName (const juce::String& name);

/** A FAT file or folder name that the device and the target scan both see (FatNames). */
using FatNames::toDeviceName;
} // namespace DeviceNames
