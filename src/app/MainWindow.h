#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The single document window. Its close button asks the application to quit; it stores its
    position under "listWindowPos" when deleted. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
