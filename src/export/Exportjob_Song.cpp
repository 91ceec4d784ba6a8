#include "Exportjob_Song.h"
#include "ExportFileStream.h"
#include "ExportPaths.h"
#include "ExportPlanning.h"
#include "ExportTask.h"
#include "ExportVerifier.h"
#include "ExportWriteThreadPoolJob.h"
#include "ResolutionReducer.h"
#include "audio/ParallelSourceRenderer.h"
#include "audio/SoxrResamplingAudioSource.h"
#include "audio/StrictSourceReader.h"
#include "audio/WavHeaderScan.h"
#include "core/ChildFile.h"
#include "core/Vocabulary.h"
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int blockFrames = ExportTask::blockFrames;
/** The error context of a song with more tracks or channels than its device (or no device). */
constexpr int refusedSongContext = 0x20f;
/** The error context of a written file that reads back other than it was written. */
constexpr int verifyContext = 0x216;

/** A wav header can claim more data than the file holds (a copy cut short, a disk pulled
    while it was written). Our checked reader is limited to the data that is there, which
    would quietly export a song with a silent tail: the header's own length tells. The file
    has already passed the checked reader, so its header is safe to parse. */
bool isShorterThanHeader (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> raw (
        wav.createReaderFor (file.createInputStream().release(), true));
    return raw != nullptr && raw->lengthInSamples > reader.lengthInSamples;
}

/** A source's resolution in bits; floating point counts as 32. */
int bitsOf (const juce::AudioFormatReader& reader)
{
    return reader.usesFloatingPointData ? 32 : (int) reader.bitsPerSample;
}

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

/** Each source track reads ahead this much: the wav reader asks its stream for a few kilobytes
    at a time, and unbuffered each of those is a system call. */
constexpr int sourceReadBufferBytes = 1 << 18;

/** A reader of a source track that has passed the checked reader (and with its length, which
    stops at the data the file really holds), reading through a large buffer. A read that gets
    less than that length (the file was cut short while the export ran) fails rather than
    giving silence. */
std::unique_ptr<StrictSourceReader> createSourceReader (const juce::File& file)
{
    return StrictSourceReader::open (file, sourceReadBufferBytes);
}

/** Sample data copied as is moves in chunks this large. */
constexpr int copyChunkBytes = 1 << 20;
/** The kernel copies larger steps between two checks for cancel and two progress reports. */
constexpr int kernelCopyChunkBytes = 8 << 20;

/** One little-endian 16- or 24-bit sample as the 32-bit integer the wav reader makes of it. */
int decodeSample (const unsigned char* bytes, int bitsPerSample)
{
    if (bitsPerSample == 16)
        return (int) (((juce::uint32) bytes[0] << 16) | ((juce::uint32) bytes[1] << 24));
    return (int) (((juce::uint32) bytes[0] << 8) | ((juce::uint32) bytes[1] << 16)
                  | ((juce::uint32) bytes[2] << 24));
}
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

