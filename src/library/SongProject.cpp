/*
 * Loads, checks, edits and saves song project files and their tracks. _Load fills a SongProject
 * through a per-thread SongProjectReader and turns stored paths into files. Each track keeps a
 * validation time stamp and a sample rate code, so later checks can often rely on one stat()
 * instead of opening the wav. When a check reloads a wav and its stamp changes, the track calls
 * scheduleSave(): on the message thread this saves after a one-second timer, and elsewhere it
 * leaves the save pending for flushPendingSave(). createXml and save write the file back, and the
 * openSongProject functions drop songs whose import never finished.
 */
#include "SongProject.h"
#include "LibraryPaths.h"
#include "NumberText.h"
#include "SongProjectReader.h"
#include "core/ChildFile.h"
#include "core/CompletionMarker.h"
#include "core/FatNames.h"
#include "core/FileFunctions.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfScope.h"
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
juce::int64 modificationMs (const juce::File& file)
{
    return LibraryPaths::getModificationMs (file);
}

/** stat() of files through a descriptor of their folder, kept while the files share it. */
class FolderStat final
{
public:
    FolderStat() = default;
    ~FolderStat() { closeFolder(); }

    // The open folder descriptor is reused while successive files share a parent; a file in
    // another folder closes it and opens the new one. Paths with no '/', a slash only at the
    // start, or a trailing slash go through LibraryPaths::statFile instead.
    LibraryPaths::FileFacts statFile (const juce::File& file)
    {
        const char* path = file.getFullPathName().toRawUTF8();
        const char* slash = std::strrchr (path, '/');
        if (slash == nullptr || slash == path || slash[1] == 0)
            return LibraryPaths::statFile (file);
        const std::string_view parent (path, (size_t) (slash - path));
        if (parent != folderPath)
        {
            closeFolder();
            folderPath.assign (parent);
            // O_PATH opens the folder for lookups only, and O_CLOEXEC keeps the descriptor out of
            // child processes. A failed open leaves fd at -1 with folderPath set, so later files
            // of that folder fall back without retrying.
            fd = ::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0)
            return LibraryPaths::statFile (file); // the plain lookup tells why
        LibraryPaths::FileFacts facts;
        struct stat info;
        // Flags 0 follow symbolic links, so a link to a wav counts as a regular file; a failed
        // lookup returns default-constructed facts.
        if (::fstatat (fd, slash + 1, &info, 0) != 0)
            return facts;
        facts.exists = true;
        facts.isRegular = S_ISREG (info.st_mode);
        // Milliseconds from seconds and nanoseconds: 12 s and 345678901 ns give 12345 ms.
        facts.modifiedMs =
            (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
        return facts;
    }

private:
    void closeFolder()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    std::string folderPath;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderStat)
};

bool audioFileIsValid (const AudioFile::Ptr& file)
{
    // Valid means loaded, with at least one channel and a positive sample rate.
    return file != nullptr && file->getNumChannels() > 0 && file->getSampleRate() > 0;
}

juce::XmlElement* addText (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    auto* e = parent.createNewChildElement (tag);
    e->addTextElement (text);
    return e;
}

juce::String storedPath (const juce::File& file, bool useLibraryTokens)
{
    // An empty file is stored as an empty text, never as a token or a path.
    if (file == juce::File())
        return {};
    return useLibraryTokens ? Settings::encodeAudioPath (file.getFullPathName())
                            : file.getFullPathName();
}

/** True for a path that is already what a file is made of: absolute, with no "." or ".." parts
    and no doubled or trailing separator. */
bool isCleanAbsolutePath (std::string_view path)
{
    // "/a/b" passes, while "/a//b", "/a/./b", "/a/" and "/a/.x" fail; failing paths only take the
    // slower general route.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '/' && (path[i + 1] == '/' || path[i + 1] == '.'))
            return false;
    return true;
}

/** A text as a string, shared with earlier equal ones: track names repeat from song to song
    ("Click", "Kick", "Bass"), and a scan keeps tens of thousands of them. */
juce::String sharedText (std::string_view utf8)
{
    // The table is per thread, so scans need no lock, and the returned strings share the cached
    // text.
    thread_local std::
        unordered_map<std::string, juce::String, TransparentStringHash, std::equal_to<>>
            shared;
    if (auto it = shared.find (utf8); it != shared.end())
        return it->second;
    auto made = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    // Only the first 1024 distinct texts of at most 64 bytes are kept per thread; other texts are
    // still returned, but built afresh each time.
    if (shared.size() < 1024 && utf8.size() <= 64)
        shared.emplace (utf8, made);
    return made;
}

/** The Audio File Library path, asked for once per project file. */
struct AudioLibraryPath
{
    // Both members are read once at construction, so every path of one file uses the same library
    // path.
    juce::String path = Settings::getAudioLibraryPath();
    std::string utf8 = path.toStdString();
};

