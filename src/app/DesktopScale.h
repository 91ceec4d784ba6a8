#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The size the desktop asks windows to be drawn at. JUCE reads the display's scale from the
    XSETTINGS window scaling factor and the monitor's own dots per inch; desktops that set only
    GDK_SCALE or the X resource Xft.dpi (most window managers outside GNOME, and remote sessions)
    were drawn at 1x, tiny on a high-density screen. Message thread only. */
namespace DesktopScale
{
/** The scale GDK_SCALE (a whole number) and Xft.dpi (dots per inch, 96 being 1x) ask for, the
    larger of the two; 1 when neither is set or readable. */
double fromSettings (const juce::String& gdkScale, const juce::String& xResources);

/** The X resources of the display (its RESOURCE_MANAGER text), empty without a display. */
juce::String readXResources();

/** Sets the global scale factor so the windows are drawn at the desktop's scale, on top of the
    one JUCE found itself for the display (never smaller). Call before the first window. */
void apply();
} // namespace DesktopScale
