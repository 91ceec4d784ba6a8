#pragma once

#include "ExportChecksum.h"
#include <juce_core/juce_core.h>

/** A buffered file output stream whose flush() hands the buffered bytes to the system without
    forcing them onto the disk. juce::FileOutputStream::flush also calls fsync, which made every
    segment and track file of an export wait until the disk had taken all of it; the writes
    still report their failures here (status and return values), the disk's own write-back
    happens in the background as for any other program's files.

    A wav header is known only once the data is written. deferHeader() keeps the bytes written
    so far in memory as the file's header: rewrites of that range change the copy, and finish()
    writes it once, at the start of the file, after the data. Every rewrite in place costs a
    write at the start of the file, and some FAT drivers (FUSE) misplace repeated ones.

    Nothing here changes file permissions (FAT refuses them).
    Threads: one thread at a time. */
class ExportFileStream final : public juce::OutputStream
{
public:
    ExportFileStream (const juce::File& file, size_t bufferSize);
    /** Writes through the given stream, which should be unbuffered (as the one made for a
        file is): each of its writes is then one write to the system. */
    ExportFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, size_t bufferSize);
    /** Writes what is buffered and a deferred header; a failure then is lost, so callers
        finish() or flush() and check first. */
    ~ExportFileStream() override;

    bool failedToOpen() const noexcept { return output->failedToOpen(); }
    /** Empties the file, from the start. */
    bool truncateToStart();
    /** The first failure of the file or of this stream. */
    juce::Result getStatus() const;

    /** Takes everything written so far (nothing may have reached the file yet) as the header:
        it stays in memory, and the data that follows goes to the file behind it. False when
        something was written to the file already. */
    bool deferHeader();
    /** Writes what is buffered, then a deferred header at the start of the file; later writes
        are ignored. False when anything written was lost. */
    bool finish();

    /** Hashes what reaches the file from now on (nothing may have been written yet), so that the
        file can be read back and compared after finish(). */
    void enableChecksum();
    /** After finish(): what the file holds, when enableChecksum() was called. */
    bool getDigest (FileDigest& digest) const;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeBuffer();
    /** Every write to the file goes through here. */
    bool writeToFile (const void* data, size_t numBytes);
    bool insideHeader() const noexcept { return headerPosition >= 0; }

    std::unique_ptr<juce::FileOutputStream> output; // unbuffered: every write goes to the system
    juce::HeapBlock<char> buffer;
    const size_t capacity;
    size_t used = 0;
    bool failed = false;
    bool finished = false;
    juce::MemoryBlock header;        // the deferred header, when there is one
    juce::int64 headerPosition = -1; // where the next write lands in it; -1 = in the file
    std::unique_ptr<ExportChecksum> checksum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportFileStream)
};
