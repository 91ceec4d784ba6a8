/*
 * Runs the built application as a child process in a private home with its own XDG folders, a demo
 * library made by the command-line companion and a settings file written beforehand. The
 * constructor prepares all that once; start() then opens the X display, launches the program and
 * waits until its main window is shown, and stop() or the destructor ends it with SIGTERM, then
 * SIGKILL. The program's state is read from a component tree file, whose path spawn() passes in
 * PLEXA2_UI_TREE, parsed line by line into UiNode values. Input goes through xdotool and Xlib, and
 * every input is followed by a wake-up client message.
 */
#include "AppHarness.h"
#include "WindowManagerAtoms.h"
#include "core/Settings.h"
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The test process's environment, which spawn copies for the child before overriding some names.
extern char** environ;

namespace
{
// The main window's name in the component tree, and the name of the folder and file of the
// program's settings.
const char* const productName = PLEXA2_PRODUCT_NAME;
constexpr int pollIntervalMs = 20;
// While waiting for the program, the harness wakes it every so often (see wakeApp()).
constexpr int wakeEveryRounds = 10;

// Installed by openDisplay: returning 0 lets Xlib carry on, so a failed call just reports failure
// through its return value.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// Polls with WNOHANG until the child ends: its exit code, 128 plus the signal when a signal killed
// it (SIGKILL gives 137), -1 otherwise or when waitpid fails, and nullopt at the deadline.
std::optional<int> waitForPid (pid_t pid, int timeoutMs)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int status = 0;
        auto result = waitpid (pid, &status, WNOHANG);
        if (result == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status)
                                      : (WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1);
        if (result < 0)
            return -1;
        // The deadline is checked after waitpid, so a timeout of 0 still looks once, which
        // isRunning relies on.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return std::nullopt;
        juce::Thread::sleep (pollIntervalMs);
    }
}

// Unlike token splitting, this keeps empty fields: "a\t\tb" gives "a", "", "b", and a trailing tab
// gives a final empty field, so field positions stay fixed.
juce::StringArray splitTabs (const juce::String& line)
{
    juce::StringArray fields;
    int start = 0;
    for (;;)
    {
        auto tab = line.indexOfChar (start, '\t');
        fields.add (line.substring (start, tab < 0 ? line.length() : tab));
        if (tab < 0)
            return fields;
        start = tab + 1;
    }
}

// A tree line has nine tab-separated fields: depth, class, four bound integers, name, id and
// space-separated state words; any other line is skipped.
std::optional<UiNode> parseTreeLine (const juce::String& line)
{
    auto fields = splitTabs (line);
    if (fields.size() != 9)
        return std::nullopt;
    UiNode node;
    node.depth = fields[0].getIntValue();
    node.className = fields[1];
    node.bounds = { fields[2].getIntValue(),
                    fields[3].getIntValue(),
                    fields[4].getIntValue(),
                    fields[5].getIntValue() };
    node.name = fields[6];
    node.id = fields[7];
    node.state = juce::StringArray::fromTokens (fields[8], " ", "");
    // Double spaces or an empty state field would otherwise leave empty words.
    node.state.removeEmptyStrings();
    return node;
}

} // namespace

// Reads the decimal id from a "window=N" state word; 0 means no window, which findMainWindow
// treats as not shown.
unsigned long UiNode::getWindow() const
{
    for (auto& word : state)
        if (word.startsWith ("window="))
            return (unsigned long) word.fromFirstOccurrenceOf ("=", false, false)
                .getLargeIntValue();
    return 0;
}

// Returns the first match in tree order as a pointer into the tree, valid only while that tree
// lives.
const UiNode* findById (const UiTree& tree, const juce::String& id)
{
    for (auto& node : tree)
        if (node.id == id)
            return &node;
    return nullptr;
}

const UiNode* findByName (const UiTree& tree, const juce::String& name)
{
    for (auto& node : tree)
        if (node.name == name)
            return &node;
    return nullptr;
}