/** A stored audio path (UTF-8). */
juce::File readStoredAudioPath (std::string_view raw, const AudioLibraryPath& audioLibrary)
{
    // A library scan reads tens of thousands of these. The usual forms, "{$AudioLib}/..." and
    // plain absolute paths, are taken as they are, made into a string once; anything unusual
    // goes the long way.
    const std::string_view token (Settings::audioLibToken);
    // A leading or trailing space, control or non-ASCII byte sends the text to the general route,
    // which trims and decodes it fully.
    const bool spaced =
        ! raw.empty()
        && ((unsigned char) raw.front() <= ' ' || (unsigned char) raw.back() <= ' '
            || (unsigned char) raw.front() >= 0x80 || (unsigned char) raw.back() >= 0x80);
    if (! spaced)
    {
        // The token is ASCII: no other byte can match one of its characters in any case.
        auto asciiLower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        // The token is matched at the start ignoring ASCII case, so a lower-case spelling of it
        // also counts.
        auto startsWithToken = raw.size() >= token.size();
        for (size_t i = 0; startsWithToken && i < token.size(); ++i)
            startsWithToken = asciiLower (raw[i]) == asciiLower (token[i]);
        const auto rest = startsWithToken ? raw.substr (token.size()) : raw;
        // A '{' left after the token means another placeholder, which only the general route
        // handles.
        if (rest.find ('{') == std::string_view::npos)
        {
            // The buffer is reused across calls on this thread, so building a path allocates only
            // when it grows.
            thread_local std::string path;
            path.assign (startsWithToken ? audioLibrary.utf8 : std::string());
            path.append (rest);
            // With library "/data/lib", the token plus "/Song/a.wav" becomes
            // "/data/lib/Song/a.wav" and is used as is; a relative or dotted result falls through.
            if (isCleanAbsolutePath (path))
                return juce::File::createFileWithoutCheckingPath (
                    juce::String::fromUTF8 (path.data(), (int) path.size()));
        }
    }

    // General route: trims the text, replaces the token ignoring case, and lets LibraryPaths
    // resolve the rest.
    auto path = juce::String::fromUTF8 (raw.data(), (int) raw.size()).trim();
    if (path.containsChar ('{'))
        path = path.replace (Settings::audioLibToken, audioLibrary.path, true);
    return LibraryPaths::fileFromStoredPath (path);
}
} // namespace

//==============================================================================
SongProjectTrack::SongProjectTrack (SongProject& owner, int model)
    : project (&owner), deviceModel (model),
      monitorLevel (model == DeviceModel::Orvex ? -12.0f : 0.0f)
{}

// Copies every field, then points the copy at its new owner, so scheduleSave() reaches the right
// project.
SongProjectTrack::SongProjectTrack (SongProject& owner, const SongProjectTrack& other)
    : SongProjectTrack (other)
{
    project = &owner;
}

juce::int64 SongProjectTrack::currentModificationMs() const { return modificationMs (audioFile); }

AudioFile::Ptr SongProjectTrack::getAudioFile()
{
    // A loaded file is returned from the cache; an empty path returns whatever is cached.
    if (audioFileRef != nullptr || audioFile == juce::File())
        return audioFileRef;

    // Reset first, so a path that is not a regular file leaves the code at Other.
    sampleRateCode = SampleRateCode::Other;
    // Devices and pipes are never opened as wav files: reading one could block for ever.
    if (! LibraryPaths::isRegularFile (audioFile))
        return nullptr;

    audioFileRef = AudioFile::Load (audioFile);
    sampleRateCode = audioFileRef->getSampleRateCode();
    // An invalid file records 0, which the fast path of isAudioFileValid() never accepts.
    auto modified = audioFileIsValid (audioFileRef) ? currentModificationMs() : 0;
    // A wav touched since it was last stamped gets a new mtime, for example 12999 instead of
    // 12345; the track takes it, and the project saves it later.
    if (modified != validationTimestamp.toMilliseconds())
    {
        validationTimestamp = juce::Time (modified);
        project->scheduleSave();
    }
    return audioFileRef;
}

int SongProjectTrack::getSampleRateCode()
{
    // The cached code is trusted only when nothing is loaded and the file's mtime (0 if not
    // regular) equals the stored stamp; otherwise the wav is loaded to read its code.
    auto facts = LibraryPaths::statFile (audioFile);
    if (! facts.exists)
        return SampleRateCode::Other;
    auto modified = facts.isRegular ? facts.modifiedMs : 0;
    if (audioFileRef == nullptr && modified == validationTimestamp.toMilliseconds())
        return sampleRateCode;
    // The stale stamp is forgotten before reloading, so getAudioFile() records the current one.
    if (audioFileRef == nullptr)
        validationTimestamp = juce::Time();
    getAudioFile();
    return sampleRateCode;
}

bool SongProjectTrack::isAudioFileValid()
{
    return isAudioFileValid (LibraryPaths::statFile (audioFile));
}

