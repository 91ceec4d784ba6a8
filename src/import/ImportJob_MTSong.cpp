/*
 * Imports one multitrack song from a device disk into the libraries. The constructor works out the
 * song's project file and audio folder from its tree node, and checkExistingTargetData refuses
 * collisions with library content. runImport checks its inputs and creates the folder with its
 * completion marker. It then builds a template project in `project`, which must exist before the
 * audio is imported, because addProject clones it for every file set into `projects`. The audio
 * comes either as one wav per channel to copy, or as multichannel segment wavs split into
 * per-channel files by write jobs. After that come the MIDI copy and the saving of every project.
 */
#include "ImportJob_MTSong.h"
#include "ImportTask.h"
#include "ImportWriteThreadPoolJob.h"
#include "audio/StrictSourceReader.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfScope.h"
#include "export/DeviceNames.h"
#include "library/LibraryPaths.h"
#include "library/NumberText.h"
#include "target/TargetLayout.h"

namespace
{
/** Each segment reads ahead this much: the wav reader asks for a few kilobytes at a time. */
constexpr int segmentReadBufferBytes = 1 << 18;

/** A path of folder names from a device disk, each made one plain name. */
juce::File childPath (juce::File folder, const juce::String& path)
{
    // Splits on both slash kinds, so "A/B\C" gives three nested folders; empty parts from doubled,
    // leading or trailing separators are skipped rather than named.
    for (auto& part : juce::StringArray::fromTokens (path, "/\\", {}))
        if (part.isNotEmpty())
            folder = childFileNamed (folder, LibraryPaths::toSafeFileName (part));
    return folder;
}
} // namespace

ImportJob_MTSong::ImportJob_MTSong (TargetTreeNode::Ptr sourceNode,
                                    const juce::String& sessionName,
                                    const juce::File& audioDestination,
                                    const Options& options)
    : node (std::move (sourceNode)), song (node != nullptr ? node->song : TargetMTSong::Ptr()),
      sessionMode (options.sessionMode), createProject (options.createProject),
      maxFileSizeOption (options.maxFileSizeOption), splitAtMarkers (options.splitAtMarkers),
      fileSizeLimit (getFileSizeLimit (options.maxFileSizeOption))
{
    // Registered before any folder is made, so that createFolder and prepareFile find this root
    // through getLibraryRootOf.
    addLibraryRoot (audioDestination);
    if (node != nullptr)
    {
        // Empty when the node has no display group or there is no project library; runImport then
        // refuses the import if a project is wanted.
        projectFile = getProjectFileFor (*node);
        // A slave unit imported as a song of its own gets its own project, named as its audio
        // folder is; otherwise every unit after the Master would find the Master's project.
        if (auto unit = getUnitSuffix (*node, sessionMode); unit.isNotEmpty())
            projectFile = childFileNamed (projectFile.getParentDirectory(),
                                          projectFile.getFileNameWithoutExtension() + unit
                                              + LibraryPaths::songProjectExtension);
        // Example: syncDevice 3 in separateUnits mode gives "Song_Slave2" for the audio folder,
        // and "Song_Slave2" plus the project extension for the project.
        audioFolder = getAudioFolderFor (*node, sessionName, audioDestination, sessionMode);
        // Stacking is expected to find an existing folder from earlier units, so only the other
        // modes flag it.
        if (audioFolder.isDirectory() && sessionMode != stackedUnits)
            node->note = "Already exists";
    }
}

juce::File ImportJob_MTSong::getProjectFileFor (TargetTreeNode& n)
{
    // Example: group "Live/Song" becomes the file "Song" plus the project extension, in the
    // library's "Live" folder.
    auto group = n.getDisplayGroupPath();
    auto library = LibraryPaths::getProjectLibraryFolder();
    if (group.isEmpty() || library == juce::File())
        return {};
    auto file = childPath (library, group);
    return childFileNamed (file.getParentDirectory(),
                           file.getFileName() + LibraryPaths::songProjectExtension);
}

juce::File ImportJob_MTSong::getAudioFolderFor (const TargetTreeNode& n,
                                                const juce::String& sessionName,
                                                const juce::File& audioDestination,
                                                int mode)
{
    // The folder is destination/session/each library path part/display name, and every level is
    // passed through toSafeFileName.
    auto folder = childFileNamed (audioDestination, LibraryPaths::toSafeFileName (sessionName));
    folder = childPath (folder, n.libraryPath);
    folder = childFileNamed (folder, LibraryPaths::toSafeFileName (n.displayName));
    if (auto unit = getUnitSuffix (n, mode); unit.isNotEmpty())
        folder = childFileNamed (folder.getParentDirectory(), folder.getFileName() + unit);
    return folder;
}