// Returns a copy, so the node outlives the tree it came from.
std::optional<UiNode> findNamed (const UiTree& tree, const juce::String& name)
{
    if (auto* node = findByName (tree, name))
        return *node;
    return std::nullopt;
}

// Appends one VALUE element per key to an existing settings file; false when the file does not
// parse or cannot be written.
bool addSettings (const juce::File& settingsFile, const juce::StringPairArray& values)
{
    auto xml = juce::XmlDocument::parse (settingsFile);
    if (xml == nullptr)
        return false;
    for (auto& key : values.getAllKeys())
    {
        auto* value = xml->createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", values[key]);
    }
    return xml->writeTo (settingsFile);
}

// The main window is a top-level (depth 0) node with the product name and a window id.
const UiNode* findMainWindow (const UiTree& tree)
{
    for (auto& node : tree)
        if (node.depth == 0 && node.name == productName && node.getWindow() != 0)
            return &node;
    return nullptr;
}

void PrintTo (const UiBounds& b, std::ostream* os)
{
    *os << b.x << " " << b.y << " " << b.width << " " << b.height;
}

//==============================================================================
AppHarness::AppHarness() { prepared = prepare(); }

// The program is stopped before its folders are deleted, and the X connection closes last.
AppHarness::~AppHarness()
{
    stop();
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
    root.deleteRecursively();
}

// Only checks that DISPLAY is set, not that the server can be reached; start fails later if it
// cannot.
bool AppHarness::hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Any failing step returns false, which the constructor keeps in prepared, and start then refuses
// to run.
bool AppHarness::prepare()
{
    // A fresh, unused folder name per harness, so two harnesses never share files.
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("plexa2-e2e", {}, false);
    home = root.getChildFile ("home");
    // createDirectory also creates missing parents, so "xdg/config" makes "xdg" as well.
    for (auto folder : { "home", "xdg/config", "xdg/data", "xdg/cache", "xdg/state", "xdg/run" })
        if (! root.getChildFile (folder).createDirectory())
            return false;
    // A runtime folder of its own, private as the desktop makes it: the programs of two tests
    // running side by side never find each other's single-instance socket.
    if (chmod (root.getChildFile ("xdg/run").getFullPathName().toRawUTF8(), 0700) != 0)
        return false;

    // The demo library comes from the command-line companion, which never writes the
    // application's settings: the settings file below is the only one the program reads.
    auto cli = spawn ({ PLEXA2_CLI_PATH, "demo", getDemoFolder().getFullPathName() },
                      root.getChildFile ("cli.log"));
    // A pid of -1 means fork failed; value_or turns a timed-out companion into a failure like a
    // non-zero exit.
    if (cli <= 0 || waitForPid (cli, 60000).value_or (-1) != 0)
        return false;

    juce::StringPairArray values;
    // Settings that are current: no first-run wizard, no library upgrade.
    values.set ("SetVersion", juce::String (Settings::currentSetVersion));
    values.set ("ProjectLibraryPath2",
                getDemoFolder().getChildFile ("ProjectLib").getFullPathName());
    values.set ("AudioFileLibraryPath",
                getDemoFolder().getChildFile ("AudioLib").getFullPathName());
    return writeSettings (values);
}

juce::File AppHarness::getSettingsFile() const
{
    // Where the program keeps its settings on Linux, written out here rather than asked of the
    // program's own code, so a move would fail the tests.
    return home.getChildFile ("." + juce::String (productName))
        .getChildFile (juce::String (productName) + ".settings");
}

// Writes a new PROPERTIES document, replacing the file's whole content, where addSettings appends
// to it.
bool AppHarness::writeSettings (const juce::StringPairArray& values) const
{
    juce::XmlElement properties ("PROPERTIES");
    for (auto& key : values.getAllKeys())
    {
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", values[key]);
    }
    auto file = getSettingsFile();
    return file.getParentDirectory().createDirectory() && properties.writeTo (file);
}