bool SongProjectTrack::isAudioFileValid (const LibraryPaths::FileFacts& facts)
{
    // One stat() per track: this is what keeps a scan of a large library cheap.
    if (! facts.exists)
        return false;
    // Fast path: nothing loaded, a regular file, and a non-zero stored stamp equal to its mtime. A
    // stored 12345 with mtime 12345 is valid without opening the wav; mtime 12999 reloads it.
    if (audioFileRef == nullptr && facts.isRegular && validationTimestamp.toMilliseconds() != 0
        && facts.modifiedMs == validationTimestamp.toMilliseconds())
        return true;
    if (audioFileRef == nullptr)
        validationTimestamp = juce::Time();
    // After a load, audioFileRef stays cached, so later calls skip the stamp test and reuse the
    // loaded file.
    return audioFileIsValid (getAudioFile());
}

void SongProjectTrack::setAudioFile (AudioFile::Ptr file)
{
    audioFileRef = file;
    audioFile = file != nullptr ? file->getFile() : juce::File();
    // The stamp is the current mtime only for a valid file and 0 otherwise, so a later check
    // reloads an invalid one.
    validationTimestamp = juce::Time (audioFileIsValid (file) ? currentModificationMs() : 0);
    sampleRateCode = file != nullptr ? file->getSampleRateCode() : SampleRateCode::Other;
}

void SongProjectTrack::setAudioFile (AudioFile::Ptr file, const juce::String& name, int trackIndex)
{
    setAudioFile (file);
    trackName = name;
    audioFileTrackIndex = trackIndex;
}

//==============================================================================
SongProject::SongProject (int rateCode, int resolutionCode, int projectType, int model)
    : samplingRate (rateCode), resolution (resolutionCode), songType (projectType),
      deviceModel (model)
{}

SongProject::SongProject (const juce::File& file, int model) : SongProject (file, model, -1) {}

// folderFd goes to the reader as is; the other file constructors pass -1.
SongProject::SongProject (const juce::File& file, int model, int folderFd)
    : deviceModel (model), projectFile (file)
{
    loadStatus = _Load (folderFd);
    // An unreadable file still loads as Success with unreadableReason set, so only a missing file
    // leaves autosave off.
    autoSaveEnabled = loadStatus == FileResult::Success;
}

SongProject::SongProject (const juce::File& file)
    : SongProject (file, LibraryPaths::getDeviceModelOfLegacyFile (file))
{}

SongProject::SongProject (const SongProject& other)
    : juce::Timer(), timestamp (other.timestamp), songName (other.songName),
      syncUnits (other.syncUnits), samplingRate (other.samplingRate), resolution (other.resolution),
      songType (other.songType), deviceModel (other.deviceModel),
      durationSeconds (other.durationSeconds), loadStatus (other.loadStatus),
      unreadableReason (other.unreadableReason), midiFile (other.midiFile),
      midiDuration (other.midiDuration), projectFile (other.projectFile),
      autoSaveEnabled (other.autoSaveEnabled),
      saveRequestedElsewhere (other.saveRequestedElsewhere || other.isTimerRunning())
{
    // A copy made while the original's save timer runs gets saveRequestedElsewhere, because its
    // own timer is not running; its tracks are deep copies pointed at this project.
    for (auto* t : other.tracks)
        tracks.add (new SongProjectTrack (*this, *t));
}

SongProject::~SongProject() { stopTimer(); }

