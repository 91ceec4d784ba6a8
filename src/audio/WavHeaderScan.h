#pragma once

#include <juce_core/juce_core.h>

/** Walks the chunk list of a RIFF or RF64 wave file with the same steps as JUCE's wav reader, to
    find where the audio data starts and to tell whether the header is safe to hand to the reader.

    JUCE's reader trusts the sizes it reads: a metadata chunk ("cue ", "bext", "smpl", "inst",
    "LIST") claiming more bytes than the file holds makes it allocate that much or loop for ever
    at the end of the file, and some format fields make it divide by zero. Device files and files
    dropped by the user are outside input, so every file is checked before the reader sees it.
    The audio data chunk itself may claim more than the file holds (an interrupted recording):
    that is repaired by the caller, using dataStart.

    Threads: any; a plain function of the stream it is given. */
class WavHeaderScan final
{
public:
    struct Result
    {
        /** False when the reader must not be given this file. */
        bool safeForReader = true;
        /** Offset of the first byte of the audio data of the last "data" chunk, -1 when none. */
        juce::int64 dataStart = -1;
    };

    /** Scans from byte 0 of the stream and leaves its position undefined. */
    static Result scan (juce::InputStream& stream);

    /** Beyond this many chunks a header is taken as garbage rather than walked to its end. */
    static constexpr int maxChunks = 10000;

private:
    WavHeaderScan() = delete;
};
