/*
 * Decides which entries at an item's place on the target are the item's own, by reading directory
 * listings and the set file there. findForeignEntries and findOwnFiles share isOwnFile. It accepts
 * the set file, the completion marker, the MIDI names known now or on the disk and a half-saved
 * temp set file, and then, per model, either track and MIDI files or numbered segments.
 * readSongOnDisk, isAnotherSong and findAnotherSong read the song name and time stamp from the set
 * file to tell whether it belongs to another song. The describe functions turn either finding into
 * the plan's note.
 */
#include "ExportPreviousContent.h"
#include "core/Vocabulary.h"
#include "library/NumberText.h"
#include "library/SongProject.h"
#include "target/TargetLayout.h"

namespace ExportPreviousContent
{
namespace
{
    // A set file is a few kilobytes; one past this is no set file of ours.
    constexpr juce::int64 maxSetFileBytes = 1 << 20;
    constexpr const char* digits = "0123456789";

    /** A Quen channel's file: a wav whose name starts with NN_ or ends with _NN, NN being a
        channel number of at least two digits (the device's and the scan's rule). */
    bool isTrackFile (const juce::String& fileName)
    {
        // Example: 03_Kick.wav passes on its lead and Kick_12.wav on its trail. 3_Kick.wav fails
        // because 3 has one digit, and Kick.wav fails because it has no underscore; the extension
        // test ignores case.
        if (! fileName.endsWithIgnoreCase (".wav"))
            return false;
        const auto stem = fileName.dropLastCharacters (4);
        if (! stem.containsChar ('_'))
            return false;
        const auto lead = stem.upToFirstOccurrenceOf ("_", false, false);
        const auto trail = stem.fromLastOccurrenceOf ("_", false, false);
        return (lead.length() >= 2 && lead.containsOnly (digits))
               || (trail.length() >= 2 && trail.containsOnly (digits));
    }

    /** The MIDI file the set file on the disk names (Orvex, Zentrix), if any. */
    juce::String midiNameOnDisk (const juce::File& setFile)
    {
        // When parsing gives nothing, or the set file has no midi_file element, the name is empty.
        if (auto xml = TargetLayout::parseDeviceFile (setFile, maxSetFileBytes))
            if (auto* midi = xml->getChildByName ("midi_file"))
                return midi->getAllSubText();
        return {};
    }

    bool isOwnFile (const juce::String& name,
                    const juce::File& setFile,
                    int model,
                    const juce::StringArray& midiNames)
    {
        // The set file and MIDI names are compared ignoring case, while the completion marker must
        // match exactly.
        if (name.equalsIgnoreCase (setFile.getFileName())
            || name == TargetLayout::completionMarkerName || midiNames.contains (name, true))
            return true;
        // A set file the XML writer was saving when the run was cut short.
        if (name.startsWithIgnoreCase (setFile.getFileNameWithoutExtension() + "_temp")
            && name.endsWithIgnoreCase (".set"))
            return true;
        // For Quen models, any track file counts as the song's, and so does any file whose last
        // extension starts with mid, such as .mid or .midi.
        if (model == DeviceModel::QuenA || model == DeviceModel::QuenB)
            // The set file of a Quen song cannot name its MIDI file: the one in its folder is it.
            return isTrackFile (name)
                   || (name.containsChar ('.')
                       && name.fromLastOccurrenceOf (".", false, false)
                              .startsWithIgnoreCase ("mid"));
        // Other models accept only numbered segments of the set file's stem, for which
        // getSegmentNumber gives 0 or more.
        return TargetLayout::getSegmentNumber (name, setFile.getFileNameWithoutExtension()) >= 0;
    }

