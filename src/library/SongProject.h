#pragma once

#include "LibraryPaths.h"
#include "audio/AudioFile.h"
#include "core/Vocabulary.h"
#include <functional>
#include <juce_events/juce_events.h>
#include <string>
#include <string_view>
#include <unordered_set>

class SongProject;

/** One track of a song: a mono wav file on a device channel, with its monitor mix settings and
    the cached facts of its file (validation time stamp and sample-rate code).
    Threads: used by one thread at a time (the scan's job thread, then the message thread). */
class SongProjectTrack final
{
public:
    SongProjectTrack (SongProject& owner, int deviceModel);
    SongProjectTrack (SongProject& owner, const SongProjectTrack& other);

    /** The opened wav file, loaded through the cache on first use; may be null. */
    AudioFile::Ptr getAudioFile();
    int getSampleRateCode();
    bool isAudioFileValid();
    /** The same, with the facts of the track's file already looked up by the caller. */
    bool isAudioFileValid (const LibraryPaths::FileFacts& facts);
    void setAudioFile (AudioFile::Ptr file);
    void setAudioFile (AudioFile::Ptr file, const juce::String& name, int trackIndex);

    SongProject* project;
    int deviceModel = DeviceModel::None;
    int channel = -1;
    juce::File audioFile;
    AudioFile::Ptr audioFileRef;
    juce::Time validationTimestamp;
    int sampleRateCode = SampleRateCode::Other;
    int audioFileTrackIndex = -1;
    juce::String trackName;
    float monitorLevel = 0.0f;
    float monitorPan = 0.0f;
    bool monitorMute = false;

private:
    juce::int64 currentModificationMs() const;

    JUCE_LEAK_DETECTOR (SongProjectTrack)
};

/** A multitrack or stereo song of the Project Library and its ".songprj" file.
    Threads: loaded on the library scan's job thread, then used on the message thread; the
    deferred save runs on the message thread. Not locked: one thread at a time. */
class SongProject final : private juce::Timer
{
public:
    /** A new, empty song. */
    SongProject (int sampleRateCode, int resolutionCode, int projectType, int deviceModel);
    /** Loads the song from its file; the device model is given. */
    SongProject (const juce::File& file, int deviceModel);
    /** The same, for a scan that holds the file's folder open (see SongProjectReader::read). */
    SongProject (const juce::File& file, int deviceModel, int folderFd);
    /** Loads the song from its file; the device model follows from its place in the library. */
    explicit SongProject (const juce::File& file);
    SongProject (const SongProject& other);
    ~SongProject() override;

    std::unique_ptr<SongProject> clone() const { return std::make_unique<SongProject> (*this); }

    /** Returns FileResult::Success, or FileResult::FileNotSaved when the file could not be written.
     */
    int save (bool useLibraryTokens = true);
    int saveAs (const juce::File& folder, bool useLibraryTokens = true);

    void setSongName (const juce::String& name);
    /** The song's first problem for that device, as the library shows it. A caller that has
        just read the project file (a scan) passes projectFileJustRead, and the file is not
        looked up again. */
    bool validate (int deviceModelToCheck,
                   juce::String* message = nullptr,
                   bool projectFileJustRead = false);
    juce::String getExportProblem (int deviceModelToCheck) const;

    /** How the song's tracks fit a device model, checked in this order. */
    enum class ChannelFit
    {
        fits,
        tooManyChannels, // the last used channel is not below the capacity
        tooManyTracks    // there are more tracks than the capacity
    };
    /** The capacity is the model's channel count at the song's rate times the song's
        synchronised units: the one rule the library, the export planning and the song job
        apply before a song goes to a device. */
    ChannelFit checkChannelFit (int deviceModelToCheck) const;

    double getLength (bool includeMidi) const;
    int getLastUsedChannel() const;
    juce::Range<int> getUnitChannelRange (int unit) const;
    int countTracksInUnit (int unit) const;
    juce::int64 estimateExportSize (int unit) const;
    juce::int64 getAudioFilesSize (int unit) const;

    bool areAllAudioFilesValid();
    bool hasTrackWithOtherSampleRate();
    bool isMidiFileAvailable() const;
    juce::File findFirstMissingAudioFile() const;
    bool relocateMissingAudioFiles (const juce::File& folder);
    juce::File getDeviceTrackFileName (const juce::File& folder, int trackPosition) const;

