/*
 * Reads, builds and writes a device playlist file (an XML list of song entries) and ties each
 * entry to the song file it names on the disk. load() and createFromProject() fill the entries and
 * then call resolveEntryFiles(). That call works out the content type and, when no device is
 * known, guesses one by probing the disk for each layout. It then turns each entry's location and
 * name into a file under the root folder, recording an error for any entry that cannot be placed
 * inside it. savePlayFile() writes the entries back. getSizeOnDisk() sums the play file and the
 * resolved songs and caches the total until the next save. clone() copies everything, entries
 * included.
 */
#include "TargetPlaylist.h"
#include "TargetLayout.h"
#include "TargetMTSong.h"
#include "core/Vocabulary.h"
#include "library/NumberText.h"
#include "library/PlaylistProject.h"

namespace
{
// These are bits of layout evidence. probeEntry() returns their OR for one entry, and
// resolveEntryFiles() keeps only the bits that every entry with evidence agrees on.
enum ProbeFlags
{
    orvexStyle = 1,
    quenStyle = 2
};

// Device paths use forward slashes and have no leading slash: "\Songs\Live" becomes "Songs/Live".
juce::String devicePath (const juce::String& path)
{
    auto p = path.replaceCharacter ('\\', '/');
    while (p.startsWithChar ('/'))
        p = p.substring (1);
    return p;
}

// With trailingSlash, a non-empty result ends in one slash, so "Songs/Live" becomes "Songs/Live/".
// An empty result stays empty rather than becoming "/".
juce::String locationIn (const juce::File& file, const juce::File& folder, bool trailingSlash)
{
    auto relative = devicePath (getPathInside (file, folder));
    return trailingSlash && relative.isNotEmpty() && ! relative.endsWithChar ('/') ? relative + "/"
                                                                                   : relative;
}

/** A drive letter or a network share: a path of another system, never one on this disk. */
bool looksAbsolute (const juce::String& location)
{
    // Two leading backslashes mark a network share; a letter followed by a colon, as in "C:",
    // marks a drive.
    return location.startsWith ("\\\\")
           || (location.length() >= 2 && location[1] == ':'
               && juce::CharacterFunctions::isLetter (location[0]));
}

void addChild (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    parent.createNewChildElement (tag)->addTextElement (text);
}
} // namespace

// Returns null only for a missing file. A file that does not parse as a playlist still yields a
// playlist with no entries and one error.
TargetPlaylist::Ptr TargetPlaylist::load (const juce::File& file, const juce::File& root)
{
    if (! file.existsAsFile())
        return nullptr;

    Ptr playlist = new TargetPlaylist();
    playlist->playFile = file;
    playlist->rootFolder = root;
    playlist->timestamp = file.getLastModificationTime();

    auto xml = TargetLayout::parseDeviceFile (file, maxPlayFileSize);
    if (xml == nullptr || ! xml->hasTagName ("playlist"))
    {
        playlist->errors.add ("Bad " + file.getFileName() + " file format.");
        // Resolving runs even with no entries, so the content type (0) and the device are still
        // set.
        playlist->resolveEntryFiles();
        return playlist;
    }

    // Unknown tags are skipped. A repeated scalar tag overwrites the earlier value, while each
    // song tag adds one more entry.
    for (auto* e : xml->getChildIterator())
    {
        auto tag = e->getTagName();
        if (tag == "version")
            playlist->version = e->getAllSubText();
        else if (tag == "creator")
            playlist->creator = e->getAllSubText();
        else if (tag == "playlistname")
            playlist->playlistName = e->getAllSubText();
        else if (tag == "timestamp")
            playlist->timestamp = juce::Time (NumberText::toInt64 (e->getAllSubText()));
        else if (tag == "target_device")
            playlist->targetDevice = deviceModelFromKey (e->getAllSubText());
        else if (tag == "song")
        {
            auto* entry = playlist->entries.add (new TargetPlaylistEntry (*playlist));
            entry->name = e->getChildElementAllSubText ("name", {});
            entry->location = e->getChildElementAllSubText ("location", {});
            // Leading slashes are stripped so that a location is always taken relative to the
            // root.
            while (entry->location.startsWithChar ('/'))
                entry->location = entry->location.substring (1);
            entry->durationSeconds =
                NumberText::toSeconds (e->getChildElementAllSubText ("duration", {}));
            // Without a pause_mode element, the entry keeps its default start mode and wait time.
            if (auto* pause = e->getChildByName ("pause_mode"))
            {
                entry->startMode = startModeFromKey (pause->getChildElementAllSubText ("mode", {}));
                entry->waitTime = NumberText::toInt (pause->getChildElementAllSubText ("time", {}));
            }
        }
    }
    // Resolution runs only after every entry has been read, because the device guess needs all of
    // them.
    playlist->resolveEntryFiles();
    // The devices find a song in a playlist whatever letter case it gives, where the disk folds
    // case as FAT does: the entry is tied to the song's own file, as the scan names it.
    for (auto* entry : playlist->entries)
        entry->resolvedFile = TargetLayout::spellAsOnDisk (root, entry->resolvedFile);
    return playlist;
}