// Empty for a missing file, an unparsable file or an absent key, so these cannot be told apart
// from an empty value.
juce::String AppHarness::readSetting (const juce::String& key) const
{
    auto xml = juce::XmlDocument::parse (getSettingsFile());
    if (xml == nullptr)
        return {};
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return {};
}

// Idempotent: later calls reuse the connection. Each atom in windowManagerAtoms is created on the
// server, and XSync waits until the server has handled them.
bool AppHarness::openDisplay()
{
    if (display != nullptr)
        return true;
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return false;
    // A window that went away between two looks must not end the test process.
    XSetErrorHandler (ignoreXErrors);
    for (auto* name : windowManagerAtoms)
        XInternAtom (x, name, False);
    XSync (x, False);
    display = x;
    return true;
}

// IsViewable needs the window and all its ancestors mapped; a window that no longer exists gives
// false, since the error handler swallows the error.
bool AppHarness::isWindowMapped (unsigned long window) const
{
    XWindowAttributes attributes {};
    return display != nullptr
           && XGetWindowAttributes (static_cast<Display*> (display), window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

//==============================================================================
pid_t AppHarness::spawn (const juce::StringArray& command, const juce::File& outputFile) const
{
    // Everything the child needs is made before fork(): after it, only system calls.
    const std::pair<const char*, juce::String> overrides[] = {
        { "HOME", home.getFullPathName() },
        { "XDG_CONFIG_HOME", root.getChildFile ("xdg/config").getFullPathName() },
        { "XDG_DATA_HOME", root.getChildFile ("xdg/data").getFullPathName() },
        { "XDG_CACHE_HOME", root.getChildFile ("xdg/cache").getFullPathName() },
        { "XDG_STATE_HOME", root.getChildFile ("xdg/state").getFullPathName() },
        { "XDG_RUNTIME_DIR", root.getChildFile ("xdg/run").getFullPathName() },
        { "PLEXA2_UI_TREE", root.getChildFile ("ui-tree.txt").getFullPathName() },
    };
    // The parent's environment without the overridden names, then the overrides, so each
    // overridden name appears exactly once.
    std::vector<std::string> environment;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        auto name = juce::String (*entry).upToFirstOccurrenceOf ("=", false, false);
        if (std::none_of (std::begin (overrides), std::end (overrides), [&] (auto& o) {
                return name == o.first;
            }))
            environment.emplace_back (*entry);
    }
    for (auto& [name, value] : overrides)
        environment.push_back (std::string (name) + "=" + value.toStdString());

    std::vector<std::string> arguments;
    for (auto& argument : command)
        arguments.push_back (argument.toStdString());
    // argv and envp point into the strings of arguments and environment, which must not change or
    // grow from here on.
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    auto outputPath = outputFile.getFullPathName().toStdString();

    // The parent gets the child's pid, or -1 when fork fails; callers test for a pid of 0 or less.
    auto pid = fork();
    if (pid != 0)
        return pid;

    // The child: dies with the test, starts with no signal blocked, writes into the log.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
    // Standard input from /dev/null means the program never waits on a terminal.
    auto input = open ("/dev/null", O_RDONLY);
    // Output is appended, so each start adds to the same app.log and a failed launch's output
    // stays visible.
    auto output = open (outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // 127 is the shell's "cannot run" code, which waitForPid passes on to the caller.
    if (input < 0 || output < 0)
        _exit (127);
    dup2 (input, 0);
    dup2 (output, 1);
    dup2 (output, 2);
    // execve does no PATH search, so the first command word must be a full path.
    execve (argv[0], argv.data(), envp.data());
    _exit (127);
}

// Refuses when not prepared, already running or without a display. The old tree file is deleted so
// a tree from an earlier run cannot satisfy the wait. On timeout it returns false with the program
// still running, and stop ends it later.
bool AppHarness::start (int timeoutMs)
{
    if (! prepared || appPid > 0 || ! openDisplay())
        return false;
    root.getChildFile ("ui-tree.txt").deleteFile();
    exitStatus.reset();
    appPid = spawn ({ PLEXA2_APP_PATH }, root.getChildFile ("app.log"));
    if (appPid <= 0)
        return false;

    auto shown = waitForTree (
        [this] (const UiTree& tree) {
            auto* window = ::findMainWindow (tree);
            return window != nullptr && window->bounds.width > 0
                   && isWindowMapped (window->getWindow());
        },
        timeoutMs);
    return shown.has_value();
}

// Runs a further instance with the arguments and returns its exit status; at the timeout it is
// killed and reaped, and nullopt is returned.
std::optional<int> AppHarness::launchAgain (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command { PLEXA2_APP_PATH };
    command.addArray (arguments);
    auto pid = spawn (command, root.getChildFile ("second-launch.log"));
    if (pid <= 0)
        return std::nullopt;
    auto status = waitForPid (pid, timeoutMs);
    if (! status.has_value())
    {
        kill (pid, SIGKILL);
        waitForPid (pid, 5000);
    }
    return status;
}

// A zero-timeout wait that also reaps a finished program, storing its status in exitStatus and
// clearing appPid.
bool AppHarness::isRunning()
{
    if (appPid <= 0)
        return false;
    exitStatus = waitForPid (appPid, 0);
    if (exitStatus.has_value())
        appPid = -1;
    return appPid > 0;
}

// Waits in slices of 200 ms (20 ms times 10), waking the program between slices; nullopt at the
// deadline, or the status stored earlier when it had already ended.
std::optional<int> AppHarness::waitForExit (int timeoutMs)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (appPid > 0)
    {
        exitStatus = waitForPid (appPid, pollIntervalMs * wakeEveryRounds);
        if (exitStatus.has_value())
            appPid = -1;
        else if (juce::Time::getMillisecondCounter() >= deadline)
            break;
        else
            wakeApp();
    }
    return exitStatus;
}

bool AppHarness::sendSignal (int signalNumber)
{
    return appPid > 0 && kill (appPid, signalNumber) == 0;
}

// Nothing happens when the program has already ended; the second wait reaps the process that
// SIGKILL ended.
void AppHarness::stop (int timeoutMs)
{
    if (! isRunning())
        return;
    sendSignal (SIGTERM);
    if (waitForExit (timeoutMs).has_value())
        return;
    sendSignal (SIGKILL);
    waitForExit (timeoutMs);
}

//==============================================================================
UiTree AppHarness::readTree() const
{
    UiTree tree;
    juce::StringArray lines;
    // A missing file gives no lines, so the tree is empty; a half-written line fails the field
    // count and is skipped.
    root.getChildFile ("ui-tree.txt").readLines (lines);
    for (auto& line : lines)
        if (auto node = parseTreeLine (line))
            tree.push_back (*node);
    return tree;
}

// The condition is tested before the deadline, so at least one read is made, and every tenth round
// (about 200 ms) wakes the program.
std::optional<UiTree> AppHarness::waitForTree (const std::function<bool (const UiTree&)>& condition,
                                               int timeoutMs) const
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (int round = 1;; ++round)
    {
        auto tree = readTree();
        if (condition (tree))
            return tree;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return std::nullopt;
        juce::Thread::sleep (pollIntervalMs);
        if (round % wakeEveryRounds == 0)
            wakeApp();
    }
}

