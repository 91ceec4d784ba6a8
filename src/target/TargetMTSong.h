#pragma once

#include "TargetChannel.h"
#include "audio/AudioFile.h"
#include "core/Vocabulary.h"
#include <optional>

class SongProject;

/** One multitrack song on a device disk: its settings file (the set file) and the wav files
    beside it, either one mono file per channel (Quen models) or multichannel segments (Orvex,
    Zentrix).

    Everything read here comes from a disk written by devices or other programs: the reader never
    trusts a number, a name or a count, and reports each problem as a message.

    Threads: built and read by one thread at a time (a scan or export job, then the message
    thread); shared read-only afterwards through Ptr. */
class TargetMTSong final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TargetMTSong>;

    /** Channel ids beyond this are refused: no device song has more channels than four units of
        the widest model, and a hostile id must not make the channel list huge. */
    static constexpr int maxChannelId = 255;
    /** Segment numbers have four digits. */
    static constexpr int maxSegments = 9999;
    /** A set file is a few kilobytes; anything beyond this is not one. */
    static constexpr juce::int64 maxSetFileSize = 4 * 1024 * 1024;

    TargetMTSong();
    ~TargetMTSong() override = default;

    void reset();

    /** Reads a set file and discovers the song's wav files. Problems are appended to `messages`
        (callers take any message as failure); the partly read song is still returned. Null only
        when the file is missing. */
    static Ptr load (const juce::File& file, juce::StringArray& messages);

    /** The device song of one synchronised unit (0 standalone, 1 master, 2-4 slaves) of a
        project; null with ErrorCode::InvalidAudioFile and the offending file when a track's
        audio is invalid. */
    static Ptr createFromProject (SongProject& project,
                                  int unit,
                                  bool& needsResampling,
                                  int& firstChannel,
                                  int& errorCode,
                                  juce::File& errorFile);

    /** Writes layout A (Quen-B) or B (Orvex, Zentrix); nothing for Quen-A. False without writing
        when the song has no length. `written`, when given, receives the bytes the file was
        given (empty when none were), so a read back can be compared with them. */
    bool saveSetFile (const juce::File& file, juce::MemoryBlock* written = nullptr);

    TargetChannel& getOrCreateChannel (int channelId);
    /** Appends a segment start (positions <= 0 are ignored); returns the segment count. */
    int addWaveFileSwitch (juce::int64 position);
    void setMidiFile (const juce::String& name, double seconds);
    void addSilentChannel();

    double getDurationSeconds (bool includeMidi) const;
    juce::File getSongFolder() const { return setFile.getParentDirectory(); }
    /** The track file of a channel entry (Quen models); empty for a name that is not a plain
        file name. */
    juce::File getTrackFile (int channelIndex) const;
    /** Segment n (from 1): base(000n).wav beside the set file. */
    juce::File getSegmentFile (int number) const;
    /** The segment number (1 ..) a file name stands for: the set file's name without extension,
        "(", exactly four digits and ").wav", compared ignoring case as a FAT disk compares
        names. 0 for any other name. */
    int getSegmentNumber (const juce::String& fileName) const;
    /** The MIDI file in the song folder; empty when there is none or its name would lead out of
        the folder. */
    juce::File getMidiFile() const;
    /** The wav files that make up the song: its segments or its channels' track files. */
    juce::Array<juce::File> getAudioFileList() const;
    /** The files of the song folder that are provably this song's own, as they are on the disk
        now: the names the device layouts give its audio (segments named after the set file,
        the song or its folder, in any letter case; its channels' track files), its MIDI file,
        the completion marker, and last the set file itself. Anything else in the folder
        (another song's folder, the user's files, hidden files) is never among them. */
    juce::Array<juce::File> listOwnFiles() const;
    juce::int64 getSizeOnDisk() const;
    juce::int64 getMarkerPosition (int index) const;
    bool isChannelSilent (int index) const;

    juce::File setFile;
    juce::String version;
    juce::String creator;
    juce::String songName;
    juce::String playbackType;
    juce::Time timestamp;
    int syncDevice = 0;
    juce::int64 totalSampleCount = 0;
    int samplingRate = 0;
    int resolution = 0;
    int targetDevice = DeviceModel::None;
    juce::Array<juce::int64> waveFileSwitches;
    juce::ReferenceCountedArray<AudioFile> audioFiles;
    juce::Array<TargetChannel> channels;
    juce::Array<juce::int64> markers;
    juce::String midiFileName;
    double midiLengthSeconds = 0.0;
    juce::int64 midiLengthSamples = 0;
    /** Set by load when a wav file of the song holds less or other audio than its own header or
        the set file says (a copy cut short, a disk pulled while writing): the audio on the disk
        can no longer be trusted, and only a full export repairs the song. */
    bool damaged = false;

private:
    void
    readChannels (const juce::XmlElement& element, juce::StringArray& messages, int& highestOutput);
    void readChan (const juce::XmlElement& element, juce::StringArray& messages);
    void readSwitches (const juce::XmlElement& element, juce::StringArray& messages);
    void guessModel (bool quenFlag, int highestOutput);
    void discoverTrackFiles (juce::StringArray& messages);
    void discoverSegments (juce::StringArray& messages);
    /** Compares a wav file's header with its size on disk and, when known, with the number of
        frames the set file gives it: fewer frames, or with `longerIsDamage` more, are reported
        and mark the song damaged. */
    void checkAudioLength (const juce::File& file,
                           std::optional<juce::int64> expectedFrames,
                           bool longerIsDamage,
                           juce::StringArray& messages);
    std::unique_ptr<juce::XmlElement> createXml() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetMTSong)
};
