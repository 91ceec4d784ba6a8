/*
 * Parses XML bytes with expat into a framework XmlElement tree, and refuses documents that cost
 * too much or carry constructs the reader does not take: a document type declaration with an
 * identifier or internal subset, entity declarations, processing instructions, deep nesting, too
 * many nodes, attributes or distinct names. Expat calls the free handlers, which forward through
 * the user data to one TreeBuilder. The builder keeps a stack of open elements and stops the
 * parser at the first limit passed, recording why. parse reports that reason before expat's own
 * error, and parseText and parseFile feed it from a string or a bounded file read.
 */
#include "SafeXml.h"
#include "BoundedFileRead.h"
// Debian's expat is built with DTD support; the header only declares the entity expansion limits
// when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// One open element and the children it has so far. Children are collected here and linked in
// when the element closes: appending to an XmlElement walks its whole child list.
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    // These are in document order and include text elements; they are linked into element only
    // when it closes.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

// Lives for one XML_Parse call inside parse. root is set only when the outermost element closes,
// and problem holds the first reason the parser was stopped.
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p) {}

    std::unique_ptr<juce::XmlElement> root;
    juce::String problem;

    void startElement (const XML_Char* name, const XML_Char** attributes)
    {
        flushText();
        // open.size() counts the ancestors of the starting element, so an element that would sit
        // at depth maxDepth + 1 is refused.
        if ((int) open.size() >= SafeXml::maxDepth)
            return stop ("elements nested deeper than " + juce::String (SafeXml::maxDepth));
        // Both checks stop the parser and record their own reason before returning false.
        if (! countNode() || ! acceptName (name))
            return;

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int count = 0;
        // Expat hands attributes as name/value pairs in one array, ended by a null name.
        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            // A non-empty problem means acceptName already gave its reason; stop keeps the first
            // reason in any case.
            if (++count > SafeXml::maxAttributes || ! acceptName (a[0]))
                return stop (problem.isNotEmpty() ? problem : "too many attributes");
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])),
                                   juce::String::fromUTF8 (a[1]));
        }
        // Only an accepted element is pushed, after all its attributes were taken.
        open.push_back ({ std::move (element), {} });
    }

    void endElement()
    {
        // Text just before the closing tag becomes the last child of the element that closes.
        flushText();
        if (open.empty())
            return;
        auto closing = std::move (open.back());
        open.pop_back();
        // Prepending in reverse keeps each link O(1).
        for (auto it = closing.children.rbegin(); it != closing.children.rend(); ++it)
            closing.element->prependChildElement (it->release());
        // An empty stack means the outermost element has closed, and it becomes the result.
        if (open.empty())
            root = std::move (closing.element);
        else
            open.back().children.push_back (std::move (closing.element));
    }

    void characters (const XML_Char* data, int length)
    {
        // Text outside the root element is dropped. Expat may split one run of text over several
        // calls, so the pieces are joined here and flushed at the next tag.
        if (! open.empty())
            text.append (data, (size_t) length);
    }

    void stop (const juce::String& why)
    {
        if (problem.isEmpty())
            problem = why;
        // The stop cannot be resumed, and it makes XML_Parse return an error status, which is why
        // parse checks problem first.
        XML_StopParser (parser, XML_FALSE);
    }

private:
    // Text that is only white space between elements is not kept, as the framework's parser
    // does not keep it either.
    void flushText()
    {
        if (text.empty())
            return;
        // A kept text element counts against maxElements just like an element does.
        if (text.find_first_not_of (" \t\r\n") != std::string::npos && countNode())
            open.back().children.push_back (
                std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                    juce::String::fromUTF8 (text.data(), (int) text.size()))));
        text.clear();
    }

    bool countNode()
    {
        // Once nodes reaches maxElements, the next element or text node takes it past the limit
        // and stops the parser.
        if (++nodes <= SafeXml::maxElements)
            return true;
        stop ("more than " + juce::String (SafeXml::maxElements) + " elements");
        return false;
    }

    bool acceptName (const XML_Char* name)
    {
        // The framework asserts on names it does not take; expat's rules are wider.
        if (! juce::XmlElement::isValidXmlName (juce::String::fromUTF8 (name)))
        {
            stop ("a name the reader does not take");
            return false;
        }
        // Element and attribute names share one set. A name already seen passes even when the set
        // is full; only a new name past maxNames stops the parse.
        if (names.size() >= (size_t) SafeXml::maxNames && names.count (name) == 0)
        {
            stop ("more than " + juce::String (SafeXml::maxNames) + " different names");
            return false;
        }
        names.insert (name);
        return true;
    }

    XML_Parser parser;
    std::vector<OpenElement> open;
    std::string text;
    std::unordered_set<std::string> names;
    int nodes = 0;
};