// Only separateUnits mode with sync devices 2 to 4 gets a suffix: 2 gives "_Slave1" and 4 gives
// "_Slave3"; a device of 0 or 1 gets none.
juce::String ImportJob_MTSong::getUnitSuffix (const TargetTreeNode& n, int mode)
{
    if (mode == separateUnits && n.song != nullptr && n.song->syncDevice >= 2
        && n.song->syncDevice <= 4)
        return "_Slave" + juce::String (n.song->syncDevice - 1);
    return {};
}

// Option 2 gives 1 GiB, 3 gives 2 GiB and 4 gives 4 GiB; any other option gives 0, which the
// multichannel import reads as no size limit.
juce::int64 ImportJob_MTSong::getFileSizeLimit (int option)
{
    if (option < 2 || option > 4)
        return 0;
    return (juce::int64) 1073741824 << (option - 2);
}

juce::String ImportJob_MTSong::getDescription() const
{
    return "Multitrack Song {#FI}" + (node != nullptr ? node->displayName : juce::String())
           + "{#FD}";
}

bool ImportJob_MTSong::checkExistingTargetData()
{
    PerfScope perf ("ImportJob_MTSong::CheckExistingTargetData", this);
    // Debris of a dead run is cleared first, so its leftovers are not mistaken for a collision;
    // false means a live process holds the folder.
    if (! removeDeadRunDebris (audioFolder, projectFile))
        return false;
    // An existing project blocks the import, except when stacking, which merges into it in
    // addProject.
    if (createProject && projectFile.exists() && sessionMode != stackedUnits)
        return false;
    // When units are stacked from a sync device, an existing folder with wav files holds the
    // earlier units and is not a collision.
    const bool unitsMerge = song != nullptr && song->syncDevice != 0 && sessionMode == stackedUnits;
    if (audioFolder.isDirectory() && ! unitsMerge && TargetLayout::holdsWavFile (audioFolder))
        return false;
    return true;
}

bool ImportJob_MTSong::libraryHasThisUnit (const ImportTask& task) const
{
    // Stacking adds a unit the library song does not have yet: the same unit again would add
    // its tracks a second time. What this run wrote itself is refused when its files are made.
    if (sessionMode != stackedUnits || song == nullptr)
        return false;
    // A project file the task records as written in this run does not count, so only a project
    // from an earlier import can refuse the unit.
    if (createProject && projectFile.existsAsFile() && ! task.wasWrittenInThisRun (projectFile)
        && projectHasThisUnit())
        return true;
    return song->syncDevice != 0 && audioFolderHasThisUnit (task);
}

// Example with 8 channels per model: stacked unit 3 gives channels [16, 24); other modes, or unit
// 0, give [0, 8).
juce::Range<int> ImportJob_MTSong::getUnitChannels() const
{
    const int count = getModelChannelCount (song != nullptr ? song->targetDevice : 0);
    const int unit = song != nullptr ? song->syncDevice : 0;
    const int first = sessionMode == stackedUnits && unit >= 1 ? (unit - 1) * count : 0;
    return { first, first + count };
}

bool ImportJob_MTSong::projectHasThisUnit() const
{
    // A project that cannot be read is reported when the merge opens it.
    SongProject existing (projectFile, song->targetDevice);
    // An unreadable project refuses nothing here.
    if (existing.loadStatus != FileResult::Success)
        return false;
    const auto unitChannels = getUnitChannels();
    // Unnamed tracks are ignored; any named track in this unit's channel range means the unit is
    // already there.
    for (auto* t : existing.tracks)
        if (t->trackName.isNotEmpty() && unitChannels.contains (t->channel))
            return true;
    return false;
}

