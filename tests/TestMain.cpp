#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#if JUCE_MODULE_AVAILABLE_juce_graphics
#include <juce_graphics/juce_graphics.h>
#endif
#if PLEXA2_TEST_CREATE_WM_ATOMS
#include "WindowManagerAtoms.h"
// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
std::atomic<bool> testsRunning { false };

/** Turns every failed assertion into a failure of the test that hit it, on whatever thread it
    was hit. The test build keeps JUCE's assertions, its message-thread checks and the leak
    detector: a leak is reported by a static destructor once the tests have ended, so it ends
    the process with a failure status instead. Other log lines go to stderr as before. */
class AssertionLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            return;
        }
        if (testsRunning)
        {
            // The assertion names JUCE's line; the backtrace shows which of our calls hit it.
            ADD_FAILURE() << message << "\n" << juce::SystemStats::getStackBacktrace();
            return;
        }
        std::fprintf (stderr, "%s (outside any test, e.g. a leaked object)\n", message.toRawUTF8());
        std::fflush (stderr);
        std::_Exit (3);
    }
};
} // namespace

#if PLEXA2_TEST_CREATE_WM_ATOMS
/** Lets tests put real windows on a bare X server (see WindowManagerAtoms.h). The connection
    stays open for the whole run so that the atoms live at least as long as the tests. */
static void createWindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        for (auto* name : windowManagerAtoms)
            XInternAtom (display, name, False);
        XSync (display, False);
    }
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
#if PLEXA2_TEST_CREATE_WM_ATOMS
    createWindowManagerAtoms();
#endif
    // Never deleted: static destructors that run after main (the leak detector's) still log.
    juce::Logger::setCurrentLogger (new AssertionLogger());
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        testsRunning = true;
        result = RUN_ALL_TESTS();
        testsRunning = false;
#if JUCE_MODULE_AVAILABLE_juce_graphics
        // The toolkit's glyph cache holds the faces it drew with; it lives until the process ends
        // unless cleared, and would read as leaked faces.
        juce::Typeface::clearTypefaceCache();
#endif
    }
    return result;
}
