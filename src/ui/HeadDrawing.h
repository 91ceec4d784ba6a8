#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing of the head band's buttons; the look and feel supplies the colours. */
namespace HeadDrawing
{
    void drawHeadButton (juce::Graphics& g, juce::Button& button, bool isMouseOver, bool isButtonDown);
}
