/*
 * Moves a project library from its former layout, with SongLib and PlaylistLib folders split by
 * model, into the new layout, as a background job that can resume after a crash. upgrade() reads
 * the former settings and looks for a journal. It plans a destination for every song and playlist
 * project and records that plan in the journal. It then copies both former folders into a "-old"
 * sibling through a ".partial" staging folder and writes each song and rewritten playlist into the
 * new layout. After that it points the former settings at the copy, removes the former folders and
 * deletes the journal. Every file is written to a synced hidden temporary that is renamed into
 * place, and the journal's "planned" flag tells a resumed run whether to plan again. Progress
 * lines are gathered under a lock on the worker thread, passed to the shared presenter on the
 * message thread through async updates, and appended to a log file in the library at the end.
 */
#include "FolderStructureUpgrader_To_2_0.h"
#include "LibraryPaths.h"
#include "SongProject.h"
#include "core/ChildFile.h"
#include "core/ChunkedFileCopy.h"
#include "core/SafeXml.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "platform/SafePath.h"
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Shared by every upgrader and set through setPresenter(); when it is null no progress is shown
// and finished() falls back to a default Presenter that only logs failures.
FolderStructureUpgrader_To_2_0::Presenter* presenter = nullptr;

// Both top folders must exist before a library is upgraded, and both are copied to the "-old"
// folder and then removed from the library.
const char* const songLibName = "SongLib";
const char* const playlistLibName = "PlaylistLib";
// Keys read from the former settings file; the project and song library keys are rewritten to
// point at the copy once the migration is done.
const char* const formerProjectLibraryKey = "ProjectLibraryPath";
const char* const formerAudioLibraryKey = "AudioFileLibraryPath";
const char* const formerSongLibraryKey = "SongLibraryPath";

// Files are ordered by full path so a plan made again gives the same order, and therefore the same
// "(n)" suffixes from uniqueDestination().
juce::String sortKey (const juce::File& f) { return f.getFullPathName(); }

/** The regular files below a folder whose names match the pattern, and every link found there
    (to a file or a folder, never followed here). */
void listTree (const juce::File& folder,
               const juce::String& pattern,
               juce::Array<juce::File>& out,
               juce::Array<juce::File>& links)
{
    // Lists one level with "*" so folders are seen too; recursion is done here by hand so each
    // entry can be checked for being a link before anything descends into it.
    for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        // Tested before isDirectory(), because a link to a folder would also pass isDirectory()
        // and would be walked, possibly in a loop.
        if (child.isSymbolicLink())
            links.add (child);
        else if (child.isDirectory())
            listTree (child, pattern, out, links);
        else if (child.getFileName().matchesWildcard (pattern, true)
                 && LibraryPaths::isRegularFile (child))
            out.add (child);
    }
}

juce::String realPathOf (const juce::File& file)
{
    // realpath() writes at most PATH_MAX bytes here; a null return (dangling link, loop, no
    // permission) becomes an empty string, which callers read as a link that leads nowhere.
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr
               ? juce::String::fromUTF8 (resolved)
               : juce::String();
}

/** The projects reached through links: a linked project file is taken by its link's path, and a
    linked folder is walked through its link (so a project keeps the path the playlists know it
    by). A folder is walked once; a link that leads nowhere, or back into a folder it lies in, is
    named in `skipped`. */
void followLinks (juce::Array<juce::File> links,
                  const juce::String& pattern,
                  juce::Array<juce::File>& out,
                  juce::StringArray& walked,
                  juce::StringArray& skipped)
{
    // Indexed loop because links found inside a walked folder are appended to `links` during the
    // loop, and those must be visited too.
    for (int i = 0; i < links.size(); ++i)
    {
        const auto link = links[i];
        const auto target = realPathOf (link);
        if (target.isEmpty())
        {
            skipped.add (link.getFullPathName() + " (a link that leads nowhere)");
            continue;
        }
        const juce::File real (target);
        if (real.isDirectory())
        {
            // Example: a link /L/SongLib/A/up leading to /L/SongLib has the parent /L/SongLib/A,
            // which starts with "/L/SongLib/", so it is skipped; the added "/" keeps /L/SongLib2
            // from counting as inside /L/SongLib.
            const auto parent = realPathOf (link.getParentDirectory());
            if (walked.contains (target) || parent == target || parent.startsWith (target + "/"))
            {
                skipped.add (link.getFullPathName() + " (a link back into its own folders)");
                continue;
            }
            // Recording the target before walking means a second link to the same folder, or a
            // link back to the model folder seeded in findProjects(), is skipped.
            walked.add (target);
            juce::Array<juce::File> more;
            // Walked through the link's own path, so each found file keeps the path that passes
            // through the link.
            listTree (link, pattern, out, more);
            links.addArray (more);
        }
        else if (LibraryPaths::isRegularFile (real)
                 && link.getFileName().matchesWildcard (pattern, true))
            out.add (link);
    }
}

/** A relative path ("a/b/c") joined below a root one name at a time; an empty File when a part is
    empty, "." or "..", so a name read from the journal can never leave the root. */
juce::File joinBelow (const juce::File& root, const juce::String& relative)
{
    // Splits on "/" only. Each part is then checked, so "../x" is rejected at its first part and
    // an empty input gives an empty File.
    auto parts = juce::StringArray::fromTokens (relative, "/", "");
    if (parts.isEmpty())
        return {};
    auto result = root;
    for (auto& part : parts)
    {
        // A backslash is refused as well, so no part can carry a second kind of separator.
        if (part.isEmpty() || part == "." || part == ".." || part.containsChar ('\\'))
            return {};
        result = childFileNamed (result, part);
    }
    return result;
}

juce::String relativeBelow (const juce::File& file, const juce::File& root)
{
    // Backslashes become "/" so the result splits cleanly in joinBelow() and compares equal to the
    // `from` keys that findSong() matches exactly.
    return file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
}

