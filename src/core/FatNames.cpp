#include "FatNames.h"
#include <cstring>

namespace FatNames
{
juce::String toFatName (const juce::String& name)
{
    static constexpr const char* refused = ":*?\"<>|";
    juce::String result;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        const bool bad = c < 32 || c == '/' || c == '\\'
                         || (c < 128 && std::strchr (refused, (int) c) != nullptr);
        result += bad ? (juce::juce_wchar) '_' : c;
    }
    if (result == "." || result == "..")
        return "_";
    return result;
}

juce::String toDeviceName (const juce::String& name)
{
    auto safe = toFatName (name);
    // FAT silently drops trailing dots and spaces: "Live." would be written as "Live" while the
    // set file or playlist still says "Live.".
    int end = safe.length();
    while (end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' '))
        --end;
    if (end < safe.length())
        safe = safe.substring (0, end) + juce::String::repeatedString ("_", safe.length() - end);
    // A leading dot hides the entry: the target scan skips it, so the song could never be found
    // again. The dots become '_' one for one, so the same name always gives the same result.
    int dots = 0;
    while (dots < safe.length() && safe[dots] == '.')
        ++dots;
    if (dots > 0)
        safe = juce::String::repeatedString ("_", dots) + safe.substring (dots);
    return safe.isEmpty() ? juce::String ("_") : safe;
}
} // namespace FatNames
