#pragma once

#include <juce_core/juce_core.h>

/** The entry called `name` inside `folder`. Names come from songs, devices and folder listings,
    so the name is taken as written: a leading "~" is part of the name, never someone's home
    folder (which is what the framework's getChildFile makes of it). */
inline juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    if (name.startsWithChar ('~'))
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    return folder.getChildFile (name);
}