bool ImportJob_MTSong::audioFolderHasThisUnit (const ImportTask& task) const
{
    // Every file a stacked import writes ends with its unit's index, in every part folder.
    const auto unitSuffix = "_" + juce::String (song->syncDevice);
    for (const auto& entry : juce::RangedDirectoryIterator (
             audioFolder, true, "*.wav", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getFileNameWithoutExtension().endsWith (unitSuffix)
            && ! task.wasWrittenInThisRun (entry.getFile()))
            return true;
    return false;
}

void ImportJob_MTSong::runImport (ImportTask& task)
{
    PerfScope perf ("ImportJob_MTSong::DoImport", this);
    task.setProgress ("MT wav file transfer");
    // The song, its audio folder and, when a project is wanted, its project file must all be known
    // before anything is written.
    if (song == nullptr || audioFolder == juce::File()
        || (createProject && projectFile == juce::File()))
    {
        setError (ErrorCode::FailedToImport, 0x720, node != nullptr ? node->file : juce::File());
        return;
    }
    if (libraryHasThisUnit (task))
    {
        // Both a collision error and a cancel error are recorded for the refused unit.
        setError (ErrorCode::ContentAlreadyExists, 0x501);
        setError (ErrorCode::OperationCanceled, 0x501);
        return;
    }
    // The completion marker flags a new song folder that is still being filled. A merge into a
    // folder that already holds earlier units' audio gets none: if this run died half way, the
    // library's rule for unfinished songs would otherwise delete the earlier audio with it.
    const bool folderExisted = audioFolder.isDirectory();
    // folderExisted is read before this call, which would otherwise always make it true.
    const auto made = createFolder (audioFolder);
    // A failed outcome names the offending path in made.at; when the folder was made but the
    // marker failed, the folder itself is named.
    if (! made || (! folderExisted && ! writeCompletionMarker (audioFolder)))
    {
        // A symbolic link on the way is named: the song's folder must not lead out of the library.
        setError (ErrorCode::FileCreationError, 0x722, made ? audioFolder : made.at);
        return;
    }
    // Must precede the audio import: addProject clones this template for each file set.
    createSongProject();

    bool ok = false;
    if (modelStoresSongAsSegments (song->targetDevice))
        ok = _DoImportAudio_FromMultiChannelWav (task);
    else if (song->targetDevice == DeviceModel::QuenA || song->targetDevice == DeviceModel::QuenB)
        ok = _DoImportAudio_FromSetOfWav (task);
    else
        setError (ErrorCode::FailedToImport, 0x720, song->setFile);

    // Every queued write job must finish before any return, so that no writer thread is still
    // filling a file when the job's results are used or cleaned up.
    task.waitForJobWrites (*this);
    if (! ok || hasErrors() || task.isCancelled())
        return;

    // The MIDI file is only copied after the audio succeeded.
    transferMidiFile (task);
    if (! hasErrors() && createProject)
    {
        task.setProgress ("Saving Multitrack Song projects");
        // Each project's folder is prepared as any written file's is; the context id tells several
        // projects (0x711) from a single one (0x712).
        for (auto* p : projects)
            if (auto place = prepareFile (p->projectFile); ! place)
                setError (ErrorCode::FailedToImport, projects.size() > 1 ? 0x711 : 0x712, place.at);
            else if (p->save() != FileResult::Success)
                setError (
                    ErrorCode::FailedToImport, projects.size() > 1 ? 0x711 : 0x712, p->projectFile);
            else
                addWrittenFile (p->projectFile);
    }
    // With errors, the marker stays held, so the folder still counts as unfinished.
    if (! hasErrors())
        removeCompletionMarker();
}

void ImportJob_MTSong::createSongProject()
{
    // The template holds one track per sounding channel with no audio files yet; addProject fills
    // those in per file set.
    const int model = song->targetDevice;
    const int rateCode = hzToSampleRateCode (song->samplingRate);
    project = std::make_unique<SongProject> (
        rateCode, bitsToResolutionCode (song->resolution), ProjectType::MultitrackSong, model);
    project->songName = node->displayName + getUnitSuffix (*node, sessionMode);
    project->timestamp = song->timestamp;
    project->projectFile = projectFile;
    project->audioFolder = audioFolder;
    // Guards against a rate of zero; the clones reset this value and take their own durations from
    // the frames written.
    if (song->samplingRate > 0)
        project->durationSeconds = (double) song->totalSampleCount / song->samplingRate;

    // Merged units keep their channels apart: each unit's tracks follow the ones before it.
    int offset = 0;
    if (sessionMode == stackedUnits && song->syncDevice >= 1)
    {
        // Example: unit 2 of a model with 8 channels gives offset 8, so output channel 0 is stored
        // as channel 8.
        offset = (song->syncDevice - 1) * getModelChannelCount (model);
        project->syncUnits = song->syncDevice;
    }
    for (int i = 0; i < song->channels.size(); ++i)
    {
        // Silent channels get no track; beginFileSet and the set-of-wav copy add an empty file for
        // them, which addProject skips, so files and tracks stay aligned.
        if (song->isChannelSilent (i))
            continue;
        auto& c = song->channels.getReference (i);
        project->addTrack (
            c.outputChannel + offset, c.name, c.level, c.mute, c.pan, {}, {}, rateCode, -1);
    }
}

// Returns true at once when no project is wanted, so callers need not check.
bool ImportJob_MTSong::addProject (const juce::String& suffix, const juce::Array<juce::File>& files)
{
    if (! createProject)
        return true;
    auto clone = project->clone();
    clone->songName = project->songName + suffix;
    // With a suffix, each file set gets its own project named after it, e.g. "Song-Part2(3)".
    if (suffix.isNotEmpty())
        clone->projectFile = childFileNamed (projectFile.getParentDirectory(),
                                             LibraryPaths::toSafeFileName (clone->songName)
                                                 + LibraryPaths::songProjectExtension);
    int track = 0;
    for (auto& f : files)
    {
        // Empty entries belong to silent channels that have no track, so the track index only
        // advances on real files.
        if (f == juce::File())
            continue;
        if (auto* t = clone->tracks[track++])
        {
            t->audioFile = f;
            t->audioFileRef = nullptr;
        }
        // Ends as the folder of the last file, which is the part folder when the song is split
        // into parts.
        clone->audioFolder = f.getParentDirectory();
    }

    clone->durationSeconds = 0.0; // set from what the file set holds
    // The project files are only saved at the end of runImport, so an existing file here is one
    // from before this run.
    if (! clone->projectFile.exists())
    {
        projects.add (clone.release());
        return true;
    }
    if (sessionMode != stackedUnits)
    {
        setError (ErrorCode::FileAlreadyExists, 0x725, clone->projectFile);
        return false;
    }
    // Only stacking merges into an existing project; a project that fails to load is reported, not
    // overwritten.
    auto existing = std::make_unique<SongProject> (clone->projectFile, song->targetDevice);
    if (existing->loadStatus != FileResult::Success)
    {
        setError (ErrorCode::FailedToOpenExistingProject, 0x724, clone->projectFile);
        return false;
    }
    // The new tracks go in channel order; a track of the same channel and file (the same unit
    // imported again) is replaced rather than doubled.
    for (auto* t : clone->tracks)
    {
        // Searched backwards so that removing an entry does not skip the next one.
        for (int i = existing->tracks.size(); --i >= 0;)
            if (existing->tracks[i]->channel == t->channel
                && existing->tracks[i]->audioFile == t->audioFile)
                existing->tracks.remove (i);
        int index = 0;
        // Inserted after every track of the same or a lower channel, so tracks stay in channel
        // order and the new ones follow existing ones of equal channel.
        while (index < existing->tracks.size() && existing->tracks[index]->channel <= t->channel)
            ++index;
        existing->tracks.insert (index, new SongProjectTrack (*existing, *t));
    }
    // Keeps the highest unit count, so adding a lower unit does not shrink it.
    existing->syncUnits = juce::jmax (existing->syncUnits, clone->syncUnits);
    projects.add (existing.release());
    return true;
}

//==============================================================================
bool ImportJob_MTSong::_DoImportAudio_FromSetOfWav (ImportTask& task)
{
    PerfScope perf ("ImportJob_MTSong::_DoImportAudio_FromSetOfWav", this);
    // Each channel's file is copied as it is into the audio folder; the files must lie inside the
    // device's song folder.
    const auto songFolder = song->getSongFolder();
    const int n = song->channels.size();
    juce::Array<juce::File> files;
    for (int i = 0; i < n; ++i)
    {
        if (task.isCancelled())
            return false;
        task.setProgress ("Audio files transfer " + juce::String (i + 1) + "/" + juce::String (n));
        task.setProgressFraction ((double) i / n);
        if (song->isChannelSilent (i))
        {
            // A placeholder keeps the files in channel order for addProject.
            files.add ({});
            continue;
        }
        auto source = song->getTrackFile (i);
        if (source == juce::File() || ! source.existsAsFile()
            || ! TargetLayout::isInsideFolder (source, songFolder))
        {
            // A channel whose file was not found when the disk was read has no name: the song
            // folder is the best the report can name.
            const bool named = source != juce::File() && song->channels[i].name.isNotEmpty();
            setError (ErrorCode::MissingFile, 0x730, named ? source : songFolder);
            return false;
        }
        auto destination = childFileNamed (audioFolder, source.getFileName());
        int code = 0;
        juce::File errorFile;
        if (! copyFileWithProgress (task, source, destination, code, errorFile))
        {
            // NoError means the copy was cancelled: false is returned without an error.
            if (code != ErrorCode::NoError)
                setError (code, 0x731, errorFile);
            return false;
        }
        files.add (destination);
    }
    if (! addProject ({}, files))
        return false;
    // The clone's duration was reset; here it takes the template's duration from the song.
    if (auto* p = createProject ? projects.getLast() : nullptr)
        p->durationSeconds = juce::jmax (p->durationSeconds, project->durationSeconds);
    return true;
}

//==============================================================================
bool ImportJob_MTSong::openSegments (juce::OwnedArray<juce::AudioFormatReader>& readers)
{
    PerfScope perf ("ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav 0", this);
    const auto songFolder = song->getSongFolder();
    // Example: switches at 1000 and 2500 give three segments, which must end at positions 1000,
    // 2500 and the declared total.
    const int count = song->waveFileSwitches.size() + 1;

    // The set file's own total tells where the last segment should end; the song's total was
    // replaced by what the segments hold when the song was read.
    juce::int64 declaredTotal = 0;
    // A set file that cannot be parsed leaves the total at 0, and the last segment's length is
    // then not checked.
    if (auto xml = TargetLayout::parseDeviceFile (song->setFile, TargetMTSong::maxSetFileSize))
        declaredTotal =
            NumberText::toInt64 (xml->getChildElementAllSubText ("total_sample_count", {}));

    juce::int64 start = 0;
    for (int n = 1; n <= count; ++n)
    {
        auto file = song->getSegmentFile (n);
        std::unique_ptr<juce::AudioFormatReader> reader;
        // A segment cut short while it is read (the disk pulled half way) fails the read
        // rather than giving a silent tail.
        if (file.existsAsFile() && TargetLayout::isInsideFolder (file, songFolder))
            reader = StrictSourceReader::open (file, segmentReadBufferBytes);
        // Every segment must carry exactly the song's channel count, since each read fills one
        // buffer per channel.
        if (reader == nullptr || (int) reader->numChannels != song->channels.size())
        {
            setError (ErrorCode::FileReadingError, 0x720, file);
            return false;
        }
        // Example: a first segment of 1000 frames makes start 1000, so the second must hold at
        // least 1500 frames to reach the switch at 2500.
        const auto end = n < count ? song->waveFileSwitches[n - 1] : declaredTotal;
        if (end > start && reader->lengthInSamples < end - start)
        {
            setError (ErrorCode::FileReadingError, 0x727, file); // cut short
            return false;
        }
        // Advances by the actual length, so a longer segment shifts where the next one is expected
        // to start.
        start += reader->lengthInSamples;
        readers.add (reader.release());
    }
    return true;
}

juce::Array<juce::int64> ImportJob_MTSong::getPartEnds() const
{
    juce::Array<juce::int64> ends;
    // Example: markers [500, 100, 100, 0, 9999] with a total of 1000 give the ends [100, 500,
    // 1000].
    const auto total = song->totalSampleCount;
    if (splitAtMarkers)
    {
        // Markers come from the device's files: out-of-order, repeated or out-of-range ones
        // would make empty or backward parts, so only rising positions inside the song count.
        juce::Array<juce::int64> sorted (song->markers);
        sorted.sort();
        for (auto m : sorted)
            if (m > 0 && m < total && (ends.isEmpty() || m > ends.getLast()))
                ends.add (m);
    }
    ends.add (total);
    return ends;
}

juce::StringArray ImportJob_MTSong::getTrackFileNames (const TargetMTSong& deviceSong)
{
    juce::Array<DeviceNames::Entry> entries;
    // Entries are in channel order, and beginFileSet reads the names by channel index.
    for (auto& c : deviceSong.channels)
        entries.add ({ LibraryPaths::toSafeFileName (c.name), ".wav" });
    return DeviceNames::makeDistinct (entries);
}

bool ImportJob_MTSong::beginFileSet (ImportTask& task,
                                     const juce::File& folder,
                                     const juce::String& suffix,
                                     const juce::String& unitSuffix,
                                     juce::ReferenceCountedArray<ImportWavWriter>& writers)
{
    PerfScope perf ("ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav 2", this);
    // Drops the previous set's references; its files finish when their last write jobs have run.
    writers.clear();
    if (auto made = createFolder (folder); ! made)
    {
        setError (ErrorCode::FileCreationError, 0x722, made.at);
        return false;
    }
    // Channel names that differ only in characters a file name cannot hold ("Kick/1" and
    // "Kick_1") or in letter case would share one file: each channel gets a name of its own,
    // and the same suffixes after distinct names keep them distinct.
    const auto names = getTrackFileNames (*song);
    juce::Array<juce::File> files;
    for (int i = 0; i < song->channels.size(); ++i)
    {
        // A null writer and an empty file keep writers[c] matching channel c of each block read.
        if (song->isChannelSilent (i))
        {
            writers.add (nullptr);
            files.add ({});
            continue;
        }
        // Example: "Kick" with the project suffix "-Part2(3)" and the unit suffix "_2" makes the
        // name "Kick-Part2(3)_2" before toSafeFileName.
        auto file = childFileNamed (
            folder, LibraryPaths::toSafeFileName (names[i] + suffix + unitSuffix) + ".wav");
        // Checked before the file is created, since the writer opens it by name.
        if (auto place = SafePath::check (getLibraryRootOf (file), file); ! place)
        {
            setError (ErrorCode::FileCreationError, 0x723, place.at);
            return false;
        }
        // Merging units replaces the file of an earlier import of the same unit, never one this
        // run has written.
        if (file.exists()
            && (sessionMode != stackedUnits || ! file.existsAsFile()
                || task.wasWrittenInThisRun (file)
                || ! SafePath::removeFile (getLibraryRootOf (file), file)))
        {
            setError (ErrorCode::FileAlreadyExists, 0x721, file);
            return false;
        }
        auto writer = ImportWavWriter::create (file, song->samplingRate, song->resolution);
        if (writer == nullptr)
        {
            setError (ErrorCode::FileCreationError, 0x723, file);
            return false;
        }
        // Recorded at once, so that clean-up removes a partly written file too.
        addWrittenFile (file);
        writers.add (writer);
        files.add (file);
    }
    return addProject (suffix, files);
}

bool ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav (ImportTask& task)
{
    PerfScope perf ("ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav", this);
    task.setProgress ("Multi-channel wav file conversion and transfer");
    const int numChannels = song->channels.size();
    // Only 16, 24 and 32 bit resolutions pass the check below.
    const int bytesPerSample = song->resolution / 8;
    juce::OwnedArray<juce::AudioFormatReader> readers;
    if (numChannels == 0 || bytesPerSample < 2 || bytesPerSample > 4 || song->samplingRate <= 0)
    {
        setError (ErrorCode::FileReadingError, 0x720, song->getSegmentFile (1));
        return false;
    }
    if (! openSegments (readers))
        return false;

    const auto total = song->totalSampleCount;
    // Each channel file holds frames times bytesPerSample bytes, with 4096 bytes of the limit kept
    // aside; example: 1 GiB at 24 bits gives (1073741824 - 4096) / 3 = 357912576 frames per file.
    const juce::int64 frameLimit = fileSizeLimit > 0 ? (fileSizeLimit - 4096) / bytesPerSample
                                                     : std::numeric_limits<juce::int64>::max();
    // When splitting, every file set is numbered "(1)", "(2)" and so on, and the numbering
    // restarts in each part.
    const bool sizeSplitting = fileSizeLimit > 0 && total >= frameLimit;
    const auto partEnds = getPartEnds();
    const bool parts = partEnds.size() > 1;
    const juce::String unitSuffix =
        sessionMode == stackedUnits ? "_" + juce::String (song->syncDevice) : juce::String();

    std::vector<int*> channelPointers ((size_t) numChannels);
    juce::ReferenceCountedArray<ImportWavWriter> writers;
    // Segment and position carry over across parts and file sets, since the position only ever
    // rises.
    int segment = 0;
    juce::int64 segmentStart = 0, position = 0;

    for (int part = 0; part < partEnds.size(); ++part)
    {
        PerfScope partPerf ("ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav 1", this);
        const auto folder =
            parts ? audioFolder.getChildFile ("Part" + juce::String (part + 1)) : audioFolder;
        const juce::String partSuffix = parts ? "-Part" + juce::String (part + 1) : juce::String();
        // Each pass writes one file set, up to the part's end or the frame limit, whichever comes
        // first.
        for (int fileNumber = 1; position < partEnds[part]; ++fileNumber)
        {
            // The unit goes into the file names only: the units' tracks meet in one project.
            const auto projectSuffix =
                partSuffix
                + (sizeSplitting ? "(" + juce::String (fileNumber) + ")" : juce::String());
            if (! beginFileSet (task, folder, projectSuffix, unitSuffix, writers))
                return false;
            const auto setStart = position;
            // Example: part end 1000000, position 0 and a limit of 357912576 give a set end of
            // 1000000; a longer part is cut at the limit.
            const auto setEnd =
                partEnds[part] - position > frameLimit ? position + frameLimit : partEnds[part];
            while (position < setEnd)
            {
                PerfScope blockPerf ("ImportJob_MTSong::_DoImportAudio_FromMultiChannelWav 3",
                                     this);
                // Moves on to the segment that holds the position, but never past the last reader.
                while (segment < readers.size() - 1
                       && position >= segmentStart + readers[segment]->lengthInSamples)
                    segmentStart += readers[segment++]->lengthInSamples;
                auto* reader = readers[segment];
                // A block never crosses a set end or a segment end, so each read comes from one
                // reader.
                const int n = (int) juce::jmin ((juce::int64) ImportTask::blockFrames,
                                                setEnd - position,
                                                segmentStart + reader->lengthInSamples - position);
                // Zero frames means the last segment ended before the song's total sample count.
                if (n <= 0)
                {
                    setError (
                        ErrorCode::FileReadingError, 0x727, song->getSegmentFile (segment + 1));
                    return false;
                }
                // One block is shared by every channel's write job; it is reference-counted, so it
                // lives until the last job is done.
                PolySampleBuffer::Ptr block = new PolySampleBuffer (numChannels, n);
                for (int c = 0; c < numChannels; ++c)
                    channelPointers[(size_t) c] = block->getWritePointer (c);
                if (! reader->read (
                        channelPointers.data(), numChannels, position - segmentStart, n, false))
                {
                    setError (
                        ErrorCode::FileReadingError, 0x727, song->getSegmentFile (segment + 1));
                    return false;
                }
                // A floating-point segment gives float bit patterns: they become samples as the
                // export makes them, whatever resolution the set file gives.
                if (reader->usesFloatingPointData)
                    for (int c = 0; c < numChannels; ++c)
                        PolySampleBuffer::floatBitsToSamples (block->getWritePointer (c), n);
                // Counted at the song's resolution, whatever the segment's own format.
                task.addBytesRead ((juce::int64) n * numChannels * (song->resolution / 8));
                for (int c = 0; c < numChannels; ++c)
                    if (auto w = writers[c]; w != nullptr)
                        task.queueWrite (
                            new ImportWriteThreadPoolJob (w, block, c, *this, task, n));
                position += n;
                task.setProgressFraction ((double) position / (double) total);
                // Writer-thread errors recorded through setError also stop the import here.
                if (! task.waitForWriteQueue (numChannels) || hasErrors())
                    return false;
            }
            // The set's duration is the number of frames it spans; the shared sample rate was
            // checked above.
            if (auto* p = createProject ? projects.getLast() : nullptr)
                p->durationSeconds = juce::jmax (p->durationSeconds,
                                                 (double) (setEnd - setStart) / song->samplingRate);
            writers.clear(); // each file is finished when its last write job has run
        }
    }
    return true;
}

void ImportJob_MTSong::transferMidiFile (ImportTask& task)
{
    // A missing MIDI file, or one outside the song folder, is not an error; there is just nothing
    // to copy.
    auto midi = song->getMidiFile();
    if (midi == juce::File() || ! midi.existsAsFile()
        || ! TargetLayout::isInsideFolder (midi, song->getSongFolder()))
        return;
    task.setProgress ("MIDI file transfer");
    auto destination = childFileNamed (audioFolder, midi.getFileName());
    int code = 0;
    juce::File errorFile;
    if (! copyFileWithProgress (task, midi, destination, code, errorFile))
    {
        if (code != ErrorCode::NoError)
            setError (code, 0x710, errorFile);
        return;
    }
    // Only the first project gets the MIDI file, even when the song is split over several
    // projects.
    if (auto* first = projects.getFirst())
    {
        first->midiFile = destination;
        first->midiDuration = song->midiLengthSeconds;
    }
}
