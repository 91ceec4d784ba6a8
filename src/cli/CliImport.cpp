/*
 * Runs the import command. It checks the options and resolves the source, Project Library and
 * audio destination folders. It then scans the source with a target collection and finds a tree
 * node there for each named item. One job per node goes into an ImportTask, which runs on this
 * thread with SIGINT routed to its cancel. Afterwards the session name is saved if anything was
 * imported, and the outcome is printed as JSON or as the report's plain lines.
 */
#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "import/ImportJob_MTSong.h"
#include "import/ImportRequest.h"
#include "import/ImportSessionList.h"
#include "import/ImportTask.h"
#include "library/LibraryPaths.h"
#include "target/AllTargetCollection.h"
#include <csignal>
#include <unistd.h>

namespace
{
// Set only while the task runs; outside that window it is null, so an interrupt cancels nothing
// here.
std::atomic<ImportTask*> runningTask { nullptr };

extern "C" void cancelOnInterrupt (int)
{
    // Only an atomic store: the run sees the flag and removes what it wrote.
    if (auto* task = runningTask.load())
        task->cancel();
}

/** The report's rich-text codes ("{#CG}", "{#F2}"...) removed. */
juce::String withoutMarkup (const juce::String& text)
{
    juce::String plain;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '{' && text[i + 1] == '#')
        {
            auto close = text.indexOfChar (i, '}');
            // Any later closing brace ends the code, however far away it is. A "{#" with no "}"
            // after it stays as text.
            if (close > i)
            {
                i = close;
                continue;
            }
        }
        plain << juce::String::charToString (text[i]);
    }
    return plain;
}

/** Progress on stderr, one line rewritten in place, for a person watching a terminal. */
struct ProgressPrinter final : public ImportTask::Listener
{
    explicit ProgressPrinter (bool showIt) : show (showIt) {}

    void importProgress (ImportTask& task,
                         const juce::String& headline,
                         const juce::String& line) override
    {
        if (! show)
            return;
        auto now = juce::Time::getMillisecondCounter();
        // An unchanged line is redrawn at most once per 200 ms, while a changed line prints at
        // once. Unsigned subtraction keeps the difference right across a counter wrap.
        if (line == lastLine && now - lastPrint < 200)
            return;
        lastLine = line;
        lastPrint = now;
        auto text = withoutMarkup (headline).trim() + ": " + line + " "
                    + juce::String (juce::roundToInt (task.getProgressFraction() * 100.0)) + "%";
        // "\r\033[K" returns to the line start and clears to the end, so a shorter line leaves no
        // leftover characters.
        std::fprintf (stderr, "\r\033[K%s", text.toRawUTF8());
        std::fflush (stderr);
    }

    void importFinished (ImportTask&, const juce::String&, const juce::StringArray&) override
    {
        // Clears the progress line so the printed report starts on a clean line.
        if (show)
            std::fprintf (stderr, "\r\033[K");
    }

    bool show;
    juce::String lastLine;
    juce::uint32 lastPrint = 0;
};

// The result is the first report line after its "description: " prefix; "Song A: Imported", for
// example, gives "Imported". fromFirstOccurrenceOf returns an empty string when the prefix is
// absent.
juce::var jobToJson (const ImportJob& job, bool cancelled)
{
    auto* o = new juce::DynamicObject();
    auto description = withoutMarkup (job.getDescription());
    o->setProperty ("description", description);
    auto lines = job.getReportLines();
    auto head = withoutMarkup (lines[0]);
    // A cancelled import removes what its jobs wrote: none of them is Ok.
    o->setProperty ("result",
                    cancelled ? juce::String ("Canceled")
                              : head.fromFirstOccurrenceOf (description + ": ", false, false));
    juce::Array<juce::var> errors;
    for (auto& e : job.getErrors())
        errors.add (e);
    o->setProperty ("errors", errors);
    return juce::var (o);
}

bool parseChoice (const juce::String& text, int low, int high, int& value)
{
    // Digits only are accepted before the range check, so "-1" or " 2" fail even when in range.
    return text.containsOnly ("0123456789") && CliText::parseInteger (text, low, high, value);
}
} // namespace