std::optional<UiNode> AppHarness::waitForComponent (const juce::String& id, int timeoutMs) const
{
    auto tree =
        waitForTree ([&] (const UiTree& t) { return findById (t, id) != nullptr; }, timeoutMs);
    if (! tree.has_value())
        return std::nullopt;
    // Cannot be null: the condition has just found this id in the same tree.
    return *findById (*tree, id);
}

std::optional<UiNode> AppHarness::findMainWindow() const
{
    auto tree = readTree();
    if (auto* window = ::findMainWindow (tree))
        return *window;
    return std::nullopt;
}

//==============================================================================
bool AppHarness::runTool (const juce::StringArray& command, int timeoutMs) const
{
    // Success means starting, finishing within the timeout and exiting with 0; a tool that runs
    // too long is killed and counts as failure.
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

// Hovering first makes sure the program has seen the pointer on the node before button 1 is
// pressed.
bool AppHarness::click (const UiNode& node)
{
    if (! hover (node) || ! runTool ({ "xdotool", "click", "1" }))
        return false;
    wakeApp();
    return true;
}

bool AppHarness::hover (const UiNode& node)
{
    // The pointer goes to the centre of the node's bounds, in the same coordinates the tree
    // reports.
    auto x = node.bounds.centreX(), y = node.bounds.centreY();
    // "mousemove --sync" waits for the pointer to move, for ever if it is already there.
    ::Window rootWindow = 0, child = 0;
    int rootX = -1, rootY = -1, winX = 0, winY = 0;
    unsigned int mask = 0;
    auto* x11 = static_cast<Display*> (display);
    auto known =
        x11 != nullptr
        && XQueryPointer (
            x11, DefaultRootWindow (x11), &rootWindow, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (! known || rootX != x || rootY != y)
        if (! runTool ({ "xdotool", "mousemove", "--sync", juce::String (x), juce::String (y) }))
            return false;

    // As a user's hand does, the pointer rests on the target until the program has seen it
    // there: a click it takes before the move lands on the component it last saw under the
    // pointer.
    auto isHovered = [&] (const UiTree& tree) {
        for (auto& other : tree)
            if (other.className == node.className && other.name == node.name && other.id == node.id
                && other.bounds == node.bounds)
                return other.hasState ("hover");
        return false;
    };
    wakeApp();
    return waitForTree (isHovered, 5000).has_value();
}

bool AppHarness::typeText (const juce::String& text)
{
    // 20 ms between keys, and "--" keeps text that starts with a dash from being read as an
    // option.
    auto typed = runTool ({ "xdotool", "type", "--delay", "20", "--", text });
    wakeApp();
    return typed;
}

// Looks only at the root window's direct children, counting those whose name equals the title and
// that are viewable; 0 without a display.
int AppHarness::countShownWindowsTitled (const juce::String& title) const
{
    auto* x11 = static_cast<Display*> (display);
    ::Window rootWindow = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x11 == nullptr
        || XQueryTree (x11, DefaultRootWindow (x11), &rootWindow, &parent, &children, &count) == 0)
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The toolkit writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (x11, children[i], &name) != 0 && name.value != nullptr)
        {
            // nitems gives the length in bytes, since the property need not be null-terminated.
            const juce::String text (juce::CharPointer_UTF8 ((const char*) name.value),
                                     (size_t) name.nitems);
            if (text == title && isWindowMapped (children[i]))
                ++found;
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// The window's inner width and height as the X server reports them, or nullopt when it cannot be
// queried.
std::optional<std::pair<int, int>> AppHarness::getWindowPixelSize (unsigned long window) const
{
    auto* x11 = static_cast<Display*> (display);
    XWindowAttributes attributes {};
    if (x11 == nullptr || XGetWindowAttributes (x11, window, &attributes) == 0)
        return std::nullopt;
    return std::pair<int, int> (attributes.width, attributes.height);
}

// Returns the class part of WM_CLASS (empty when unset); both strings Xlib allocated are freed.
juce::String AppHarness::getWindowClass (unsigned long window) const
{
    auto* x11 = static_cast<Display*> (display);
    XClassHint hint {};
    if (x11 == nullptr || XGetClassHint (x11, window, &hint) == 0)
        return {};
    juce::String windowClass (
        juce::CharPointer_UTF8 (hint.res_class != nullptr ? hint.res_class : ""));
    if (hint.res_name != nullptr)
        XFree (hint.res_name);
    if (hint.res_class != nullptr)
        XFree (hint.res_class);
    return windowClass;
}

bool AppHarness::pressKey (const juce::String& keys)
{
    // --clearmodifiers releases any held modifier keys while the combination is sent.
    auto pressed = runTool ({ "xdotool", "key", "--clearmodifiers", keys });
    wakeApp();
    return pressed;
}

void AppHarness::wakeApp() const
{
    // JUCE reads X events when its connection becomes readable. An X call it makes in between
    // (a repaint waiting for its completion event) can take the next events into Xlib's queue,
    // where they wait for the next traffic: a real pointer sends plenty, a test's single move,
    // click or close request does not, and seen from here the program would ignore it. An event
    // JUCE ignores, sent now and then while the harness waits, makes it handle them.
    auto* x11 = static_cast<Display*> (display);
    // Nothing is sent until the tree names a main window with an id.
    auto window = findMainWindow();
    if (x11 == nullptr || ! window.has_value())
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->getWindow();
    event.xclient.message_type = XInternAtom (x11, "PLEXA2_E2E_WAKE", False);
    event.xclient.format = 32;
    // With no event mask the event goes to the client that made the window; XSync then makes it
    // leave now rather than wait in the output buffer.
    XSendEvent (x11, window->getWindow(), False, NoEventMask, &event);
    XSync (x11, False);
}

bool AppHarness::moveWindow (unsigned long window, int x, int y)
{
    // --sync makes xdotool wait until the window has actually moved.
    return runTool ({ "xdotool",
                      "windowmove",
                      "--sync",
                      juce::String ((juce::uint64) window),
                      juce::String (x),
                      juce::String (y) });
}

// Asks the window to close as a window manager would; true means only that the request was sent,
// not that the window closed.
bool AppHarness::closeWindow (unsigned long window)
{
    auto* x11 = static_cast<Display*> (display);
    if (x11 == nullptr || window == 0)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (x11, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (x11, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // No event mask: the event goes to the client that made the window.
    auto sent = XSendEvent (x11, window, False, NoEventMask, &event) != 0;
    XSync (x11, False);
    return sent;
}

// Uses the import tool with a 30 s limit. Without PLEXA2_E2E_SCREENSHOTS the picture goes into the
// root folder, which the destructor deletes. Window 0 captures the whole screen, any other id is
// passed in hex, and an empty File means failure.
juce::File AppHarness::screenshot (const juce::String& name, unsigned long window)
{
    auto folderName = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
    auto folder = folderName.isNotEmpty() ? juce::File (folderName) : root;
    auto file = folder.getChildFile (name + ".png");
    auto source = window == 0 ? juce::String ("root")
                              : "0x" + juce::String::toHexString ((juce::int64) window);
    if (! folder.createDirectory()
        || ! runTool ({ "import", "-window", source, file.getFullPathName() }, 30000))
        return {};
    return file;
}

//==============================================================================
juce::String AppHarness::getAppOutput() const
{
    // Holds the output of every start of this harness, one after another.
    return root.getChildFile ("app.log").loadFileAsString();
}

juce::String AppHarness::describe() const
{
    auto output = getAppOutput();
    juce::String text;
    // Keeps the last 4000 characters: output of 10000 characters is cut from position 6000, and
    // jmax keeps shorter output whole. Missing files add empty sections.
    text << "\n--- application output (last part) ---\n"
         << output.substring (juce::jmax (0, output.length() - 4000))
         << "\n--- component tree ---\n"
         << root.getChildFile ("ui-tree.txt").loadFileAsString()
         << "--- a later launch's output ---\n"
         << root.getChildFile ("second-launch.log").loadFileAsString()
         << "--- demo library (plexa2-cli) ---\n"
         << root.getChildFile ("cli.log").loadFileAsString();
    return text;
}