// userData is the TreeBuilder that parse registered with XML_SetUserData.
TreeBuilder& builderOf (void* userData) { return *static_cast<TreeBuilder*> (userData); }

void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    builderOf (userData).startElement (name, attributes);
}

void XMLCALL onEnd (void* userData, const XML_Char*) { builderOf (userData).endElement(); }

void XMLCALL onText (void* userData, const XML_Char* data, int length)
{
    builderOf (userData).characters (data, length);
}

void XMLCALL onDoctype (void* userData,
                        const XML_Char*,
                        const XML_Char* systemId,
                        const XML_Char* publicId,
                        int hasInternalSubset)
{
    // A bare declaration naming only the root, with no identifiers and no internal subset, is let
    // through.
    if (systemId != nullptr || publicId != nullptr || hasInternalSubset != 0)
        builderOf (userData).stop ("a document type declaration");
}

void XMLCALL onEntityDeclaration (void* userData,
                                  const XML_Char*,
                                  int,
                                  const XML_Char*,
                                  int,
                                  const XML_Char*,
                                  const XML_Char*,
                                  const XML_Char*,
                                  const XML_Char*)
{
    builderOf (userData).stop ("an entity declaration");
}

void XMLCALL onInstruction (void* userData, const XML_Char*, const XML_Char*)
{
    builderOf (userData).stop ("a processing instruction");
}

// Frees the parser on every return path of parse.
struct ParserDeleter
{
    void operator() (XML_Parser p) const { XML_ParserFree (p); }
};
} // namespace

namespace SafeXml
{
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size, juce::String* problem)
{
    auto report = [problem] (const juce::String& why) {
        if (problem != nullptr)
            *problem = why;
        return nullptr;
    };
    // XML_Parse takes its length as an int.
    if (size > (size_t) std::numeric_limits<int>::max())
        return report ("too large");

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate (nullptr));
    if (parser == nullptr)
        return report ("out of memory");
    limitEntityExpansion (parser.get());

    TreeBuilder builder (parser.get());
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler (parser.get(), onText);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetProcessingInstructionHandler (parser.get(), onInstruction);

    const auto status =
        XML_Parse (parser.get(), static_cast<const char*> (data), (int) size, XML_TRUE);
    // The builder's reason comes first, because a stopped parse fails with expat's abort code
    // rather than the cause.
    if (builder.problem.isNotEmpty())
        return report (builder.problem);
    if (status != XML_STATUS_OK || builder.root == nullptr)
        return report (juce::String (XML_ErrorString (XML_GetErrorCode (parser.get())))
                       + " at line "
                       + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())));
    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, juce::String* problem)
{
    // Named with an encoding in its declaration or not, the text is handed over as UTF-8.
    auto body = text.trimStart();
    // The declaration is dropped because its encoding could name something other than the UTF-8
    // handed over; without a declaration, expat reads the bytes as UTF-8.
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);
    const auto* utf8 = body.toRawUTF8();
    // strlen ends the input at the first zero byte of the UTF-8 text.
    return parse (utf8, std::strlen (utf8), problem);
}

std::unique_ptr<juce::XmlElement>
parseFile (const juce::File& file, juce::int64 maxBytes, juce::String* problem)
{
    // The read is capped at maxBytes. Its problem passes through as it stands, while a parse
    // failure gets the file's path in front.
    auto read = BoundedFileRead::read (file, maxBytes);
    if (! read.ok())
    {
        if (problem != nullptr)
            *problem = read.problem;
        return nullptr;
    }
    juce::String why;
    auto root = parse (read.data.getData(), read.data.getSize(), &why);
    if (root == nullptr && problem != nullptr)
        *problem = file.getFullPathName() + ": " + why;
    return root;
}

void limitEntityExpansion (XML_ParserStruct* parser)
{
    // Parameter entities are never parsed, so no external DTD subset is loaded.
    XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // A document without entities expands by a factor of 1; past the first 64 KB nothing may
    // grow by more than its own size again.
    XML_SetBillionLaughsAttackProtectionActivationThreshold (parser, 64 * 1024);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification (parser, 2.0f);
}
} // namespace SafeXml