int SongProject::_Load (int folderFd)
{
    PerfScope perf ("SongProject::_Load", this);

    // A file that reads is there: whether it is a project file at all (not missing, not a pipe
    // or a device, which give no song) is asked only when it cannot be read.
    // One reader per thread, kept: a scan reads thousands of files, and its lists grow once.
    thread_local SongProjectReader reader;
    // The large buffers are freed on every return, while the reader itself stays for the next file
    // on this thread.
    const struct Release
    {
        ~Release() { reader.releaseLargeBuffers(); }
    } release;
    if (! reader.read (projectFile, folderFd))
    {
        // Only after a failed read is the path tested: missing files and devices give
        // FileNotFound, and anything else becomes an unreadable song that still loads.
        if (! LibraryPaths::isRegularFile (projectFile))
            return FileResult::FileNotFound;
        // The size limit is shown in whole MB, rounded down by integer division.
        unreadableReason = reader.tooLarge
                               ? "it is larger than "
                                     + juce::String (SongProjectReader::maxFileSize / (1024 * 1024))
                                     + " MB"
                               : juce::String ("it is not a well-formed song project");
    }
    else
    {
        const AudioLibraryPath audioLibrary;
        // A total sample count is converted only if a sample rate came before it in the file;
        // otherwise durationSeconds stays as read.
        bool rateRead = false;
        for (auto& item : reader.topLevel)
        {
            const auto tag = item.tag;
            const char* text = item.text.data(); // NUL-terminated
            if (tag == SongProjectReader::songName)
                songName = item.toString();
            else if (tag == SongProjectReader::timestamp)
                timestamp = juce::Time (NumberText::toInt64 (text));
            else if (tag == SongProjectReader::syncUnits)
                syncUnits = NumberText::toInt (text);
            else if (tag == SongProjectReader::samplingRate)
            {
                samplingRate = hzToSampleRateCode (NumberText::toInt (text));
                rateRead = true;
            }
            else if (tag == SongProjectReader::resolution)
                resolution = bitsToResolutionCode (NumberText::toInt (text));
            else if (tag == SongProjectReader::durationSeconds)
                durationSeconds = NumberText::toSeconds (text);
            else if (tag == SongProjectReader::totalSampleCount)
            {
                // For example, 96000 samples at 48000 Hz give 2.0 s, overriding an earlier
                // duration_seconds; negative counts become 0.
                auto hz = sampleRateCodeToHz (samplingRate);
                if (rateRead && hz > 0)
                    durationSeconds =
                        (double) juce::jmax ((juce::int64) 0, NumberText::toInt64 (text)) / hz;
            }
            else if (tag == SongProjectReader::songType)
                songType = projectTypeFromKey (item.toString().trim());
            else if (tag == SongProjectReader::midiFile)
                midiFile = readStoredAudioPath (item.text, audioLibrary);
            else if (tag == SongProjectReader::midiDuration)
                midiDuration = NumberText::toSeconds (text);
        }

        tracks.ensureStorageAllocated (reader.getNumTracks());
        for (int i = 0; i < reader.getNumTracks(); ++i)
        {
            auto track = std::make_unique<SongProjectTrack> (*this, deviceModel);
            // Loaded tracks start at level 0 rather than the model default, so a file without
            // monitor_level keeps 0.
            track->monitorLevel = 0.0f;
            for (auto& item : reader.getTrack (i))
            {
                const auto itemTag = item.tag;
                const char* value = item.text.data(); // NUL-terminated
                if (itemTag == SongProjectReader::channel)
                    track->channel = NumberText::toInt (value);
                else if (itemTag == SongProjectReader::audioFile)
                {
                    track->audioFile = readStoredAudioPath (item.text, audioLibrary);
                    // The first non-empty audio path sets audioFolder, which discardIfUnfinished()
                    // inspects.
                    if (audioFolder == juce::File() && track->audioFile != juce::File())
                        audioFolder = track->audioFile.getParentDirectory();
                }
                else if (itemTag == SongProjectReader::audioFileTrackIndex)
                    track->audioFileTrackIndex = NumberText::toInt (value);
                else if (itemTag == SongProjectReader::trackName)
                    track->trackName = sharedText (item.text);
                else if (itemTag == SongProjectReader::monitorLevel)
                    track->monitorLevel = NumberText::toFloat (value);
                else if (itemTag == SongProjectReader::monitorPan)
                    track->monitorPan = NumberText::toFloat (value);
                else if (itemTag == SongProjectReader::monitorMute)
                    track->monitorMute = NumberText::toInt (value) != 0;
                else if (itemTag == SongProjectReader::validationTimestamp)
                    track->validationTimestamp = juce::Time (NumberText::toInt64 (value));
                else if (itemTag == SongProjectReader::trackSamplingRate)
                    track->sampleRateCode = NumberText::toInt (value);
            }
            // Tracks with a negative channel are dropped.
            if (track->channel >= 0)
                tracks.add (track.release());
        }
    }

    // Sync units stay only for the None and Orvex models and within 1 to 4; 6 becomes 1, and every
    // other model gets 1.
    if ((deviceModel != DeviceModel::None && deviceModel != DeviceModel::Orvex) || syncUnits < 1
        || syncUnits > 4)
        syncUnits = 1;
    return FileResult::Success;
}

