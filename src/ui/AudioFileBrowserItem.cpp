/*
 * Builds the name-column text of a browser row; a channel row shows a 1-based track, so channel 0
 * reads "Track 1".
 */
#include "AudioFileBrowserItem.h"

juce::String AudioFileBrowserItem::getDisplayName() const
{
    switch (kind)
    {
        case Kind::up:
            return "[Up]";
        case Kind::channel:
            return file.getFileName() + " - Track " + juce::String (channel + 1);
        case Kind::folder:
        case Kind::file:
            break;
    }
    return file.getFileName();
}
