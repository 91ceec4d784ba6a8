/*
 * Turns a PrintableFile into one HTML string and hands it to the system. toHtml wraps the escaped
 * title and each element's markup. elementToHtml recurses into table cells. open writes the text
 * to a temporary file through writeToTemporaryFile and starts it.
 */
#include "PrintableFile.h"

juce::String PrintableFile::escape (const juce::String& text)
{
    // The ampersand goes first. Replaced later, it would turn the "&" of an "&lt;" already
    // inserted into "&amp;lt;".
    return text.replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .replace ("\"", "&quot;")
        .replace ("'", "&#39;");
}

juce::String PrintableFile::elementToHtml (const Element& element)
{
    switch (element.type)
    {
        case Element::paragraph:
            return "<p>" + escape (element.text) + "</p>";
        case Element::boldParagraph:
            return "<p style='font-weight:bold;'>" + escape (element.text) + "</p>";
        case Element::heading:
            return "<h1>" + escape (element.text) + "</h1>";
        case Element::table:
        {
            juce::String html ("<table>");
            for (const auto& row : element.rows)
            {
                html << "<tr>";
                for (const auto& cell : row)
                    html << "<td>" << elementToHtml (cell) << "</td>";
                html << "</tr>";
            }
            return html + "</table>";
        }
        default:
            // An element of any other type adds nothing to the document.
            return {};
    }
}

juce::String PrintableFile::toHtml() const
{
    juce::String html;
    html << "<html>"
         << "<head>"
         << "<title>" << escape (title) << "</title>"
         << "</head>"
         << "<body>";
    for (const auto& element : elements)
        html << elementToHtml (element);
    return html + "</body>" + "</html>";
}

juce::File PrintableFile::writeToTemporaryFile() const
{
    auto file = juce::File::createTempFile (".html");
    // An empty File stands for a failed write; open checks for it before starting anything.
    return file.replaceWithText (toHtml()) ? file : juce::File();
}

bool PrintableFile::open() const
{
    auto file = writeToTemporaryFile();
    return file != juce::File() && file.startAsProcess();
}