std::unique_ptr<juce::XmlElement> SongProject::createXml (bool useLibraryTokens)
{
    // Every element uses the ns0 prefix, bound to namespaceUrl on the root.
    auto root = std::make_unique<juce::XmlElement> ("ns0:SongProject");
    root->setAttribute ("xmlns:ns0", namespaceUrl);
    // A stereo song writes one track with id 0 and no sync_units or MIDI elements; track_count is
    // 1 even with no tracks.
    auto stereo = songType == ProjectType::StereoSong;

    addText (*root, "ns0:version", "1");
    addText (*root, "ns0:timestamp", juce::String (timestamp.toMilliseconds()));
    addText (*root, "ns0:song_name", songName);
    addText (*root, "ns0:song_type", projectTypeToKey (songType));
    if (! stereo)
        addText (*root, "ns0:sync_units", juce::String (syncUnits));
    addText (*root, "ns0:sampling_rate", juce::String (sampleRateCodeToHz (samplingRate)));
    addText (*root, "ns0:resolution", juce::String (resolutionCodeToBits (resolution)));
    addText (*root, "ns0:duration_seconds", formatFixed (durationSeconds, 3));
    addText (*root, "ns0:track_count", juce::String (stereo ? 1 : tracks.size()));
    if (! stereo)
    {
        addText (*root, "ns0:midi_file", storedPath (midiFile, useLibraryTokens));
        addText (*root, "ns0:midi_duration", formatFixed (midiDuration, 3));
    }

    auto* list = root->createNewChildElement ("ns0:tracks");
    if (stereo)
    {
        auto* element = list->createNewChildElement ("ns0:track");
        element->setAttribute ("id", 0);
        if (auto* track = tracks.getFirst())
        {
            // Called for its effect: a load refreshes validationTimestamp and sampleRateCode
            // before they are written; the same holds in the multitrack loop.
            track->getAudioFile();
            addText (*element, "ns0:channel", "0");
            addText (*element, "ns0:audiofile", storedPath (track->audioFile, useLibraryTokens));
            addText (*element,
                     "ns0:validationtimestamp",
                     juce::String (track->validationTimestamp.toMilliseconds()));
            addText (*element, "ns0:samplingrate", juce::String (track->sampleRateCode));
            addText (
                *element, "ns0:audiofiletrackindex", juce::String (track->audioFileTrackIndex));
            // The single stereo track is named after the song, not after its own trackName.
            addText (*element, "ns0:trackname", songName);
            addText (*element, "ns0:monitor_level", formatFixed (track->monitorLevel, 1));
        }
        return root;
    }

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks[i];
        track->getAudioFile();
        auto* element = list->createNewChildElement ("ns0:track");
        element->setAttribute ("id", i);
        addText (*element, "ns0:channel", juce::String (track->channel));
        addText (*element, "ns0:audiofile", storedPath (track->audioFile, useLibraryTokens));
        addText (*element,
                 "ns0:validationtimestamp",
                 juce::String (track->validationTimestamp.toMilliseconds()));
        addText (*element, "ns0:samplingrate", juce::String (track->sampleRateCode));
        addText (*element, "ns0:audiofiletrackindex", juce::String (track->audioFileTrackIndex));
        addText (*element, "ns0:trackname", track->trackName);
        addText (*element, "ns0:monitor_level", formatFixed (track->monitorLevel, 1));
        addText (*element, "ns0:monitor_pan", formatFixed (track->monitorPan, 1));
        addText (*element, "ns0:monitor_mute", track->monitorMute ? "1" : "0");
    }
    return root;
}

int SongProject::save (bool useLibraryTokens)
{
    // A song without a file reports Success without writing anything.
    if (projectFile == juce::File())
        return FileResult::Success;
    // Only stereo and multitrack songs are written.
    if (songType != ProjectType::StereoSong && songType != ProjectType::MultitrackSong)
        return FileResult::FileNotSaved;

    createDirectoryRecursively (projectFile.getParentDirectory(), false);
    // Stamped with the save time before createXml(), so the file carries it.
    timestamp = juce::Time::getCurrentTime();
    auto xml = createXml (useLibraryTokens);

    // The file is written to a temporary sibling and renamed over the old one, so a failed
    // write never destroys the previous version.
    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.lineWrapLength = 120;
    if (! xml->writeTo (projectFile, format))
        return FileResult::FileNotSaved;

    // Clears a save pending from another thread; the timer is stopped by timerCallback() or
    // flushPendingSave() before they call save().
    saveRequestedElsewhere = false;
    return FileResult::Success;
}

int SongProject::saveAs (const juce::File& folder, bool useLibraryTokens)
{
    // The new file lies in folder, named from the song name made file-safe plus the song
    // extension.
    projectFile = childFileNamed (
        folder, LibraryPaths::toSafeFileName (songName) + LibraryPaths::songProjectExtension);
    return save (useLibraryTokens);
}

void SongProject::setSongName (const juce::String& name)
{
    songName = name;
    // Only the in-memory path changes; the file under the old name stays on disk, and the next
    // save writes the new name.
    if (projectFile != juce::File())
        projectFile = childFileNamed (projectFile.getParentDirectory(),
                                      LibraryPaths::toSafeFileName (name)
                                          + LibraryPaths::songProjectExtension);
}

int SongProject::getTrackLimit() const { return getMaxChannelCount (deviceModel, samplingRate); }

bool SongProject::validate (int model, juce::String* message, bool projectFileJustRead)
{
    // Sets the message only when one was asked for, and always returns false.
    auto fail = [message] (const char* text) {
        if (message != nullptr)
            *message = text;
        return false;
    };

    if (resolution < ResolutionCode::Bits16 || resolution > ResolutionCode::Bits32)
        return fail ("Invalid resolution.");
    // Stereo songs skip the channel, track and sample rate limits.
    if (model != DeviceModel::StereoSongs)
    {
        const auto fit = checkChannelFit (model);
        if (fit == ChannelFit::tooManyChannels)
            return fail ("Too many channels.");
        if (fit == ChannelFit::tooManyTracks)
            return fail ("Too many tracks.");
        if (! isSampleRateSupported (samplingRate, model))
            return fail ("Invalid sample rate.");
    }
    // projectFileJustRead spares the stat() when the caller has just read the file; the first
    // failing check gives the message.
    if (! projectFileJustRead && ! LibraryPaths::statFile (projectFile).isRegular)
        return fail ("Missing Project file.");
    if (! areAllAudioFilesValid())
        return fail ("Missing Wav file.");
    if (! isMidiFileAvailable())
        return fail ("Missing MIDI file.");
    return true;
}