/** fsync of a file's data, or of a folder's entries. A power cut must not leave a copy that
    looks whole (renamed into place) while its data never reached the disk: the originals are
    removed on the strength of it. */
bool syncToDisk (const juce::File& file)
{
    // A read-only descriptor is enough for fsync() of a file or a folder on POSIX; O_CLOEXEC keeps
    // the descriptor out of any child process.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only a failed fsync() is reported; the result of close() is ignored.
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

/** Makes the destination's folder below `root` without following links, and checks that
    nothing on the way to the destination is a link. */
juce::Result prepareDestination (const juce::File& root, const juce::File& destination)
{
    // Folders are made only below `root`; on failure the result names the offending path in `at`
    // and the cause in `reason`.
    if (auto made = SafePath::createFolder (root, destination.getParentDirectory()); ! made)
        return juce::Result::fail ("cannot create " + made.at.getFullPathName() + ": "
                                   + made.reason);
    // The full path is checked again so a link placed anywhere on the way to the file is refused
    // before anything is written.
    if (auto checked = SafePath::check (root, destination); ! checked)
        return juce::Result::fail (checked.at.getFullPathName() + ": " + checked.reason);
    return juce::Result::ok();
}

/** Syncs a written temporary file and renames it over the destination. */
juce::Result replaceWithTemporary (juce::TemporaryFile& temp, const juce::File& destination)
{
    // The data is synced before the rename; otherwise the rename could reach the disk while the
    // data did not, leaving a whole-looking but empty file.
    if (! syncToDisk (temp.getFile()))
        return juce::Result::fail ("cannot write " + destination.getFullPathName()
                                   + " to the disk");
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + destination.getFullPathName());
    // The folder is synced so that the rename itself lasts. A failure here is ignored because the
    // file's data is already on disk.
    syncToDisk (destination.getParentDirectory());
    return juce::Result::ok();
}

/** Writes the bytes to a temporary file beside the destination and renames it over it, so a
    crash leaves the former file or the whole new one. Folders are made below `root` without
    following links. */
juce::Result
writeBelow (const juce::File& root, const juce::File& destination, const void* data, size_t size)
{
    if (auto prepared = prepareDestination (root, destination); prepared.failed())
        return prepared;

    // A hidden temporary beside the destination, so the later rename stays on the same file
    // system; JUCE's TemporaryFile deletes it on every early return.
    juce::TemporaryFile temp (destination, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the file is synced and renamed.
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen())
            return juce::Result::fail ("cannot write " + temp.getFile().getFullPathName() + ": "
                                       + out.getStatus().getErrorMessage());
        if (size > 0) // an empty file has no data to point at
            out.write (data, size);
        // Flushing and then checking the status catches write errors, such as a full disk, before
        // the temporary replaces anything.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("cannot write " + destination.getFullPathName() + ": "
                                       + out.getStatus().getErrorMessage());
    }
    return replaceWithTemporary (temp, destination);
}

// The failure text for every stop, whether the user cancelled or stopRequested was set.
const juce::String stoppedText ("the upgrade was stopped");

/** Copies a file of any size the same way, a chunk at a time (the former library may hold
    videos of many gigabytes beside the songs), asking `shouldStop` before each chunk. */
juce::Result copyBelow (const juce::File& root,
                        const juce::File& from,
                        const juce::File& to,
                        const std::function<bool()>& shouldStop)
{
    if (! LibraryPaths::isRegularFile (from))
        return juce::Result::fail ("cannot read " + from.getFullPathName());
    if (auto prepared = prepareDestination (root, to); prepared.failed())
        return prepared;

    juce::TemporaryFile temp (to, juce::TemporaryFile::useHiddenFile);
    // The copier polls `shouldStop` between chunks, so a cancel takes effect within one chunk even
    // on very large files.
    ChunkedFileCopy copier;
    copier.shouldStop = shouldStop;
    int errorCode = ErrorCode::NoError;
    juce::File errorFile;
    if (! copier.copy (from, temp.getFile(), errorCode, errorFile))
    {
        // A false result with no error code is taken as a stop requested through `shouldStop`.
        if (errorCode == ErrorCode::NoError)
            return juce::Result::fail (stoppedText);
        if (errorCode == ErrorCode::FileReadingError)
            return juce::Result::fail ("cannot read " + from.getFullPathName());
        // The full-disk hint is added only when the copier reports an error file that exists.
        return juce::Result::fail ("cannot write " + to.getFullPathName()
                                   + (errorFile.exists() ? " (the disk may be full)" : ""));
    }
    return replaceWithTemporary (temp, to);
}

// Replaces only the first match of `token`, compared without case; text without the token comes
// back unchanged. Example: "<token>/SongLib/a.songprj" becomes "<library path>/SongLib/a.songprj".
juce::String replaceTokenIgnoringCase (const juce::String& text,
                                       const juce::String& token,
                                       const juce::String& with)
{
    auto index = text.indexOfIgnoreCase (token);
    return index < 0 ? text
                     : text.substring (0, index) + with + text.substring (index + token.length());
}
} // namespace

//==============================================================================
struct FolderStructureUpgrader_To_2_0::Item
{
    juce::String from; // below the library, "SongLib/Orvex/Live/Opener.songprj"
    juce::String to;   // below the library in the new layout
    // Starts as the file name without its extension; loadSongs() replaces it with the song name
    // stored in the project, when that name is not empty.
    juce::String name;
    // A ProjectType value set by loadSongs() or loadPlaylists() and carried through the journal.
    int type = ProjectType::Undefined;
};

struct FolderStructureUpgrader_To_2_0::Plan
{
    juce::Array<Item> songs, playlists;
    juce::StringArray destinations; // lower case, to keep two projects from one file

