#include "MainWindow.h"
#include "MainContentComponent.h"
#include "core/Settings.h"

MainWindow::MainWindow()
    : juce::DocumentWindow (
        PLEXA2_PRODUCT_NAME, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (1100, 640, 10000, 10000);
    setContentOwned (new MainContentComponent(), true);
    // The content asks for at most 1024x800 of the display; the window keeps its minimum size.
    centreWithSize (juce::jmax (1100, getWidth()), juce::jmax (640, getHeight()));

    auto state = Settings::getWindowPosition();
    if (state.isNotEmpty())
        restoreWindowStateFromString (state);
    setVisible (true);
}

MainWindow::~MainWindow()
{
    Settings::setWindowPosition (getWindowStateAsString());
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
