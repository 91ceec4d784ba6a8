#pragma once

#include "ExportFileStream.h"
#include <juce_audio_formats/juce_audio_formats.h>

/** A wav file being written from 32-bit integer sample blocks (export segments and track files;
    the import writes through it as well).

    Write failures are sticky and are also reported by close(): the file stream buffers its
    writes, so a full disk often shows only when the buffer is flushed. The header goes to the
    file once, at close(), after the data: the wav writer's own rewrites of it stay in memory.
    Nothing here changes file permissions, so it works on file systems that refuse them (FAT).

    Threads: one thread at a time (the export's writer thread). */
class MyAudioFormatWriter final
{
public:
    MyAudioFormatWriter() = default;
    ~MyAudioFormatWriter();

    /** Creates (or truncates) the file for a wav of the format; the data starts behind the
        header's place. False when the file cannot be created or the format is not one wav can
        hold. */
    bool open (const juce::File& file, int numChannels, int sampleRate, int bitsPerSample);
    /** The same through a given unbuffered file stream. */
    bool open (std::unique_ptr<juce::FileOutputStream> fileStream,
               int numChannels,
               int sampleRate,
               int bitsPerSample);

    /** Writes numFrames frames; channels[c] points at channel c's samples. A 32-bit file is
        written as floats, tagged so. */
    bool write (const int* const* channels, int numFrames);

    /** Writes the finished header and closes the file; false when anything written was lost. */
    bool close();

    /** The exact header write() and close() leave in front of numFrames frames of sample data,
        so that a file can be assembled from sample data copied as it is. Empty when the format
        is not one wav can hold or the data would need a 64-bit (RF64) header. A file whose data
        has an odd number of bytes ends with one zero pad byte after the data, as written here. */
    static juce::MemoryBlock
    createHeader (int numChannels, int sampleRate, int bitsPerSample, juce::int64 numFrames);

    /** Files opened from now on are hashed while they are written (see ExportChecksum). */
    void setChecksumEnabled (bool shouldHash) { checksumEnabled = shouldHash; }
    /** After close(): the digest of the file just closed, handed over once. False when there is
        none (no checksum, or already taken). */
    bool takeDigest (FileDigest& digest);

    bool isOpen() const noexcept { return writer != nullptr; }
    /** Bytes written to the file so far, header included. */
    juce::int64 getFilePosition() const;
    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    std::unique_ptr<ExportFileStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer; // writes into stream, owns only a link to it
    juce::HeapBlock<int> floatBits;                  // a 32-bit file's block as float bit patterns
    int floatBitsFrames = 0;
    std::vector<const int*> floatBitsTable;
    bool failed = false;
    bool checksumEnabled = false;
    bool hasDigest = false;
    FileDigest lastDigest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyAudioFormatWriter)
};
