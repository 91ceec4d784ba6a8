/*
 * Reads, checks and writes the settings ("set") file of a multitrack song on a device disk, and
 * finds the audio files that belong to it. load parses the XML into the song's fields and builds
 * channels kept sorted by id. If no problem was reported, it then guesses a missing device model
 * and discovers either per-channel track files (Quen models) or numbered segment files cut at the
 * wave file switches, checking each wav header against the lengths the set file gives.
 * createFromProject builds a song from one sync unit's window of project channels, and saveSetFile
 * writes createXml's text through a temporary file. Problems go into the caller's message list
 * rather than aborting, and the damaged flag records audio that does not match.
 */
#include "TargetMTSong.h"
#include "TargetLayout.h"
#include "core/ChildFile.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/NumberText.h"
#include "library/SongProject.h"
#include <cmath>

namespace
{
// Every set file that saveSetFile produces carries these, replacing whatever version and creator
// were loaded.
constexpr const char* creatorText = "vortane audio Plexa";
constexpr const char* versionText = "2.0";
// Each of these two messages is added at most once per load through addOnce, however many elements
// are bad.
constexpr const char* invalidChannelId = "Invalid channel ID.";
constexpr const char* invalidSwitch = "Invalid wave file switch.";

/** -12.0, -3.3 for -3.25, -0.0 for -0.04: magnitude * 10 + 0.5, truncated. */
juce::String formatLevel (float level)
{
    // Non-finite levels are written as 0.0, and the 1.0e15 cap keeps the conversion to int64 in
    // range.
    auto magnitude = std::abs ((double) level);
    if (! std::isfinite (magnitude))
        magnitude = 0.0;
    auto units = (juce::int64) juce::jmin (magnitude * 10.0 + 0.5, 1.0e15);
    auto text = juce::String (units / 10) + "." + juce::String (units % 10);
    return level < 0.0f ? "-" + text : text;
}

/** The device's pan scale: the integer part of pan * 127 / 10. */
juce::String formatPan (float pan)
{
    // Clamped before the cast so a huge pan stays in int64 range; the cast truncates toward zero,
    // so pan 50 gives 635 and -0.05 gives 0.
    auto value = juce::jlimit (-1.0e9, 1.0e9, (double) pan * 127.0 / 10.0);
    return juce::String ((juce::int64) value);
}

float panFromDevice (const juce::String& text)
{
    // Device text 635 gives 50.0; text 1 gives about 0.079.
    return (float) ((double) NumberText::toInt (text) * 10.0 / 127.0);
}

void addChild (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    parent.createNewChildElement (tag)->addTextElement (text);
}

void addOnce (juce::StringArray& messages, const juce::String& message)
{
    messages.addIfNotAlreadyThere (message);
}

bool isQuenModel (int model) { return model == DeviceModel::QuenB || model == DeviceModel::QuenA; }

/** The song folder's wav files in listing order; hidden files (such as the "._" companions
    other systems leave) and symbolic links are not song files. */
juce::Array<juce::File> listWavFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    // Each entry is checked with lstat, so a symbolic link named *.wav is left out even when it
    // points to a regular file.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*.wav", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (TargetLayout::getEntryKind (entry.getFile()) == TargetLayout::EntryKind::file)
            files.add (entry.getFile());
    return files;
}

/** Track file names of the Quen-A recorder: "..._NN", at least four characters. */
bool looksLikeQuenATrackName (const juce::String& name)
{
    // For example, in "Kick_07" the third character from the end is '_' and the last two are
    // digits.
    auto n = name.length();
    return n >= 4 && name[n - 3] == '_' && juce::CharacterFunctions::isDigit (name[n - 2])
           && juce::CharacterFunctions::isDigit (name[n - 1]);
}

/** What a wav file's header says about its audio, read without touching the audio. */
struct WavHeaderFacts
{
    bool readable = false;
    juce::int64 dataOffset = 0;
    juce::int64 dataSize = 0;
    int bytesPerFrame = 0;
};

/** Walks the RIFF (or RF64) chunks up to the data chunk. A hostile file cannot make this loop
    long: the number of chunks visited is bounded. */
