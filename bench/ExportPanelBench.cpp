// The Export panel's re-planning, headless: a generated library (default 700 songs of 8 tracks
// in 20 folders), the first 500 exported to a target folder, then 200 songs ticked in the
// panel's explorer. Prints the time the message thread spends on one re-plan (building the
// request, and taking the result: the target view's verdicts and the head's totals) and, for
// comparison, the time of the planning itself, which runs on the planner's own thread.
// Target: < 100 ms on the message thread.
// Then an export of 4 songs of 20 s x 8 tracks started from the panel against the same export
// through `plexa2-cli export` (taken from beside this program), each to a new folder; prints
// the ratio. Target: at most 1.1.
//
// usage: bench_export_panel [work folder]

#include "BenchLibrary.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"
#include "panels/export/PanelExportComponent.h"
#include <iostream>

namespace
{
// Ticking every third song (s x 3) picks indices 0 to 597: the 167 below 500 are already on the
// target, the other 33 are not.
constexpr int librarySongs = 700, targetSongs = 500, tickedSongs = 200, tracks = 8;

juce::File writeSong (const juce::File& section, const juce::File& audioLib, int s)
{
    return BenchLibrary::writeTinySong (section, audioLib, s, tracks, 2);
}

/** A song of real audio: `seconds` of a different tone on each of its tracks. */
juce::File
writeAudioSong (const juce::File& section, const juce::File& audioLib, int s, double seconds)
{
    // Real tracks: 20 s give 960,000 frames each, with tone t + 1 so the tracks differ; the
    // project goes into a Timed subfolder of the section.
    auto name = "Timed " + juce::String (s);
    auto dir = audioLib.getChildFile (name);
    dir.createDirectory();
    const int frames = (int) (seconds * 48000.0);
    for (int t = 0; t < tracks; ++t)
        BenchLibrary::writeWav (
            dir.getChildFile ("Track" + juce::String (t) + ".wav"), frames, t + 1);
    const auto xml = BenchLibrary::songText (name, tracks, seconds, 2);
    auto file = section.getChildFile ("Timed").getChildFile (name + ".songprj");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (xml);
    return file;
}

double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

// Runs the message loop in 5 ms slices until done() holds; it has no time limit of its own.
void pumpUntil (const std::function<bool()>& done)
{
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    auto work = argc > 1 ? juce::File (argv[1])
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2-bench-export-panel");
    // Each run starts from an empty work folder.
    work.deleteRecursively();
    auto projectLib = work.getChildFile ("ProjectLib");
    auto audioLib = work.getChildFile ("AudioLib");
    auto disk = work.getChildFile ("Disk");
    disk.createDirectory();

    // The settings live in a temporary file and point at the generated libraries, with Disk as the
    // panel's target; the holder is detached again before properties goes out of scope.
    juce::TemporaryFile settingsFile (".settings");
    auto options = Settings::getStorageOptions();
    options.folderName = settingsFile.getFile().getParentDirectory().getFullPathName();
    options.applicationName = settingsFile.getFile().getFileNameWithoutExtension();
    juce::ApplicationProperties properties;
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
    Settings::setProjectLibraryPath (projectLib.getFullPathName());
    Settings::setAudioLibraryPath (audioLib.getFullPathName());
    Settings::setDeviceEnabled (true, DeviceModel::Orvex);
    Settings::setExportPanelSelectedDeviceType (DeviceModel::Orvex);
    Settings::setExportPanelSelectedTargetLocation (disk.getFullPathName());
    // Gives pending messages 200 ms to be dispatched before the library is generated.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    std::cout << "generating " << librarySongs << " songs in " << work.getFullPathName()
              << std::endl;
    auto section = projectLib.getChildFile ("Orvex/Multitrack Songs");
    juce::Array<juce::File> files;
    for (int s = 0; s < librarySongs; ++s)
        files.add (writeSong (section, audioLib, s));

    int result = 0;
    {
        // The block ends the panel and its sources before the settings holder is detached; jobs,
        // collection, detector and context are declared before the panel, so they are destroyed
        // after it.
        GlobalProgressThread jobs;
        AllProjectCollection collection;
        collection.scanNow();
        auto mounts = work.getChildFile ("mountinfo");
        mounts.replaceWithText ({});
        PnPDetector detector (mounts, work.getChildFile ("labels"));
        AppContext context;
        context.projects = &collection;
        context.drives = &detector;
        context.jobs = &jobs;
        PanelExportComponent panel (context);
        panel.setBounds (0, 0, 1200, 800);
        panel.panelShown();
        // Lets the panel react for 300 ms, then waits until no job is running and no plan is
        // pending, so each step starts from a settled state.
        auto settle = [&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            pumpUntil ([&] { return jobs.isIdle() && ! panel.isPlanPending(); });
        };
        settle();

        // The first 500 songs go onto the target through the panel's own plan and task.
        for (int s = 0; s < targetSongs; ++s)
            panel.getExplorer().setTicked (files[s], true);
        settle();
        std::cout << "exporting " << targetSongs << " songs to the target" << std::endl;
        // Exports the first 500 through the panel and waits until the export ends.
        panel.startExport();
        pumpUntil ([&] { return ! panel.isExporting(); });
        settle();

        // Clears the earlier ticks so only the 200 below count in the re-plan.
        panel.getExplorer().clearTicks();
        for (int s = 0; s < tickedSongs; ++s)
            panel.getExplorer().setTicked (files[s * 3], true); // on and off the target
        settle();

        // requestMs covers only refreshPlan's call on this thread; the planning then runs
        // elsewhere and the wait for it is not timed.
        auto start = juce::Time::getMillisecondCounterHiRes();
        panel.refreshPlan();
        const auto requestMs = msSince (start);
        pumpUntil ([&] { return ! panel.isPlanPending(); });

        // What taking the result costs, measured on its own: the verdicts and the totals.
        start = juce::Time::getMillisecondCounterHiRes();
        panel.getTargetExplorer().showPlan (*panel.getPlan());
        // Takes the ticked and free bytes from the panel's target facts and the bytes to copy from
        // its plan.
        panel.getHead().setTotals (panel.getTargetFacts().selectedBytes,
                                   panel.getPlan()->getBytesToCopy(),
                                   panel.getTargetFacts().freeBytes);
        const auto applyMs = msSince (start);

        // A default TargetFacts and a request built from the same 200 rows let planNow be timed on
        // its own, on this thread; songs whose row is not found are left out.
        ExportPlanner::TargetFacts facts;
        ExportPlanner::Request request;
        request.root = disk;
        request.model = DeviceModel::Orvex;
        for (int s = 0; s < tickedSongs; ++s)
            if (auto* row = panel.getExplorer().findItem (files[s * 3]))
                request.items.add ({ row->getSongNode(), nullptr, false });
        start = juce::Time::getMillisecondCounterHiRes();
        auto plan = ExportPlanner::planNow (panel.getTargetCollection(), request, facts);
        const auto planMs = msSince (start);
        // Only the time is kept; the plan itself is discarded.
        juce::ignoreUnused (plan);

        const auto messageMs = requestMs + applyMs;
        std::cout << "re-plan of " << tickedSongs << " ticked songs against " << targetSongs
                  << " on the target, message thread: " << messageMs << " ms (request " << requestMs
                  << " + result " << applyMs << "; target < 100)\n"
                  << "verdicts: " << panel.getPlan()->getItems().size() << " items, to copy "
                  << juce::File::descriptionOfSizeInBytes (panel.getPlan()->getBytesToCopy())
                  << "\n(the planning itself, on the planner's thread: " << planMs << " ms)"
                  << std::endl;
        // The exit code depends only on the message-thread time; the command-line race below only
        // prints.
        result = messageMs < 100.0 ? 0 : 1;

        // The same export from the panel and from the command line.
        juce::Array<juce::File> timed;
        for (int s = 0; s < 4; ++s)
            timed.add (writeAudioSong (section, audioLib, s, 20.0));
        // A new scan so the library holds the four timed songs before they are ticked.
        collection.scanNow();
        settle();
        auto viaPanel = work.getChildFile ("ViaPanel");
        auto viaCli = work.getChildFile ("ViaCli");
        viaPanel.createDirectory();
        viaCli.createDirectory();
        panel.getExplorer().clearTicks();
        // Each side writes to its own new folder.
        panel.getHead().setTargetLocation (viaPanel.getFullPathName());
        for (auto& file : timed)
            panel.getExplorer().setTicked (file, true);
        settle();
        start = juce::Time::getMillisecondCounterHiRes();
        panel.startExport();
        pumpUntil ([&] { return ! panel.isExporting(); });
        // panelMs runs from startExport until the panel stops exporting.
        const auto panelMs = msSince (start);

        // The command-line program is looked up beside this executable; its settings path names a
        // file nothing here creates, and the libraries and device are passed as options.
        const auto cli = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("plexa2-cli");
        juce::StringArray command { cli.getFullPathName(),
                                    "--settings",
                                    work.getChildFile ("none.settings").getFullPathName(),
                                    "--project-lib",
                                    projectLib.getFullPathName(),
                                    "--audio-lib",
                                    audioLib.getFullPathName(),
                                    "--enable",
                                    "Orvex",
                                    "--quiet",
                                    "export",
                                    "--target",
                                    viaCli.getFullPathName(),
                                    "--model",
                                    "orvex",
                                    "--mode",
                                    "force" };
        for (auto& file : timed)
            command.add (file.getFullPathName());
        juce::ChildProcess process;
        start = juce::Time::getMillisecondCounterHiRes();
        // A missing program short-circuits the start; a started process gets up to 600 s.
        const bool started = cli.existsAsFile() && process.start (command);
        if (started)
            process.waitForProcessToFinish (600000);
        const auto cliMs = msSince (start);
        // The ratio is printed only for a clean exit; otherwise only the program's path is
        // reported.
        if (started && process.getExitCode() == 0)
            std::cout << "export of 4 songs x 20 s x " << tracks << " tracks: panel " << panelMs
                      << " ms, plexa2-cli " << cliMs << " ms, ratio " << panelMs / cliMs
                      << " (target <= 1.1)" << std::endl;
        else
            std::cout << "plexa2-cli export did not run (" << cli.getFullPathName() << ")"
                      << std::endl;
        // Both collections are shut down and all jobs stopped before the block's objects are
        // destroyed.
        panel.getTargetCollection().shutdown();
        collection.shutdown();
        GlobalProgressThread::stopAllJobs();
    }
    Settings::attachPropertiesHolder (nullptr);
    // Removes the generated libraries and both export folders.
    work.deleteRecursively();
    return result;
}