    // Adds "(n)" before the last dot until the name is free both in the plan (case-insensitive)
    // and on disk. Example: "S/Live/Opener.songprj" taken gives "S/Live/Opener(1).songprj", then
    // "(2)" and so on.
    juce::String uniqueDestination (const juce::File& library, const juce::String& wanted)
    {
        auto candidate = wanted;
        auto dot = wanted.lastIndexOfChar ('.');
        for (int n = 1; destinations.contains (candidate.toLowerCase())
                        || joinBelow (library, candidate).exists();
             ++n)
            candidate =
                wanted.substring (0, dot) + "(" + juce::String (n) + ")" + wanted.substring (dot);
        destinations.add (candidate.toLowerCase());
        return candidate;
    }

    // Exact, case-sensitive match on the library-relative path; the pointer is valid only while
    // `songs` is left unchanged.
    const Item* findSong (const juce::String& from) const
    {
        for (auto& s : songs)
            if (s.from == from)
                return &s;
        return nullptr;
    }

    // The "old" attribute records the copy's folder, so a resumed run uses the same folder instead
    // of choosing a new one.
    std::unique_ptr<juce::XmlElement> toXml (const juce::File& oldFolder) const
    {
        auto xml = std::make_unique<juce::XmlElement> ("MIGRATION");
        xml->setAttribute ("old", oldFolder.getFullPathName());
        for (auto* list : { &songs, &playlists })
            for (auto& item : *list)
            {
                auto* e = xml->createNewChildElement (list == &songs ? "SONG" : "PLAYLIST");
                e->setAttribute ("from", item.from);
                e->setAttribute ("to", item.to);
                e->setAttribute ("name", item.name);
                e->setAttribute ("type", item.type);
            }
        return xml;
    }

    /** The journal is read back as outside input: every path must stay below its folder. */
    bool fromXml (const juce::XmlElement& xml)
    {
        // Any child not tagged SONG is taken as a playlist.
        for (auto* e : xml.getChildIterator())
        {
            Item item { e->getStringAttribute ("from"),
                        e->getStringAttribute ("to"),
                        e->getStringAttribute ("name"),
                        e->getIntAttribute ("type") };
            // The "/x" root is only a shape check: joinBelow() returns an empty File for an empty,
            // ".", ".." or backslash part. One bad item rejects the whole journal.
            if (joinBelow (juce::File ("/x"), item.from) == juce::File()
                || joinBelow (juce::File ("/x"), item.to) == juce::File())
                return false;
            // Keeps `destinations` in step with the loaded items, as uniqueDestination() would
            // have left it.
            destinations.add (item.to.toLowerCase());
            (e->hasTagName ("SONG") ? songs : playlists).add (item);
        }
        return true;
    }
};

//==============================================================================
void FolderStructureUpgrader_To_2_0::Presenter::upgradeEnded (
    const FolderStructureUpgrader_To_2_0& upgrader, std::function<void()> done)
{
    // The default presenter shows nothing; it logs a failure and calls `done` at once.
    if (upgrader.getOutcome() == Outcome::failed)
        juce::Logger::writeToLog ("Project library upgrade failed: " + upgrader.getFailure());
    done();
}

FolderStructureUpgrader_To_2_0::Locations
FolderStructureUpgrader_To_2_0::Locations::forCurrentUser()
{
    // The former settings file, the user's application data folder and the music folder, in the
    // order of the Locations fields.
    return { Settings::getLegacyStorageOptions().getDefaultFile(),
             juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
             juce::File::getSpecialLocation (juce::File::userMusicDirectory) };
}

// `formerSettings` has no file of its own; a negative save delay turns off automatic saving, so
// the former settings are written only by pointFormerSettingsAt().
FolderStructureUpgrader_To_2_0::FolderStructureUpgrader_To_2_0 (Listener* l,
                                                                const Locations& where,
                                                                bool deleteWhenDone)
    : Job (libraryUpgradeKey, deleteWhenDone), listener (l), locations (where),
      formerSettings (juce::File(), [] {
          auto options = Settings::getLegacyStorageOptions();
          options.millisecondsBeforeSaving = -1;
          return options;
      }())
{}

// Drops any queued async update so handleAsyncUpdate() can never run on a destroyed job.
FolderStructureUpgrader_To_2_0::~FolderStructureUpgrader_To_2_0() { cancelPendingUpdate(); }

void FolderStructureUpgrader_To_2_0::setPresenter (Presenter* p) { presenter = p; }

// The former presets are removed only after the folder was created and the copy succeeded, and a
// link at the former place is left alone.
void FolderStructureUpgrader_To_2_0::moveFormerPresets (const juce::File& applicationDataFolder)
{
    auto former = applicationDataFolder.getChildFile ("Vortane Plexa").getChildFile ("Presets");
    if (! former.isDirectory() || former.isSymbolicLink())
        return;
    auto ours = applicationDataFolder.getChildFile (PLEXA2_PRODUCT_NAME).getChildFile ("Presets");
    if (ours.createDirectory() && former.copyDirectoryTo (ours))
        SafePath::remove (applicationDataFolder, former);
}

// Message thread only. Returns true when a job was queued; the job is created with deleteWhenDone
// set, so the progress thread owns it. Otherwise the settings are saved at once.
bool FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (Listener* l,
                                                                  const Locations& where)
{
    JUCE_ASSERT_MESSAGE_THREAD
    moveFormerPresets (where.applicationDataFolder);

    if (! isUpgradeNeeded() || GlobalProgressThread::getInstance() == nullptr)
    {
        Settings::saveNow();
        return false;
    }
    GlobalProgressThread::addJob (new FolderStructureUpgrader_To_2_0 (l, where, true));
    return true;
}

// An upgrade is needed when no valid library path is stored (a fresh or former install), or when
// the stored library still holds a journal from an interrupted run.
bool FolderStructureUpgrader_To_2_0::isUpgradeNeeded()
{
    if (! Settings::isProjectLibraryPathValid())
        return true;
    auto library = LibraryPaths::fileFromStoredPath (Settings::getProjectLibraryPath());
    return childFileNamed (library, journalFileName).existsAsFile();
}

