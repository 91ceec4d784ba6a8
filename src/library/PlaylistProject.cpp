/*
 * Reads and writes playlist project files: XML holding a timestamp, the playlist name, the project
 * type, and one element per song. Each song element stores the song project's path, the song's
 * name, a start mode and a delay. Each PlaylistEntry owns its own SongProject, cloned or opened
 * from disk, and copying an entry or a playlist clones the songs. Loading opens referenced song
 * projects only inside the Project Library; a song outside it becomes a stub that keeps its path,
 * so the next save writes it back. Songs are matched by name and timestamp when checked or
 * removed, and by project file path when replaced.
 */
#include "PlaylistProject.h"
#include "LibraryPaths.h"
#include "NumberText.h"
#include "core/ChildFile.h"
#include "core/FileFunctions.h"
#include "core/SafeXml.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"

namespace
{
void addText (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    parent.createNewChildElement (tag)->addTextElement (text);
}

bool isInsideProjectLibrary (const juce::File& file)
{
    // When the library setting gives an empty File, nothing counts as inside it.
    auto lib = LibraryPaths::getProjectLibraryFolder();
    return lib != juce::File() && file.isAChildOf (lib);
}
} // namespace

//==============================================================================
PlaylistEntry::PlaylistEntry (const SongProject& songToClone, int mode, int delaySeconds)
    : startMode (mode), startModeDelay (delaySeconds), song (songToClone.clone())
{}

PlaylistEntry::PlaylistEntry (std::unique_ptr<SongProject> ownedSong, int mode, int delaySeconds)
    : startMode (mode), startModeDelay (delaySeconds), song (std::move (ownedSong))
{}

// openSongProject may return null for a file that fails to open. Every loop over the entries
// checks for a null song.
PlaylistEntry::PlaylistEntry (const juce::File& songFile, int mode, int delaySeconds)
    : startMode (mode), startModeDelay (delaySeconds), song (openSongProject (songFile, true))
{}

// A deep copy: each entry gets its own clone of the song, so editing one playlist's copy leaves
// the other alone.
PlaylistEntry::PlaylistEntry (const PlaylistEntry& other)
    : startMode (other.startMode), startModeDelay (other.startModeDelay),
      song (other.song != nullptr ? other.song->clone() : nullptr)
{}

juce::String PlaylistEntry::getStartModeText() const
{
    return getStartModeDisplayText (startMode, startModeDelay);
}

juce::String getStartModeDisplayText (int mode, int delaySeconds)
{
    switch (mode)
    {
        case StartMode::Undefined:
            return "Not Defined!";
        case StartMode::WaitForButtonPress:
            return "Wait For Button Press";
        case StartMode::WaitPeriod:
            return "Wait " + juce::String (delaySeconds) + " sec.";
        case StartMode::NoWait:
            return "No Wait";
        default:
            return mode > StartMode::NoWait ? "[todo]" : "Not Defined!";
    }
}

//==============================================================================
PlaylistProject::PlaylistProject (int type, const juce::File& folder) : projectType (type)
{
    // The default name comes from the type's display name. If that file already exists,
    // makeUniqueFile adds "(1)" and so on, and the name is then taken back from the file so the
    // two agree.
    playlistName = "New " + projectTypeToDisplayName (type);
    projectFile = LibraryPaths::makeUniqueFile (
        childFileNamed (folder, playlistName + LibraryPaths::playlistProjectExtension));
    playlistName = projectFile.getFileNameWithoutExtension();
}

PlaylistProject::PlaylistProject (const juce::File& file, bool showErrors)
    : playlistName (file.getFileNameWithoutExtension()), projectFile (file)
{
    // load fills in the rest of the playlist. A failure is reported only when showErrors is set,
    // and otherwise leaves the playlist as load left it.
    auto result = load();
    if (result != FileResult::Success && showErrors)
        showFileErrorMessage (result,
                              "Playlist Project Error",
                              "The following error occurred while loading the project:",
                              file.getFullPathName());
}

PlaylistProject::PlaylistProject (const PlaylistProject& other)
    : timestamp (other.timestamp), playlistName (other.playlistName), modified (other.modified),
      projectType (other.projectType), projectFile (other.projectFile)
{
    for (auto* e : other.entries)
        entries.add (new PlaylistEntry (*e));
}