// songFiles is read by entry index and must line up with project.entries. An index past its end
// gives an empty file, and such an entry then takes the song's own name.
TargetPlaylist::Ptr TargetPlaylist::createFromProject (const juce::File& root,
                                                       const PlaylistProject& project,
                                                       int model,
                                                       const juce::Array<juce::File>& songFiles)
{
    Ptr playlist = new TargetPlaylist();
    playlist->rootFolder = root;
    playlist->version = "1.0";
    playlist->playlistName = project.playlistName;
    playlist->timestamp = project.timestamp;
    playlist->targetDevice = model;

    // The Quen layouts locate songs relative to their music or recording folder; every other model
    // locates them from the root.
    const bool quen = model == DeviceModel::QuenB || model == DeviceModel::QuenA;
    for (int i = 0; i < project.entries.size(); ++i)
    {
        auto* source = project.entries[i];
        auto* entry = playlist->entries.add (new TargetPlaylistEntry (*playlist));
        entry->startMode = source->startMode;
        entry->waitTime = source->startModeDelay;
        entry->durationSeconds = source->song != nullptr ? source->song->getLength (true) : 0.0;

        auto file = songFiles[i];
        // The written file decides the kind of entry. A .wav is a stereo song, a .set stands for
        // its folder, and any other file is taken as the song folder itself.
        const bool stereo = file.hasFileExtension ("wav");
        auto songFolder = file.hasFileExtension ("set") ? file.getParentDirectory() : file;
        // Worked example: a song folder Live/Set1 inside the recording folder gives the name
        // "Set1" and the location "Live/". resolveEntryFiles() later rebuilds this as recording,
        // Live, Set1 and the Quen set file name.
        if (quen && stereo)
        {
            entry->name = file.getFileName();
            entry->location = locationIn (
                file.getParentDirectory(), root.getChildFile (DeviceFolder::music), true);
        }
        else if (quen)
        {
            entry->name = songFolder.getFileName();
            entry->location = locationIn (
                songFolder.getParentDirectory(), root.getChildFile (DeviceFolder::recording), true);
        }
        else
        {
            // The entry names what was written (the song folder, or the wav file without its
            // extension), not the song: the song's name may hold characters a FAT disk refuses,
            // or be one that another song of the folder already took.
            entry->name = file == juce::File() && source->song != nullptr ? source->song->songName
                          : stereo ? file.getFileNameWithoutExtension()
                                   : songFolder.getFileName();
            // Other models locate the wav file or the song folder itself, with no trailing slash.
            entry->location = locationIn (stereo ? file : songFolder, root, false);
        }
    }
    // targetDevice is already set here, so resolving only maps the entries to files, unless the
    // model passed in was None.
    playlist->resolveEntryFiles();
    return playlist;
}