WavHeaderFacts readWavHeader (const juce::File& file)
{
    constexpr int maxChunks = 256;
    WavHeaderFacts facts;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return facts;
    // The 12-byte RIFF header, read little-endian: the id, the overall size (unused here) and the
    // form type.
    const auto riff = in.readInt();
    in.readInt();
    const auto wave = in.readInt();
    const bool rf64 = riff == (int) juce::ByteOrder::littleEndianInt ("RF64");
    if ((riff != (int) juce::ByteOrder::littleEndianInt ("RIFF") && ! rf64)
        || wave != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
        return facts;

    juce::int64 ds64DataSize = -1;
    // A file that ends before a data chunk, or whose data chunk comes before fmt, stays unreadable
    // because bytesPerFrame is still 0.
    for (int i = 0; i < maxChunks && in.getNumBytesRemaining() >= 8; ++i)
    {
        const auto id = (juce::uint32) in.readInt();
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        // In RF64 the ds64 chunk holds the 64-bit sizes: the riff size is skipped and the data
        // size kept for the data chunk below.
        if (id == juce::ByteOrder::littleEndianInt ("ds64") && size >= 16)
        {
            in.readInt64();
            ds64DataSize = in.readInt64();
        }
        else if (id == juce::ByteOrder::littleEndianInt ("fmt ") && size >= 16)
        {
            // Fields are read in WAVE fmt order (format tag, channels, sample rate, byte rate,
            // block align, bits per sample), and only channels and bits are kept.
            in.readShort();
            const int channels = (juce::uint16) in.readShort();
            in.readInt();
            in.readInt();
            in.readShort();
            const int bits = (juce::uint16) in.readShort();
            // Bits round up to whole bytes: 2 channels of 24 bits give 6 bytes per frame, and 20
            // bits also take 3 bytes each.
            facts.bytesPerFrame = channels * ((bits + 7) / 8);
        }
        else if (id == juce::ByteOrder::littleEndianInt ("data"))
        {
            facts.dataOffset = start;
            // An RF64 data chunk may mark its size with 0xffffffff, in which case the real size
            // comes from ds64; otherwise the 32-bit size stands.
            facts.dataSize = rf64 && size == 0xffffffff && ds64DataSize >= 0 ? ds64DataSize : size;
            facts.readable = facts.bytesPerFrame > 0;
            return facts;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte; a seek that
        // fails ends the walk unreadable.
        if (! in.setPosition (start + size + (size & 1)))
            return facts;
    }
    return facts;
}

/** Reports a segment whose resolution or rate is not the one its set file gives. */
void checkSegmentFormat (const AudioFile& audio,
                         int resolution,
                         int samplingRate,
                         juce::StringArray& messages)
{
    // The import converts another resolution, but the user should know that the segment is not
    // what its set file says (a 32-bit float file where the set file gives 24 bits, say).
    if (audio.getLengthInSamples() <= 0 || resolution <= 0 || samplingRate <= 0)
        return;
    // A format mismatch is only reported: this function does not set the song's damaged flag.
    if (audio.getBitsPerSample() != resolution || audio.getSampleRate() != samplingRate)
        messages.add ("Audio file " + audio.getFile().getFileName()
                      + " does not match its set file: it holds "
                      + bitsToText (audio.getBitsPerSample()) + " audio at "
                      + hzToText (audio.getSampleRate()) + " where the set file gives "
                      + bitsToText (resolution) + " at " + hzToText (samplingRate) + ".");
}

bool isSegmentName (const juce::String& fileName, const juce::String& base)
{
    // Number 0 does not count: segments are numbered from 1, so "Live(0000).wav" is not taken as a
    // segment of "Live".
    return TargetLayout::getSegmentNumber (fileName, base) > 0;
}
} // namespace

TargetMTSong::TargetMTSong() { reset(); }

void TargetMTSong::reset()
{
    // Every field is cleared to an empty song and the timestamp becomes now; load and
    // createFromProject overwrite it.
    version = creator = songName = playbackType = midiFileName = {};
    timestamp = juce::Time::getCurrentTime();
    syncDevice = samplingRate = resolution = 0;
    targetDevice = DeviceModel::None;
    totalSampleCount = midiLengthSamples = 0;
    midiLengthSeconds = 0.0;
    damaged = false;
    waveFileSwitches.clear();
    audioFiles.clear();
    channels.clear();
    markers.clear();
}

TargetChannel& TargetMTSong::getOrCreateChannel (int channelId)
{
    // Channels stay sorted by id: the scan returns an existing channel or stops at the first
    // larger id and inserts there, so ids 0 and 2 plus a new 1 end up as 0, 1, 2.
    int index = 0;
    for (; index < channels.size(); ++index)
    {
        auto& c = channels.getReference (index);
        if (c.id == channelId)
            return c;
        if (c.id > channelId)
            break;
    }
    channels.insert (index, TargetChannel (channelId));
    return channels.getReference (index);
}

int TargetMTSong::addWaveFileSwitch (juce::int64 position)
{
    // Positions of 0 or less are ignored; the return value is the segment count, one more than the
    // switches, so two switches give 3.
    if (position > 0)
        waveFileSwitches.add (position);
    return waveFileSwitches.size() + 1;
}

void TargetMTSong::setMidiFile (const juce::String& name, double seconds)
{
    midiFileName = name;
    midiLengthSeconds = seconds;
    // Depends on samplingRate being set first: 10.5 seconds at 48000 give 504000 samples, and a
    // zero rate gives 0.
    midiLengthSamples = (juce::int64) juce::jlimit (0.0, 9.0e18, seconds * (double) samplingRate);
}

void TargetMTSong::addSilentChannel()
{
    // Taking the id after the last channel's keeps the list sorted; an empty song gets id 0.
    channels.add (TargetChannel::makeSilent (channels.isEmpty() ? 0 : channels.getLast().id + 1));
}

double TargetMTSong::getDurationSeconds (bool includeMidi) const
{
    // For example, 480000 samples at 48000 give 10 s; with includeMidi, a 12 s MIDI file makes it
    // 12.
    auto seconds = samplingRate > 0 ? (double) totalSampleCount / (double) samplingRate : 0.0;
    if (includeMidi && midiLengthSeconds > 0.0 && midiLengthSeconds > seconds)
        return midiLengthSeconds;
    return seconds;
}

juce::File TargetMTSong::getTrackFile (int channelIndex) const
{
    if (! juce::isPositiveAndBelow (channelIndex, channels.size()))
        return {};
    auto name = channels.getReference (channelIndex).name + ".wav";
    // A channel name holding a separator gives a default File instead of a path leading out of the
    // song folder.
    return TargetLayout::isPlainFileName (name) ? childFileNamed (getSongFolder(), name)
                                                : juce::File();
}

juce::File TargetMTSong::getSegmentFile (int number) const
{
    // Set file "Live.set" and number 3 give "Live(0003).wav"; numbers above 9999 simply take more
    // digits.
    return childFileNamed (getSongFolder(),
                           setFile.getFileNameWithoutExtension() + "("
                               + juce::String (number).paddedLeft ('0', 4) + ").wav");
}

int TargetMTSong::getSegmentNumber (const juce::String& fileName) const
{
    // Names that are not this song's segments give 0 instead of -1, the same value as segment
    // number 0.
    return juce::jmax (
        0, TargetLayout::getSegmentNumber (fileName, setFile.getFileNameWithoutExtension()));
}

juce::File TargetMTSong::getMidiFile() const
{
    // The name comes from the set file: only a plain name inside the song folder is followed.
    return TargetLayout::isPlainFileName (midiFileName)
               ? childFileNamed (getSongFolder(), midiFileName)
               : juce::File();
}

juce::Array<juce::File> TargetMTSong::getAudioFileList() const
{
    juce::Array<juce::File> files;
    // Segment models list every expected segment name whether or not the file exists; Quen models
    // list only channels whose name makes a plain file name; other models give an empty list.
    if (modelStoresSongAsSegments (targetDevice))
        for (int n = 1; n <= waveFileSwitches.size() + 1; ++n)
            files.add (getSegmentFile (n));
    else if (isQuenModel (targetDevice))
        for (int i = 0; i < channels.size(); ++i)
            if (auto f = getTrackFile (i); f != juce::File())
                files.add (f);
    return files;
}

juce::Array<juce::File> TargetMTSong::listOwnFiles() const
{
    // The names the device layouts give this song's audio: segments named after the set file,
    // the song or its folder (a song exported for the other layout into the same folder), and
    // the track files of its channels.
    const juce::StringArray bases { setFile.getFileNameWithoutExtension(),
                                    songName,
                                    getSongFolder().getFileName() };
    // A wav name belongs to the song if it is a segment of any base, or if it carries a channel's
    // two-digit number, such as "03_Bass" or "Bass_03" for channel id 2.
    auto isOwnAudio = [this, &bases] (const juce::String& name) {
        if (! name.endsWithIgnoreCase (".wav"))
            return false;
        for (auto& base : bases)
            if (isSegmentName (name, base))
                return true;
        const auto stem = name.dropLastCharacters (4);
        for (auto& c : channels)
        {
            const auto nn = juce::String (c.id + 1).paddedLeft ('0', 2);
            if (stem.startsWith (nn + "_") || stem.endsWith ("_" + nn))
                return true;
        }
        return false;
    };

    const auto midi = getMidiFile();
    juce::Array<juce::File> own, marker;
    for (const auto& entry : juce::RangedDirectoryIterator (
             getSongFolder(), false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        const auto kind = TargetLayout::getEntryKind (file);
        // Folders and other kinds of entries are left alone, while a link is listed with the
        // files.
        if (file == setFile
            || (kind != TargetLayout::EntryKind::file && kind != TargetLayout::EntryKind::link))
            continue;
        const auto name = file.getFileName();
        if (name == TargetLayout::completionMarkerName)
            marker.add (file);
        else if (isOwnAudio (name) || file == midi)
            own.add (file);
    }
    // The marker goes after the audio and before the set file: a deletion cut short leaves a
    // song the scan still lists, not a bare marker.
    own.addArray (marker);
    // The set file comes last of all and is added when anything of that name exists.
    if (TargetLayout::getEntryKind (setFile) != TargetLayout::EntryKind::missing)
        own.add (setFile);
    return own;
}

juce::int64 TargetMTSong::getSizeOnDisk() const
{
    // Segment sizes come from the segments held in audioFiles, which discoverSegments fills, not
    // from the names in the folder.
    juce::int64 size = setFile.existsAsFile() ? setFile.getSize() : 0;
    if (modelStoresSongAsSegments (targetDevice))
        for (auto* audio : audioFiles)
            size += audio->getFile().getSize();
    else if (isQuenModel (targetDevice))
        for (int i = 0; i < channels.size(); ++i)
            size += getTrackFile (i).getSize();
    auto midi = getMidiFile();
    if (midi.existsAsFile())
        size += midi.getSize();
    return size;
}

juce::int64 TargetMTSong::getMarkerPosition (int index) const
{
    // Index -1 gives the song's start and index markers.size() gives its end, totalSampleCount.
    if (index < 0)
        return 0;
    return index < markers.size() ? markers[index] : totalSampleCount;
}

bool TargetMTSong::isChannelSilent (int index) const
{
    if (! juce::isPositiveAndBelow (index, channels.size()))
        return false;
    auto& c = channels.getReference (index);
    // A channel counts as silent only when all four match: the silent name, muted, output 0, and a
    // level within 0.001 of -24.
    return c.name == TargetChannel::silentName && c.mute && c.outputChannel == 0
           && std::abs (c.level - -24.0f) < 0.001f;
}

//==============================================================================
TargetMTSong::Ptr TargetMTSong::load (const juce::File& file, juce::StringArray& messages)
{
    // A missing file is the only case that returns null; every later problem returns the song with
    // messages added.
    if (! file.existsAsFile())
    {
        messages.add ("Missing " + file.getFileName() + " file.");
        return nullptr;
    }

    Ptr song = new TargetMTSong();
    // The Quen set file's fixed name is one sign of a Quen song; the per-channel tags read below
    // are the other.
    bool quenFlag = file.getFileName() == TargetLayout::quenSetFileName;
    song->setFile = file;
    song->timestamp = file.getLastModificationTime();

    // A file that fails to parse or has another root tag yields a song with only setFile and
    // timestamp set.
    auto xml = TargetLayout::parseDeviceFile (file, maxSetFileSize);
    if (xml == nullptr || ! xml->hasTagName ("song_settings"))
    {
        messages.add ("Bad " + file.getFileName() + " file format.");
        return song;
    }

    // Later steps run only while this load has added no message, so messages already in the
    // caller's list do not block them.
    const auto messagesBefore = messages.size();
    int highestOutput = -1;
    for (auto* e : xml->getChildIterator())
    {
        auto tag = e->getTagName();
        auto text = e->getAllSubText();
        // Unknown tags are ignored, and a repeated scalar tag overwrites the earlier value; the
        // channel tags merge into the same channels by id.
        if (tag == "version")
            song->version = text;
        else if (tag == "creator")
            song->creator = text;
        else if (tag == "song_name")
            song->songName = text;
        else if (tag == "playback_type")
            song->playbackType = text;
        else if (tag == "midi_file")
            song->midiFileName = text;
        else if (tag == "timestamp")
            song->timestamp = juce::Time (NumberText::toInt64 (text));
        else if (tag == "total_sample_count")
            song->totalSampleCount = juce::jmax ((juce::int64) 0, NumberText::toInt64 (text));
        else if (tag == "sampling_rate")
            song->samplingRate = NumberText::toInt (text);
        else if (tag == "resolution")
            song->resolution = NumberText::toInt (text);
        else if (tag == "sync_device")
        {
            // An unknown sync unit name leaves syncDevice at 0.
            if (auto unit = syncUnitFromName (text); unit >= 0)
                song->syncDevice = unit;
        }
        else if (tag == "target_device")
            song->targetDevice = deviceModelFromKey (text);
        else if (tag == "wave_file_switches")
            song->readSwitches (*e, messages);
        else if (tag == "output_level" || tag == "monitor_pan" || tag == "channel_mute")
        {
            song->readChan (*e, messages);
            quenFlag = true;
        }
        else if (tag == "channels")
            song->readChannels (*e, messages, highestOutput);
    }

    // A file with no target_device, no sampling_rate and no channels, under a name other than the
    // Quen one, gives "it gives no device model, sampling rate or channels".
    if (messages.size() == messagesBefore && song->channels.isEmpty())
    {
        // Without channels there is no song to play or import, whatever the rest says.
        juce::StringArray missing;
        if (song->targetDevice == DeviceModel::None && ! quenFlag)
            missing.add ("device model");
        if (song->samplingRate <= 0)
            missing.add ("sampling rate");
        auto list = missing.joinIntoString (", ");
        list << (missing.isEmpty() ? "" : " or ") << "channels";
        messages.add ("Unreadable " + file.getFileName() + " file: it gives no " + list + ".");
    }

    // Model guessing needs the highest output channel, so it waits until every tag has been read.
    if (messages.size() == messagesBefore && song->targetDevice == DeviceModel::None)
        song->guessModel (quenFlag, highestOutput);

    // Audio discovery needs the final model, so it comes last; a model that is neither Quen nor
    // segment-based gets no audio checks.
    if (messages.size() == messagesBefore)
    {
        if (isQuenModel (song->targetDevice))
            song->discoverTrackFiles (messages);
        else if (modelStoresSongAsSegments (song->targetDevice))
            song->discoverSegments (messages);
    }
    return song;
}

void TargetMTSong::readSwitches (const juce::XmlElement& element, juce::StringArray& messages)
{
    for (auto* s : element.getChildWithTagNameIterator ("switch"))
    {
        // At most maxSegments segments are accepted: a switch is dropped once the current count
        // (switches plus one) has reached maxSegments.
        auto position = NumberText::toInt64 (s->getAllSubText());
        // Segments start one after the other; a position that goes backwards or beyond the
        // four-digit segment numbers is damage, not a song.
        if (position <= 0
            || (! waveFileSwitches.isEmpty() && position <= waveFileSwitches.getLast()))
            addOnce (messages, invalidSwitch);
        else if (waveFileSwitches.size() + 1 >= maxSegments)
            addOnce (messages, "Too many wave files.");
        else
            waveFileSwitches.add (position);
    }
}

void TargetMTSong::readChan (const juce::XmlElement& element, juce::StringArray& messages)
{
    const auto tag = element.getTagName();
    for (auto* chan : element.getChildWithTagNameIterator ("chan"))
    {
        // These elements number channels from 1, so id 3 fills channel 2; a missing id reads as -1
        // and is rejected.
        auto id =
            chan->hasAttribute ("id") ? NumberText::toInt (chan->getStringAttribute ("id")) : -1;
        if (id <= 0 || id - 1 > maxChannelId)
        {
            addOnce (messages, invalidChannelId);
            continue;
        }
        auto& c = getOrCreateChannel (id - 1);
        auto text = chan->getAllSubText();
        // The enclosing element's tag chooses the field, since each such list holds one property
        // for all channels.
        if (tag == "output_level")
            c.level = NumberText::toFloat (text);
        else if (tag == "monitor_pan")
            c.pan = panFromDevice (text);
        else
            c.mute = NumberText::toInt (text) != 0;
    }
}

void TargetMTSong::readChannels (const juce::XmlElement& element,
                                 juce::StringArray& messages,
                                 int& highestOutput)
{
    for (auto* ch : element.getChildWithTagNameIterator ("channel"))
    {
        // Here ids start at 0, unlike the chan elements read by readChan, and the same
        // maxChannelId bound applies.
        auto id = ch->hasAttribute ("id") ? NumberText::toInt (ch->getStringAttribute ("id")) : -1;
        if (id < 0 || id > maxChannelId)
        {
            addOnce (messages, invalidChannelId);
            continue;
        }
        auto& c = getOrCreateChannel (id);
        for (auto* v : ch->getChildIterator())
        {
            auto tag = v->getTagName();
            auto text = v->getAllSubText();
            if (tag == "output_channel")
            {
                c.outputChannel = NumberText::toInt (text);
                // The highest output channel seen goes back to load for guessModel.
                highestOutput = juce::jmax (highestOutput, c.outputChannel);
            }
            else if (tag == "track_name")
                c.name = text;
            else if (tag == "monitor_volume")
                c.level = NumberText::toFloat (text);
            else if (tag == "monitor_mute")
                c.mute = NumberText::toInt (text) != 0;
            else if (tag == "monitor_pan")
                c.pan = panFromDevice (text);
        }

        // Two tracks of one name on the device: the later one is told apart by its count.
        auto name = c.name;
        // The count includes the channel itself and any name that begins with it, ignoring case,
        // so a second "Drums" becomes "Drums(2)".
        int count = 0;
        for (auto& other : channels)
            if (other.name.startsWithIgnoreCase (name))
                ++count;
        if (count > 1)
            getOrCreateChannel (id).name = name + "(" + juce::String (count) + ")";
    }
}

void TargetMTSong::guessModel (bool quenFlag, int highestOutput)
{
    if (quenFlag)
    {
        // Any wav in the song folder ending in "_NN" turns a Quen guess into QuenA.
        targetDevice = DeviceModel::QuenB;
        for (auto& f : listWavFiles (getSongFolder()))
            if (looksLikeQuenATrackName (f.getFileNameWithoutExtension()))
                targetDevice = DeviceModel::QuenA;
        return;
    }
    // Without the Quen sign, the output range decides: output 20 at 48000 gives Orvex and output
    // 30 gives Zentrix. Otherwise the enabled devices in the settings decide, Orvex first; with
    // neither enabled, the model stays None.
    if (highestOutput > 24)
        targetDevice = DeviceModel::Zentrix;
    else if (highestOutput > 16 || samplingRate == 88200 || samplingRate == 96000)
        targetDevice = DeviceModel::Orvex;
    else if (Settings::getPropertiesHolder() != nullptr
             && Settings::isDeviceEnabled (DeviceModel::Orvex))
        targetDevice = DeviceModel::Orvex;
    else if (Settings::getPropertiesHolder() != nullptr
             && Settings::isDeviceEnabled (DeviceModel::Zentrix))
        targetDevice = DeviceModel::Zentrix;
}

void TargetMTSong::discoverTrackFiles (juce::StringArray& messages)
{
    auto wavs = listWavFiles (getSongFolder());
    juce::Array<juce::File> kept;
    for (auto& c : channels)
    {
        // Names come from the files found, not the set file: channel id 2 looks for "03_..." or
        // "..._03", the first such wav in listing order wins, and a found file also sets the
        // output channel to the id.
        c.name = {};
        auto nn = juce::String (c.id + 1).paddedLeft ('0', 2);
        for (auto& f : wavs)
        {
            auto base = f.getFileNameWithoutExtension();
            if (base.startsWith (nn + "_") || base.endsWith ("_" + nn))
            {
                c.name = base;
                c.outputChannel = c.id;
                kept.add (f);
                break;
            }
        }
    }

    const auto messagesBefore = messages.size();
    // The messages count channels by position from 1, not by id, and any missing track stops the
    // length checks.
    for (int i = 0; i < channels.size(); ++i)
        if (channels.getReference (i).name.isEmpty())
            messages.add ("Missing track wav file for channel " + juce::String (i + 1));
    if (messages.size() != messagesBefore)
        return;

    // Every track file of a song plays its whole length; the set file may not give it.
    const auto setFileTotal = totalSampleCount;
    for (int i = 0; i < kept.size(); ++i)
    {
        // Each track must hold exactly the set file's total when the file gives one; with no
        // total, only the header and the file size are checked.
        checkAudioLength (kept[i],
                          setFileTotal > 0 ? std::optional<juce::int64> (setFileTotal)
                                           : std::nullopt,
                          true,
                          messages);
        auto audio = AudioFile::Load (kept[i]);
        // The song's length becomes that of its longest track, even when the set file gave less.
        totalSampleCount = juce::jmax (totalSampleCount, audio->getLengthInSamples());
        // The first track supplies any rate and resolution that the set file left at 0, and each
        // later track is compared with them.
        if (i == 0 && samplingRate == 0)
            samplingRate = audio->getSampleRate();
        if (i == 0 && resolution == 0)
            resolution = audio->getBitsPerSample();
        if (i > 0 && audio->getSampleRate() != samplingRate)
            messages.add ("Various sampling rates detected.");
        if (i > 0 && audio->getBitsPerSample() != resolution)
            messages.add ("Various resolutions detected.");
    }
}

void TargetMTSong::discoverSegments (juce::StringArray& messages)
{
    const auto setFileTotal = totalSampleCount;
    // offset is the running start of the next loaded segment, and it shifts each segment's markers
    // to song positions.
    juce::int64 offset = 0;
    for (int n = 1; n <= waveFileSwitches.size() + 1; ++n)
    {
        auto file = getSegmentFile (n);
        // A missing segment is reported and skipped, so it adds nothing to offset or audioFiles.
        if (TargetLayout::getEntryKind (file) != TargetLayout::EntryKind::file)
        {
            messages.add ("Missing " + file.getFileName());
            continue;
        }
        // Segment n runs from its switch to the next one, and must hold at least that much; the
        // switches are trusted over the total. The last one runs to the song's end when the set
        // file's total lies beyond the last switch; a total that does not gives it no length.
        const auto start = n == 1 ? (juce::int64) 0 : waveFileSwitches[n - 2];
        // With switches 1000 and 2500 and a total of 4000, segment 1 must hold at least 1000
        // frames, segment 2 at least 1500, and segment 3 exactly 1500.
        if (n <= waveFileSwitches.size())
            checkAudioLength (file, waveFileSwitches[n - 1] - start, false, messages);
        else
            checkAudioLength (file,
                              setFileTotal > start
                                  ? std::optional<juce::int64> (setFileTotal - start)
                                  : std::nullopt,
                              true,
                              messages);
        auto audio = AudioFile::Load (file);
        audioFiles.add (audio);
        checkSegmentFormat (*audio, resolution, samplingRate, messages);
        for (auto m : audio->getMarkers())
            markers.add (m + offset);
        offset += audio->getLengthInSamples();
        if (audio->getLengthInSamples() == 0)
            messages.add ("Empty audio file.");
    }
    // The total becomes the sum of the loaded segments' lengths, whatever the set file said.
    if (offset != totalSampleCount)
        totalSampleCount = offset;
}

void TargetMTSong::checkAudioLength (const juce::File& file,
                                     std::optional<juce::int64> expectedFrames,
                                     bool longerIsDamage,
                                     juce::StringArray& messages)
{
    // Only the header and the file's size are looked at: a scan never reads audio.
    const auto facts = readWavHeader (file);
    const auto name = file.getFileName();
    if (! facts.readable)
    {
        messages.add ("Damaged audio file " + name + ": its wav header cannot be read.");
        damaged = true;
        return;
    }
    // A data chunk that runs past the end of the file means the file was cut short.
    if (file.getSize() < facts.dataOffset + facts.dataSize)
    {
        messages.add ("Damaged audio file " + name + ": it is shorter than its header says.");
        damaged = true;
        return;
    }
    // For example, 600 data bytes at 6 bytes per frame give 100 frames.
    const auto frames = facts.dataSize / facts.bytesPerFrame;
    // An absent or non-positive expectation skips the comparison, and longerIsDamage decides
    // whether extra frames count as damage.
    if (expectedFrames.has_value() && *expectedFrames > 0
        && (frames < *expectedFrames || (longerIsDamage && frames > *expectedFrames)))
    {
        messages.add ("Damaged audio file " + name + ": it holds " + juce::String (frames)
                      + " samples where the set file gives it " + juce::String (*expectedFrames)
                      + ".");
        damaged = true;
    }
}

//==============================================================================
TargetMTSong::Ptr TargetMTSong::createFromProject (SongProject& project,
                                                   int unit,
                                                   bool& needsResampling,
                                                   int& firstChannel,
                                                   int& errorCode,
                                                   juce::File& errorFile)
{
    Ptr song = new TargetMTSong();
    errorCode = ErrorCode::NoError;
    needsResampling = false;

    song->songName = project.songName;
    song->syncDevice = unit;
    song->playbackType = project.songType == ProjectType::MultitrackSong ? "multitrack" : "stereo";
    song->timestamp = project.timestamp;
    song->samplingRate = sampleRateCodeToHz (project.samplingRate);
    song->resolution = resolutionCodeToBits (project.resolution);
    // Length in seconds times the rate, clamped so the cast cannot overflow; a negative rate
    // counts as 0.
    song->totalSampleCount = (juce::int64) juce::jlimit (
        0.0, 9.0e18, project.getLength (true) * (double) juce::jmax (0, song->samplingRate));
    song->targetDevice = project.deviceModel;
    // This call comes after samplingRate is set, since setMidiFile derives the MIDI length in
    // samples from it.
    song->setMidiFile (project.midiFile.getFileName(), project.midiDuration);

    auto limit = getMaxChannelCount (project.deviceModel, project.samplingRate);
    // Each sync unit takes its own window of project channels: with a limit of 24, unit 2 takes
    // channels 24 to 47, and unit 0 or less takes 0 to 23.
    auto first = unit <= 0 ? 0 : limit * (unit - 1);
    auto last = unit <= 0 ? limit - 1 : limit * unit - 1;
    // firstChannel tells the caller which project channel became output 0.
    firstChannel = first;

    for (auto* track : project.tracks)
    {
        // Unnamed tracks are unused slots of the project, as everywhere else.
        if (track->trackName.isEmpty() || track->channel < first || track->channel > last)
            continue;
        // One track whose audio file is not valid aborts the whole song, and errorFile names that
        // file.
        if (! track->isAudioFileValid())
        {
            errorCode = ErrorCode::InvalidAudioFile;
            errorFile = track->audioFile;
            return nullptr;
        }
        // Channel ids follow the order in which tracks are added (0, 1, 2), which keeps the list
        // sorted for getOrCreateChannel.
        TargetChannel c (song->channels.size());
        c.outputChannel = track->channel - first;
        c.name = track->trackName;
        c.level = track->monitorLevel;
        c.mute = track->monitorMute;
        c.pan = track->monitorPan;
        song->channels.add (c);
        // A single track whose audio rate differs from the song's is enough to set
        // needsResampling.
        if (auto audio = track->getAudioFile();
            audio != nullptr && audio->getSampleRate() != song->samplingRate)
            needsResampling = true;
    }

    // A song with no tracks in the window still gets one silent channel to write.
    if (song->channels.isEmpty())
        song->addSilentChannel();
    return song;
}

//==============================================================================
bool TargetMTSong::saveSetFile (const juce::File& file, juce::MemoryBlock* written)
{
    if (written != nullptr)
        written->reset();
    // A song with no length is refused before anything is done on disk.
    if (totalSampleCount <= 0)
        return false;
    file.getParentDirectory().createDirectory();
    version = versionText;
    creator = creatorText;
    // For QuenA the call succeeds without writing a file; the parent folder is still created,
    // version and creator are still stamped, and written stays empty.
    if (targetDevice == DeviceModel::QuenA)
        return true;

    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.lineWrapLength = 120;
    // The text is made once: the file gets exactly these bytes (through a temporary file renamed
    // into place, as the XML writer does), and the caller may keep them to check the disk.
    juce::MemoryOutputStream text;
    createXml()->writeTo (text, format);
    // TemporaryFile writes beside the target and overwriteTargetFileWithTemporary moves it into
    // place, so a failed write leaves the existing set file untouched.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;
        out.flush();
        // A failure that shows only at flush also returns before the rename.
        if (out.getStatus().failed())
            return false;
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return false;
    // written receives the bytes only after the rename has succeeded.
    if (written != nullptr)
        *written = text.getMemoryBlock();
    return true;
}

std::unique_ptr<juce::XmlElement> TargetMTSong::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("song_settings");
    auto& root = *xml;
    addChild (root, "version", version);
    addChild (root, "timestamp", juce::String (timestamp.toMilliseconds()));
    addChild (root, "creator", creator);

    // QuenB gets a short form with no total, sync unit, MIDI or switches; its channel properties
    // are grouped by property in chan elements numbered outputChannel + 1, the numbering readChan
    // reads back.
    if (targetDevice == DeviceModel::QuenB)
    {
        addChild (root, "target_device", deviceModelToKey (targetDevice));
        addChild (root, "song_name", songName);
        addChild (root, "playback_type", playbackType);
        addChild (root, "channel_count", juce::String (channels.size()));
        addChild (root, "sampling_rate", juce::String (samplingRate));
        addChild (root, "resolution", juce::String (resolution));
        addChild (root, "midi_offset", "0");
        auto* levels = root.createNewChildElement ("output_level");
        auto* pans = root.createNewChildElement ("monitor_pan");
        auto* mutes = root.createNewChildElement ("channel_mute");
        for (auto& c : channels)
        {
            auto id = juce::String (c.outputChannel + 1);
            auto* level = levels->createNewChildElement ("chan");
            level->setAttribute ("id", id);
            level->addTextElement (formatLevel (c.level));
            auto* pan = pans->createNewChildElement ("chan");
            pan->setAttribute ("id", id);
            pan->addTextElement (formatPan (c.pan));
            auto* mute = mutes->createNewChildElement ("chan");
            mute->setAttribute ("id", id);
            mute->addTextElement (c.mute ? "1" : "0");
        }
        return xml;
    }

    addChild (root, "target_device", deviceModelToKey (targetDevice));
    addChild (root, "song_name", songName);
    // sync_device is written only for units 1 to 4.
    if (syncDevice > 0 && syncDevice <= 4)
        addChild (root, "sync_device", syncUnitName (syncDevice));
    addChild (root, "playback_type", playbackType);
    addChild (root, "channel_count", juce::String (channels.size()));
    addChild (root, "sampling_rate", juce::String (samplingRate));
    addChild (root, "resolution", juce::String (resolution));
    addChild (root, "total_sample_count", juce::String (totalSampleCount));
    if (midiFileName.isNotEmpty())
    {
        addChild (root, "midi_file", midiFileName);
        // The MIDI length is written in whole seconds rounded half up, so 12.6 gives 13.
        addChild (root,
                  "midi_length",
                  juce::String ((juce::int64) juce::jlimit (0.0, 9.0e18, midiLengthSeconds + 0.5)));
        addChild (root, "midi_length_samples", juce::String (midiLengthSamples));
    }
    // wave_file_count is one more than the number of switches, so a song with no switches has one
    // segment file.
    addChild (root, "wave_file_count", juce::String (waveFileSwitches.size() + 1));
    auto* switches = root.createNewChildElement ("wave_file_switches");
    for (auto position : waveFileSwitches)
        addChild (*switches, "switch", juce::String (position));
    auto* list = root.createNewChildElement ("channels");
    for (auto& c : channels)
    {
        auto* ch = list->createNewChildElement ("channel");
        ch->setAttribute ("id", juce::String (c.id));
        // output_level and output_mute are always written as 0; the channel's level goes into
        // monitor_volume.
        addChild (*ch, "output_level", "0");
        addChild (*ch, "output_mute", "0");
        addChild (*ch, "output_channel", juce::String (c.outputChannel));
        addChild (*ch, "track_name", c.name);
        addChild (*ch, "monitor_volume", formatLevel (c.level));
        addChild (*ch, "monitor_mute", c.mute ? "1" : "0");
        addChild (*ch, "monitor_pan", formatPan (c.pan));
    }
    return xml;
}