void Exportjob_Song::deletePreviousContent()
{
    for (auto* w : writers)
        w->close();
    writers.clear();
    // A song this job refuses to write leaves what the target holds at its place alone.
    if (ExportPlanning::getRefusal (*project, unit).isNotEmpty())
        return;

    if (stereo)
    {
        if (unit > 1)
            return;
        // The pause lets the file system settle after a deletion; with nothing deleted there
        // is nothing to wait for.
        if (setFile.exists())
        {
            removeFromTarget (setFile, 0x201);
            juce::Thread::sleep (200);
        }
    }
    else if (reuseExistingAudio)
    {
        removeFromTarget (setFile, 0x200);
        if (project->midiFile != juce::File())
            removeFromTarget (
                childFileNamed (songFolder,
                                ExportPaths::toDeviceName (project->midiFile.getFileName())),
                0x200);
    }
    else
    {
        // Removed without following links: a song folder that is a link leading out of the
        // target refuses, and links inside it go as links.
        if (songFolder.exists())
        {
            removeFromTarget (songFolder, 0x200);
            juce::Thread::sleep (200);
        }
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
    if (ExportPlanning::getRefusal (*project, unit).isNotEmpty())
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
    framesQueued = 0;
    copiedAsIs.clear();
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
        if (needsResampling)
        {
            trace ("ExportJob_Song ExportWithResampling__");
            exportWithResampling();
        }
        else if (stereo)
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
        else
        {
            trace ("ExportJob_Song ExportWithoutResampling__");
            exportWithoutResampling();
        }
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

bool Exportjob_Song::queueBlock (ExportWriteThreadPoolJob* block, juce::int64 frames)
{
    trace ("Add job, writing " + juce::String (frames) + " samples");
    framesQueued += frames;
    task->queueWriteJob (block);
    return task->waitForWriteQueue();
}

void Exportjob_Song::exportWithoutResampling()
{
    const int numChannels = sources.size();
    trace ("_ExportSongWithoutResampling #tracks:" + juce::String (numChannels));
    progress ("Setting up file reading...");

    const auto total = (juce::int64) (project->getLength (true) * (double) song->samplingRate);
    juce::OwnedArray<juce::AudioFormatReader> readers;
    int widest = 1;
    for (auto& source : sources)
    {
        if (source.file == juce::File())
        {
            readers.add (nullptr);
            continue;
        }
        auto* reader = readers.add (createSourceReader (source.file).release());
        if (reader == nullptr || source.sourceChannel >= (int) reader->numChannels)
        {
            setError (ErrorCode::FileReadingError, 0x230, source.file);
            return;
        }
        if (isShorterThanHeader (source.file, *reader))
        {
            setError (ErrorCode::FileReadingError, 0x232, source.file);
            return;
        }
        widest = juce::jmax (widest, (int) reader->numChannels);
    }
    std::vector<int> sourceBits;
    for (auto* reader : readers)
        sourceBits.push_back (reader != nullptr ? bitsOf (*reader) : 0);
    prepareReducers (sourceBits);

    if (! createTargetFolder (songFolder, oneOutput ? 0x412 : 0x400))
        return;
    if (! writeCompletionMarker (songFolder))
    {
        setError (ErrorCode::FileCreationError, oneOutput ? 0x412 : 0x400, songFolder);
        return;
    }
    progress ("Processing audio content...");

    // Track files that need no conversion are copied first; the blocks then carry only the
    // tracks that do (or none at all).
    copiedAsIs.assign ((size_t) numChannels, 0);
    int channelsToConvert = numChannels;
    for (int ch = 0; ch < numChannels && ! oneOutput; ++ch)
    {
        auto* reader = readers.getUnchecked (ch);
        if (reader == nullptr)
            continue;
        auto dataStart = findCopyableData (sources.getReference (ch), *reader, total);
        if (dataStart < 0)
            continue;
        if (! copyTrackData (ch, dataStart, total))
            return;
        copiedAsIs[(size_t) ch] = 1;
        readers.set (ch, nullptr, true);
        reducers[(size_t) ch].reset();
        --channelsToConvert;
    }
    if (channelsToConvert == 0)
    {
        song->totalSampleCount = framesQueued = total;
        return;
    }

    std::vector<int*> channelTable ((size_t) widest, nullptr);
    juce::int64 bytes = 0;
    for (juce::int64 p = 0; p < total && ! isCancelled() && ! hasErrors();)
    {
        auto n = (int) juce::jmin (total - p, (juce::int64) blockFrames);
        auto* block = new ExportWriteThreadPoolJob (*task, song, *this, p, numChannels, n, stereo);
        auto start = juce::Time::getMillisecondCounterHiRes();
        bytes = 0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (! readDirect (
                    readers.getUnchecked (ch), ch, p, *block->buffer, channelTable, bytes))
            {
                setError (ErrorCode::FileReadingError, 0x231, sources.getReference (ch).file);
                delete block;
                return;
            }
        }
        task->reportRead (bytes, millisecondsSince (start));
        reduceResolution (*block->buffer, n);
        p += n;
        if (! queueBlock (block, n))
            break;
    }
    song->totalSampleCount = framesQueued;
}

void Exportjob_Song::prepareReducers (const std::vector<int>& sourceBits)
{
    reducers.clear();
    reducers.resize (sourceBits.size());
    for (size_t ch = 0; ch < sourceBits.size(); ++ch)
    {
        if (ResolutionReducer::reduces (sourceBits[ch], song->resolution))
            reducers[ch] = std::make_unique<ResolutionReducer> (
                song->resolution,
                ditherWhenReducing,
                0x9e3779b97f4a7c15ull * (juce::uint64) (ch + 1) + (juce::uint64) unit);
    }
}

void Exportjob_Song::reduceResolution (PolySampleBuffer& buffer, int numFrames)
{
    for (size_t ch = 0; ch < reducers.size() && (int) ch < buffer.getNumChannels(); ++ch)
        if (reducers[ch] != nullptr)
            reducers[ch]->process (buffer.getWritePointer ((int) ch), numFrames);
}

juce::int64 Exportjob_Song::findCopyableData (const ChannelSource& source,
                                              juce::AudioFormatReader& reader,
                                              juce::int64 frames) const
{
    const int bits = song->resolution;
    if (! copyTrackDataAsIs || oneOutput || frames <= 0 || reader.numChannels != 1
        || reader.sampleRate != (double) song->samplingRate || (int) reader.bitsPerSample != bits
        || reader.usesFloatingPointData || (bits != 16 && bits != 24)
        || reader.lengthInSamples < frames
        || MyAudioFormatWriter::createHeader (1, song->samplingRate, bits, frames).isEmpty())
        return -1;
    auto stream = source.file.createInputStream();
    if (stream == nullptr)
        return -1;
    const auto scan = WavHeaderScan::scan (*stream);
    if (! scan.safeForReader || scan.dataStart < 0)
        return -1;

    // The copy must hold exactly what decoding would: a few windows read both ways must agree
    // (the start, the middle and the end of the song, so leading silence proves nothing alone).
    const int bytesPerSample = bits / 8;
    const int probe = (int) juce::jmin (frames, (juce::int64) 256);
    std::vector<int> decoded ((size_t) probe);
    std::vector<unsigned char> raw ((size_t) (probe * bytesPerSample));
    for (auto position : { (juce::int64) 0, (frames - probe) / 2, frames - probe })
    {
        int* table[] = { decoded.data() };
        if (! reader.read (table, 1, position, probe, false)
            || ! stream->setPosition (scan.dataStart + position * bytesPerSample)
            || stream->read (raw.data(), (int) raw.size()) != (int) raw.size())
            return -1;
        for (int i = 0; i < probe; ++i)
            if (decodeSample (raw.data() + i * bytesPerSample, bits) != decoded[(size_t) i])
                return -1;
    }
    return scan.dataStart;
}

bool Exportjob_Song::copyTrackData (int channel, juce::int64 dataStart, juce::int64 frames)
{
    const auto& file = trackFiles.getReference (channel);
    const auto& sourceFile = sources.getReference (channel).file;
    const auto dataBytes = frames * (song->resolution / 8);
    const auto header =
        MyAudioFormatWriter::createHeader (1, song->samplingRate, song->resolution, frames);

    if (! createTargetFolder (file.getParentDirectory(), 0x400)
        || ! checkTargetPath (file, ErrorCode::FileCreationError, 0x401))
        return false;
    ExportFileStream out (file, 1 << 16);
    if (out.failedToOpen() || ! out.truncateToStart())
    {
        setError (ErrorCode::FileCreationError, 0x401, file);
        return false;
    }
    // Verified files pass through this process so that what is written is also hashed.
    const bool hashed = isVerifyingAfterWriting();
    if (hashed)
        out.enableChecksum();
    auto in = sourceFile.createInputStream();
    if (in == nullptr || ! in->setPosition (dataStart))
    {
        setError (ErrorCode::FileReadingError, 0x231, sourceFile);
        return false;
    }
    if (! out.write (header.getData(), header.getSize()))
    {
        setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }

    juce::int64 done = 0;
    if (! hashed)
    {
        // Where both files allow it the kernel copies the data without passing it through this
        // process, as `cp` does. Anything it cannot do (another file system, a short source, a
        // full disk) is left to the plain copy below, which goes on from where this stopped and
        // tells read and write errors apart.
        out.flush();
        if (out.getStatus().failed())
        {
            setError (ErrorCode::FileWritingError, 0x402, file);
            return false;
        }
        const int inFd = ::open (sourceFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        const int outFd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (inFd >= 0 && outFd >= 0)
        {
            auto inOffset = (off_t) dataStart;
            auto outOffset = (off_t) header.getSize();
            while (done < dataBytes && ! isCancelled())
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                const auto copied = ::copy_file_range (
                    inFd,
                    &inOffset,
                    outFd,
                    &outOffset,
                    (size_t) juce::jmin ((juce::int64) kernelCopyChunkBytes, dataBytes - done),
                    0);
                if (copied <= 0)
                    break;
                done += copied;
                const auto elapsed = millisecondsSince (start);
                task->reportRead (copied, elapsed);
                task->reportWrite (copied, elapsed);
            }
        }
        if (inFd >= 0)
            ::close (inFd);
        if (outFd >= 0)
            ::close (outFd);
        if (isCancelled())
            return false;
        if (! in->setPosition (dataStart + done))
        {
            setError (ErrorCode::FileReadingError, 0x231, sourceFile);
            return false;
        }
        if (! out.setPosition ((juce::int64) header.getSize() + done))
        {
            setError (ErrorCode::FileWritingError, 0x402, file);
            return false;
        }
    }

    juce::HeapBlock<char> chunk (copyChunkBytes);
    while (done < dataBytes)
    {
        if (isCancelled())
            return false;
        const auto wanted = (int) juce::jmin ((juce::int64) copyChunkBytes, dataBytes - done);
        auto start = juce::Time::getMillisecondCounterHiRes();
        // A source cut short after it was checked is a read error, never a silent tail.
        if (in->read (chunk.get(), wanted) != wanted)
        {
            setError (ErrorCode::FileReadingError, 0x231, sourceFile);
            return false;
        }
        task->reportRead (wanted, millisecondsSince (start));
        start = juce::Time::getMillisecondCounterHiRes();
        if (! out.write (chunk.get(), (size_t) wanted))
        {
            setError (ErrorCode::FileWritingError, 0x402, file);
            return false;
        }
        task->reportWrite (wanted, millisecondsSince (start));
        done += wanted;
    }
    // The wav writer ends data of an odd length with a pad byte; so does the copy.
    if ((dataBytes & 1) != 0)
        out.writeByte (0);
    if (! out.finish())
    {
        setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }
    if (FileDigest digest; out.getDigest (digest))
        addWrittenFile (digest);
    return true;
}

bool Exportjob_Song::readDirect (juce::AudioFormatReader* reader,
                                 int channel,
                                 juce::int64 position,
                                 PolySampleBuffer& buffer,
                                 std::vector<int*>& channelTable,
                                 juce::int64& bytes)
{
    if (reader == nullptr || reader->lengthInSamples <= position)
        return true; // silence: the block starts cleared
    auto count =
        (int) juce::jmin (reader->lengthInSamples - position, (juce::int64) buffer.getNumFrames());
    // Only the track's own channel is decoded; the reader skips null destinations.
    channelTable.assign (juce::jmax ((size_t) reader->numChannels, channelTable.size()), nullptr);
    auto* samples = buffer.getWritePointer (channel);
    channelTable[(size_t) sources.getReference (channel).sourceChannel] = samples;
    if (! reader->read (channelTable.data(), (int) reader->numChannels, position, count, false))
        return false;
    if (reader->usesFloatingPointData)
    {
        for (int i = 0; i < count; ++i)
        {
            float value;
            std::memcpy (&value, samples + i, sizeof (value));
            samples[i] = PolySampleBuffer::floatToSample (value);
        }
    }
    bytes += (juce::int64) count * reader->numChannels * reader->bitsPerSample / 8;
    return true;
}

void Exportjob_Song::exportWithResampling()
{
    const int numChannels = sources.size();
    trace ("_ExportMultitrackSongWithResampling #tracks:" + juce::String (numChannels));
    progress ("Setting up file reading...");

    const auto total = (juce::int64) (project->getLength (true) * (double) song->samplingRate);
    std::vector<std::unique_ptr<juce::PositionableAudioSource>> channelSources;
    std::vector<juce::AudioBuffer<float>> buffers;
    // Tracks already at the song's rate are copied sample-exact, as without resampling.
    juce::OwnedArray<juce::AudioFormatReader> directReaders;
    // The readers behind the resamplers: their reader sources drop read()'s result, so a file
    // cut short while it is read is seen here.
    std::vector<const StrictSourceReader*> resampledReaders;
    std::vector<int> sourceBits;
    for (auto& source : sources)
    {
        sourceBits.push_back (0);
        channelSources.emplace_back();
        buffers.emplace_back();
        directReaders.add (nullptr);
        resampledReaders.push_back (nullptr);
        if (source.file == juce::File())
            continue;
        auto reader = createSourceReader (source.file);
        if (reader == nullptr || source.sourceChannel >= (int) reader->numChannels
            || isShorterThanHeader (source.file, *reader))
        {
            setError (ErrorCode::FileReadingError, 0x240, source.file);
            return;
        }
        const auto fileRate = reader->sampleRate;
        const auto fileChannels = (int) reader->numChannels;
        sourceBits.back() = bitsOf (*reader);
        if ((int) fileRate == song->samplingRate)
        {
            directReaders.set (directReaders.size() - 1, reader.release());
            continue;
        }
        resampledReaders.back() = reader.get();
        auto readerSource =
            std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
        if (readerSource == nullptr)
        {
            setError (ErrorCode::FileReadingError, 0x241, source.file);
            return;
        }
        auto resampler = std::make_unique<SoxrResamplingAudioSource> (
            readerSource.release(), fileChannels, true);
        resampler->setResamplingRatio (fileRate / (double) song->samplingRate);
        resampler->prepareToPlay (blockFrames, song->samplingRate);
        if (resampler->getLastError().isNotEmpty())
        {
            setError (ErrorCode::FileReadingError, 0x242, source.file);
            return;
        }
        channelSources.back() = std::move (resampler);
        buffers.back().setSize (fileChannels, blockFrames);
    }

    if (! stereo && ! createTargetFolder (songFolder, oneOutput ? 0x412 : 0x400))
        return;
    if (! stereo && ! writeCompletionMarker (songFolder))
    {
        setError (ErrorCode::FileCreationError, oneOutput ? 0x412 : 0x400, songFolder);
        return;
    }
    progress ("Processing audio content with resampling...");
    prepareReducers (sourceBits);

    ParallelSourceRenderer renderer (juce::jmax (1, juce::SystemStats::getNumCpus()));
    std::vector<ParallelSourceRenderer::Block> blocks;
    std::vector<int> rendered;
    std::vector<int*> channelTable;
    for (juce::int64 p = 0; p < total && ! isCancelled() && ! hasErrors();)
    {
        auto n = (int) juce::jmin (total - p, (juce::int64) blockFrames);
        auto* block = new ExportWriteThreadPoolJob (*task, song, *this, p, numChannels, n, stereo);
        auto start = juce::Time::getMillisecondCounterHiRes();
        blocks.clear();
        rendered.clear();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* source = channelSources[(size_t) ch].get();
            if (source == nullptr || source->getNextReadPosition() >= source->getTotalLength())
                continue; // exhausted: the channel stays silent
            blocks.push_back ({ source, &buffers[(size_t) ch], 0, n });
            rendered.push_back (ch);
        }
        renderer.render (blocks);
        for (auto ch : rendered)
            if (resampledReaders[(size_t) ch]->hasFailed())
            {
                setError (ErrorCode::FileReadingError, 0x241, sources.getReference (ch).file);
                delete block;
                return;
            }
        juce::int64 bytes = (juce::int64) rendered.size() * n * 4;
        for (auto ch : rendered)
            block->buffer->copyFromFloat (
                ch,
                buffers[(size_t) ch].getReadPointer (sources.getReference (ch).sourceChannel),
                n);
        for (int ch = 0; ch < numChannels; ++ch)
            if (! readDirect (
                    directReaders.getUnchecked (ch), ch, p, *block->buffer, channelTable, bytes))
            {
                setError (ErrorCode::FileReadingError, 0x240, sources.getReference (ch).file);
                delete block;
                return;
            }
        task->reportRead (bytes, millisecondsSince (start));
        reduceResolution (*block->buffer, n);
        p += n;
        if (! queueBlock (block, n))
            break;
    }
    song->totalSampleCount = framesQueued;
}

void Exportjob_Song::finishSong()
{
    if (! stereo && project->midiFile != juce::File() && modelSupportsMidiFile (model)
        && project->midiFile.existsAsFile())
    {
        auto name = ExportPaths::toDeviceName (project->midiFile.getFileName());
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
    if (! song->saveSetFile (setFile))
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
        FileDigest digest;
        if (setFile.existsAsFile())
        {
            if (! ExportVerifier::digestFile (setFile, digest))
            {
                setError (ErrorCode::FileReadingError, verifyContext, setFile);
                return;
            }
            addWrittenFile (digest);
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
        if (i < (int) copiedAsIs.size() && copiedAsIs[(size_t) i] != 0)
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
