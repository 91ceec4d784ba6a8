#include "ExportFileStream.h"

ExportFileStream::ExportFileStream (const juce::File& file, size_t bufferSize)
    : output (file, 0), buffer (juce::jmax (bufferSize, (size_t) 16)),
      capacity (juce::jmax (bufferSize, (size_t) 16))
{}

ExportFileStream::~ExportFileStream() { writeBuffer(); }

bool ExportFileStream::truncateToStart()
{
    used = 0;
    if (output.failedToOpen())
        return false;
    // The file opens at its end, so a new file is already empty: truncating it anyway would cost
    // a wait for the disk (FileOutputStream::truncate flushes with fsync first).
    if (output.getPosition() == 0)
        return true;
    return output.setPosition (0) && output.truncate().wasOk();
}

juce::Result ExportFileStream::getStatus() const
{
    if (output.getStatus().failed())
        return output.getStatus();
    return failed ? juce::Result::fail ("Write failed") : juce::Result::ok();
}

bool ExportFileStream::writeBuffer()
{
    if (used == 0)
        return ! failed;
    if (! output.write (buffer.get(), used))
        failed = true;
    used = 0;
    return ! failed;
}

void ExportFileStream::flush() { writeBuffer(); }

bool ExportFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return true;
    // A failed write stays recorded in getStatus(); the seek itself still happens. After a failed
    // write (a full disk) the wav writer moves back to rewrite its header, and treats a refused
    // seek as a stream that cannot seek at all.
    writeBuffer();
    return output.setPosition (newPosition);
}

juce::int64 ExportFileStream::getPosition() { return output.getPosition() + (juce::int64) used; }

bool ExportFileStream::write (const void* data, size_t numBytes)
{
    if (failed || output.failedToOpen())
        return false;
    if (used + numBytes > capacity)
    {
        if (! writeBuffer())
            return false;
        if (numBytes >= capacity)
        {
            if (! output.write (data, numBytes))
                failed = true;
            return ! failed;
        }
    }
    std::memcpy (buffer.get() + used, data, numBytes);
    used += numBytes;
    return true;
}
