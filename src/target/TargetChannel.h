#pragma once

#include <juce_core/juce_core.h>

/** One channel entry of a device song: its place in the song, the device output it plays on and
    its monitor mix. The pan is kept on the program's scale (-10..10); the device writes
    pan * 127 / 10. A plain value. */
struct TargetChannel
{
    TargetChannel() = default;
    /** A new entry for the id: output 0, "Track <id>", -12 dB, not muted, centred. */
    explicit TargetChannel (int channelId)
        : id (channelId), name ("Track " + juce::String (channelId))
    {}

    static constexpr const char* silentName = "(--silent--)";

    /** The placeholder of a unit that has no tracks: "(--silent--)", -24 dB, muted. */
    static TargetChannel makeSilent (int channelId)
    {
        TargetChannel c (channelId);
        c.name = silentName;
        c.level = -24.0f;
        c.mute = true;
        return c;
    }

    int id = 0;
    int outputChannel = 0;
    juce::String name;
    float level = -12.0f;
    bool mute = false;
    float pan = 0.0f;
};