// Example: 83456 ms gives "1:23:456> text" (83456/60000 = 1, 83 % 60 = 23, 83456 % 1000 = 456);
// minutes are not wrapped.
juce::String FolderStructureUpgrader_To_2_0::formatLogLine (juce::uint32 elapsedMs,
                                                            const juce::String& text)
{
    return juce::String (elapsedMs / 60000) + ":"
           + juce::String ((elapsedMs / 1000) % 60).paddedLeft ('0', 2) + ":"
           + juce::String (elapsedMs % 1000).paddedLeft ('0', 3) + "> " + text;
}

// Returns a copy made under the lock, because the worker thread appends to `log` at the same time.
juce::StringArray FolderStructureUpgrader_To_2_0::getLog() const
{
    const juce::ScopedLock sl (progressLock);
    return log;
}

// Called on the worker thread. `progressLock` guards `log` and `progress` against
// handleAsyncUpdate(), and several steps between two callbacks result in one callback that shows
// the whole log.
void FolderStructureUpgrader_To_2_0::logStep (const juce::String& text, float fraction)
{
    const auto now = juce::Time::getMillisecondCounter();
    {
        const juce::ScopedLock sl (progressLock);
        log.add (formatLogLine (now - startTime, text));
        progress = fraction;
    }
    triggerAsyncUpdate();

    // Long upgrades pause now and then so that the popup shows what is going on.
    if (pausesEnabled && now - lastPause > 1000)
    {
        juce::Thread::sleep (400);
        lastPause = juce::Time::getMillisecondCounter();
    }
    // Hook called with a step count that starts at 1.
    if (afterStep != nullptr)
        afterStep (++stepCount);
}

// Records the reason and the failed outcome and logs it without moving the progress bar; returning
// false lets callers write `return fail (...)`.
bool FolderStructureUpgrader_To_2_0::fail (const juce::String& reason)
{
    failure = reason;
    outcome = Outcome::failed;
    logStep ("Stopped: " + reason, progress);
    return false;
}

// Copies under the lock and calls the presenter outside it, so the worker is never held up by the
// interface.
void FolderStructureUpgrader_To_2_0::handleAsyncUpdate()
{
    juce::StringArray lines;
    float fraction = 0.0f;
    {
        const juce::ScopedLock sl (progressLock);
        lines = log;
        fraction = progress;
    }
    if (presenter != nullptr && ! lines.isEmpty())
        presenter->upgradeProgressed (lines, fraction);
}

void FolderStructureUpgrader_To_2_0::started()
{
    // The cancel callback writes through its own copy of `cancelled`, which is the flag that
    // shouldStop() reads.
    if (presenter != nullptr)
        presenter->upgradeStarted ([flag = cancelled] { *flag = true; });
}

void FolderStructureUpgrader_To_2_0::cancel() { *cancelled = true; }

// True after a stop (`stopRequested`) or a user cancel (`cancelled`); every copy loop and every
// chunk polls it.
bool FolderStructureUpgrader_To_2_0::shouldStop() const { return stopRequested || *cancelled; }

std::function<bool()> FolderStructureUpgrader_To_2_0::stopCheck() const
{
    // Captures `this`, so the function must not outlive the job; it is only handed to copyBelow()
    // calls inside the run.
    return [this] { return shouldStop(); };
}

void FolderStructureUpgrader_To_2_0::run()
{
    // `ran` stays false for a job cancelled before it started, and finished() then tells no one.
    ran = true;
    startTime = lastPause = juce::Time::getMillisecondCounter();
    // upgrade() returns false without calling fail() when there is nothing to upgrade, so the
    // outcome stays nothingToDo.
    outcome = Outcome::nothingToDo;
    upgrade();
    // The log is written whatever the outcome, failures included.
    writeLogFile();
}

void FolderStructureUpgrader_To_2_0::finished()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Cancelled while waiting, or stopped at shutdown: nobody is left to tell. The user's Cancel
    // (which leaves stopRequested alone) is told like any other stop.
    if (! ran || stopRequested)
        return;
    // Delivers any pending progress now, so the presenter has the last lines before
    // upgradeEnded().
    cancelPendingUpdate();
    handleAsyncUpdate();

    auto* toTell = listener;
    // Captures the listener pointer, not `this`, so `done` needs nothing from the job when it
    // runs.
    auto done = [toTell] {
        if (toTell != nullptr)
            toTell->libraryUpgradeFinished();
    };
    if (presenter != nullptr)
        presenter->upgradeEnded (*this, done);
    else
        Presenter().upgradeEnded (*this, done);
}

