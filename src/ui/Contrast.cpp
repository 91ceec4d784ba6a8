#include "Contrast.h"

namespace
{
/** One sRGB channel, 0 to 255, to linear light 0 to 1. */
double linearise (double channel)
{
    const auto c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double luminanceOf (double red, double green, double blue)
{
    return 0.2126 * linearise (red) + 0.7152 * linearise (green) + 0.0722 * linearise (blue);
}
} // namespace

double relativeLuminance (juce::Colour colour)
{
    return luminanceOf (colour.getRed(), colour.getGreen(), colour.getBlue());
}

double contrastRatio (juce::Colour foreground, juce::Colour background)
{
    // Blended channel by channel as the screen shows it, without rounding to whole steps.
    const auto alpha = foreground.getAlpha() / 255.0;
    auto blend = [alpha] (juce::uint8 front, juce::uint8 back) {
        return front * alpha + back * (1.0 - alpha);
    };
    const auto a = luminanceOf (blend (foreground.getRed(), background.getRed()),
                                blend (foreground.getGreen(), background.getGreen()),
                                blend (foreground.getBlue(), background.getBlue()));
    const auto b = relativeLuminance (background);
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}
