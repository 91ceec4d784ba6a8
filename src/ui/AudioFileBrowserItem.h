#pragma once

#include <juce_core/juce_core.h>

/** One row of the AudioFileBrowser: the parent folder ("[Up]"), a folder, a wav file, or one
    channel of a multichannel wav file (listed under its file). */
struct AudioFileBrowserItem
{
    enum class Kind
    {
        up,
        folder,
        file,
        channel
    };

    Kind kind = Kind::file;
    juce::File file;
    int channel = -1;     // the channel of a channel row, 0-based; -1 otherwise
    int numChannels = 0;  // of a wav file (file and channel rows)
    double seconds = 0.0; // length of a wav file

    /** The text of the name column: "[Up]", the folder or file name, or the file name + " - Track "
        + (channel + 1). */
    juce::String getDisplayName() const;
    bool isAudio() const noexcept { return kind == Kind::file || kind == Kind::channel; }
};
