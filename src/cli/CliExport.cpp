/*
 * Implements the plan and export commands, which share one parsing path. parseRequest turns
 * options and item arguments into a planner request, and planRequest scans the target folder and
 * plans every item. The plan command lists each planned item and fails if any would be refused.
 * The export command builds an export task from the same plan and runs it on a worker thread,
 * while the main thread draws progress and watches for SIGINT. It then reports each job, pairing
 * jobs with plan items by index when their counts match.
 */
#include "CliCommands.h"
#include "CliText.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanner.h"
#include "library/LibraryPaths.h"
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
// Written by the signal handler and read by the polling loop in runExport.
std::atomic<bool> interrupted { false };

// Only sets the flag; the cancel itself is issued from the main thread's polling loop, not from
// inside the handler.
extern "C" void onInterrupt (int) { interrupted = true; }

/** The plain text of a report line: markup codes such as "{#CG}" or "{#F2}" removed. */
juce::String stripMarkup (const juce::String& text)
{
    juce::String result;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '{' && text[i + 1] == '#')
        {
            auto close = text.indexOfChar (i, '}');
            // A code is dropped only when its "}" lies within six characters. For "{#CG}" at i =
            // 0, close is 4, so i jumps to 4 and the loop's ++i resumes after the brace. A farther
            // or missing "}" (indexOfChar gives -1) keeps the "{" as text.
            if (close > i && close - i <= 6)
            {
                i = close;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Tries each model number from QuenB through Zentrix, matching the argument case-insensitively
// against the model's key. No match gives DeviceModel::None, which parseRequest reports as an
// unknown model.
int modelFromArgument (const juce::String& text)
{
    for (int model = DeviceModel::QuenB; model <= DeviceModel::Zentrix; ++model)
        if (deviceModelToKey (model).equalsIgnoreCase (text))
            return model;
    return DeviceModel::None;
}

/** What plan and export share: the planner's request, as the Export panel builds it, with its
    items in argument order, and the items as they were named. */
struct ExportRequest
{
    ExportPlanner::Request planned;
    juce::StringArray itemTexts;
};

// Takes every option before checking for leftovers, so an unknown option is caught by
// checkNoOptionsLeft rather than taken as an item. Each failure prints its own message and returns
// false, and both commands then exit with bad input. Mode defaults to quick and unit to 0.
bool parseRequest (CliContext& cli, ExportRequest& request)
{
    auto& planned = request.planned;
    auto target = cli.takeOption ("--target");
    auto model = cli.takeOption ("--model");
    auto mode = cli.takeOption ("--mode", "quick");
    auto unit = cli.takeOption ("--unit", "0");
    if (! cli.checkNoOptionsLeft())
        return false;
    if (target.isEmpty() || model.isEmpty())
    {
        CliContext::err ("plexa2-cli: --target DIR and --model MODEL are needed");
        return false;
    }
    planned.root = CliContext::fileFromArgument (target);
    planned.model = modelFromArgument (model);
    if (planned.model == DeviceModel::None)
    {
        CliContext::err ("plexa2-cli: unknown model " + model.quoted()
                         + " (Quen-A, Quen-B, Orvex, Zentrix)");
        return false;
    }
    if (mode != "quick" && mode != "force")
    {
        CliContext::err ("plexa2-cli: --mode is quick or force");
        return false;
    }
    planned.mode = mode == "force" ? ExportPlanning::forceOverwrite : ExportPlanning::quickExport;
    // The unit must parse as an integer in 0..4; for example, "2" selects a slave and "5" is
    // refused.
    if (! CliText::parseInteger (unit, 0, 4, planned.unit))
    {
        CliContext::err ("plexa2-cli: --unit is 0 (standalone), 1 (master) or 2-4 (slaves)");
        return false;
    }
    if (cli.getArgs().isEmpty())
    {
        CliContext::err ("plexa2-cli: name at least one .songprj or .playlistprj item");
        return false;
    }

    auto library = LibraryPaths::getProjectLibraryFolder();
    // A relative item resolves against the Project Library folder, and an absolute one is used as
    // given. Items are added in argument order, and itemTexts grows alongside them, so both share
    // indexes.
    for (auto& text : cli.getArgs())
    {
        auto file =
            juce::File::isAbsolutePath (text) ? juce::File (text) : library.getChildFile (text);
        if (! file.existsAsFile())
        {
            CliContext::err ("plexa2-cli: no such item: " + CliText::escape (text));
            return false;
        }
        if (file.hasFileExtension (LibraryPaths::songProjectExtension))
        {
            auto song = openSongProject (file, false);
            // A song that opens but does not load with Success is refused here, before any
            // planning.
            if (song == nullptr || song->loadStatus != FileResult::Success)
            {
                CliContext::err ("plexa2-cli: cannot read the song " + CliText::escape (text));
                return false;
            }
            ExportPlanner::Item item;
            item.song = new SongProjectLibraryNode (std::move (song));
            planned.items.add (item);
        }
        else if (file.hasFileExtension (LibraryPaths::playlistProjectExtension))
        {
            ExportPlanner::Item item;
            item.playlist =
                new PlaylistProjectLibraryNode (std::make_unique<PlaylistProject> (file, false));
            planned.items.add (item);
        }
        else
        {
            CliContext::err ("plexa2-cli: not a .songprj or .playlistprj item: "
                             + CliText::escape (text));
            return false;
        }
        request.itemTexts.add (text);
    }
    return true;
}

/** Scans the target and plans every item as the Export panel does; the plan's items come in
    argument order. */
std::shared_ptr<ExportPlanning> planRequest (ExportRequest& request,
                                             AllTargetCollection& collection)
{
    // The target is scanned first so the planner sees what is already on it. Each call passes a
    // fresh, default TargetFacts.
    collection.setRoot (request.planned.root.getFullPathName());
    collection.scanNow();
    ExportPlanner::TargetFacts facts;
    return ExportPlanner::planNow (collection, request.planned, facts);
}

/** An item the plan will not export (refused, or left out as made for another device or
    without content): with the command line it is a failed item. */
bool isRefused (const ExportPlanItem& item)
{
    // Three statuses count as refused. runPlan uses this test for its exit code, and runExport
    // uses it to add a reason to a job.
    return item.status == ExportPlanning::none || item.status == ExportPlanning::error
           || item.status == ExportPlanning::syncError;
}

/** Why the plan will not export the item. */
juce::String refusalReason (const ExportPlanItem& item)
{
    // The note wins when it is present; otherwise all messages are joined by newlines.
    return item.note.isNotEmpty() ? item.note : item.messages.joinIntoString ("\n");
}

/** Draws a one-line progress bar on stderr from the task's progress, polled by the main
    thread while the task runs on its own. */
class ProgressPrinter final
{
public:
    ProgressPrinter (std::shared_ptr<TaskProgress> taskProgress, bool visible)
        : progress (std::move (taskProgress)), show (visible)
    {}

    // Redraws the whole line after a carriage return so each call overwrites the previous one.
    // Passing last adds the newline that ends it. Nothing is drawn when the printer was made
    // invisible.
    void draw (bool last)
    {
        if (! show)
            return;
        const auto now = progress->takeSnapshot();
        // Elapsed time is floored at 1 ms, so the rate divisions never divide by zero on an early
        // draw.
        auto seconds =
            juce::jmax (0.001, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
        const auto fraction = juce::jmax (0.0, (double) now.fraction);
        juce::String bar;
        // Each of the 30 cells stands for about 3.3 %. A fraction of 0.5 fills 15 cells with "#",
        // and the percentage is truncated, so 0.999 shows 99 %.
        for (int i = 0; i < 30; ++i)
            bar << (i < (int) (fraction * 30.0) ? "#" : "-");
        // Rates are bytes divided by seconds since the printer was built, shown in units of
        // 1048576 bytes. The status line is cut or padded to exactly 40 characters, so a short
        // line fully covers a longer one drawn before it.
        auto text =
            "\r[" + bar + "] " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3)
            + "%  write " + juce::String ((double) now.bytesWritten / seconds / 1048576.0, 1)
            + " MB/s  read " + juce::String ((double) now.bytesRead / seconds / 1048576.0, 1)
            + " MB/s  " + now.line.substring (0, 40).paddedRight (' ', 40);
        std::fputs (text.toRawUTF8(), stderr);
        if (last)
            std::fputs ("\n", stderr);
        std::fflush (stderr);
    }

private:
    const std::shared_ptr<TaskProgress> progress;
    const bool show;
    // Set when the printer is constructed, so the rates also count the time before the task
    // starts.
    const double startMs = juce::Time::getMillisecondCounterHiRes();
};
} // namespace

int runPlan (CliContext& cli)
{
    ExportRequest request;
    if (! parseRequest (cli, request))
        return CliContext::exitBadInput;
    AllTargetCollection collection;
    auto planning = planRequest (request, collection);

    juce::Array<juce::var> items;
    bool anyRefused = false;
    for (auto* item : planning->getItems())
    {
        // Once an item is refused the flag stays set, but every item is still listed.
        anyRefused = anyRefused || isRefused (*item);
        auto* o = new juce::DynamicObject();
        o->setProperty ("item", item->getName());
        o->setProperty ("target", item->targetFile.getFullPathName());
        o->setProperty ("status", item->status);
        o->setProperty ("label", ExportPlanning::getStatusLabel (item->status));
        o->setProperty ("message", item->messages.joinIntoString ("\n"));
        o->setProperty ("note", item->note);
        o->setProperty ("bytes", item->bytes);
        items.add (juce::var (o));
        if (! cli.wantsJson() && ! cli.isQuiet())
        {
            auto label = ExportPlanning::getStatusLabel (item->status);
            // An empty label prints as "-". The label column is padded to 13 characters, and the
            // follow-up lines are indented by 13 spaces to line up under the name.
            CliContext::out ((label.isEmpty() ? juce::String ("-") : label).paddedRight (' ', 13)
                             + CliText::escape (item->getName()) + "  -> "
                             + CliText::escape (item->targetFile.getFullPathName()) + "  ("
                             + juce::File::descriptionOfSizeInBytes (item->bytes) + ")");
            for (auto& line : juce::StringArray::fromLines (ExportPlanning::getToolTip (*item)))
                CliContext::out ("             " + CliText::escape (line));
            for (auto& m : item->messages)
                for (auto& line : juce::StringArray::fromLines (m))
                    CliContext::out ("             " + CliText::escape (line));
        }
    }
    if (cli.wantsJson())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ok", ! anyRefused);
        o->setProperty ("items", items);
        // The total and both flags come from the whole plan, not from the per-item statuses
        // gathered above.
        o->setProperty ("toCopy", planning->getBytesToCopy());
        o->setProperty ("lacksInformation", planning->lacksInformation());
        o->setProperty ("hasWarning", planning->hasWarning());
        CliContext::out (juce::JSON::toString (juce::var (o)));
    }
    else if (! cli.isQuiet())
    {
        CliContext::out ("To Copy: "
                         + juce::File::descriptionOfSizeInBytes (planning->getBytesToCopy())
                         + (planning->hasWarning() ? "  (some items do not match the target)" : "")
                         + (planning->lacksInformation() ? "  (some items lack information)" : ""));
    }
    // An item the export would not write is a failed item already in the plan.
    return anyRefused ? CliContext::exitItemFailed : CliContext::exitOk;
}

