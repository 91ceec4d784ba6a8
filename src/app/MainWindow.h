#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The single document window. Its close button asks the application to quit; it stores its
    position under "listWindowPos" when deleted. The desktop's keys work wherever the focus is:
    Ctrl+Q quits as the close button does, F1 opens the User Manual page. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Where a window of bounds `wanted` (its content, without the frame the window manager adds)
        goes on these displays' usable areas: onto the display it overlaps most (the first one
        when it overlaps none), no larger than that display and never below `minimum`, with its
        frame inside the display. A display smaller than the minimum still shows the frame's top
        edge and the top left of the content (the title bar and the head band), so the window can
        be seen and moved. */
    static juce::Rectangle<int> placeOnDisplays (juce::Rectangle<int> wanted,
                                                 const juce::Array<juce::Rectangle<int>>& userAreas,
                                                 juce::Point<int> minimum,
                                                 juce::BorderSize<int> frame);

    static constexpr int minimumWidth = 1100, minimumHeight = 640;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
