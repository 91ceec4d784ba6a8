#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A tree the keyboard works as the mouse does: one stop of the Tab order (its inner viewport
    takes no focus, so the arrows move the selection rather than the scroll bars), the first row
    selected when Tab reaches it with nothing selected, and the accent ring while it has the
    focus. The base of the explorers. Message thread. */
class KeyboardTree : public juce::TreeView
{
public:
    KeyboardTree();

    void paintOverChildren (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE (KeyboardTree)
};
