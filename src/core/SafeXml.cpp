#include "SafeXml.h"

namespace SafeXml
{
bool hasOnlySafeInstructions (const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);
    return ! body.contains ("<?");
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;
    auto text = file.loadFileAsString();
    if (! hasOnlySafeInstructions (text))
        return nullptr;
    return juce::parseXML (text);
}
} // namespace SafeXml
