#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A titled group box: a title band across the top, a 16-pixel strip along the right edge, and
    the components added to it laid out by their owner inside getContentArea().
    Threads: message thread only. */
class AreaGroupComponent final : public juce::Component
{
public:
    static constexpr int titleHeight = 24;
    static constexpr int stripWidth = 16;

    explicit AreaGroupComponent (const juce::String& title);

    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }

    /** The space kept between the frame and the content, on every side (default 8). */
    void setMargins (int newMargins);
    int getMargins() const noexcept { return margins; }

    /** Below the title band, left of the strip, inside the margins. */
    juce::Rectangle<int> getContentArea() const;

    void paint (juce::Graphics&) override;

private:
    juce::String title;
    int margins = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaGroupComponent)
};
