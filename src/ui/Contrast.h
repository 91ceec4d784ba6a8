#pragma once

#include <juce_graphics/juce_graphics.h>

/** The contrast of a text or an icon against its background, as the web's accessibility
    guidelines (WCAG 2) measure it: 1 for equal colours up to 21 for black on white. Text needs
    4.5 to be read comfortably. Pure functions, callable from any thread. */

/** The relative luminance of an opaque colour, 0 (black) to 1 (white): the sRGB channels
    linearised and weighted 0.2126, 0.7152 and 0.0722. The colour's alpha is ignored. */
double relativeLuminance (juce::Colour colour);

/** The contrast ratio of `foreground` drawn on `background`. A foreground that is not opaque is
    first composited over the background, as it is on screen; the background is taken as opaque.
    The order of the two does not matter for opaque colours. */
double contrastRatio (juce::Colour foreground, juce::Colour background);
