#pragma once

#include <juce_core/juce_core.h>

/** How plexa2-cli turns what it finds on disks and in project files into its output: names
    made safe for one line of text, lengths, strictly read numbers, and the names a listing
    would otherwise lose.

    Threads: any; nothing is kept. */
class CliText final
{
public:
    /** The text on one line: line feeds, carriage returns, tabs and the other control
        characters become "\n", "\r", "\t" and "\xNN". */
    static juce::String escape (const juce::String& text);

    /** One line of a job report (markup already removed) as lines of text: a job's line is
        escaped whole; an error line ("    " + message) keeps its message and its file on two
        lines, as the report shows them, each escaped. */
    static juce::StringArray reportLines (const juce::String& line);

    /** Raw bytes of a file name, with every byte that is not part of valid UTF-8 (and every
        control character) written as "\xNN". */
    static juce::String escapeBytes (const char* bytes);

    /** True when the bytes are valid UTF-8 (overlong forms, surrogates and code points past
        U+10FFFF are not). */
    static bool isValidUtf8 (const char* bytes);

    /** The paths (relative to the folder, escaped) of every file or folder under it whose name
        is not valid UTF-8: such a name cannot be opened through a text path, so a scan never
        sees it. Folders with such names are not entered; at most maxDepth levels are read. */
    static juce::StringArray findUnreadableNames (const juce::File& folder, int maxDepth = 8);

    /** "m:ss" / "h:mm:ss" for a length in seconds; "invalid length" for one that is not a
        finite number from 0 to maxSeconds. */
    static juce::String formatLength (double seconds, double maxSeconds);

    /** A length for JSON: the number when it is finite, else null (JSON has no infinity). */
    static juce::var lengthToJson (double seconds);

    /** Reads a whole decimal integer (an optional "-" and digits only, no spaces) within
        [low, high]; false for anything else, however many digits it has. */
    static bool parseInteger (const juce::String& text, int low, int high, int& value);
};