bool TargetPlaylist::savePlayFile (const juce::File& file)
{
    // Clearing the cache makes the next getSizeOnDisk() measure again after this write.
    sizeCache = 0;
    juce::XmlElement root ("playlist");
    // The version and creator are written as fixed values, not the loaded ones. Every entry gets a
    // pause_mode element, and each duration is written with three decimals.
    addChild (root, "version", "1.0");
    addChild (root, "timestamp", juce::String (timestamp.toMilliseconds()));
    addChild (root, "creator", "vortane audio Plexa");
    addChild (root, "playlistname", playlistName);
    addChild (root, "target_device", deviceModelToKey (targetDevice));
    for (auto* entry : entries)
    {
        auto* song = root.createNewChildElement ("song");
        addChild (*song, "name", entry->name);
        addChild (*song, "location", devicePath (entry->location));
        addChild (*song, "duration", NumberText::fixed (entry->durationSeconds, 3));
        auto* pause = song->createNewChildElement ("pause_mode");
        addChild (*pause, "mode", startModeToKey (entry->startMode));
        addChild (*pause, "time", juce::String (entry->waitTime));
    }

    // The parent folder is created first; only writeTo's result is returned, so a folder that
    // could not be made shows up as a failed write.
    file.getParentDirectory().createDirectory();
    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.lineWrapLength = 120;
    return root.writeTo (file, format);
}

//==============================================================================
juce::File TargetPlaylist::childOfRoot (const juce::StringArray& parts) const
{
    // Parts are joined onto the root with the platform separator, and empty and "." parts are
    // skipped. The result is empty when there is no root, or when isInsideFolder does not place
    // the joined path inside the root.
    if (rootFolder == juce::File())
        return {};
    auto path = rootFolder.getFullPathName();
    for (auto& part : parts)
        if (part.isNotEmpty() && part != ".")
            path += juce::File::getSeparatorString() + part;
    juce::File file (path);
    return TargetLayout::isInsideFolder (file, rootFolder) ? file : juce::File();
}

juce::StringArray TargetPlaylist::splitLocation (const TargetPlaylistEntry& entry,
                                                 bool& valid) const
{
    // The location is split on either slash and empty pieces are dropped. valid is false for a
    // drive or share path, a ".." part, or a name that holds a slash or is "..".
    auto parts = juce::StringArray::fromTokens (entry.location, "/\\", {});
    parts.removeEmptyStrings();
    valid = ! looksAbsolute (entry.location) && ! parts.contains ("..")
            && ! entry.name.containsAnyOf ("/\\") && entry.name != "..";
    return parts;
}

int TargetPlaylist::probeEntry (const TargetPlaylistEntry& entry) const
{
    // A stereo entry is judged by its location's ending alone and costs no disk access.
    if (entry.isStereoEntry())
        return entry.location.endsWith (".wav") ? orvexStyle : quenStyle;

    bool valid = false;
    auto parts = splitLocation (entry, valid);
    // An invalid entry gives 0, meaning no evidence, rather than a probe outside the root.
    if (! valid)
        return 0;
    int flags = 0;
    auto orvexParts = parts;
    // The Orvex layout keeps the set file in the location's last folder under that folder's name.
    // An empty location gives an empty last part, because StringArray returns an empty string out
    // of range, so the probe is just ".set" at the root.
    orvexParts.add (parts[parts.size() - 1] + ".set");
    if (childOfRoot (orvexParts).existsAsFile())
        flags |= orvexStyle;
    auto quenParts = parts;
    // The Quen layout is the recording folder, then the location, then the song name, then the
    // fixed Quen set file name.
    quenParts.insert (0, DeviceFolder::recording);
    quenParts.add (entry.name);
    quenParts.add (TargetLayout::quenSetFileName);
    if (childOfRoot (quenParts).existsAsFile())
        flags |= quenStyle;
    return flags;
}

