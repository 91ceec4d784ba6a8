#include "Exportjob_Song.h"
#include "ExportPaths.h"
#include "ExportPreviousContent.h"
#include "ExportSongLimits.h"
#include "ExportTask.h"
#include "ExportWriteThreadPoolJob.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include <map>

namespace
{
/** The error context of a song with more tracks or channels than its device (or no device). */
constexpr int refusedSongContext = 0x20f;
/** The error context of a written file that reads back other than it was written. */
constexpr int verifyContext = 0x216;

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
} // namespace

Exportjob_Song::Exportjob_Song (int deviceModel,
                                const SongProject& songProject,
                                const juce::File& targetFile,
                                bool reuseAudio,
                                int unitIndex)
    : model (deviceModel), project (songProject.clone()), setFile (targetFile),
      songFolder (targetFile.getParentDirectory()), reuseExistingAudio (reuseAudio),
      unit (unitIndex),
      oneOutput (deviceModel == DeviceModel::Orvex || deviceModel == DeviceModel::Zentrix
                 || songProject.songType == ProjectType::StereoSong),
      stereo (songProject.songType == ProjectType::StereoSong)
{
    setTargetRoot (songFolder.getParentDirectory());
}

Exportjob_Song::~Exportjob_Song() { writers.clear(); }

juce::String Exportjob_Song::getDescription() const
{
    return juce::String (stereo ? "Stereo Song " : "Multitrack Song ") + "{#FI}" + project->songName
           + "{#FD}";
}

bool Exportjob_Song::isPlaceOurs()
{
    // Asked once, before anything is removed: the clean-up after a failure finds the same place.
    if (placeChecked)
        return ! placeTaken;
    placeChecked = true;
    const auto midi = ExportPaths::getMidiDeviceName (*project);
    juce::File inTheWay;
    if (! stereo && ExportPreviousContent::findAnotherSong (setFile, *project).isNotEmpty())
        inTheWay = setFile;
    // A quick export removes only the set file and the MIDI file, each only as a plain file:
    // whatever else the folder holds stays, and is no reason to stop.
    else if (auto foreign = reuseExistingAudio && ! stereo
                                ? juce::Array<juce::File>()
                                : ExportPreviousContent::findForeignEntries (
                                    setFile, model, project->songType, midi);
             ! foreign.isEmpty())
        inTheWay = foreign.getFirst();
    if (inTheWay == juce::File())
        return true;
    // Another song, the user's files or a folder at the song's place: nothing is removed there,
    // and nothing is written (runExport stops on the error).
    placeTaken = true;
    setError (ErrorCode::PreviousContentDeletion, stereo ? 0x201 : 0x200, inTheWay);
    return false;
}

void Exportjob_Song::deletePreviousContent()
{
    for (auto* w : writers)
        w->close();
    writers.clear();
    // A song this job refuses to write leaves what the target holds at its place alone.
    if (ExportSongLimits::getRefusal (*project, unit).isNotEmpty())
        return;
    if (stereo && unit > 1)
        return;
    if (! isPlaceOurs())
        return;

    if (stereo)
    {
        // The pause lets the file system settle after a deletion; with nothing deleted there
        // is nothing to wait for.
        if (setFile.exists())
        {
            removeFileFromTarget (setFile, 0x201);
            juce::Thread::sleep (200);
        }
    }
    else if (reuseExistingAudio)
    {
        removeFileFromTarget (setFile, 0x200);
        if (const auto midi = ExportPaths::getMidiDeviceName (*project); midi.isNotEmpty())
            removeFileFromTarget (childFileNamed (songFolder, midi), 0x200);
    }
    else if (songFolder.exists())
    {
        // Only the song's own files go (the place was checked to hold nothing else), then its
        // folder when that is empty.
        const auto midi = ExportPaths::getMidiDeviceName (*project);
        for (auto& file : ExportPreviousContent::findOwnFiles (setFile, model, midi))
            if (! removeFileFromTarget (file, 0x200))
                return;
        removeEmptyFolderFromTarget (songFolder, 0x200);
        juce::Thread::sleep (200);
    }
}