//==============================================================================
bool FolderStructureUpgrader_To_2_0::upgrade()
{
    Settings::readValuesInto (formerSettings, locations.formerSettingsFile);
    // Empty when the former settings hold no library path.
    auto formerPath = formerSettings.getValue (formerProjectLibraryKey);

    // An unfinished upgrade is found by its journal: in the library stored now, in the former
    // library, or (when the former settings were already pointed at the copy) beside the copy.
    juce::File library;
    std::unique_ptr<juce::XmlElement> journal;
    // Order matters: the stored library first, then the former one. When the former one is a
    // "-old" copy, its original is tried as well, e.g. "/M/Lib-old" also gives "/M/Lib".
    juce::Array<juce::File> candidates { LibraryPaths::fileFromStoredPath (
        Settings::getProjectLibraryPath()) };
    if (auto former = LibraryPaths::fileFromStoredPath (formerPath); former != juce::File())
    {
        candidates.add (former);
        if (former.getFileName().endsWith ("-old"))
            candidates.add (former.getSiblingFile (former.getFileName().dropLastCharacters (4)));
    }
    // The first candidate folder with a readable journal wins.
    for (auto& candidate : candidates)
        if (candidate != juce::File() && candidate.isDirectory()
            && (journal = SafeXml::parseFile (childFileNamed (candidate, journalFileName)))
                   != nullptr)
        {
            library = candidate;
            break;
        }

    Plan plan;
    bool planned = false;
    if (journal != nullptr)
    {
        // A resumed run works in the folder that holds the journal.
        formerLibrary = library;
        oldContentFolder = LibraryPaths::fileFromStoredPath (journal->getStringAttribute ("old"));
        planned = journal->getBoolAttribute ("planned");
        // The copy's place comes from a file: it must be the library's own "-old" sibling.
        if (oldContentFolder.getParentDirectory() != library.getParentDirectory()
            || ! oldContentFolder.getFileName().startsWith (library.getFileName() + "-old")
            || (planned && ! plan.fromXml (*journal)))
            return fail ("the upgrade journal "
                         + childFileNamed (library, journalFileName).getFullPathName()
                         + " cannot be used");
        logStep ("Resuming the upgrade of " + library.getFullPathName(), 0.01f);
    }
    else
    {
        // Neither a journal nor a former library path: nothing to upgrade.
        if (formerPath.isEmpty())
            return false;
        formerLibrary = LibraryPaths::fileFromStoredPath (formerPath);
        // The former settings of an upgraded library name its "-old" copy: that copy is never
        // upgraded a second time.
        if (formerLibrary.getFileName().endsWith ("-old")
            && childFileNamed (formerLibrary.getSiblingFile (
                                   formerLibrary.getFileName().dropLastCharacters (4)),
                               logFileName)
                   .existsAsFile())
            return false;
        // Both former top folders must be present; otherwise the folder is not taken as a former
        // library.
        if (! formerLibrary.isDirectory()
            || ! childFileNamed (formerLibrary, songLibName).isDirectory()
            || ! childFileNamed (formerLibrary, playlistLibName).isDirectory())
            return false;

        oldContentFolder = LibraryPaths::makeUniqueFolder (
            formerLibrary.getSiblingFile (formerLibrary.getFileName() + "-old"));
        logStep ("Upgrading " + formerLibrary.getFullPathName(), 0.01f);
        // The journal comes first: once the library is stored as ours below, only the journal
        // tells the next start that the upgrade is not done.
        if (! writeJournal (plan, false))
            return false;
    }

    // The former library becomes ours (again, when resuming: the killed run may not have saved).
    Settings::setProjectLibraryPath (formerLibrary.getFullPathName());
    // The former audio library path is kept when it is set; otherwise a folder below the user's
    // music folder is used.
    auto audio = formerSettings.getValue (formerAudioLibraryKey);
    Settings::setAudioLibraryPath (
        audio.isNotEmpty()
            ? audio
            : locations.musicFolder.getChildFile ("Vortane/AudioLib").getFullPathName());
    // Saved at once, so the stored path and the journal agree on the next start.
    Settings::saveNow();

    // Until the plan is in the journal nothing has been copied or written: the originals are
    // all in place and the plan is made (again) from them.
    if (! planned)
    {
        // The plan is made again from the originals, because no copy or write has happened before
        // "planned" becomes true.
        findProjects (formerLibrary, plan);
        logStep ("Make a copy old projects --------------------", 0.05f);
        loadSongs (plan);
        loadPlaylists (plan);
        // From here on a resumed run reuses exactly these destinations instead of planning again.
        if (! writeJournal (plan, true))
            return false;
    }

    // Runs first so that hidden temporaries left by a killed run do not linger beside the files
    // about to be written.
    removeOwnLeftovers (plan);
    // An existing copy folder is taken as complete, because makeOldCopy() renames the staging
    // folder only after both trees were copied.
    if (! oldContentFolder.isDirectory() && ! makeOldCopy (plan))
        return false;
    // Order matters: the projects are written from the copy, then the former settings point at it,
    // and only then are the former folders removed. A failure at any point leaves the journal, so
    // the next start resumes.
    if (! migrateProjects (plan) || ! pointFormerSettingsAt (oldContentFolder)
        || ! removeFormerFolders())
        return false;

    // Deleted last; a library without a journal counts as upgraded.
    childFileNamed (formerLibrary, journalFileName).deleteFile();
    outcome = Outcome::upgraded;
    logStep ("Done!", 1.0f);
    return true;
}

void FolderStructureUpgrader_To_2_0::removeOwnLeftovers (const Plan& plan)
{
    // A run killed between writing a file's hidden temporary and renaming it into place left the
    // temporary beside the file: only those of the files this upgrade writes are removed.
    juce::Array<juce::File> targets { childFileNamed (formerLibrary, journalFileName) };
    for (auto* list : { &plan.songs, &plan.playlists })
        for (auto& item : *list)
            if (auto destination = joinBelow (formerLibrary, item.to); destination != juce::File())
                targets.addIfNotAlreadyThere (destination);
    juce::StringArray looked;
    for (auto& target : targets)
    {
        auto dir = target.getParentDirectory();
        // Each folder is scanned once, and neither a linked folder nor a linked file is touched.
        if (looked.contains (dir.getFullPathName()) || ! dir.isDirectory() || dir.isSymbolicLink())
            continue;
        looked.add (dir.getFullPathName());
        // A hidden file is removed only when LibraryPaths::getSaveTemporaryTarget() maps it to one
        // of this upgrade's own targets.
        for (auto& file : dir.findChildFiles (juce::File::findFiles, false, ".*"))
            if (! file.isSymbolicLink()
                && targets.contains (LibraryPaths::getSaveTemporaryTarget (file)))
            {
                logStep ("Removing the leftover " + file.getFullPathName(), progress);
                SafePath::removeFile (formerLibrary, file);
            }
    }
}

