#pragma once

#include "core/GlobalProgressThread.h"
#include <functional>
#include <juce_data_structures/juce_data_structures.h>

/** Carries a Project Library of the former program generation ("SongLib" and "PlaylistLib" with
    per-model folders) over into the current layout, once.

    The former content is first copied, as it is, into a staging sibling of the library that is
    renamed to "<library>-old" when complete; only then are the projects written into the new
    layout, the former settings pointed at the "-old" folder and, last, the former folders removed
    from the library. A journal in the library ("migration.journal") names the "-old" folder and
    where each project goes; while it exists the upgrade is unfinished, and the next start resumes
    it (a half-made copy is thrown away and made again, the new layout is written again from the
    complete copy). Every file is synced to the disk before it is renamed into place, and the
    original files are only removed once everything else is on disk, so neither a kill nor a
    power cut leaves a song or playlist only in a half-written place. Every step is logged; the log
   is appended to "migration.log" in the library.

    Threads: run() on a worker of the job pool; started(), finished(), the listener, the
    presenter and startLibraryUpgradeIfNeeded on the message thread. The log and the progress
    shown are shared with the worker under `progressLock`; the presenter hears of them through an
    AsyncUpdater. Settings are written from the worker (the properties file locks its values). */
class FolderStructureUpgrader_To_2_0 final : public GlobalProgressThread::Job,
                                             private juce::AsyncUpdater
{
public:
    /** Told on the message thread when the upgrade has finished (or was not needed). */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void libraryUpgradeFinished() {}
    };

    enum class Outcome
    {
        nothingToDo, // no former library, or it holds no former layout
        upgraded,
        failed // stopped; the former library is unchanged and the next start tries again
    };

    /** Shows the upgrade to the user: the application installs one that shows the progress popup
        ("Upgrading Libraries") and the final message; without one, the end goes to the log. */
    struct Presenter
    {
        virtual ~Presenter() = default;
        /** The upgrade begins; `cancel` (any thread, any time until upgradeEnded) stops it
            between two files or two chunks of a file, and it then ends as failed. */
        virtual void upgradeStarted (std::function<void()> /*cancel*/) {}
        virtual void upgradeProgressed (const juce::StringArray& /*log*/, float /*fraction*/) {}
        /** The upgrade has ended; `done` must be called once the user has seen the outcome. */
        virtual void upgradeEnded (const FolderStructureUpgrader_To_2_0& upgrader,
                                   std::function<void()> done);
    };

    /** The places the upgrade reads: the user's own by default, a test's folders otherwise. */
    struct Locations
    {
        juce::File formerSettingsFile;
        juce::File applicationDataFolder; // parent of both programs' preset folders
        juce::File musicFolder;           // parent of the former default library folders

        static Locations forCurrentUser();
    };

    FolderStructureUpgrader_To_2_0 (Listener* listener,
                                    const Locations& locations,
                                    bool deleteWhenDone);
    ~FolderStructureUpgrader_To_2_0() override;

    /** Moves the former preset folder, then queues an upgrade when the stored Project Library is
        not an existing folder or holds an unfinished upgrade. True when a job was queued (it
        calls the listener when done); false when there was nothing to upgrade, and the caller
        calls its listener itself. Message thread. */
    static bool
    startLibraryUpgradeIfNeeded (Listener* listener,
                                 const Locations& locations = Locations::forCurrentUser());

    /** True while the stored Project Library is not an existing folder, or holds the journal of
        an unfinished upgrade. */
    static bool isUpgradeNeeded();

    static void setPresenter (Presenter* presenter);

    /** Copies the former preset folder to ours and removes it when the copy succeeded. */
    static void moveFormerPresets (const juce::File& applicationDataFolder);

    /** "m:ss:mmm> " + text, the elapsed time since the upgrade started. */
    static juce::String formatLogLine (juce::uint32 elapsedMs, const juce::String& text);

    void started() override;
    void run() override;
    void finished() override;
    void signalStop() override { stopRequested = true; }
    /** The user's Cancel: stops the upgrade like signalStop, and the end is still told. Any
        thread. */
    void cancel();

    Outcome getOutcome() const { return outcome; }
    /** Why the upgrade stopped, for the message; empty unless it failed. */
    const juce::String& getFailure() const { return failure; }
    juce::StringArray getLog() const;
    /** The links that could not be followed to projects (kept as links in the "-old" folder);
        read once the upgrade has ended. */
    const juce::StringArray& getSkipped() const { return skipped; }
    juce::File getFormerLibrary() const { return formerLibrary; }
    juce::File getOldContentFolder() const { return oldContentFolder; }

    /** Called on the worker after each logged step with its number (from 1): the kill tests end
        the process there. */
    std::function<void (int)> afterStep;
    /** The 400 ms pauses that let the popup show a step; tests switch them off. */
    bool pausesEnabled = true;

    static constexpr const char* logFileName = "migration.log";
    static constexpr const char* journalFileName = "migration.journal";

private:
    struct Item;
    struct Plan;

    void handleAsyncUpdate() override;
    void logStep (const juce::String& text, float fraction);
    bool fail (const juce::String& reason);

    bool upgrade();
    bool writeJournal (const Plan& plan, bool planned);
    bool makeOldCopy (Plan& plan);
    bool migrateProjects (const Plan& plan);
    bool removeFormerFolders();
    void removeOwnLeftovers (const Plan& plan);
    void findProjects (const juce::File& library, Plan& plan);
    void loadSongs (Plan& plan);
    void loadPlaylists (Plan& plan);
    bool copyTree (const juce::File& from, const juce::File& to, const Plan& plan);
    bool writePlaylist (const Item& item, const Plan& plan);
    bool pointFormerSettingsAt (const juce::File& folder);
    void writeLogFile();

    Listener* listener;
    const Locations locations;
    juce::uint32 startTime = 0, lastPause = 0;
    juce::File formerLibrary, oldContentFolder;
    juce::PropertiesFile formerSettings;

    mutable juce::CriticalSection progressLock;
    juce::StringArray log; // guarded by progressLock
    float progress = 0.0f; // guarded by progressLock
    int stepCount = 0;
    bool ran = false;

    bool shouldStop() const;
    std::function<bool()> stopCheck() const;

    std::atomic<bool> stopRequested { false };
    // Shared with the cancel function handed to the presenter, which may outlive the job.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    Outcome outcome = Outcome::nothingToDo;
    juce::String failure;
    juce::StringArray skipped; // written by run(), read after it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderStructureUpgrader_To_2_0)
};
