#include "DeviceNames.h"
#include <locale.h>
#include <set>
#include <string>
#include <wctype.h>

namespace DeviceNames
{
namespace
{
    /** Letter case folded as FAT does it, beyond ASCII too: the process's own locale is
        usually "C", whose case tables know ASCII only. */
    juce::juce_wchar foldCase (juce::juce_wchar c)
    {
        static const locale_t unicode = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", locale_t());
        if (c < 128 || unicode == locale_t())
            return juce::CharacterFunctions::toLowerCase (c);
        return (juce::juce_wchar)::towlower_l ((wint_t) c, unicode);
    }

    std::u32string keyOf (const juce::String& name, const juce::String& extension)
    {
        const auto whole = name + extension;
        std::u32string key;
        for (auto p = whole.getCharPointer(); ! p.isEmpty();)
            key.push_back ((char32_t) foldCase (p.getAndAdvance()));
        return key;
    }
} // namespace

juce::String counterSuffix (int number) { return "(" + juce::String (number) + ")"; }

juce::StringArray makeDistinct (const juce::Array<Entry>& entries)
{
    return makeDistinct (entries, {});
}

juce::String foldedName (const juce::String& name)
{
    const auto key = keyOf (name, {});
    juce::String folded;
    folded.preallocateBytes (key.size() * 2);
    for (auto c : key)
        folded += (juce::juce_wchar) c;
    return folded;
}

juce::StringArray makeDistinct (const juce::Array<Entry>& entries, const juce::StringArray& taken)
{
    std::set<std::u32string> wanted, given;
    for (auto& t : taken)
    {
        wanted.insert (keyOf (t, {}));
        given.insert (keyOf (t, {}));
    }
    for (auto& e : entries)
        wanted.insert (keyOf (e.name, e.extension));

    juce::StringArray chosen;
    juce::Array<int> renamed;
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries.getReference (i);
        // The first entry of a name keeps it; the later ones are renamed once every name that
        // is kept is known, so a renamed entry never takes a name another entry asks for.
        if (given.insert (keyOf (e.name, e.extension)).second)
            chosen.add (e.name);
        else
        {
            chosen.add ({});
            renamed.add (i);
        }
    }
    for (auto i : renamed)
    {
        const auto& e = entries.getReference (i);
        for (int n = 2;; ++n)
        {
            auto candidate = e.name + counterSuffix (n);
            auto key = keyOf (candidate, e.extension);
            if (wanted.count (key) == 0 && given.insert (key).second)
            {
                chosen.set (i, candidate);
                break;
            }
        }
    }
    return chosen;
}
} // namespace DeviceNames
