#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Greyed controls and menu entries that say why they are greyed: a disabled button shows the
    reason as its tooltip and gets its own tooltip back once enabled; a disabled menu entry shows
    the reason when the pointer rests on it.
    Threads: message thread only. */
namespace GreyedReason
{
/** Enables or disables `button`; while it is disabled its tooltip is `whyNot`. Its own tooltip,
    kept in its properties, comes back when it is enabled (or disabled with no reason given); a
    tooltip set in the meantime becomes its own tooltip. */
void setEnabled (juce::Button& button, bool enabled, const juce::String& whyNot);

/** A greyed menu entry drawn like any other; its tooltip is `whyNot`. The entry keeps `text` and
    `itemID`, so the menu still reads the same; the component showing it has the ID
    "greyedEntry:" + text. */
juce::PopupMenu::Item
makeGreyedMenuItem (const juce::String& text, int itemID, const juce::String& whyNot);
} // namespace GreyedReason