void FolderStructureUpgrader_To_2_0::findProjects (const juce::File& library, Plan& plan)
{
    struct Section
    {
        const char* top;
        juce::StringArray models;
        const char* pattern;
        juce::Array<Item>* items;
    };
    // The model folders are searched in this fixed order; loadSongs() and loadPlaylists() later
    // read the model back from the second path part.
    const Section sections[] = {
        { songLibName, { "QuenB", "Orvex", "Zentrix" }, "*.songprj", &plan.songs },
        { playlistLibName, { "QuenB", "Orvex" }, "*.playlistprj", &plan.playlists },
    };
    for (auto& section : sections)
    {
        logStep (section.items == &plan.songs ? "Finding songs -------------------------------"
                                              : "Finding playlists ---------------------------",
                 0.02f);
        for (auto& model : section.models)
        {
            // A missing model folder lists nothing and is passed over.
            auto folder = childFileNamed (childFileNamed (library, section.top), model);
            logStep ("Searching songs in " + folder.getFullPathName(), 0.02f);
            juce::Array<juce::File> files, links;
            listTree (folder, section.pattern, files, links);
            // Seeded with the model folder's real path, so a link back to the folder is not walked
            // a second time.
            juce::StringArray walked { realPathOf (folder) };
            // `skipped` accumulates over all sections, so only the entries added for this folder
            // are logged.
            const auto skippedBefore = skipped.size();
            followLinks (links, section.pattern, files, walked, skipped);
            for (int i = skippedBefore; i < skipped.size(); ++i)
                logStep ("Link not followed: " + skipped[i], 0.02f);
            std::sort (files.begin(), files.end(), [] (auto& a, auto& b) {
                return sortKey (a) < sortKey (b);
            });
            // Each item starts with its library-relative path, an empty destination, its file name
            // as name and type 0.
            for (auto& f : files)
                section.items->add (
                    { relativeBelow (f, library), {}, f.getFileNameWithoutExtension(), 0 });
        }
    }
}

void FolderStructureUpgrader_To_2_0::loadSongs (Plan& plan)
{
    logStep ("Loading songs -------------------------------", 0.1f);
    // The files are only read here; the copies below are made byte for byte, so paths inside
    // them are never rewritten with the token of a new place.
    for (auto& song : plan.songs)
    {
        auto file = joinBelow (formerLibrary, song.from);
        // parts[0] is the top folder and parts[1] the model folder; any model name other than the
        // first two is taken as the third model.
        auto parts = juce::StringArray::fromTokens (song.from, "/", "");
        auto model = parts[1] == "QuenB"   ? DeviceModel::QuenB
                     : parts[1] == "Orvex" ? DeviceModel::Orvex
                                           : DeviceModel::Zentrix;
        SongProject project (file, model);
        // Anything not reported as stereo is planned as multitrack.
        song.type = project.songType == ProjectType::StereoSong ? ProjectType::StereoSong
                                                                : ProjectType::MultitrackSong;
        if (project.songName.isNotEmpty())
            song.name = project.songName;
        const bool stereo = song.type == ProjectType::StereoSong;
        logStep ((stereo ? "Loading stereo Song " : "Loading MT Song ") + song.name, 0.15f);

        // Drops the top and model folders. Example: "SongLib/<model>/Live/Opener.songprj" keeps
        // "Live/Opener.songprj", which goes below the stereo songs folder, or below the model's
        // multitrack songs folder.
        parts.removeRange (0, 2);
        auto below = parts.joinIntoString ("/");
        song.to = plan.uniqueDestination (
            formerLibrary,
            stereo ? juce::String (LibraryPaths::stereoSongsFolderName) + "/" + below
                   : deviceModelToLibraryFolderName (model) + "/"
                         + LibraryPaths::multitrackSongsFolderName + "/" + below);
    }
}

void FolderStructureUpgrader_To_2_0::loadPlaylists (Plan& plan)
{
    logStep ("Loading playlists ---------------------------", 0.2f);
    for (auto& playlist : plan.playlists)
    {
        // An unreadable playlist gets type 0 and is planned as multitrack.
        auto xml = SafeXml::parseFile (joinBelow (formerLibrary, playlist.from));
        playlist.type = xml != nullptr ? projectTypeFromKey (
                            xml->getChildElementAllSubText ("ns0:project_type", {}).trim())
                                       : 0;
        const bool stereo = playlist.type == ProjectType::StereoPlaylist;
        logStep (stereo ? "Loading stereo Playlist" : "Loading MT Playlist", 0.25f);

        // A playlist counts as complete only when every song entry resolves to a planned song; the
        // result only chooses the log line, and the playlist is planned either way.
        bool complete = xml != nullptr;
        if (xml != nullptr)
            if (auto* list = xml->getChildByName ("ns0:song_projects"))
                for (auto* entry : list->getChildIterator())
                {
                    auto location =
                        entry->getChildElementAllSubText ("ns0:project_file_location", {}).trim();
                    // The library token is swapped for the former library path before the stored
                    // path is turned into a file.
                    auto file = LibraryPaths::fileFromStoredPath (replaceTokenIgnoringCase (
                        location, Settings::projectLibToken, formerLibrary.getFullPathName()));
                    auto* song = file.isAChildOf (formerLibrary)
                                     ? plan.findSong (relativeBelow (file, formerLibrary))
                                     : nullptr;
                    complete = complete && song != nullptr;
                }
        logStep (complete ? juce::String ("Playlist validated")
                          : "Playlist rejected (missing Song): " + playlist.name,
                 0.25f);

        auto parts = juce::StringArray::fromTokens (playlist.from, "/", "");
        // Playlists of the first model are split into stereo and multitrack sections; those of any
        // other model go under the second model's folder, in one playlists section.
        const bool quenB = parts[1] == "QuenB";
        parts.removeRange (0, 2);
        auto section = ! quenB ? LibraryPaths::playlistsFolderName
                               : (stereo ? LibraryPaths::stereoPlaylistsFolderName
                                         : LibraryPaths::multitrackPlaylistsFolderName);
        playlist.to = plan.uniqueDestination (formerLibrary,
                                              juce::String (quenB ? "QuenB" : "Orvex") + "/"
                                                  + section + "/" + parts.joinIntoString ("/"));
    }
}

