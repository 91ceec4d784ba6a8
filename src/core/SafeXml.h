#pragma once

#include <juce_core/juce_core.h>

struct XML_ParserStruct;

/** Reads XML that comes from outside (project files, device files, the settings, import
    sessions) into a juce::XmlElement tree without the framework parser's traps. The document is
    parsed by expat, which does not recurse per element, and the tree is built without recursion
    either. Refused as not well-formed:
    - elements nested deeper than maxDepth, more than maxElements nodes, more than maxNames
      different element and attribute names, more than maxAttributes on one element;
    - any document type declaration with an internal subset or an external identifier, so no
      entity is ever declared, expanded or fetched from another file;
    - any processing instruction besides the XML declaration (none of our formats writes one,
      and the framework's own parser, which still reads the settings file once it passed here,
      loops on some).
    Threads: any. */
namespace SafeXml
{
/** Far above any file we or the devices write (they nest fewer than ten levels). */
inline constexpr int maxDepth = 256;
inline constexpr int maxElements = 200000;
inline constexpr int maxNames = 1024;
inline constexpr int maxAttributes = 256;
inline constexpr juce::int64 defaultMaxBytes = 4 * 1024 * 1024;

/** The document element of the bytes, or nullptr when they are not an acceptable document; the
    reason then goes to `problem` when given. */
std::unique_ptr<juce::XmlElement>
parse (const void* data, size_t size, juce::String* problem = nullptr);

/** The same for a text held in memory (such as an XML value stored in the settings). */
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text,
                                             juce::String* problem = nullptr);

/** The document element of a file read with BoundedFileRead (a regular file of at most
    `maxBytes`), or nullptr when the file is missing, special, too large, or not acceptable. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                             juce::int64 maxBytes = defaultMaxBytes,
                                             juce::String* problem = nullptr);

/** For readers that drive expat themselves: bounds what internal entities may expand to (a
    document of nested entity references would otherwise grow without limit) and keeps
    parameter entities and external subsets unread. Install no external entity handler on such
    a parser. */
void limitEntityExpansion (XML_ParserStruct* parser);
} // namespace SafeXml
