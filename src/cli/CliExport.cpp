#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "library/LibraryPaths.h"
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };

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

int modelFromArgument (const juce::String& text)
{
    for (int model = DeviceModel::QuenB; model <= DeviceModel::Zentrix; ++model)
        if (deviceModelToKey (model).equalsIgnoreCase (text))
            return model;
    return DeviceModel::None;
}

/** The options and items shared by plan and export. */
struct ExportRequest
{
    juce::File target;
    int model = DeviceModel::None, mode = ExportPlanning::quickExport, unit = 0;
    juce::OwnedArray<SongProject> songs;
    juce::OwnedArray<PlaylistProject> playlists;
    juce::Array<std::pair<bool, int>> order; // (is song, index) in argument order
    juce::StringArray itemTexts;
};

bool parseRequest (CliContext& cli, ExportRequest& request)
{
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
    request.target = CliContext::fileFromArgument (target);
    request.model = modelFromArgument (model);
    if (request.model == DeviceModel::None)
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
    request.mode = mode == "force" ? ExportPlanning::forceOverwrite : ExportPlanning::quickExport;
    if (! CliText::parseInteger (unit, 0, 4, request.unit))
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
            if (song == nullptr || song->loadStatus != FileResult::Success)
            {
                CliContext::err ("plexa2-cli: cannot read the song " + CliText::escape (text));
                return false;
            }
            request.order.add ({ true, request.songs.size() });
            request.songs.add (song.release());
        }
        else if (file.hasFileExtension (LibraryPaths::playlistProjectExtension))
        {
            request.order.add ({ false, request.playlists.size() });
            request.playlists.add (new PlaylistProject (file, false));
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

/** Scans the target and plans every item; planning's items come in argument order. */
std::unique_ptr<ExportPlanning> planRequest (ExportRequest& request,
                                             AllTargetCollection& collection)
{
    collection.setRoot (request.target.getFullPathName());
    collection.scanNow();
    auto planning = std::make_unique<ExportPlanning> (
        collection, request.target, request.model, request.mode, request.unit);
    for (auto& [isSong, index] : request.order)
    {
        if (isSong)
            planning->addSong (*request.songs[index]);
        else
            planning->addPlaylist (*request.playlists[index]);
    }
    planning->plan();
    return planning;
}

/** An item the plan will not export (refused, or left out as made for another device or
    without content): with the command line it is a failed item. */
bool isRefused (const ExportPlanItem& item)
{
    return item.status == ExportPlanning::none || item.status == ExportPlanning::error
           || item.status == ExportPlanning::syncError;
}

/** Why the plan will not export the item. */
juce::String refusalReason (const ExportPlanItem& item)
{
    return item.note.isNotEmpty() ? item.note : item.messages.joinIntoString ("\n");
}

/** Draws a one-line progress bar on stderr, from the task's callbacks. */
class ProgressPrinter final : public ExportTask::Listener
{
public:
    ProgressPrinter (juce::int64 plannedBytes, bool visible)
        : planned (plannedBytes), show (visible)
    {}

    void exportProgress (const juce::String&, const juce::String& line) override
    {
        const juce::ScopedLock sl (lock);
        currentLine = line;
    }
    void exportWriteThroughput (juce::int64 bytes, float) override { written += bytes; }
    void exportReadThroughput (juce::int64 bytes, float) override { read += bytes; }

    void draw (bool last)
    {
        if (! show)
            return;
        auto now = juce::Time::getMillisecondCounterHiRes();
        auto seconds = juce::jmax (0.001, (now - startMs) / 1000.0);
        auto fraction =
            planned > 0 ? juce::jlimit (0.0, 1.0, (double) written / (double) planned) : 0.0;
        juce::String bar;
        for (int i = 0; i < 30; ++i)
            bar << (i < (int) (fraction * 30.0) ? "#" : "-");
        juce::String line;
        {
            const juce::ScopedLock sl (lock);
            line = currentLine;
        }
        auto text = "\r[" + bar + "] " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3)
                    + "%  write " + juce::String ((double) written / seconds / 1048576.0, 1)
                    + " MB/s  read " + juce::String ((double) read / seconds / 1048576.0, 1)
                    + " MB/s  " + line.substring (0, 40).paddedRight (' ', 40);
        std::fputs (text.toRawUTF8(), stderr);
        if (last)
            std::fputs ("\n", stderr);
        std::fflush (stderr);
    }

private:
    const juce::int64 planned;
    const bool show;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    std::atomic<juce::int64> written { 0 }, read { 0 };
    juce::CriticalSection lock;
    juce::String currentLine;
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
    // The two settings of the export itself, for this run only (the settings live in memory).
    const bool verify = cli.takeFlag ("--verify");
    const bool noVerify = cli.takeFlag ("--no-verify");
    const bool dither = cli.takeFlag ("--dither");
    if (verify && noVerify)
    {
        CliContext::err ("plexa2-cli: --verify and --no-verify exclude each other");
        return CliContext::exitBadInput;
    }
    if (verify || noVerify)
        Settings::setVerifyAfterCopying (verify);
    if (dither)
        Settings::setDitherWhenReducingResolution (true);

    ExportRequest request;
    if (! parseRequest (cli, request))
        return CliContext::exitBadInput;
    if (! request.target.createDirectory().wasOk())
    {
        CliContext::err ("plexa2-cli: cannot create the target folder "
                         + request.target.getFullPathName());
        return CliContext::exitBadInput;
    }
    AllTargetCollection collection;
    auto planning = planRequest (request, collection);

    ProgressPrinter printer (planning->getBytesToCopy(),
                             ! cli.isQuiet() && ! cli.wantsJson() && ::isatty (2) != 0);
    // Every item was named on the command line: one the plan will not export gets a job that
    // fails, so the report and the exit status name it. Jobs and plan items then pair up.
    auto task = planning->createExportTask (&printer, true);
    const auto& planItems = planning->getItems();
    const bool paired = task->getNumJobs() == planItems.size();

    interrupted = false;
    auto previous = std::signal (SIGINT, onInterrupt);
    task->started();
    juce::WaitableEvent done;
    std::thread worker ([&] {
        task->run();
        done.signal();
    });
    // Woken by the end of the run itself; the timeout only paces the progress bar and the
    // check for an interrupt.
    while (! done.wait (100))
    {
        if (interrupted)
            task->cancel();
        printer.draw (false);
    }
    worker.join();
    std::signal (SIGINT, previous);
    printer.draw (true);

    // A cancelled task deletes every job's output: no job of it is Ok, whatever it had done.
    const bool cancelled = task->isCancelled();
    juce::Array<juce::var> jobs;
    juce::StringArray lines;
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
        o->setProperty ("verified", ! cancelled && job->wasVerified());
        juce::Array<juce::var> errorList;
        for (auto& e : errors)
            errorList.add (e);
        o->setProperty ("errors", errorList);
        for (auto& line : job->getReportLines())
            lines.addArray (CliText::reportLines (stripMarkup (line)));
        if (item != nullptr && isRefused (*item))
        {
            o->setProperty ("reason", refusalReason (*item));
            lines.add ("    " + CliText::escape (refusalReason (*item)));
        }
        jobs.add (juce::var (o));
    }
    task->finished();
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
    return task->hasFailed() ? CliContext::exitItemFailed : CliContext::exitOk;
}
