#pragma once

#include <juce_core/juce_core.h>

/** Reads XML files that come from outside (project files, device files, settings) without the
    framework parser's known traps: files larger than the limit, and any processing instruction
    other than the XML declaration (the parser loops for ever on one followed by text inside an
    element), are refused. Any thread. */
namespace SafeXml
{
/** True when the text holds no processing instruction other than a leading declaration. */
bool hasOnlySafeInstructions (const juce::String& text);

/** The document element, or nullptr when the file is missing, too large, refused or not
    well-formed. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                             juce::int64 maxBytes = 4 * 1024 * 1024);
} // namespace SafeXml