int PlaylistProject::load()
{
    // Entries are cleared first, so a second load never appends to the first.
    entries.clear();
    // A pipe or a device is not a playlist file that could be read.
    if (! LibraryPaths::isRegularFile (projectFile))
    {
        // A missing file or non-regular file clears projectFile. A later save then writes nothing,
        // because save returns early on an empty file.
        projectFile = juce::File();
        return FileResult::FileNotFound;
    }

    auto xml = SafeXml::parseFile (projectFile);
    // Unparsable XML, or a different root element, counts as success with no entries; the name and
    // file from the constructor stay.
    if (xml == nullptr || xml->getTagName() != "ns0:playlist_project")
        return FileResult::Success;

    for (auto* child : xml->getChildIterator())
    {
        auto tag = child->getTagName();
        if (tag == "ns0:timestamp")
            timestamp = juce::Time (NumberText::toInt64 (child->getAllSubText()));
        else if (tag == "ns0:playlist_name")
        {
            auto name = child->getAllSubText();
            auto baseName = projectFile.getFileNameWithoutExtension();
            // Both branches give the file's base name, so the playlist name always follows the
            // file name, whatever the XML says.
            playlistName = name == baseName ? name : baseName;
        }
        else if (tag == "ns0:project_type")
            projectType = projectTypeFromKey (child->getAllSubText().trim());
        else if (tag == "ns0:song_projects")
            for (auto* element : child->getChildIterator())
                readEntry (*element);
    }
    return FileResult::Success;
}

void PlaylistProject::readEntry (const juce::XmlElement& element)
{
    auto* location = element.getChildByName ("ns0:project_file_location");
    auto* name = element.getChildByName ("ns0:song_project_name");
    auto* mode = element.getChildByName ("ns0:start_mode");
    auto* delay = element.getChildByName ("ns0:start_mode_delay");
    // An entry missing any of its four child elements is skipped without a message.
    if (location == nullptr || name == nullptr || mode == nullptr || delay == nullptr)
        return;

    auto startMode = startModeFromKey (mode->getAllSubText().trim());
    auto delaySeconds = NumberText::toInt (delay->getAllSubText());
    // The stored text is expanded by Settings, then normalised, so ".." parts cannot hide where
    // the path really points before the library test.
    auto file = LibraryPaths::fileFromStoredPath (
        Settings::expandProjectPathText (location->getAllSubText().trim()));

    // Only song projects are opened; anything else (a missing file, the playlist itself, a
    // folder) leaves no entry.
    if (file == juce::File() || ! file.hasFileExtension (LibraryPaths::songProjectExtension)
        || ! file.existsAsFile())
        return;

    if (! isInsideProjectLibrary (file))
    {
        // A playlist must not make us read files outside the Project Library. The entry keeps its
        // reference (so nothing is lost when the playlist is saved again) and fails validation.
        auto stub = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                   ResolutionCode::Bits24,
                                                   ProjectType::Undefined,
                                                   DeviceModel::None);
        stub->songName = name->getAllSubText();
        stub->projectFile = file;
        entries.add (new PlaylistEntry (std::move (stub), startMode, delaySeconds));
        return;
    }

    // A song project that fails to open leaves no entry.
    auto song = openSongProject (file, true);
    if (song != nullptr)
        entries.add (new PlaylistEntry (std::move (song), startMode, delaySeconds));
}

int PlaylistProject::save()
{
    // A playlist without a file is only marked unmodified; nothing is written.
    if (projectFile == juce::File())
    {
        modified = false;
        return FileResult::Success;
    }

    createDirectoryRecursively (projectFile.getParentDirectory(), false);
    // The timestamp is renewed on every save and written in milliseconds.
    timestamp = juce::Time::getCurrentTime();

    juce::XmlElement root ("ns0:playlist_project");
    root.setAttribute ("xmlns:ns0", namespaceUrl);
    addText (root, "ns0:version", "1");
    addText (root, "ns0:timestamp", juce::String (timestamp.toMilliseconds()));
    addText (root, "ns0:playlist_name", playlistName);
    addText (root, "ns0:project_type", projectTypeToKey (projectType));
    auto* list = root.createNewChildElement ("ns0:song_projects");
    for (int i = 0; i < entries.size(); ++i)
    {
        auto* entry = entries[i];
        auto* element = list->createNewChildElement ("ns0:song_project");
        // The id attribute is the entry's position in the list.
        element->setAttribute ("id", i);
        auto* song = entry->song.get();
        // An entry with no song is written with an empty location and name.
        addText (*element,
                 "ns0:project_file_location",
                 song != nullptr ? Settings::encodeProjectPath (song->projectFile.getFullPathName())
                                 : juce::String());
        addText (
            *element, "ns0:song_project_name", song != nullptr ? song->songName : juce::String());
        addText (*element, "ns0:start_mode", startModeToKey (entry->startMode));
        addText (*element, "ns0:start_mode_delay", juce::String (entry->startModeDelay));
    }

    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.lineWrapLength = 120;
    auto ok =
        root.writeTo (projectFile, format); // temporary sibling, then renamed over the old file
    modified = false;
    return ok ? FileResult::Success : FileResult::FileNotSaved;
}