void Exportjob_Song::runExport()
{
    trace ("ExportTask::run() song process");
    if (stereo && unit > 1)
    {
        setResultText ("Not exported on Synched Unit " + juce::String (unit));
        return;
    }
    // The earlier content is still there (or not ours to remove): nothing is written over it.
    if (hasErrors())
        return;

    // Refused before anything is built: the project file alone says how many tracks there are,
    // and every allocation below is made per channel entry.
    if (ExportSongLimits::getRefusal (*project, unit).isNotEmpty())
    {
        setError (ErrorCode::FileCreationError, refusedSongContext, setFile);
        return;
    }

    bool needsResampling = false;
    int firstChannel = 0, errorCode = 0;
    juce::File errorFile;
    song = TargetMTSong::createFromProject (
        *project, unit, needsResampling, firstChannel, errorCode, errorFile);
    if (song == nullptr)
    {
        setError (errorCode, 0x210, errorFile);
        return;
    }
    song->setFile = setFile;
    song->targetDevice = model;
    // The set file names a MIDI file only once it has been copied beside it.
    song->setMidiFile ({}, 0.0);
    copier.reset();
    clearWrittenFiles();

    if (reuseExistingAudio && ! stereo)
    {
        // Quen songs keep one file per track under their own names; only segments are counted.
        if (modelStoresSongAsSegments (model) && ! measureExistingSegments())
            return;
    }
    else
    {
        if (! prepareSources (firstChannel))
            return;
        if (stereo && ! needsResampling)
            copyStereoFile();
        else
            copyTracks (needsResampling);
        trace ("ExportJob_Song Export done");
    }

    if (! isCancelled() && ! hasErrors())
        finishSong();
}

bool Exportjob_Song::measureExistingSegments()
{
    // Only the song's own base(NNNN).wav files are segments: a stray "Big1 (take 2).wav" or
    // another song's segments beside them are not. The device opens segment n by its name on
    // a FAT disk, which ignores case.
    std::map<int, juce::File> segments;
    for (const auto& entry :
         juce::RangedDirectoryIterator (songFolder, false, "*", juce::File::findFiles))
        if (auto n = song->getSegmentNumber (entry.getFile().getFileName()); n > 0)
            segments.emplace (n, entry.getFile());

    // The set file counts segments from 1: a gap would make the device look for a file that
    // is not there.
    juce::int64 offset = 0;
    for (int n = 1; n <= (int) segments.size(); ++n)
    {
        auto found = segments.find (n);
        if (found == segments.end())
        {
            setError (ErrorCode::MissingFile, 0x210, song->getSegmentFile (n));
            return false;
        }
        std::unique_ptr<juce::AudioFormatReader> reader (AudioFile::CreateReader (found->second));
        if (reader == nullptr || reader->lengthInSamples <= 0)
        {
            setError (ErrorCode::InvalidAudioFile, 0x210, found->second);
            return false;
        }
        song->addWaveFileSwitch (offset);
        offset += reader->lengthInSamples;
    }
    if (segments.empty())
    {
        setError (ErrorCode::MissingFile, 0x210, song->getSegmentFile (1));
        return false;
    }
    song->totalSampleCount = offset;
    return true;
}

bool Exportjob_Song::prepareSources (int firstChannel)
{
    sources.clearQuick();
    trackFiles.clearQuick();
    if (stereo)
    {
        auto* track = project->tracks.getFirst();
        auto audio = track != nullptr ? track->getAudioFile() : nullptr;
        if (audio == nullptr || audio->getNumChannels() <= 0)
        {
            setError (ErrorCode::InvalidAudioFile,
                      0x210,
                      track != nullptr ? track->audioFile : juce::File());
            return false;
        }
        // A stereo song keeps all the channels of its file (one or two), resampled or not.
        for (int c = 0; c < juce::jmin (2, audio->getNumChannels()); ++c)
            sources.add ({ track->audioFile, c, 0 });
        return true;
    }

    for (int i = 0; i < song->channels.size(); ++i)
    {
        ChannelSource source;
        if (! song->isChannelSilent (i))
        {
            auto wanted = song->channels.getReference (i).outputChannel + firstChannel;
            for (int t = 0; t < project->tracks.size(); ++t)
            {
                auto* track = project->tracks.getUnchecked (t);
                if (track->channel == wanted && track->trackName.isNotEmpty())
                {
                    source.file = track->audioFile;
                    source.sourceChannel = juce::jmax (0, track->audioFileTrackIndex);
                    source.trackPosition = t;
                    break;
                }
            }
        }
        sources.add (source);

        if (! oneOutput)
        {
            auto file =
                source.trackPosition >= 0
                    ? project->getDeviceTrackFileName (songFolder, source.trackPosition)
                    : childFileNamed (
                        songFolder, "Silent_" + juce::String (i + 1).paddedLeft ('0', 2) + ".wav");
            trackFiles.add (file);
            // The device finds a channel's file by its number; keeping the written name in the
            // channel entry lets the song measure and list its own files.
            song->channels.getReference (i).name = file.getFileNameWithoutExtension();
        }
    }
    return true;
}