void TargetPlaylist::resolveEntryFiles()
{
    // A list that holds both kinds is ProjectType::Playlist; an empty list is 0.
    bool anyStereo = false, anyMultitrack = false;
    for (auto* entry : entries)
        (entry->isStereoEntry() ? anyStereo : anyMultitrack) = true;
    contentType = anyStereo && anyMultitrack ? ProjectType::Playlist
                  : anyStereo                ? ProjectType::StereoPlaylist
                  : anyMultitrack            ? ProjectType::MultitrackPlaylist
                                             : 0;

    // Only a playlist with no known device is guessed, and mixed content is taken as Orvex.
    // Example: entries giving orvexStyle|quenStyle and then quenStyle leave quenStyle, so QuenB.
    // Entries giving orvexStyle and quenStyle leave 0, so None. With no evidence at all both bits
    // stay set, and Orvex is chosen.
    if (targetDevice == DeviceModel::None)
    {
        if (contentType == ProjectType::Playlist)
            targetDevice = DeviceModel::Orvex;
        else
        {
            int flags = orvexStyle | quenStyle;
            for (auto* entry : entries)
                if (auto evidence = probeEntry (*entry); evidence != 0)
                    flags &= evidence;
            targetDevice = (flags & orvexStyle) != 0 ? DeviceModel::Orvex
                           : flags == quenStyle      ? DeviceModel::QuenB
                                                     : DeviceModel::None;
        }
    }

    for (auto* entry : entries)
    {
        // Each pass clears the old file first, so an entry that can no longer be placed ends up
        // empty.
        entry->resolvedFile = juce::File();
        bool valid = false;
        auto parts = splitLocation (*entry, valid);
        const bool stereo = entry->isStereoEntry();
        if (valid && targetDevice == DeviceModel::QuenB)
        {
            // Under Quen-B the location and the name are joined under the music folder for a
            // stereo song. A multitrack song goes under the recording folder, with the Quen set
            // file name added.
            parts.insert (0, stereo ? DeviceFolder::music : DeviceFolder::recording);
            parts.add (entry->name);
            if (! stereo)
                parts.add (TargetLayout::quenSetFileName);
        }
        else if (valid && targetDevice == DeviceModel::Orvex && ! stereo)
            parts.add (parts[parts.size() - 1] + ".set");
        else if (targetDevice != DeviceModel::QuenB && targetDevice != DeviceModel::Orvex)
            continue;

        // An entry that is invalid, or that childOfRoot rejects, is reported once per distinct
        // location, or per name when the location is empty.
        entry->resolvedFile = valid ? childOfRoot (parts) : juce::File();
        if (entry->resolvedFile == juce::File())
            errors.addIfNotAlreadyThere (
                "Song location outside the target: "
                + (entry->location.isNotEmpty() ? entry->location : entry->name));
    }
}

juce::int64 TargetPlaylist::getSizeOnDisk()
{
    // A cached total is reused only while it is positive, so a result of 0 is measured again on
    // every call.
    if (sizeCache > 0)
        return sizeCache;
    juce::int64 size = playFile.existsAsFile() ? playFile.getSize() : 0;
    for (auto* entry : entries)
    {
        if (entry->isStereoEntry())
            size += entry->resolvedFile.existsAsFile() ? entry->resolvedFile.getSize() : 0;
        else
        {
            // Each multitrack song is loaded again from its set file on the disk. Its messages are
            // dropped, and a song that cannot be loaded adds nothing to the total.
            juce::StringArray messages;
            if (auto song = TargetMTSong::load (entry->resolvedFile, messages))
                size += song->getSizeOnDisk();
        }
    }
    sizeCache = size;
    return size;
}

bool TargetPlaylist::containsResolvedFile (const juce::File& file) const
{
    // An empty resolved file never matches, so an empty argument never matches an unresolved
    // entry.
    for (auto* entry : entries)
        if (entry->resolvedFile != juce::File() && entry->resolvedFile == file)
            return true;
    return false;
}

bool TargetPlaylist::removeEntriesWithResolvedFile (const juce::File& file)
{
    bool removed = false;
    // The loop walks backwards, so removing an entry does not shift the entries still to be
    // checked.
    for (int i = entries.size(); --i >= 0;)
    {
        if (entries[i]->resolvedFile != juce::File() && entries[i]->resolvedFile == file)
        {
            entries.remove (i);
            removed = true;
        }
    }
    // The timestamp changes only when something was removed, which marks the playlist as edited.
    if (removed)
        timestamp = juce::Time::getCurrentTime();
    return removed;
}

TargetPlaylist::Ptr TargetPlaylist::clone() const
{
    Ptr copy = new TargetPlaylist();
    copy->playFile = playFile;
    copy->rootFolder = rootFolder;
    copy->version = version;
    copy->creator = creator;
    copy->playlistName = playlistName;
    copy->timestamp = timestamp;
    // Each entry is copied with the copy as its owner. The size cache, device, content type and
    // errors are carried over, so the copy is not resolved again.
    for (auto* entry : entries)
        copy->entries.add (new TargetPlaylistEntry (*copy, *entry));
    copy->sizeCache = sizeCache;
    copy->targetDevice = targetDevice;
    copy->contentType = contentType;
    copy->errors = errors;
    return copy;
}