int runImport (CliContext& context)
{
    auto sourceText = context.takeOption ("--source");
    auto session = context.takeOption ("--session");
    auto audioDestText = context.takeOption ("--audio-dest");
    auto maxSizeText = context.takeOption ("--max-size", "1");
    auto syncModeText = context.takeOption ("--sync-mode", "0");
    const bool splitMarkers = context.takeFlag ("--split-markers");
    const bool noProject = context.takeFlag ("--no-project");
    auto& items = context.getArgs();
    const juce::String usage =
        "usage: plexa2-cli import --source DIR [--session NAME] [--audio-dest DIR] [--split-markers] "
        "[--max-size 1|2|3|4] [--sync-mode 0|1|2] [--no-project] ITEM...";
    // These defaults hold until parseChoice writes a parsed value. maxSize runs 1..4, and syncMode
    // runs from unitModeNotChosen to separateUnits.
    int maxSize = 1, syncMode = ImportJob_MTSong::unitModeNotChosen;
    if (! context.checkNoOptionsLeft() || items.isEmpty() || sourceText.isEmpty()
        || ! parseChoice (maxSizeText, 1, 4, maxSize)
        || ! parseChoice (syncModeText,
                          ImportJob_MTSong::unitModeNotChosen,
                          ImportJob_MTSong::separateUnits,
                          syncMode))
    {
        CliContext::err (usage);
        return CliContext::exitBadInput;
    }
    auto source = CliContext::fileFromArgument (sourceText);
    if (! source.isDirectory())
    {
        CliContext::err ("plexa2-cli: the source is not a folder: " + source.getFullPathName());
        return CliContext::exitBadInput;
    }
    auto library = LibraryPaths::getProjectLibraryFolder();
    // An empty File means no usable library folder was found, and the import stops before any
    // scan.
    if (library == juce::File())
    {
        CliContext::err ("plexa2-cli: no usable Project Library folder: "
                         + Settings::getProjectLibraryPath());
        return CliContext::exitBadInput;
    }
    // An explicit --audio-dest wins; otherwise the stored effective audio library path is used.
    auto audioDest =
        audioDestText.isNotEmpty()
            ? CliContext::fileFromArgument (audioDestText)
            : LibraryPaths::fileFromStoredPath (Settings::getEffectiveAudioLibraryPath());
    if (audioDest == juce::File())
    {
        CliContext::err ("plexa2-cli: no usable audio destination");
        return CliContext::exitBadInput;
    }

    ImportSessionList sessions;
    const auto sessionsFile = ImportSessionList::getDefaultFile();
    sessions.loadSessions (sessionsFile);
    // Without --session, a default name comes from the list, which is why the sessions are loaded
    // first.
    if (session.isEmpty())
        session = sessions.createDefaultSessionName();
    ImportRequest request;
    request.source = source;
    request.sessionName = session;
    request.audioDestination = audioDest;
    request.syncUnitMode = syncMode;
    request.createProjects = ! noProject;
    request.maxFileSizeOption = maxSize;
    request.splitAtMarkers = splitMarkers;
    // Checked once the request is filled, since the test reads the request's own session name.
    if (! request.hasPlainSessionName())
    {
        CliContext::err ("plexa2-cli: a session name must be a plain folder name: " + session);
        return CliContext::exitBadInput;
    }

    AllTargetCollection collection;
    // The source is scanned like a target so items can be looked up as nodes of its tree.
    collection.setRoot (source.getFullPathName());
    collection.scanNow();
    auto rootNode = collection.getRootNode();

    ProgressPrinter printer (! context.isQuiet() && ! context.wantsJson()
                             && isatty (STDERR_FILENO) != 0);
    ImportTask task (&printer);
    for (auto& item : items)
    {
        auto file =
            juce::File::isAbsolutePath (item) ? juce::File (item) : source.getChildFile (item);
        // Items name content of the source: nothing outside it is read.
        TargetTreeNode* node =
            request.isOnSource (file) ? rootNode->findNodeForFile (file) : nullptr;
        if (node == nullptr || node->nodeType == TargetTreeNode::folderNode)
        {
            CliContext::err ("plexa2-cli: not a song, stereo wav or playlist on the source: "
                             + CliText::escape (item));
            return CliContext::exitBadInput;
        }
        request.items.add (node);
    }
    // Jobs are made only after every item has passed, so a bad item leaves the task empty. Each
    // job is released into addJob.
    for (auto& node : request.items)
        task.addJob (request.makeJob (node).release());

    // The pointer is published before the handler is installed and cleared after the old one is
    // restored, so the handler only sees a live task.
    runningTask = &task;
    auto previous = std::signal (SIGINT, cancelOnInterrupt);
    task.started();
    task.run();
    task.finished();
    std::signal (SIGINT, previous);
    runningTask = nullptr;

    bool anyImported = false;
    // The session is saved only if the run was not cancelled and at least one job finished without
    // errors.
    for (auto* job : task.getJobs())
        anyImported = anyImported || ! job->hasErrors();
    if (! task.isCancelled() && anyImported)
        sessions.saveSession (session, sessionsFile);

    if (context.wantsJson())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("title", task.getTitle());
        o->setProperty ("ok", task.succeeded());
        o->setProperty ("session", session);
        juce::Array<juce::var> jobs;
        for (auto* job : task.getJobs())
            jobs.add (jobToJson (*job, task.isCancelled()));
        o->setProperty ("jobs", jobs);
        CliContext::out (juce::JSON::toString (juce::var (o), true));
    }
    else if (! context.isQuiet())
    {
        CliContext::out (task.getTitle());
        for (auto& line : task.getReportLines())
            for (auto& text : CliText::reportLines (withoutMarkup (line)))
                CliContext::out (text);
    }
    // The exit status follows task.succeeded alone, whatever output form was chosen.
    return task.succeeded() ? CliContext::exitOk : CliContext::exitItemFailed;
}
