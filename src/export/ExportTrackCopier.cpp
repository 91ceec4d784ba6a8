#include "ExportTrackCopier.h"
#include "ExportFileStream.h"
#include "ExportTask.h"
#include "ExportWriteThreadPoolJob.h"
#include "Exportjob_Song.h"
#include "MyAudioFormatWriter.h"
#include "audio/ParallelSourceRenderer.h"
#include "audio/SoxrResamplingAudioSource.h"
#include "audio/StrictSourceReader.h"
#include "audio/WavHeaderScan.h"
#include "core/Vocabulary.h"
#include "platform/FileRangeCopy.h"

namespace
{
constexpr int blockFrames = ExportTask::blockFrames;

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

ExportTrackCopier::ExportTrackCopier (Exportjob_Song& songJob) : job (songJob) {}

ExportTrackCopier::~ExportTrackCopier() = default;

ExportTask& ExportTrackCopier::task() const { return *job.getTask(); }

void ExportTrackCopier::reset()
{
    framesQueued = 0;
    copiedAsIs.clear();
}

bool ExportTrackCopier::wasCopiedAsIs (int channel) const
{
    return channel >= 0 && channel < (int) copiedAsIs.size() && copiedAsIs[(size_t) channel] != 0;
}

void ExportTrackCopier::copy (const Request& newRequest)
{
    request = newRequest;
    if (request.resample)
        copyWithResampling();
    else
        copyAtSongRate();
}

bool ExportTrackCopier::queueBlock (ExportWriteThreadPoolJob* block, juce::int64 frames)
{
    job.trace ("Add job, writing " + juce::String (frames) + " samples");
    framesQueued += frames;
    task().queueWriteJob (block);
    return task().waitForWriteQueue();
}

void ExportTrackCopier::copyAtSongRate()
{
    const auto& sources = request.sources;
    auto& song = *request.song;
    const int numChannels = sources.size();
    job.trace ("_ExportSongWithoutResampling #tracks:" + juce::String (numChannels));
    job.progress ("Setting up file reading...");

    const auto total = request.frames;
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
            job.setError (ErrorCode::FileReadingError, 0x230, source.file);
            return;
        }
        if (isShorterThanHeader (source.file, *reader))
        {
            job.setError (ErrorCode::FileReadingError, 0x232, source.file);
            return;
        }
        widest = juce::jmax (widest, (int) reader->numChannels);
    }
    std::vector<int> sourceBits;
    for (auto* reader : readers)
        sourceBits.push_back (reader != nullptr ? bitsOf (*reader) : 0);
    prepareReducers (sourceBits);

    const int folderContext = request.oneOutput ? 0x412 : 0x400;
    if (! job.createTargetFolder (request.songFolder, folderContext))
        return;
    if (! job.writeCompletionMarker (request.songFolder))
    {
        job.setError (ErrorCode::FileCreationError, folderContext, request.songFolder);
        return;
    }
    job.progress ("Processing audio content...");

    // Track files that need no conversion are copied first; the blocks then carry only the
    // tracks that do (or none at all).
    copiedAsIs.assign ((size_t) numChannels, 0);
    int channelsToConvert = numChannels;
    for (int ch = 0; ch < numChannels && ! request.oneOutput; ++ch)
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
        song.totalSampleCount = framesQueued = total;
        return;
    }

    std::vector<int*> channelTable ((size_t) widest, nullptr);
    juce::int64 bytes = 0;
    for (juce::int64 p = 0; p < total && ! job.isCancelled() && ! job.hasErrors();)
    {
        auto n = (int) juce::jmin (total - p, (juce::int64) blockFrames);
        auto* block = new ExportWriteThreadPoolJob (
            task(), request.song, job, p, numChannels, n, request.stereo);
        auto start = juce::Time::getMillisecondCounterHiRes();
        bytes = 0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (! readDirect (
                    readers.getUnchecked (ch), ch, p, *block->buffer, channelTable, bytes))
            {
                job.setError (ErrorCode::FileReadingError, 0x231, sources.getReference (ch).file);
                delete block;
                return;
            }
        }
        task().reportRead (bytes, millisecondsSince (start));
        reduceResolution (*block->buffer, n);
        p += n;
        if (! queueBlock (block, n))
            break;
    }
    song.totalSampleCount = framesQueued;
}

