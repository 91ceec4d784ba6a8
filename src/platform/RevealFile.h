#pragma once

#include <juce_core/juce_core.h>

/** Shows a file in the desktop's file manager, the freedesktop way: the file manager's D-Bus
    interface (org.freedesktop.FileManager1.ShowItems, which selects the file) when a session bus
    is there, else `xdg-open` on the folder that holds the file.

    The tools are started with an argument array (posix_spawnp), never through a shell, so no
    character of a file name is ever read as a command. The caller does not wait: ToolLauncher's
    small detached thread reaps the tool and, when the D-Bus call fails, starts `xdg-open`
    instead.

    Threads: any; no shared state. */
namespace RevealFile
{
/** The commands tried in order for the file: argv arrays, the first entry the program. */
juce::Array<juce::StringArray> getCommands (const juce::File& file, bool sessionBusAvailable);

/** A "file://" URI of the path with every byte but letters, digits and "/-._~" percent-encoded
    (so a comma cannot split the D-Bus array argument). */
juce::String toFileUri (const juce::File& file);

/** Starts showing the file (or a folder itself); false when the file does not exist or no tool
    could be started. */
bool revealFileOnDisk (const juce::File& file);
} // namespace RevealFile