bool FolderStructureUpgrader_To_2_0::writeJournal (const Plan& plan, bool planned)
{
    // Records the copy's folder along with the plan, so a resumed run finds the same copy.
    auto xml = plan.toXml (oldContentFolder);
    xml->setAttribute ("planned", planned);
    auto text = xml->toString();
    // Written through a synced temporary and a rename, so a crash leaves the previous journal
    // whole.
    if (auto r = writeBelow (formerLibrary,
                             childFileNamed (formerLibrary, journalFileName),
                             text.toRawUTF8(),
                             text.getNumBytesAsUTF8());
        r.failed())
        return fail (r.getErrorMessage());
    return true;
}

bool FolderStructureUpgrader_To_2_0::makeOldCopy (Plan& plan)
{
    // A copy left half made by an earlier run is thrown away and made again.
    auto parent = formerLibrary.getParentDirectory();
    // A staging folder named after the copy with ".partial"; whatever an earlier run left there is
    // removed before copying starts.
    auto staging = oldContentFolder.getSiblingFile (oldContentFolder.getFileName() + ".partial");
    if (auto removed = SafePath::remove (parent, staging); ! removed)
        return fail ("cannot remove " + removed.at.getFullPathName() + ": " + removed.reason);

    logStep ("Moving songs --------------------------------", 0.3f);
    if (! copyTree (childFileNamed (formerLibrary, songLibName),
                    childFileNamed (staging, songLibName),
                    plan))
        return false;
    logStep ("Moving playlists ----------------------------", 0.6f);
    if (! copyTree (childFileNamed (formerLibrary, playlistLibName),
                    childFileNamed (staging, playlistLibName),
                    plan))
        return false;
    // The rename makes the copy appear whole at once, which upgrade() relies on when it skips this
    // step.
    if (! staging.moveFileTo (oldContentFolder))
        return fail ("cannot rename " + staging.getFullPathName() + " to "
                     + oldContentFolder.getFullPathName());
    // The parent is synced so the rename lasts before the originals are removed later.
    syncToDisk (parent);
    logStep ("The former content is in " + oldContentFolder.getFullPathName(), 0.7f);
    return true;
}

bool FolderStructureUpgrader_To_2_0::copyTree (const juce::File& from,
                                               const juce::File& to,
                                               const Plan& plan)
{
    // Everything the former program keeps there is copied, not only the projects: the folders are
    // removed from the library at the end.
    juce::Array<juce::File> files, links;
    // "*" takes every file, not only projects, since the whole former folders are removed at the
    // end.
    listTree (from, "*", files, links);
    // The staging folder; folders are created only below its parent.
    auto stagingRoot = to.getParentDirectory();
    // Links stay links in the copy, leading where they led: what they lead to is not ours.
    for (auto& link : links)
    {
        auto destination = joinBelow (to, relativeBelow (link, from));
        if (auto made = SafePath::createFolder (stagingRoot.getParentDirectory(),
                                                destination.getParentDirectory());
            ! made)
            return fail (" - Failed to create the directory for " + made.at.getFullPathName());
        // Recreated from the raw target without overwriting, so a relative target stays relative
        // and what the link leads to is never copied.
        if (! juce::File::createSymbolicLink (destination, link.getNativeLinkedTarget(), false))
            return fail ("cannot copy the link " + link.getFullPathName());
    }
    for (auto& file : files)
    {
        // Polled before each file; copyBelow() also polls between chunks.
        if (shouldStop())
            return fail (stoppedText);
        auto relative = relativeBelow (file, from);
        auto destination = joinBelow (to, relative);
        // The same relative path as a planned item's `from`, so findSong() tells songs apart from
        // other files.
        auto fromLibrary = relativeBelow (file, formerLibrary);
        const bool isSong = plan.findSong (fromLibrary) != nullptr;
        if (isSong || file.hasFileExtension (LibraryPaths::playlistProjectExtension))
            logStep ((isSong ? "Moving Song " : "Moving Playlist ") + file.getFullPathName()
                         + "\nto\n" + oldContentFolder.getChildFile (fromLibrary).getFullPathName(),
                     0.5f);
        // Made again for each file, so staging exists before the first copy.
        if (auto made = SafePath::createFolder (stagingRoot.getParentDirectory(), stagingRoot);
            ! made)
            return fail (" - Failed to create the directory for " + made.at.getFullPathName());
        if (auto r = copyBelow (stagingRoot, file, destination, stopCheck()); r.failed())
        {
            logStep (" - Failed to save the file  " + r.getErrorMessage(), 0.5f);
            // A failed copy removes the whole staging folder, and the next run copies both trees
            // again.
            SafePath::remove (stagingRoot.getParentDirectory(), stagingRoot);
            return fail (r.getErrorMessage());
        }
    }
    return true;
}

