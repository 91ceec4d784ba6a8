/*
 * Turns text and raw file-name bytes into a printable single-line form, checks UTF-8 by hand,
 * finds names under a folder that are not valid UTF-8, formats lengths and reads integers
 * strictly. validSequenceLength is the one UTF-8 rule shared by isValidUtf8, escapeBytes and,
 * through isValidUtf8, the directory walk in collectUnreadable. escapeControl and hexByte give
 * every escaping path the same "\n", "\r", "\t" and "\xNN" spellings. Nothing is kept between
 * calls.
 */
#include "CliText.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include <cmath>
#include <dirent.h>

namespace
{
// The mask keeps one byte and the padding keeps two digits: 0x1b becomes "\x1B" and 0x7 becomes
// "\x07".
juce::String hexByte (unsigned int byte)
{
    return "\\x"
           + juce::String::toHexString ((int) (byte & 0xff)).paddedLeft ('0', 2).toUpperCase();
}

juce::String escapeControl (juce::juce_wchar c)
{
    switch (c)
    {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return hexByte ((unsigned int) c);
    }
}

// DEL (0x7f) is escaped along with the C0 controls; characters from 0x80 up, including non-ASCII
// letters, pass through unchanged.
bool isControl (juce::juce_wchar c) { return c < 0x20 || c == 0x7f; }

/** The length of the valid UTF-8 sequence at p, or 0 when there is none. */
int validSequenceLength (const unsigned char* p)
{
    const auto b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    juce::uint32 code = 0, minimum = 0;
    // The lead byte sets the length and the smallest code point that length may carry; a
    // continuation byte (10xxxxxx) or a byte of 0xf8 or more as lead gives 0.
    if ((b & 0xe0) == 0xc0)
    {
        length = 2;
        code = b & 0x1f;
        minimum = 0x80;
    }
    else if ((b & 0xf0) == 0xe0)
    {
        length = 3;
        code = b & 0x0f;
        minimum = 0x800;
    }
    else if ((b & 0xf8) == 0xf0)
    {
        length = 4;
        code = b & 0x07;
        minimum = 0x10000;
    }
    else
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80) // also stops at the terminating zero
            return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    // C0 80 decodes to 0, which is below that length's minimum of 0x80, so it is rejected as
    // overlong; ED A0 80 decodes to 0xD800, a surrogate, and is rejected too.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

void collectUnreadable (const juce::File& folder,
                        const juce::String& relative,
                        int depthLeft,
                        juce::StringArray& found)
{
    // A folder that cannot be opened adds nothing and ends this branch of the walk.
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return;
    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;
        if (! CliText::isValidUtf8 (name))
        {
            // An invalid name is reported with its bytes escaped and is never entered, because no
            // String path can be built for it.
            found.add (relative + CliText::escapeBytes (name));
            continue;
        }
        // Only entries the file system reports as DT_DIR are entered, so where it reports
        // DT_UNKNOWN the subfolders are not searched; with depthLeft at 1 a folder's entries are
        // listed but its subfolders are not entered.
        if (depthLeft > 1 && entry->d_type == DT_DIR)
        {
            auto text = juce::String::fromUTF8 (name);
            // relative grows by each folder name plus "/", so names two levels down are reported
            // as "a/b/name".
            collectUnreadable (
                childFileNamed (folder, text), relative + text + "/", depthLeft - 1, found);
        }
    }
    ::closedir (dir);
}
} // namespace

juce::String CliText::escape (const juce::String& text)
{
    juce::String result;
    // Iterates by code point, so only the characters isControl picks are changed.
    for (auto c : text)
        result << (isControl (c) ? escapeControl (c) : juce::String::charToString (c));
    return result;
}

juce::StringArray CliText::reportLines (const juce::String& line)
{
    // Only a line indented by four spaces that holds a line feed is split, at the first one: "
    // Cannot write\n/x.wav" becomes "    Cannot write" and "    /x.wav"; any later line feeds are
    // escaped.
    if (! line.startsWith ("    ") || ! line.containsChar ('\n'))
        return juce::StringArray (escape (line));
    return { escape (line.upToFirstOccurrenceOf ("\n", false, false)),
             "    " + escape (line.fromFirstOccurrenceOf ("\n", false, false)) };
}

juce::String CliText::escapeBytes (const char* bytes)
{
    juce::String result;
    auto* p = reinterpret_cast<const unsigned char*> (bytes);
    while (*p != 0)
    {
        const auto length = validSequenceLength (p);
        // An invalid byte is written as \xNN and skipped on its own, so the next byte is tried as
        // the start of a new sequence.
        if (length == 0)
        {
            result << hexByte (*p++);
            continue;
        }
        auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (p), length);
        // Only single-byte sequences can be control characters; longer valid sequences are copied
        // as decoded text.
        result << (length == 1 && isControl (*p) ? escapeControl (*p) : text);
        p += length;
    }
    return result;
}

bool CliText::isValidUtf8 (const char* bytes)
{
    auto* p = reinterpret_cast<const unsigned char*> (bytes);
    while (*p != 0)
    {
        const auto length = validSequenceLength (p);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

juce::StringArray CliText::findUnreadableNames (const juce::File& folder, int maxDepth)
{
    juce::StringArray found;
    collectUnreadable (folder, {}, maxDepth, found);
    // Sorted case-sensitively, so the order of the output does not depend on the order readdir
    // returns.
    found.sort (false);
    return found;
}

juce::String CliText::formatLength (double seconds, double maxSeconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0 || seconds > maxSeconds)
        return "invalid length";
    // The cast drops the fraction: 59.9 seconds is shown as 59.
    return formatDuration ((juce::int64) seconds);
}

juce::var CliText::lengthToJson (double seconds)
{
    return std::isfinite (seconds) ? juce::var (seconds) : juce::var();
}

bool CliText::parseInteger (const juce::String& text, int low, int high, int& value)
{
    // The sign is removed before the digit check, so "-" alone leaves no digits and fails, while
    // "+5" and " 5" fail the digit check.
    auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return false;
    // Leading zeros aside, more than ten digits is out of any int range.
    digits = digits.trimCharactersAtStart ("0");
    // After trimming, "0000" is empty, which getLargeIntValue reads as 0; ten digits always fit in
    // 64 bits, so the range check sees the true value, and "-2147483648" is accepted when low
    // allows it.
    if (digits.length() > 10)
        return false;
    auto number = digits.getLargeIntValue();
    if (text.startsWithChar ('-'))
        number = -number;
    if (number < low || number > high)
        return false;
    value = (int) number;
    return true;
}
