#include "MainWindow.h"
#include "MainContentComponent.h"
#include "core/Settings.h"

MainWindow::MainWindow()
    : juce::DocumentWindow (
        PLEXA2_PRODUCT_NAME, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, 10000, 10000);
    setContentOwned (new MainContentComponent(), true);
    // The content asks for at most 1024x800 of the display; the window keeps its minimum size.
    centreWithSize (juce::jmax (minimumWidth, getWidth()), juce::jmax (minimumHeight, getHeight()));

    auto state = Settings::getWindowPosition();
    if (state.isNotEmpty())
        restoreWindowStateFromString (state);
    // A position stored on another screen (a larger one, or one no longer connected) comes back
    // onto the displays there are now.
    if (! isFullScreen() && ! isMinimised())
    {
        juce::Array<juce::Rectangle<int>> areas;
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            areas.add (display.userArea);
        // Until the window manager has framed the window its frame is unknown: a title bar of
        // the usual height is assumed, so that it stays on screen.
        juce::BorderSize<int> frame (32, 0, 0, 0);
        if (auto* peer = getPeer())
            if (auto border = peer->getFrameSizeIfPresent())
                frame = *border;
        if (! areas.isEmpty())
            setBounds (
                placeOnDisplays (getBounds(), areas, { minimumWidth, minimumHeight }, frame));
    }
    setVisible (true);
}

juce::Rectangle<int>
MainWindow::placeOnDisplays (juce::Rectangle<int> wanted,
                             const juce::Array<juce::Rectangle<int>>& userAreas,
                             juce::Point<int> minimum,
                             juce::BorderSize<int> frame)
{
    if (userAreas.isEmpty())
        return wanted;
    auto area = userAreas.getFirst();
    int largestOverlap = 0;
    for (const auto& candidate : userAreas)
    {
        const auto overlap = frame.addedTo (wanted).getIntersection (candidate);
        const auto size = overlap.getWidth() * overlap.getHeight();
        if (size > largestOverlap)
        {
            largestOverlap = size;
            area = candidate;
        }
    }

    // The content's room on that display, inside the frame.
    const auto room = frame.subtractedFrom (area);
    const auto width = juce::jmax (minimum.x, juce::jmin (wanted.getWidth(), room.getWidth()));
    const auto height = juce::jmax (minimum.y, juce::jmin (wanted.getHeight(), room.getHeight()));
    // Too large for the display: the top left stays on it, where the title bar and head band are.
    const auto x = width > room.getWidth()
                       ? room.getX()
                       : juce::jlimit (room.getX(), room.getRight() - width, wanted.getX());
    const auto y = height > room.getHeight()
                       ? room.getY()
                       : juce::jlimit (room.getY(), room.getBottom() - height, wanted.getY());
    return { x, y, width, height };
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

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys no control used come up to the window.
    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
    {
        closeButtonPressed();
        return true;
    }
    if (key == juce::KeyPress (juce::KeyPress::F1Key))
    {
        if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
            content->openUserManual();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}