juce::String SongProject::getExportProblem (int model) const
{
    // No device plays 32-bit audio, whichever device folder (or the stereo songs) it is in: the
    // library scan marks such a song.
    if (resolution == ResolutionCode::Bits32)
        return "The resolution " + resolutionCodeToText (resolution)
               + " is not supported by this device.";
    if (model == DeviceModel::StereoSongs)
        return {};
    switch (checkChannelFit (model))
    {
        case ChannelFit::tooManyChannels:
            return "Too many channels, can't be exported";
        case ChannelFit::tooManyTracks:
            return "Track count exceeded, can't be exported";
        case ChannelFit::fits:
            break;
    }
    return {};
}

SongProject::ChannelFit SongProject::checkChannelFit (int model) const
{
    // Capacity is channels per unit times sync units: 16 × 2 = 32, so a last used channel 32 (the
    // 33rd) is too many channels, and 33 tracks are too many tracks.
    const auto capacity = (juce::int64) getMaxChannelCount (model, samplingRate) * syncUnits;
    if (getLastUsedChannel() >= capacity)
        return ChannelFit::tooManyChannels;
    if (tracks.size() > capacity)
        return ChannelFit::tooManyTracks;
    return ChannelFit::fits;
}

double SongProject::getLength (bool includeMidi) const
{
    // The MIDI length wins only when asked for and longer than the audio.
    if (includeMidi && midiDuration > 0.0 && midiDuration > durationSeconds)
        return midiDuration;
    return durationSeconds;
}

int SongProject::getLastUsedChannel() const
{
    // Scans from the end of the list: named tracks on channels 0 and 3 followed by an unnamed one
    // on 7 give 3, and no named track gives -1.
    for (int i = tracks.size(); --i >= 0;)
        if (tracks[i]->trackName.isNotEmpty())
            return tracks[i]->channel;
    return -1;
}

juce::Range<int> SongProject::getUnitChannelRange (int unit) const
{
    // Unit 0 or less, and stereo songs, cover every used channel; unit n covers limit×(n−1) up to
    // limit×n, so limit 16 and unit 2 give channels 16 to 31.
    if (unit <= 0 || songType == ProjectType::StereoSong)
        return { 0, getLastUsedChannel() + 1 };
    auto limit = getTrackLimit();
    return { limit * (unit - 1), limit * unit };
}

int SongProject::countTracksInUnit (int unit) const
{
    auto range = getUnitChannelRange (unit);
    int count = 0;
    for (auto* t : tracks)
        if (range.contains (t->channel))
            ++count;
    return count;
}

juce::int64 SongProject::estimateExportSize (int unit) const
{
    // A unit with no tracks is sized as one track.
    auto n = juce::jmax (1, countTracksInUnit (unit));
    auto hz = sampleRateCodeToHz (samplingRate);
    auto bits = resolutionCodeToBits (resolution);
    if (hz <= 0 || bits <= 0 || durationSeconds <= 0.0)
        return 0;
    // For example, 2 tracks × 48000 Hz × 10 s × 24 bits / 8 = 2880000 bytes.
    auto audio = (juce::int64) ((double) n * hz * durationSeconds * bits / 8.0);
    if (audio <= 0)
        return 0;
    // Adds 4096 bytes per full 2 GiB of audio plus 14336, so 2880000 becomes 2894336.
    auto size = audio + (audio / ((juce::int64) 1 << 31)) * 4096 + 14336;
    if (midiFile != juce::File() && midiFile.existsAsFile())
        size += midiFile.getSize();
    return size;
}

juce::int64 SongProject::getAudioFilesSize (int unit) const
{
    // Starts from 4096 bytes; the MIDI file counts only for units below 2.
    juce::int64 size = 4096;
    auto range = getUnitChannelRange (unit);
    for (auto* t : tracks)
        if (range.contains (t->channel) && t->audioFile != juce::File())
            size += t->audioFile.getSize();
    if (unit < 2 && midiFile != juce::File() && midiFile.existsAsFile())
        size += midiFile.getSize();
    return size;
}

bool SongProject::areAllAudioFilesValid()
{
    // A song's track files normally share one folder: it is opened once and each file looked
    // up in it, which spares the system walking the whole path for every track.
    FolderStat folder;
    for (auto* t : tracks)
        if (t->trackName.isNotEmpty() && ! t->isAudioFileValid (folder.statFile (t->audioFile)))
            return false;
    return true;
}

bool SongProject::hasTrackWithOtherSampleRate()
{
    for (auto* t : tracks)
        if (t->getSampleRateCode() != samplingRate)
            return true;
    return false;
}

