#include "ExportFileStream.h"

ExportFileStream::ExportFileStream (const juce::File& file, size_t bufferSize)
    : ExportFileStream (std::make_unique<juce::FileOutputStream> (file, 0), bufferSize)
{}

ExportFileStream::ExportFileStream (std::unique_ptr<juce::FileOutputStream> fileStream,
                                    size_t bufferSize)
    : output (std::move (fileStream)), buffer (juce::jmax (bufferSize, (size_t) 16)),
      capacity (juce::jmax (bufferSize, (size_t) 16))
{}

ExportFileStream::~ExportFileStream() { finish(); }

bool ExportFileStream::truncateToStart()
{
    used = 0;
    header.reset();
    headerPosition = -1;
    if (output->failedToOpen())
        return false;
    // The file opens at its end, so a new file is already empty: truncating it anyway would cost
    // a wait for the disk (FileOutputStream::truncate flushes with fsync first).
    if (output->getPosition() == 0)
        return true;
    return output->setPosition (0) && output->truncate().wasOk();
}

juce::Result ExportFileStream::getStatus() const
{
    if (output->getStatus().failed())
        return output->getStatus();
    return failed ? juce::Result::fail ("Write failed") : juce::Result::ok();
}

bool ExportFileStream::deferHeader()
{
    if (finished || output->failedToOpen() || output->getPosition() != 0 || used == 0
        || ! header.isEmpty())
        return false;
    header.append (buffer.get(), used);
    used = 0;
    if (checksum != nullptr)
        checksum->reset ((juce::int64) header.getSize());
    // The data goes in behind the header's place; the system fills the gap until finish().
    return output->setPosition ((juce::int64) header.getSize());
}

bool ExportFileStream::finish()
{
    if (finished)
        return getStatus().wasOk();
    writeBuffer();
    finished = true;
    headerPosition = -1;
    // Written even after a failed data write (a full disk): a file whose header fits is still
    // readable up to where the data stopped.
    if (! header.isEmpty() && ! output->failedToOpen()
        && (! output->setPosition (0) || ! output->write (header.getData(), header.getSize())))
        failed = true;
    if (checksum != nullptr && ! header.isEmpty())
        checksum->setHeader (header.getData(), header.getSize());
    return getStatus().wasOk();
}

void ExportFileStream::enableChecksum()
{
    checksum = std::make_unique<ExportChecksum> (header.isEmpty() ? output->getPosition()
                                                                  : (juce::int64) header.getSize());
}

bool ExportFileStream::getDigest (FileDigest& digest) const
{
    if (checksum == nullptr || ! finished)
        return false;
    digest = checksum->getDigest (output->getFile());
    return true;
}

bool ExportFileStream::writeToFile (const void* data, size_t numBytes)
{
    if (checksum != nullptr)
        checksum->addData (output->getPosition(), data, numBytes);
    return output->write (data, numBytes);
}

bool ExportFileStream::writeBuffer()
{
    if (used == 0)
        return ! failed;
    if (! writeToFile (buffer.get(), used))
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
    if (newPosition >= 0 && newPosition < (juce::int64) header.getSize())
    {
        headerPosition = newPosition;
        return true;
    }
    headerPosition = -1;
    return output->setPosition (newPosition);
}

juce::int64 ExportFileStream::getPosition()
{
    return insideHeader() ? headerPosition : output->getPosition() + (juce::int64) used;
}

bool ExportFileStream::write (const void* data, size_t numBytes)
{
    if (finished)
        return false;
    if (insideHeader())
    {
        const auto inHeader =
            juce::jmin (numBytes, (size_t) ((juce::int64) header.getSize() - headerPosition));
        header.copyFrom (data, (int) headerPosition, inHeader);
        headerPosition += (juce::int64) inHeader;
        if (headerPosition < (juce::int64) header.getSize())
            return true;
        // Past the end of the header: the rest goes to the file, right behind it.
        headerPosition = -1;
        data = static_cast<const char*> (data) + inHeader;
        numBytes -= inHeader;
        if (numBytes == 0)
            return output->setPosition ((juce::int64) header.getSize());
        if (! output->setPosition ((juce::int64) header.getSize()))
            return false;
    }
    if (failed || output->failedToOpen())
        return false;
    if (used + numBytes > capacity)
    {
        if (! writeBuffer())
            return false;
        if (numBytes >= capacity)
        {
            if (! writeToFile (data, numBytes))
                failed = true;
            return ! failed;
        }
    }
    std::memcpy (buffer.get() + used, data, numBytes);
    used += numBytes;
    return true;
}
