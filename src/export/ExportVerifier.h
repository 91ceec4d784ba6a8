#pragma once

#include "ExportChecksum.h"

/** Reads written files back from the disk and compares them with the digests made while they
    were written. The page cache would hand back what the program wrote, whatever the disk holds:
    each file is flushed first and its cached pages are dropped; it is then read with direct
    reads where the file system has them (else through the emptied cache), one chunk ahead of the
    hash on a thread of its own.
    Threads: any (the export's job thread); each call starts and ends its own reader thread. */
class ExportVerifier final
{
public:
    /** The digest of a file as it reads now. It vouches only for what the disk holds, not for
        what was meant to be written: a written file's digest is made from its bytes as they are
        written. False when it cannot be read. */
    static bool digestFile (const juce::File& file, FileDigest& digest);

    /** Reads the file back from the disk; fails with the reason when it does not hold exactly
        what the digest describes. `shouldStop` is asked between chunks (true: stops, failing). */
    static juce::Result verify (const FileDigest& digest,
                                const std::function<bool()>& shouldStop = {});

private:
    ExportVerifier() = delete;
};