void ExportTrackCopier::prepareReducers (const std::vector<int>& sourceBits)
{
    reducers.clear();
    reducers.resize (sourceBits.size());
    for (size_t ch = 0; ch < sourceBits.size(); ++ch)
    {
        if (ResolutionReducer::reduces (sourceBits[ch], request.song->resolution))
            reducers[ch] = std::make_unique<ResolutionReducer> (
                request.song->resolution,
                request.ditherWhenReducing,
                0x9e3779b97f4a7c15ull * (juce::uint64) (ch + 1) + (juce::uint64) request.unit);
    }
}

void ExportTrackCopier::reduceResolution (PolySampleBuffer& buffer, int numFrames)
{
    for (size_t ch = 0; ch < reducers.size() && (int) ch < buffer.getNumChannels(); ++ch)
        if (reducers[ch] != nullptr)
            reducers[ch]->process (buffer.getWritePointer ((int) ch), numFrames);
}

juce::int64 ExportTrackCopier::findCopyableData (const ChannelSource& source,
                                                 juce::AudioFormatReader& reader,
                                                 juce::int64 frames) const
{
    const auto& song = *request.song;
    const int bits = song.resolution;
    if (! request.copyTrackDataAsIs || request.oneOutput || frames <= 0 || reader.numChannels != 1
        || reader.sampleRate != (double) song.samplingRate || (int) reader.bitsPerSample != bits
        || reader.usesFloatingPointData || (bits != 16 && bits != 24)
        || reader.lengthInSamples < frames
        || MyAudioFormatWriter::createHeader (1, song.samplingRate, bits, frames).isEmpty())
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

bool ExportTrackCopier::copyTrackData (int channel, juce::int64 dataStart, juce::int64 frames)
{
    const auto& song = *request.song;
    const auto& file = request.trackFiles.getReference (channel);
    const auto& sourceFile = request.sources.getReference (channel).file;
    const auto dataBytes = frames * (song.resolution / 8);
    const auto header =
        MyAudioFormatWriter::createHeader (1, song.samplingRate, song.resolution, frames);

    if (! job.createTargetFolder (file.getParentDirectory(), 0x400)
        || ! job.checkTargetPath (file, ErrorCode::FileCreationError, 0x401))
        return false;
    ExportFileStream out (file, 1 << 16);
    if (out.failedToOpen() || ! out.truncateToStart())
    {
        job.setError (ErrorCode::FileCreationError, 0x401, file);
        return false;
    }
    // Verified files pass through this process so that what is written is also hashed.
    const bool hashed = job.isVerifyingAfterWriting();
    if (hashed)
        out.enableChecksum();
    auto in = sourceFile.createInputStream();
    if (in == nullptr || ! in->setPosition (dataStart))
    {
        job.setError (ErrorCode::FileReadingError, 0x231, sourceFile);
        return false;
    }
    if (! out.write (header.getData(), header.getSize()))
    {
        job.setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }

    juce::int64 done = 0;
    if (! hashed
        && ! copyInKernel (
            sourceFile, *in, out, file, dataStart, (juce::int64) header.getSize(), dataBytes, done))
        return false;

    juce::HeapBlock<char> chunk (copyChunkBytes);
    while (done < dataBytes)
    {
        if (job.isCancelled())
            return false;
        const auto wanted = (int) juce::jmin ((juce::int64) copyChunkBytes, dataBytes - done);
        auto start = juce::Time::getMillisecondCounterHiRes();
        // A source cut short after it was checked is a read error, never a silent tail.
        if (in->read (chunk.get(), wanted) != wanted)
        {
            job.setError (ErrorCode::FileReadingError, 0x231, sourceFile);
            return false;
        }
        task().reportRead (wanted, millisecondsSince (start));
        start = juce::Time::getMillisecondCounterHiRes();
        if (! out.write (chunk.get(), (size_t) wanted))
        {
            job.setError (ErrorCode::FileWritingError, 0x402, file);
            return false;
        }
        task().reportWrite (wanted, millisecondsSince (start));
        done += wanted;
    }
    // The wav writer ends data of an odd length with a pad byte; so does the copy.
    if ((dataBytes & 1) != 0)
        out.writeByte (0);
    if (! out.finish())
    {
        job.setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }
    if (FileDigest digest; out.getDigest (digest))
        job.addWrittenFile (digest);
    return true;
}

bool ExportTrackCopier::copyInKernel (const juce::File& sourceFile,
                                      juce::InputStream& in,
                                      ExportFileStream& out,
                                      const juce::File& file,
                                      juce::int64 dataStart,
                                      juce::int64 headerBytes,
                                      juce::int64 dataBytes,
                                      juce::int64& done)
{
    // Where both files allow it the kernel copies the data without passing it through this
    // process, as `cp` does. Anything it cannot do (another file system, a short source, a
    // full disk) is left to the plain copy, which goes on from where this stopped and tells
    // read and write errors apart.
    out.flush();
    if (out.getStatus().failed())
    {
        job.setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }
    {
        FileRangeCopy kernel (sourceFile, file);
        done = kernel.copy (
            dataStart,
            headerBytes,
            dataBytes,
            kernelCopyChunkBytes,
            [this] { return job.isCancelled(); },
            [this] (juce::int64 bytes, double milliseconds) {
                task().reportRead (bytes, milliseconds);
                task().reportWrite (bytes, milliseconds);
            });
    }
    if (job.isCancelled())
        return false;
    if (! in.setPosition (dataStart + done))
    {
        job.setError (ErrorCode::FileReadingError, 0x231, sourceFile);
        return false;
    }
    if (! out.setPosition (headerBytes + done))
    {
        job.setError (ErrorCode::FileWritingError, 0x402, file);
        return false;
    }
    return true;
}

bool ExportTrackCopier::readDirect (juce::AudioFormatReader* reader,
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
    channelTable[(size_t) request.sources.getReference (channel).sourceChannel] = samples;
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

void ExportTrackCopier::copyWithResampling()
{
    const auto& sources = request.sources;
    auto& song = *request.song;
    const int numChannels = sources.size();
    job.trace ("_ExportMultitrackSongWithResampling #tracks:" + juce::String (numChannels));
    job.progress ("Setting up file reading...");

    const auto total = request.frames;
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
            job.setError (ErrorCode::FileReadingError, 0x240, source.file);
            return;
        }
        const auto fileRate = reader->sampleRate;
        const auto fileChannels = (int) reader->numChannels;
        sourceBits.back() = bitsOf (*reader);
        if ((int) fileRate == song.samplingRate)
        {
            directReaders.set (directReaders.size() - 1, reader.release());
            continue;
        }
        resampledReaders.back() = reader.get();
        auto readerSource =
            std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
        if (readerSource == nullptr)
        {
            job.setError (ErrorCode::FileReadingError, 0x241, source.file);
            return;
        }
        auto resampler = std::make_unique<SoxrResamplingAudioSource> (
            readerSource.release(), fileChannels, true);
        resampler->setResamplingRatio (fileRate / (double) song.samplingRate);
        resampler->prepareToPlay (blockFrames, song.samplingRate);
        if (resampler->getLastError().isNotEmpty())
        {
            job.setError (ErrorCode::FileReadingError, 0x242, source.file);
            return;
        }
        channelSources.back() = std::move (resampler);
        buffers.back().setSize (fileChannels, blockFrames);
    }

    const int folderContext = request.oneOutput ? 0x412 : 0x400;
    if (! request.stereo && ! job.createTargetFolder (request.songFolder, folderContext))
        return;
    if (! request.stereo && ! job.writeCompletionMarker (request.songFolder))
    {
        job.setError (ErrorCode::FileCreationError, folderContext, request.songFolder);
        return;
    }
    job.progress ("Processing audio content with resampling...");
    prepareReducers (sourceBits);

    ParallelSourceRenderer renderer (juce::jmax (1, juce::SystemStats::getNumCpus()));
    std::vector<ParallelSourceRenderer::Block> blocks;
    std::vector<int> rendered;
    std::vector<int*> channelTable;
    for (juce::int64 p = 0; p < total && ! job.isCancelled() && ! job.hasErrors();)
    {
        auto n = (int) juce::jmin (total - p, (juce::int64) blockFrames);
        auto* block = new ExportWriteThreadPoolJob (
            task(), request.song, job, p, numChannels, n, request.stereo);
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
                job.setError (ErrorCode::FileReadingError, 0x241, sources.getReference (ch).file);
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
                job.setError (ErrorCode::FileReadingError, 0x240, sources.getReference (ch).file);
                delete block;
                return;
            }
        task().reportRead (bytes, millisecondsSince (start));
        reduceResolution (*block->buffer, n);
        p += n;
        if (! queueBlock (block, n))
            break;
    }
    song.totalSampleCount = framesQueued;
}