void Exportjob_Song::copyTracks (bool needsResampling)
{
    trace (needsResampling ? "ExportJob_Song ExportWithResampling__"
                           : "ExportJob_Song ExportWithoutResampling__");
    ExportTrackCopier::Request request;
    request.song = song;
    request.sources = sources;
    request.trackFiles = trackFiles;
    request.songFolder = songFolder;
    request.frames = (juce::int64) (project->getLength (true) * (double) song->samplingRate);
    request.resample = needsResampling;
    request.oneOutput = oneOutput;
    request.stereo = stereo;
    request.unit = unit;
    request.copyTrackDataAsIs = copyTrackDataAsIs;
    request.ditherWhenReducing = ditherWhenReducing;
    copier.copy (request);
}

void Exportjob_Song::copyStereoFile()
{
    trace ("ExportJob_Song ExportWithoutResampling__");
    auto source = sources.isEmpty() ? juce::File() : sources.getReference (0).file;
    int code = 0;
    juce::File file;
    if (! createTargetFolder (songFolder, 0x220)
        || ! checkTargetPath (setFile, ErrorCode::FileCreationError, 0x220))
        return;
    if (! copyFileWithProgress (source, setFile, code, file))
    {
        if (code != ErrorCode::NoError)
            setError (code, 0x220, file);
    }
    else if (std::unique_ptr<juce::AudioFormatReader> r (AudioFile::CreateReader (source));
             r != nullptr)
        song->totalSampleCount = r->lengthInSamples;
}

void Exportjob_Song::finishSong()
{
    if (! stereo && project->midiFile != juce::File() && modelSupportsMidiFile (model)
        && project->midiFile.existsAsFile())
    {
        auto name = ExportPaths::getMidiDeviceName (*project);
        song->setMidiFile (name, project->midiDuration);
        int code = 0;
        juce::File file;
        if (! checkTargetPath (
                childFileNamed (songFolder, name), ErrorCode::FileCreationError, 0x211))
            return;
        if (! copyFileWithProgress (
                project->midiFile, childFileNamed (songFolder, name), code, file))
        {
            if (code != ErrorCode::NoError)
                setError (code, 0x211, file);
            return;
        }
    }
    // A block the writer could not write (the disk full, or gone) fails the song here too.
    if (! waitForPendingWrites() || ! closeWriters() || hasErrors())
        return;
    // The audio (and the MIDI file) reach the disk before anything names them: a disk pulled
    // right after must never hold a set file whose segments are cut short.
    if (! durability->syncAudio (stereo ? setFile : songFolder))
    {
        setError (ErrorCode::FileWritingError, 0x213, stereo ? setFile : songFolder);
        return;
    }
    if (stereo)
    {
        if (isVerifyingAfterWriting())
            verifyWrittenFiles (verifyContext);
        return;
    }
    trace ("ExportJob_Song Save set");
    if (! checkTargetPath (setFile, ErrorCode::FailedToSaveFile, 0x212))
        return;
    juce::MemoryBlock setFileBytes;
    if (! song->saveSetFile (setFile, &setFileBytes))
    {
        setError (ErrorCode::FailedToSaveFile, 0x212, setFile);
        return;
    }
    // Quen-A songs have no set file: their folder alone makes the song.
    if (model != DeviceModel::QuenA && ! durability->syncFile (setFile))
    {
        setError (ErrorCode::FileWritingError, 0x214, setFile);
        return;
    }
    // The song is read back before its marker goes: a song that is not what was written is
    // never reported, nor left, as finished.
    if (isVerifyingAfterWriting())
    {
        // The set file is checked against the bytes it was given, never against what the disk
        // made of them: a file read back to make its own reference would always pass.
        if (! setFileBytes.isEmpty())
        {
            ExportChecksum checksum;
            checksum.addData (0, setFileBytes.getData(), setFileBytes.getSize());
            addWrittenFile (checksum.getDigest (setFile));
        }
        if (! verifyWrittenFiles (verifyContext))
            return;
    }
    // Only a complete song loses its marker, and the song counts as finished once that removal
    // is on the disk too.
    if (! removeCompletionMarker() || ! durability->syncFolder (songFolder))
        setError (ErrorCode::FileWritingError, 0x215, songFolder);
}

