#pragma once

#include <juce_core/juce_core.h>

/** A stream that reads a wav file from outside (a track named by a project, a file on a device
    disk, a file dropped by the user) without trusting what its name points at. The file is opened
    non-blocking, so a named pipe or a serial line cannot hold the open, and only a regular file
    (also through a symbolic link) is read: a pipe, a device, a socket or a folder gives a stream
    that did not open, with the reason in getStatus(). Otherwise it reads like
    juce::FileInputStream.
    Threads: one thread at a time; the static function on any thread. */
class RegularFileInputStream final : public juce::InputStream
{
public:
    explicit RegularFileInputStream (const juce::File& file);
    ~RegularFileInputStream() override;

    bool openedOk() const noexcept { return fd >= 0; }
    /** Why the file could not be opened; ok when it was. */
    const juce::Result& getStatus() const noexcept { return status; }
    const juce::File& getFile() const noexcept { return file; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    /** Opens the file as above, only to tell whether it is a regular file that can be read. */
    static juce::Result checkReadable (const juce::File& file);

private:
    const juce::File file;
    int fd = -1;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputStream)
};