    /** Saves one second from now, when this song was loaded from an existing file. */
    void scheduleSave();
    bool isSavePending() const { return isTimerRunning() || saveRequestedElsewhere; }
    /** Saves now when a deferred save is waiting (before the song goes away, or the process ends).
     */
    void flushPendingSave();

    SongProjectTrack& addTrack (int channel,
                                const juce::String& name,
                                float level,
                                bool mute,
                                float pan,
                                const juce::File& file,
                                juce::Time validationTime,
                                int rateCode,
                                int trackIndex);
    void removeAllTracks();
    /** Inserts the other song's tracks in channel order, each with a file in the folder named
        after the track. */
    void mergeTracks (const SongProject& other, const juce::File& folder);
    /** Points every named track at folder / (prefix + track name + ".wav"). */
    void pointTracksAt (const juce::File& folder, const juce::String& prefix);

    /** The track limit of this song's device at its rate. */
    int getTrackLimit() const;

    juce::Time timestamp;
    juce::String songName;
    int syncUnits = 1;
    int samplingRate = SampleRateCode::SR48000;
    int resolution = ResolutionCode::Bits24;
    int songType = ProjectType::Undefined;
    int deviceModel = DeviceModel::None;
    double durationSeconds = 0.0;
    int loadStatus = FileResult::Success;
    /** Why the project file, which is there, could not be read as a song project (too large, not
        well-formed); empty when it was read. Such a song has no name and no tracks. */
    juce::String unreadableReason;
    juce::OwnedArray<SongProjectTrack> tracks;
    juce::File audioFolder;
    juce::File midiFile;
    double midiDuration = 0.0;
    juce::File projectFile;
    bool autoSaveEnabled = false;

    static constexpr const char* namespaceUrl = "http://www.vortaneaudio.com/SongProject/1.0";

private:
    // Set when a save was asked for on a thread that cannot own the timer; honoured by
    // flushPendingSave() and carried into copies.
    bool saveRequestedElsewhere = false;

    int _Load (int folderFd);
    void timerCallback() override;
    std::unique_ptr<juce::XmlElement> createXml (bool useLibraryTokens);

    JUCE_LEAK_DETECTOR (SongProject)
};

/** Opens a song; null when the file does not exist. An unfinished new song (its audio folder
    still holds the completion marker) gives null: when the run that wrote it is dead the song is
    deleted with its audio folder; while a live import still fills the folder both are kept. */
std::unique_ptr<SongProject> openSongProject (const juce::File& file, int deviceModel);
std::unique_ptr<SongProject> openSongProject (const juce::File& file, bool discardUnfinished);

/** A hash of strings that also takes a std::string_view, so a lookup makes no string. */
struct TransparentStringHash
{
    using is_transparent = void;
    size_t operator() (std::string_view s) const { return std::hash<std::string_view>() (s); }
};

/** The folders a walk of the Audio File Library listed and found without a completion marker
    (full paths). A library scan walks it anyway, and a song whose audio folder is among these
    needs no look for a marker of its own. */
struct UnmarkedAudioFolders
{
    std::unordered_set<std::string, TransparentStringHash, std::equal_to<>> paths;

    bool contains (const juce::File& folder) const
    {
        const auto& path = folder.getFullPathName();
        return paths.find (std::string_view (path.toRawUTF8(), path.getNumBytesAsUTF8()))
               != paths.end();
    }
};

/** openSongProject (file, true) for the library scan: the file is read by its name in the open
    folder folderFd (when not negative), and `unmarked` (when given) spares the marker check of
    the folders it holds. */
std::unique_ptr<SongProject>
openSongProjectInScan (const juce::File& file, int folderFd, const UnmarkedAudioFolders* unmarked);

/** A stereo song for one wav file, to be saved in the folder; null when the file is not valid. */
std::unique_ptr<SongProject> createStereoSongProject (const juce::File& wavFile,
                                                      const juce::File& folder);

/** A new, empty multitrack song (48 kHz, 24-bit) for the given project file. */
std::unique_ptr<SongProject> createMultitrackSongProject (const juce::File& file, int deviceModel);

/** Fixed-point text rounded half away from zero: formatFixed (-3.25, 1) is "-3.3". */
juce::String formatFixed (double value, int decimals);