bool Exportjob_Song::closeWriters()
{
    bool ok = true;
    for (auto* w : writers)
    {
        if (w->isOpen() && ! w->close())
        {
            setError (ErrorCode::FileWritingError, oneOutput ? 0x414 : 0x402, w->getFile());
            ok = false;
        }
        keepDigest (*w);
    }
    return ok;
}

void Exportjob_Song::addWriter()
{
    writers.add (new MyAudioFormatWriter())->setChecksumEnabled (isVerifyingAfterWriting());
}

void Exportjob_Song::keepDigest (MyAudioFormatWriter& writer)
{
    if (FileDigest digest; writer.takeDigest (digest))
        addWrittenFile (digest);
}

void Exportjob_Song::writeBlock (ExportWriteThreadPoolJob& block)
{
    // After the first failure the song is lost anyway: the rest of its blocks are dropped.
    if (hasErrors() || task->isCancelled())
        return;
    if (oneOutput)
        writeOneOutput (block);
    else
        writePerTrack (block);
}

void Exportjob_Song::writeOneOutput (ExportWriteThreadPoolJob& block)
{
    const auto& buffer = *block.buffer;
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumFrames();
    if (writers.isEmpty())
        addWriter();
    auto& writer = *writers.getFirst();

    if (writer.isOpen() && ! block.stereo
        && writer.getFilePosition() + (juce::int64) numChannels * n * 4 > segmentByteLimit)
    {
        if (! writer.close())
        {
            setError (ErrorCode::FileWritingError, 0x414, writer.getFile());
            return;
        }
        keepDigest (writer);
    }
    if (! writer.isOpen())
    {
        juce::File file;
        int folderContext = 0x410, writerContext = 0x411;
        if (block.stereo)
            file = setFile;
        else
        {
            file = song->getSegmentFile (song->addWaveFileSwitch (block.position));
            folderContext = 0x412;
            writerContext = 0x413;
        }
        if (! createTargetFolder (file.getParentDirectory(), folderContext)
            || ! checkTargetPath (file, ErrorCode::FileCreationError, writerContext))
            return;
        if (! writer.open (file, numChannels, song->samplingRate, song->resolution))
        {
            setError (ErrorCode::FileCreationError, writerContext, file);
            return;
        }
    }
    auto start = juce::Time::getMillisecondCounterHiRes();
    if (! writer.write (buffer.getArrayOfReadPointers(), n))
    {
        setError (ErrorCode::FileWritingError, 0x414, writer.getFile());
        return;
    }
    task->reportWrite ((juce::int64) numChannels * n * song->resolution / 8,
                       millisecondsSince (start));
}

void Exportjob_Song::writePerTrack (ExportWriteThreadPoolJob& block)
{
    const auto& buffer = *block.buffer;
    const int n = buffer.getNumFrames();
    auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < buffer.getNumChannels() && i < trackFiles.size(); ++i)
    {
        if (copier.wasCopiedAsIs (i))
            continue;
        while (writers.size() <= i)
            addWriter();
        auto& writer = *writers.getUnchecked (i);
        const auto& file = trackFiles.getReference (i);
        if (! writer.isOpen())
        {
            if (! createTargetFolder (file.getParentDirectory(), 0x400)
                || ! checkTargetPath (file, ErrorCode::FileCreationError, 0x401))
                return;
            if (! writer.open (file, 1, song->samplingRate, song->resolution))
            {
                setError (ErrorCode::FileCreationError, 0x401, file);
                return;
            }
        }
        const int* channel = buffer.getReadPointer (i);
        if (! writer.write (&channel, n))
        {
            setError (ErrorCode::FileWritingError, 0x402, file);
            return;
        }
    }
    task->reportWrite ((juce::int64) buffer.getNumChannels() * n * song->resolution / 8,
                       millisecondsSince (start));
}