int PlaylistProject::saveAs (const juce::File& folder)
{
    // Keeps the current file name and changes only the folder; no free name is looked for here.
    projectFile = childFileNamed (folder, projectFile.getFileName());
    return save();
}

void PlaylistProject::setPlaylistName (const juce::String& name)
{
    if (name == playlistName)
        return;
    playlistName = name;
    // Changes only the file in memory, under a safe name. Nothing on disk is renamed or deleted
    // here; a later save writes the new file.
    if (projectFile != juce::File())
        projectFile = childFileNamed (projectFile.getParentDirectory(),
                                      LibraryPaths::toSafeFileName (name)
                                          + LibraryPaths::playlistProjectExtension);
}

bool PlaylistProject::validate (int deviceModel, juce::String* message)
{
    auto fail = [message] (const char* text) {
        if (message != nullptr)
            *message = text;
        return false;
    };
    // The checks run in a fixed order, and the first failure supplies the message: a missing
    // playlist file, then a missing or invalid song, then a song outside the library.
    if (! projectFile.existsAsFile())
        return fail ("Missing Project file.");
    for (auto* e : entries)
        if (e->song == nullptr || ! e->song->validate (deviceModel))
            return fail ("Missing Wav file.");
    if (! areAllSongsInProjectLibrary())
        return fail ("Track file not located in the current Project library.");
    return true;
}

double PlaylistProject::getTotalLength() const
{
    // Adds each song's length plus the delay of every WaitPeriod entry. Songs of 120 s and 90 s,
    // the second waiting 5 s, total 215 s.
    double total = 0.0;
    for (auto* e : entries)
    {
        if (e->song != nullptr)
            total += e->song->getLength (true);
        if (e->startMode == StartMode::WaitPeriod)
            total += e->startModeDelay;
    }
    return total;
}

juce::String PlaylistProject::getTotalLengthText() const
{
    // The cast drops the fraction of a second before formatting.
    return formatDuration ((juce::int64) getTotalLength());
}

bool PlaylistProject::isSameSong (const SongProject& a, const SongProject& b)
{
    // Matches by name and timestamp, not by file, so a song is still found after its file was
    // moved.
    return a.songName == b.songName && a.timestamp == b.timestamp;
}

bool PlaylistProject::containsSong (const SongProject& song) const
{
    for (auto* e : entries)
        if (e->song != nullptr && isSameSong (*e->song, song))
            return true;
    return false;
}

bool PlaylistProject::removeSong (const SongProject& song)
{
    bool removed = false;
    // Walks backwards so that removing an entry does not skip the next one. Every matching entry
    // is removed, not just the first.
    for (int i = entries.size(); --i >= 0;)
    {
        if (entries[i]->song != nullptr && isSameSong (*entries[i]->song, song))
        {
            entries.remove (i);
            removed = true;
        }
    }
    return removed;
}

bool PlaylistProject::replaceSong (const juce::File& oldProjectFile, const SongProject& song)
{
    bool changed = false;
    for (auto* e : entries)
    {
        if (e->song != nullptr
            && e->song->projectFile.getFullPathName().equalsIgnoreCase (
                oldProjectFile.getFullPathName()))
        {
            e->song = song.clone();
            changed = true;
        }
    }
    return changed;
}

bool PlaylistProject::hasSongInFolder (const juce::File& folder) const
{
    for (auto* e : entries)
        if (e->song != nullptr && e->song->projectFile.isAChildOf (folder))
            return true;
    return false;
}

bool PlaylistProject::areAllSongsInProjectLibrary() const
{
    for (auto* e : entries)
        if (e->song == nullptr || ! isInsideProjectLibrary (e->song->projectFile))
            return false;
    return true;
}

juce::String PlaylistProject::getLibraryFolderPath() const
{
    // The folder holding the playlist, as a path relative to the Project Library.
    return getPathInside (projectFile.getParentDirectory(),
                          LibraryPaths::getProjectLibraryFolder());
}

juce::String PlaylistProject::getDeviceName() const { return toAsciiFileName (playlistName); }
