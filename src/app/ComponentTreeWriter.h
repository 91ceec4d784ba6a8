#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes the visible component tree to a text file for the end-to-end tests, which drive the
    real window and find components by name instead of by pixel.

    The application owns one only when the environment variable PLEXA2_UI_TREE names the file.
    Every desktop component (the main window, popup menus, tooltips) and every visible child is
    one line, parents before their children, with tab-separated fields:

        depth  class  x  y  w  h  name  componentID  state

    depth is 0 for a desktop component; x y w h are screen bounds; class is the demangled type
    name; name and ID have tabs and line breaks replaced by spaces; state is a space-separated
    list of "on" (a button's toggle state), "hover" (the mouse is over it or a child),
    "focused", "disabled" and "window=N" (the native window of a desktop component, decimal).

    The file is replaced atomically (written beside it, then renamed) whenever the text changed,
    checked every 100 ms. Threads: message thread only. */
class ComponentTreeWriter final : private juce::Timer
{
public:
    explicit ComponentTreeWriter (const juce::File& target);
    ~ComponentTreeWriter() override;

    /** The name of the environment variable that asks for the tree file. */
    static constexpr const char* environmentVariable = "PLEXA2_UI_TREE";

    /** The tree as it is now, in the file's format. */
    static juce::String describeDesktop();

    /** Writes the tree now if it changed since the last write; false if the write failed. */
    bool writeIfChanged();

private:
    void timerCallback() override;

    const juce::File target;
    juce::String lastWritten;
    bool lastWriteFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentTreeWriter)
};
