#pragma once

#include <juce_core/juce_core.h>

/** A description document: a title and an ordered list of elements (plain and bold paragraphs,
    headings and tables whose cells are elements), written as HTML and opened with the system's
    default program. Every text is escaped, so names from the library cannot inject markup.
    Threads: message thread only. */
class PrintableFile final
{
public:
    struct Element
    {
        enum Type
        {
            paragraph,
            boldParagraph,
            heading,
            table
        };

        Type type = paragraph;
        juce::String text;
        std::vector<std::vector<Element>> rows;
    };

    explicit PrintableFile (const juce::String& documentTitle) : title (documentTitle) {}

    void addParagraph (const juce::String& text)
    {
        elements.push_back ({ Element::paragraph, text, {} });
    }
    void addBoldParagraph (const juce::String& text)
    {
        elements.push_back ({ Element::boldParagraph, text, {} });
    }
    void addHeading (const juce::String& text)
    {
        elements.push_back ({ Element::heading, text, {} });
    }
    void addTable (std::vector<std::vector<Element>> rows)
    {
        elements.push_back ({ Element::table, {}, std::move (rows) });
    }

    /** The whole document as HTML. */
    juce::String toHtml() const;
    /** Writes the HTML to a new temporary ".html" file; the file, or none when writing failed. */
    juce::File writeToTemporaryFile() const;
    /** Writes the document and opens it with the system's default program. */
    bool open() const;

    static juce::String escape (const juce::String& text);

    const juce::String title;
    std::vector<Element> elements;

private:
    static juce::String elementToHtml (const Element& element);

    JUCE_LEAK_DETECTOR (PrintableFile)
};
