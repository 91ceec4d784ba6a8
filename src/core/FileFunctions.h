#pragma once

#include <juce_events/juce_events.h>

/** Creates the directory and any missing parents. Unless silent, a failure is shown as a warning
    titled "Error". Message thread only when not silent. */
bool createDirectoryRecursively (const juce::File& dir, bool silent);

/** Shows the message for a file result code (FileResult::DirectoryNotCreated, FileNotSaved,
    FileNotFound); other codes show nothing. Message thread only. */
void showFileErrorMessage (int kind,
                           const juce::String& title,
                           const juce::String& text,
                           const juce::String& path);
