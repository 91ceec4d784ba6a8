#pragma once

#include <juce_core/juce_core.h>

/** A buffered file output stream whose flush() hands the buffered bytes to the system without
    forcing them onto the disk. juce::FileOutputStream::flush also calls fsync, which made every
    segment and track file of an export wait until the disk had taken all of it; the writes
    still report their failures here (status and return values), the disk's own write-back
    happens in the background as for any other program's files.

    Nothing here changes file permissions (FAT refuses them).
    Threads: one thread at a time. */
class ExportFileStream final : public juce::OutputStream
{
public:
    ExportFileStream (const juce::File& file, size_t bufferSize);
    /** Writes what is buffered; a failure then is lost, so callers flush() and check first. */
    ~ExportFileStream() override;

    bool failedToOpen() const noexcept { return output.failedToOpen(); }
    /** Empties the file, from the start. */
    bool truncateToStart();
    /** The first failure of the file or of this stream. */
    juce::Result getStatus() const;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeBuffer();

    juce::FileOutputStream output; // unbuffered: every write goes straight to the system
    juce::HeapBlock<char> buffer;
    const size_t capacity;
    size_t used = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportFileStream)
};