bool FolderStructureUpgrader_To_2_0::migrateProjects (const Plan& plan)
{
    logStep ("Migrate projects to new library -------------", 0.7f);
    int done = 0;
    // At least 1 so an empty plan cannot divide by zero. Progress runs from 0.7 to 0.9; e.g. with
    // 3 songs and 1 playlist, the second item shows 0.7 + 0.2 * 2 / 4 = 0.8.
    const auto total = juce::jmax (1, plan.songs.size() + plan.playlists.size());
    for (auto& song : plan.songs)
    {
        if (shouldStop())
            return fail (stoppedText);
        // Songs are read from the finished copy; its paths below the copy match the plan's `from`
        // paths.
        auto source = joinBelow (oldContentFolder, song.from);
        auto destination = joinBelow (formerLibrary, song.to);
        logStep ("Moving Song " + source.getFullPathName() + "\nto\n"
                     + destination.getFullPathName(),
                 0.7f + 0.2f * (float) ++done / (float) total);
        // A missing source is logged and skipped, and the run goes on.
        if (! LibraryPaths::isRegularFile (source))
        {
            logStep (" - File not found ", 0.7f);
            continue;
        }
        // The destination is replaced by a rename, so a resumed run can write the same song again.
        if (auto r = copyBelow (formerLibrary, source, destination, stopCheck()); r.failed())
        {
            logStep (" - Failed to save the file  " + destination.getFullPathName(), 0.7f);
            return fail (r.getErrorMessage());
        }
    }
    for (auto& playlist : plan.playlists)
    {
        if (shouldStop())
            return fail (stoppedText);
        logStep ("Moving Playlist " + joinBelow (oldContentFolder, playlist.from).getFullPathName()
                     + "\nto\n" + joinBelow (formerLibrary, playlist.to).getFullPathName(),
                 0.7f + 0.2f * (float) ++done / (float) total);
        if (! writePlaylist (playlist, plan))
            return false;
    }
    return true;
}

bool FolderStructureUpgrader_To_2_0::writePlaylist (const Item& item, const Plan& plan)
{
    auto source = joinBelow (oldContentFolder, item.from);
    auto destination = joinBelow (formerLibrary, item.to);
    auto xml = SafeXml::parseFile (source);
    // A file that does not parse as XML is copied byte for byte when it exists, and skipped when
    // it does not.
    if (xml == nullptr)
    {
        // Not a playlist that can be read: it is carried over as it is.
        if (! LibraryPaths::isRegularFile (source))
        {
            logStep (" - File not found ", 0.8f);
            return true;
        }
        if (auto r = copyBelow (formerLibrary, source, destination, stopCheck()); r.failed())
            return fail (r.getErrorMessage());
        return true;
    }

    // Each song reference moves with its song; references to anything else stay as they were.
    if (auto* list = xml->getChildByName ("ns0:song_projects"))
        for (auto* entry : list->getChildIterator())
            if (auto* location = entry->getChildByName ("ns0:project_file_location"))
            {
                auto file = LibraryPaths::fileFromStoredPath (
                    replaceTokenIgnoringCase (location->getAllSubText().trim(),
                                              Settings::projectLibToken,
                                              formerLibrary.getFullPathName()));
                // An entry may name a song in the library or one already in the copy; both map to
                // the planned song through the path relative to their folder.
                auto* song = file.isAChildOf (formerLibrary)
                                 ? plan.findSong (relativeBelow (file, formerLibrary))
                                 : (file.isAChildOf (oldContentFolder)
                                        ? plan.findSong (relativeBelow (file, oldContentFolder))
                                        : nullptr);
                if (song != nullptr)
                {
                    // Example: "<token>/SongLib/<model>/Live/Opener.songprj" becomes "<token>/"
                    // followed by that song's planned `to` path.
                    location->deleteAllChildElements();
                    location->addTextElement (juce::String (Settings::projectLibToken) + "/"
                                              + song->to);
                }
            }

    juce::XmlElement::TextFormat format;
    // Declares UTF-8 in the header, matching the UTF-8 bytes written below.
    format.customEncoding = "utf-8";
    auto text = xml->toString (format);
    if (auto r =
            writeBelow (formerLibrary, destination, text.toRawUTF8(), text.getNumBytesAsUTF8());
        r.failed())
    {
        logStep (" - Failed to save the file  " + destination.getFullPathName(), 0.8f);
        return fail (r.getErrorMessage());
    }
    return true;
}

bool FolderStructureUpgrader_To_2_0::pointFormerSettingsAt (const juce::File& folder)
{
    // The former program keeps working, on the copy.
    if (! locations.formerSettingsFile.existsAsFile())
        return true;
    formerSettings.setValue (formerProjectLibraryKey, folder.getFullPathName());
    formerSettings.setValue (formerSongLibraryKey,
                             childFileNamed (folder, songLibName).getFullPathName());

    // Written as PROPERTIES/VALUE elements with name and val attributes, the XML form that
    // juce::PropertiesFile reads.
    juce::XmlElement xml ("PROPERTIES");
    auto& values = formerSettings.getAllProperties();
    // Keys and values are read at the same index from the property pairs.
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = xml.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        e->setAttribute ("val", values.getAllValues()[i]);
    }
    if (! xml.writeTo (locations.formerSettingsFile))
        return fail ("cannot write " + locations.formerSettingsFile.getFullPathName());
    logStep ("The former settings now point at " + folder.getFullPathName(), 0.95f);
    return true;
}

bool FolderStructureUpgrader_To_2_0::removeFormerFolders()
{
    // Runs only after the projects and the former settings are done; SafePath::remove is limited
    // to the library.
    for (auto* name : { songLibName, playlistLibName })
    {
        auto folder = childFileNamed (formerLibrary, name);
        logStep ("Removing " + folder.getFullPathName(), 0.97f);
        if (auto removed = SafePath::remove (formerLibrary, folder); ! removed)
            return fail ("cannot remove " + removed.at.getFullPathName() + ": " + removed.reason);
    }
    return true;
}

void FolderStructureUpgrader_To_2_0::writeLogFile()
{
    // Falls back to the stored library when the run stopped before a library was chosen.
    auto library = formerLibrary != juce::File()
                       ? formerLibrary
                       : LibraryPaths::fileFromStoredPath (Settings::getProjectLibraryPath());
    auto lines = getLog();
    if (lines.isEmpty() || ! library.isDirectory())
        return;
    auto file = childFileNamed (library, logFileName);
    // Never written through a link or onto anything but a regular file.
    if (file.isSymbolicLink() || (file.exists() && ! LibraryPaths::isRegularFile (file)))
        return;
    // Appended, so each run adds its lines; upgrade() treats this log beside a library as the mark
    // of a finished upgrade.
    file.appendText (lines.joinIntoString ("\n") + "\n", false, false, "\n");
}
