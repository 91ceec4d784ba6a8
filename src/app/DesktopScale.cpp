/*
 * Works out the scale the desktop settings ask for and raises JUCE's global scale factor to match.
 * fromSettings takes the larger of GDK_SCALE and Xft.dpi / 96, and readXResources supplies the X
 * resource text. apply divides the wanted scale by the primary display's own scale and sets the
 * factor only when that raises it.
 */
#include "DesktopScale.h"
#include <X11/Xlib.h>

namespace DesktopScale
{
double fromSettings (const juce::String& gdkScale, const juce::String& xResources)
{
    double scale = 1.0;
    const auto gdk = gdkScale.trim();
    // Only plain digits count, clamped to 1 to 8: "2" gives 2, while "1.5" and "-1" are ignored.
    if (gdk.containsOnly ("0123456789") && gdk.isNotEmpty())
        scale = juce::jmax (scale, (double) juce::jlimit (1, 8, gdk.getIntValue()));

    for (const auto& line : juce::StringArray::fromLines (xResources))
    {
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
        if (name != "Xft.dpi")
            continue;
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        const auto dpi = value.getDoubleValue();
        // A value is accepted from 48 to 960 dpi; 144 dpi gives 1.5. When several Xft.dpi lines
        // are present, the largest one wins.
        if (value.containsOnly ("0123456789.") && dpi >= 48.0 && dpi <= 960.0)
            scale = juce::jmax (scale, dpi / 96.0);
    }
    return scale;
}

juce::String readXResources()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::String text;
    // The string belongs to the display, so it is copied before XCloseDisplay.
    if (const char* resources = XResourceManagerString (display))
        text = juce::String (juce::CharPointer_UTF8 (resources));
    XCloseDisplay (display);
    return text;
}

void apply()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto wanted = fromSettings (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}),
                                      readXResources());
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();
    const auto found = primary != nullptr && primary->scale > 0.0 ? primary->scale : 1.0;
    // The factor is the ratio to what JUCE already applies: wanting 2 on a display JUCE found at
    // 1.25 sets 1.6. The 0.01 margin ignores rounding noise, and the factor is never lowered.
    if (wanted > found + 0.01)
        desktop.setGlobalScaleFactor ((float) (wanted / found));
}
} // namespace DesktopScale
