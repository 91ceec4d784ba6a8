#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Starts drags from a component through the DragDropHelper_Container above it. A drag never
    starts without a description, without a container, or while another drag runs; drags are
    never allowed out of the program's windows.
    Threads: message thread only. */
class DragDropHelper_Source final
{
public:
    explicit DragDropHelper_Source (juce::Component& sourceComponent) : source (sourceComponent) {}

    /** Starts a drag of the description, showing the given image (or a snapshot of the source
        when it is invalid). Returns whether a drag started. */
    bool startDrag (const juce::var& description, const juce::ScaledImage& image = {});

private:
    juce::Component& source;

    JUCE_DECLARE_NON_COPYABLE (DragDropHelper_Source)
};
