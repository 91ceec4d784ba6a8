#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

/** Screen bounds of a component as the application wrote them. */
struct UiBounds
{
    int x = 0, y = 0, width = 0, height = 0;

    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool operator== (const UiBounds&) const = default;
};

/** One line of the application's component tree file (see ComponentTreeWriter). */
struct UiNode
{
    int depth = 0;
    juce::String className, name, id;
    UiBounds bounds;
    juce::StringArray state;

    bool hasState (const juce::String& word) const { return state.contains (word); }
    /** The native window of a desktop component, 0 for the others. */
    unsigned long getWindow() const;
};

using UiTree = std::vector<UiNode>;

const UiNode* findById (const UiTree& tree, const juce::String& id);
const UiNode* findByName (const UiTree& tree, const juce::String& name);
/** A copy of the first node of that name, if any. */
std::optional<UiNode> findNamed (const UiTree& tree, const juce::String& name);
/** Adds values to a settings file (the one the harness wrote), before the program starts. */
bool addSettings (const juce::File& settingsFile, const juce::StringPairArray& values);
/** The main window's line: the desktop component named after the product. */
const UiNode* findMainWindow (const UiTree& tree);
void PrintTo (const UiBounds& bounds, std::ostream* os);

/** Runs the real application in a display like a user would, for the end-to-end tests.

    Each harness has its own temporary HOME (and XDG folders, a private XDG_RUNTIME_DIR among
    them, so programs of tests running side by side never hand over to each other) holding a
   settings file that is current (no first-run wizard) and points both libraries at a demo library
   made by `plexa2-cli demo`. start() launches the plexa2 of the test build it belongs to
    (PLEXA2_APP_PATH) with PLEXA2_UI_TREE set and waits for its window; the tests then find
    components by name in the tree file, click and type through xdotool, close the window as a
    window manager would, and read the files the program wrote. The harness always stops the
    program (SIGTERM, then SIGKILL) and removes its folder.

    A bare Xvfb has no window manager, so the atoms JUCE only looks up (WM_PROTOCOLS, ...) do not
    exist and its first window fails with BadAtom. The harness creates them on its own X
    connection, kept open for its life; Xvfb must run with -noreset, or it forgets the atoms
    whenever its last client disconnects.

    Threads: the test's thread only. */
class AppHarness final
{
public:
    AppHarness();
    ~AppHarness();

    /** False when no X display is set: the end-to-end tests skip then. */
    static bool hasDisplay();

    /** True once the temporary HOME, the settings and the demo library are in place. */
    bool isPrepared() const { return prepared; }

    /** Starts the application and waits (bounded) until its main window is shown and listed in
        the tree file. */
    bool start (int timeoutMs = 20000);
    /** Launches the program once more, as a user would while it runs, with these arguments
        and the same environment; its exit status, or nothing when it still ran after the
        timeout (it is killed then). */
    std::optional<int> launchAgain (const juce::StringArray& arguments, int timeoutMs = 20000);
    bool isRunning();
    /** Waits for the application to end; its exit status (128 + signal when killed), or nothing
        when it still runs after the timeout. */
    std::optional<int> waitForExit (int timeoutMs);
    bool sendSignal (int signalNumber);
    /** Ends the application however it takes: SIGTERM, then SIGKILL after the timeout. */
    void stop (int timeoutMs = 5000);

    /** The tree file as it is now (empty while there is none). */
    UiTree readTree() const;
    /** Polls the tree file until the condition holds; the tree that met it, or nothing. Waiting
        here and in waitForExit() also nudges the program to read its pending X events. */
    std::optional<UiTree> waitForTree (const std::function<bool (const UiTree&)>& condition,
                                       int timeoutMs = 5000) const;
    /** Waits for a component with this ID to be listed and returns it. */
    std::optional<UiNode> waitForComponent (const juce::String& id, int timeoutMs = 5000) const;
    /** The main window's line of the tree file as it is now. */
    std::optional<UiNode> findMainWindow() const;

    /** Moves the pointer to the component's centre and waits until the program reports the
        pointer over it. */
    bool hover (const UiNode& node);
    /** hover(), then a click of the left button. */
    bool click (const UiNode& node);
    bool typeText (const juce::String& text);
    /** Presses keys in xdotool's names, e.g. "Return" or "ctrl+a". */
    bool pressKey (const juce::String& keys);
    /** The class a window gives the window manager (WM_CLASS), which docks match with the
        desktop file's StartupWMClass; empty when it has none. */
    juce::String getWindowClass (unsigned long window) const;
    /** The shown windows of the display with this title (WM_NAME), whichever program made
        them: the children of the root window, which no window manager reparents here. */
    int countShownWindowsTitled (const juce::String& title) const;
    /** The window's size in the display's pixels, as the X server has it. */
    std::optional<std::pair<int, int>> getWindowPixelSize (unsigned long window) const;
    /** Moves a top-level window as a user dragging its title bar would. */
    bool moveWindow (unsigned long window, int x, int y);
    /** Asks the window to close the way a window manager's close button does: a WM_PROTOCOLS
        client message carrying WM_DELETE_WINDOW. */
    bool closeWindow (unsigned long window);
    /** Saves a picture of the window (or the whole screen for 0) as NAME.png in the folder named
        by PLEXA2_E2E_SCREENSHOTS, else in the harness's folder; the file, or none on failure. */
    juce::File screenshot (const juce::String& name, unsigned long window = 0);

    juce::File getHome() const { return home; }
    juce::File getDemoFolder() const { return root.getChildFile ("demo"); }
    juce::File getSettingsFile() const;
    /** A value of the settings file as saved on disk (empty when absent). */
    juce::String readSetting (const juce::String& key) const;
    /** What the application printed so far. */
    juce::String getAppOutput() const;
    /** The application's output and the last tree, for failure messages. */
    juce::String describe() const;

private:
    bool prepare();
    bool writeSettings (const juce::StringPairArray& values) const;
    bool openDisplay();
    bool isWindowMapped (unsigned long window) const;
    /** Makes the program look at its X connection again (see the definition). */
    void wakeApp() const;
    bool runTool (const juce::StringArray& command, int timeoutMs = 10000) const;
    pid_t spawn (const juce::StringArray& command, const juce::File& outputFile) const;

    juce::File root, home;
    bool prepared = false;
    void* display = nullptr; // ::Display*, kept open so the created atoms outlive every client
    pid_t appPid = -1;
    std::optional<int> exitStatus;

    JUCE_DECLARE_NON_COPYABLE (AppHarness)
};