bool SongProject::isMidiFileAvailable() const
{
    // A song without a MIDI file counts as available.
    return midiFile == juce::File() || midiFile.existsAsFile();
}

juce::File SongProject::findFirstMissingAudioFile() const
{
    for (auto* t : tracks)
        if (t->trackName.isNotEmpty() && ! t->audioFile.existsAsFile())
            return t->audioFile;
    return {};
}

bool SongProject::relocateMissingAudioFiles (const juce::File& folder)
{
    bool repaired = false;
    for (auto* t : tracks)
    {
        if (t->trackName.isEmpty() || t->audioFile == juce::File() || t->audioFile.existsAsFile())
            continue;
        // A file of the same name in folder replaces the track's file, stamp and rate code once
        // loaded.
        auto candidate = childFileNamed (folder, t->audioFile.getFileName());
        if (candidate.existsAsFile())
        {
            t->setAudioFile (AudioFile::Load (candidate));
            repaired = true;
        }
    }
    return repaired;
}

juce::File SongProject::getDeviceTrackFileName (const juce::File& folder, int position) const
{
    auto* track = tracks[position];
    if (track == nullptr)
        return {};
    // Track "Bass" on channel 0 gives "Bass_01"; a name "12" gives "12_01", which reads as the
    // number 12, so it becomes "_12_01".
    auto text = track->trackName + "_" + juce::String::formatted ("%02i", track->channel + 1);
    if (text.getIntValue() != 0)
        text = "_" + text;
    // The device disk is FAT: characters it refuses become '_' as well, and no name can leave
    // the song's folder. Leading dots go too: they would hide the file from the target scan.
    // The name ends in its channel number, which FAT keeps as written.
    return childFileNamed (folder, FatNames::toDeviceName (toAsciiFileName (text)) + ".wav");
}

void SongProject::scheduleSave()
{
    // A song whose load did not succeed never schedules a save.
    if (! autoSaveEnabled)
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread, each call restarts the one-second timer, so bursts of changes give
    // one save; elsewhere the request is only flagged.
    if (mm != nullptr && mm->isThisTheMessageThread())
        startTimer (1000);
    else
        saveRequestedElsewhere = true;
}

void SongProject::flushPendingSave()
{
    if (! isSavePending())
        return;
    // The timer is stopped first, so the same changes are not saved twice.
    stopTimer();
    saveRequestedElsewhere = false;
    // Saved with library tokens, as the timer's save is.
    save (true);
}

void SongProject::timerCallback()
{
    stopTimer();
    save (true);
}

SongProjectTrack& SongProject::addTrack (int channel,
                                         const juce::String& name,
                                         float level,
                                         bool mute,
                                         float pan,
                                         const juce::File& file,
                                         juce::Time validationTime,
                                         int rateCode,
                                         int trackIndex)
{
    // Appended at the end, unlike mergeTracks(): channel order is up to the caller.
    auto* t = tracks.add (new SongProjectTrack (*this, deviceModel));
    t->channel = channel;
    t->trackName = name;
    t->monitorLevel = level;
    t->monitorMute = mute;
    t->monitorPan = pan;
    t->audioFile = file;
    t->validationTimestamp = validationTime;
    t->sampleRateCode = rateCode;
    t->audioFileTrackIndex = trackIndex;
    return *t;
}

void SongProject::removeAllTracks() { tracks.clear(); }

void SongProject::mergeTracks (const SongProject& other, const juce::File& folder)
{
    for (auto* source : other.tracks)
    {
        // Each copy takes this song's device model and a file in folder named from its track name;
        // its loaded audio is dropped.
        auto* t = new SongProjectTrack (*this, *source);
        t->deviceModel = deviceModel;
        t->audioFileRef = nullptr;
        t->audioFile =
            childFileNamed (folder, LibraryPaths::toSafeFileName (source->trackName) + ".wav");
        int index = 0;
        // Inserted after every track whose channel is not higher: channels 0, 2, 5 plus a new 2
        // give 0, 2, 2, 5.
        while (index < tracks.size() && tracks[index]->channel <= t->channel)
            ++index;
        tracks.insert (index, t);
    }
}

void SongProject::pointTracksAt (const juce::File& folder, const juce::String& prefix)
{
    for (auto* t : tracks)
    {
        if (t->trackName.isEmpty())
            continue;
        // Cached audio and stamp are cleared, so the next check reads the new file.
        t->audioFileRef = nullptr;
        t->validationTimestamp = juce::Time();
        t->audioFile =
            childFileNamed (folder, LibraryPaths::toSafeFileName (prefix + t->trackName) + ".wav");
    }
}