    // Both the MIDI name the song has now and the one the disk's set file names count as the
    // song's.
    juce::StringArray midiNamesOf (const juce::File& setFile, const juce::String& midiName)
    {
        juce::StringArray names;
        if (midiName.isNotEmpty())
            names.add (midiName);
        if (auto onDisk = midiNameOnDisk (setFile); onDisk.isNotEmpty())
            names.add (onDisk);
        return names;
    }
} // namespace

juce::Array<juce::File> findForeignEntries (const juce::File& targetFile,
                                            int model,
                                            int projectType,
                                            const juce::String& midiName)
{
    using Kind = TargetLayout::EntryKind;
    // No target file means no place, so nothing is in the way.
    if (targetFile == juce::File())
        return {};
    // A stereo song's wav or a playlist's .play file is only in the way when it exists as
    // something other than a plain file.
    if (projectType != ProjectType::MultitrackSong)
    {
        const auto kind = TargetLayout::getEntryKind (targetFile);
        return kind == Kind::missing || kind == Kind::file ? juce::Array<juce::File>()
                                                           : juce::Array<juce::File> { targetFile };
    }

    const auto folder = targetFile.getParentDirectory();
    const auto folderKind = TargetLayout::getEntryKind (folder);
    // A missing song folder holds nothing; a place where something other than a folder stands is
    // itself reported.
    if (folderKind == Kind::missing)
        return {};
    if (folderKind != Kind::folder)
        return { folder };

    const auto midiNames = midiNamesOf (targetFile, midiName);
    juce::Array<juce::File> foreign;
    // Subfolders and links are always foreign, since only plain files can be the song's. The list
    // is sorted so the note names the entries in a stable order.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (TargetLayout::getEntryKind (file) != Kind::file
            || ! isOwnFile (file.getFileName(), targetFile, model, midiNames))
            foreign.add (file);
    }
    foreign.sort();
    return foreign;
}

juce::Array<juce::File>
findOwnFiles (const juce::File& setFile, int model, const juce::String& midiName)
{
    // The inverse of findForeignEntries: the plain files that isOwnFile accepts, or an empty list
    // when the place is not a real folder.
    const auto folder = setFile.getParentDirectory();
    if (TargetLayout::getEntryKind (folder) != TargetLayout::EntryKind::folder)
        return {};
    const auto midiNames = midiNamesOf (setFile, midiName);
    juce::Array<juce::File> own;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // Each listed file is checked again to be a plain file, so a link is never returned for
        // removal.
        if (TargetLayout::getEntryKind (file) == TargetLayout::EntryKind::file
            && isOwnFile (file.getFileName(), setFile, model, midiNames))
            own.add (file);
    }
    return own;
}

juce::String describeForeignEntries (const juce::File& targetFile,
                                     int projectType,
                                     const juce::Array<juce::File>& entries)
{
    // The names are quoted and comma-joined. A stereo song or playlist is told about its own path,
    // a multitrack song about its folder.
    juce::StringArray names;
    for (auto& e : entries)
        names.add ("\"" + e.getFileName() + "\"");
    if (projectType != ProjectType::MultitrackSong)
        return "The target location " + targetFile.getFullPathName()
               + " is taken by a folder or link that this export did not write: "
               + names.joinIntoString (", ")
               + ".\nMove it away from the target disk, or rename this item.";
    return "The song folder " + targetFile.getParentDirectory().getFullPathName()
           + " holds content that is not this song's: " + names.joinIntoString (", ")
           + ".\nMove it away from the song folder, or rename this song.";
}

SongOnDisk readSongOnDisk (const juce::File& setFile)
{
    SongOnDisk song;
    auto xml = TargetLayout::parseDeviceFile (setFile, maxSetFileBytes);
    // Anything that does not parse as song_settings gives an empty name, which isAnotherSong takes
    // as nothing known.
    if (xml == nullptr || ! xml->hasTagName ("song_settings"))
        return song;
    if (const auto* name = xml->getChildByName ("song_name"))
        song.songName = name->getAllSubText();
    if (const auto* stamp = xml->getChildByName ("timestamp"))
        song.timestamp = NumberText::toInt64 (stamp->getAllSubText());
    return song;
}

bool isAnotherSong (const SongOnDisk& onDisk, const juce::String& songName, juce::int64 timestamp)
{
    // Both name and time stamp must differ. Example: the disk names Intro with time stamp 100 and
    // the project is Intro2 with time stamp 100; that is the same song renamed, not another.
    return onDisk.songName.isNotEmpty() && onDisk.songName != songName
           && onDisk.timestamp != timestamp;
}

juce::String findAnotherSong (const juce::File& setFile, const SongProject& project)
{
    const auto onDisk = readSongOnDisk (setFile);
    // The project's time stamp is converted to milliseconds, the unit isAnotherSong compares
    // against the set file's value.
    return isAnotherSong (onDisk, project.songName, project.timestamp.toMilliseconds())
               ? onDisk.songName
               : juce::String();
}

juce::String describeAnotherSong (const juce::String& otherName)
{
    return "The target location holds another song, \"" + otherName
           + "\", which this export does not replace.\nRename this song, or delete the other one with Edit Target first.";
}
} // namespace ExportPreviousContent