int runExport (CliContext& cli)
{
    // The two settings of the export itself, for this run only.
    const bool verify = cli.takeFlag ("--verify");
    const bool noVerify = cli.takeFlag ("--no-verify");
    const bool dither = cli.takeFlag ("--dither");
    if (verify && noVerify)
    {
        CliContext::err ("plexa2-cli: --verify and --no-verify exclude each other");
        return CliContext::exitBadInput;
    }
    auto options = ExportOptions::fromSettings();
    // Neither flag keeps the stored verification setting; --no-verify alone, for example, sets
    // verifyAfterWriting to false.
    if (verify || noVerify)
        options.verifyAfterWriting = verify;
    // Dithering can only be switched on here; without the flag the stored value stands.
    if (dither)
        options.ditherWhenReducing = true;
    // Every item was named on the command line: one the plan will not export gets a job that
    // fails, so the report and the exit status name it. Jobs and plan items then pair up.
    options.failLeftOutItems = true;

    ExportRequest request;
    if (! parseRequest (cli, request))
        return CliContext::exitBadInput;
    // createDirectory also succeeds when the folder already exists. The folder must exist before
    // planRequest scans it.
    if (! request.planned.root.createDirectory().wasOk())
    {
        CliContext::err ("plexa2-cli: cannot create the target folder "
                         + request.planned.root.getFullPathName());
        return CliContext::exitBadInput;
    }
    AllTargetCollection collection;
    auto planning = planRequest (request, collection);

    auto task = planning->createExportTask (nullptr, options);
    ProgressPrinter printer (task->getProgress(),
                             ! cli.isQuiet() && ! cli.wantsJson() && ::isatty (2) != 0);
    const auto& planItems = planning->getItems();
    // When the job count differs from the plan's item count, jobs cannot be matched to items by
    // index, and no refusal reasons are added.
    const bool paired = task->getNumJobs() == planItems.size();

    interrupted = false;
    // The previous handler is kept and restored after the run, so an interrupt cancels only while
    // the task is running.
    auto previous = std::signal (SIGINT, onInterrupt);
    task->started();
    juce::WaitableEvent done;
    // The worker captures by reference. The join below keeps the task and the event alive until
    // the worker is done.
    std::thread worker ([&] {
        task->run();
        done.signal();
    });
    // Woken by the end of the run itself; the timeout only paces the progress bar and the
    // check for an interrupt.
    while (! done.wait (100))
    {
        // After an interrupt, cancel is called on every later poll until the run ends.
        if (interrupted)
            task->cancel();
        printer.draw (false);
    }
    // Joined before any job state is read, so the reports below see the finished run.
    worker.join();
    std::signal (SIGINT, previous);
    printer.draw (true);

    // A cancelled task deletes every job's output: no job of it is Ok, whatever it had done.
    const bool cancelled = task->isCancelled();
    juce::Array<juce::var> jobs;
    juce::StringArray lines;
    // The result is chosen in this order: Canceled, then Error if the job has errors, then the
    // job's own result text, and otherwise Ok.
    for (int i = 0; i < task->getNumJobs(); ++i)
    {
        auto* job = task->getJob (i);
        const auto* item = paired ? planItems[i] : nullptr;
        auto* o = new juce::DynamicObject();
        o->setProperty ("description", stripMarkup (job->getDescription()));
        auto errors = job->getErrors();
        o->setProperty ("result",
                        cancelled                           ? juce::String ("Canceled")
                        : ! errors.isEmpty()                ? juce::String ("Error")
                        : job->getResultText().isNotEmpty() ? stripMarkup (job->getResultText())
                                                            : juce::String ("Ok"));
        // A cancelled task reports every job as unverified, whatever the job itself says.
        o->setProperty ("verified", ! cancelled && job->wasVerified());
        juce::Array<juce::var> errorList;
        for (auto& e : errors)
            errorList.add (e);
        o->setProperty ("errors", errorList);
        // Report lines are gathered even when JSON is wanted; a cancelled task replaces them
        // below.
        for (auto& line : job->getReportLines())
            lines.addArray (CliText::reportLines (stripMarkup (line)));
        // The job of a refused item fails with the plan's reason: its report line says it.
        if (item != nullptr && isRefused (*item))
            o->setProperty ("reason", refusalReason (*item));
        jobs.add (juce::var (o));
    }
    // Called after the per-job reads; the task-level report and busy message are read after it.
    task->finished();
    // A cancelled run prints the task's own report instead of the per-job lines. Otherwise a
    // busy-target message, if any, leads the lines.
    if (cancelled)
        lines = task->getReport();
    else if (task->getTargetBusyMessage().isNotEmpty())
        lines.insert (0, CliText::escape (task->getTargetBusyMessage()));

    if (cli.wantsJson())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("title", task->getTitle());
        o->setProperty ("ok", ! task->hasFailed());
        o->setProperty ("canceled", cancelled);
        if (task->getTargetBusyMessage().isNotEmpty())
            o->setProperty ("error", task->getTargetBusyMessage());
        o->setProperty ("jobs", jobs);
        CliContext::out (juce::JSON::toString (juce::var (o)));
    }
    else if (! cli.isQuiet())
    {
        CliContext::out (task->getTitle());
        for (auto& line : lines)
            CliContext::out (line);
    }
    // The exit status follows the task's failed flag alone, in both output forms.
    return task->hasFailed() ? CliContext::exitItemFailed : CliContext::exitOk;
}