//==============================================================================
namespace
{
std::unique_ptr<SongProject> discardIfUnfinished (std::unique_ptr<SongProject> song,
                                                  const UnmarkedAudioFolders* unmarked = nullptr)
{
    // Songs with no tracks or no audio folder are kept.
    if (song->tracks.isEmpty() || song->audioFolder == juce::File())
        return song;
    // Folders listed as unmarked are kept without looking for a marker.
    if (unmarked != nullptr && unmarked->contains (song->audioFolder))
        return song;
    const auto state = CompletionMarker::getState (song->audioFolder);
    // No marker means the import finished, and the song is kept.
    if (state == HeldFileLock::State::absent)
        return song;

    // The audio folder named in the file is deleted only when it lies inside the Audio File
    // Library: a damaged or foreign project must never make us delete anything else.
    auto audioLib = LibraryPaths::fileFromStoredPath (Settings::getEffectiveAudioLibraryPath());
    if (audioLib == juce::File() || ! song->audioFolder.isAChildOf (audioLib))
    {
        juce::Logger::writeToLog ("Unfinished song outside the Audio File Library left alone: "
                                  + song->projectFile.getFullPathName());
        return song;
    }
    // An import that is still running (in this or another process) is unfinished too, but
    // its folder is not ours to delete.
    if (state == HeldFileLock::State::live)
        return nullptr;
    // A stale marker: a marker gone meanwhile keeps the song, and one that turned live drops it
    // without deleting anything.
    switch (CompletionMarker::removeAbandonedFolder (song->audioFolder))
    {
        case CompletionMarker::Cleanup::noMarker: // finished meanwhile
            return song;
        case CompletionMarker::Cleanup::live:
            return nullptr;
        case CompletionMarker::Cleanup::removed:
        case CompletionMarker::Cleanup::failed:
            break;
    }
    // After the folder was removed, or its removal failed, the project file is deleted too and no
    // song is returned.
    song->projectFile.deleteFile();
    return nullptr;
}
} // namespace

std::unique_ptr<SongProject> openSongProject (const juce::File& file, int deviceModel)
{
    auto song = std::make_unique<SongProject> (file, deviceModel);
    // A missing file gives null rather than an empty song; an unreadable one still returns a song.
    if (song->loadStatus == FileResult::FileNotFound)
        return nullptr;
    return discardIfUnfinished (std::move (song));
}

std::unique_ptr<SongProject> openSongProject (const juce::File& file, bool discardUnfinished)
{
    auto song = std::make_unique<SongProject> (file);
    if (song->loadStatus == FileResult::FileNotFound)
        return nullptr;
    return discardUnfinished ? discardIfUnfinished (std::move (song)) : std::move (song);
}

std::unique_ptr<SongProject>
openSongProjectInScan (const juce::File& file, int folderFd, const UnmarkedAudioFolders* unmarked)
{
    // The device model comes from the file path, and the folder descriptor goes to the reader.
    auto song = std::make_unique<SongProject> (
        file, LibraryPaths::getDeviceModelOfLegacyFile (file), folderFd);
    if (song->loadStatus == FileResult::FileNotFound)
        return nullptr;
    return discardIfUnfinished (std::move (song), unmarked);
}

std::unique_ptr<SongProject> createStereoSongProject (const juce::File& wavFile,
                                                      const juce::File& folder)
{
    // Anything but a regular file is refused before opening, as in getAudioFile().
    if (! LibraryPaths::isRegularFile (wavFile))
        return nullptr;
    auto audio = AudioFile::Load (wavFile);
    if (! audioFileIsValid (audio))
        return nullptr;

    auto song = std::make_unique<SongProject> (audio->getSampleRateCode(),
                                               bitsToResolutionCode (audio->getBitsPerSample()),
                                               ProjectType::StereoSong,
                                               DeviceModel::StereoSongs);
    song->songName = wavFile.getFileNameWithoutExtension();
    song->projectFile = childFileNamed (
        folder, LibraryPaths::toSafeFileName (song->songName) + LibraryPaths::songProjectExtension);
    // For example, 441000 samples at 44100 Hz give 10.0 s.
    song->durationSeconds = (double) audio->getLengthInSamples() / audio->getSampleRate();
    // The stamp is the wav's mtime, so later validity checks can take the one-stat fast path.
    auto& track = song->addTrack (0,
                                  song->songName,
                                  0.0f,
                                  false,
                                  0.0f,
                                  wavFile,
                                  juce::Time (modificationMs (wavFile)),
                                  audio->getSampleRateCode(),
                                  -1);
    // The loaded file is kept, so the first getAudioFile() needs no second load.
    track.audioFileRef = audio;
    return song;
}

std::unique_ptr<SongProject> createMultitrackSongProject (const juce::File& file, int deviceModel)
{
    // A new multitrack song is 48 kHz, 24-bit and has no tracks; its file is the given one, not
    // yet written.
    auto song = std::make_unique<SongProject> (
        SampleRateCode::SR48000, ResolutionCode::Bits24, ProjectType::MultitrackSong, deviceModel);
    song->songName = file.getFileNameWithoutExtension();
    song->projectFile = file;
    return song;
}

juce::String formatFixed (double value, int decimals)
{
    return NumberText::fixed (value, decimals);
}
