/*
 * Builds a throwaway device disk plus the two library folders, and lets tests write device songs
 * whose samples can be checked exactly after an import. Every sample comes from sampleFor, so
 * writeSegment and holdsFrames agree on the value of any channel at any song frame. writeOrvexSong
 * and writeQuenSong lay out a song folder and set file on the disk; songNode loads it into a tree
 * node; runTask drives an ImportTask to the end on the calling thread. SetUp must run first: it
 * points the global library paths at this fixture's folders, which the import code then writes
 * into.
 */
#pragma once

#include "core/Vocabulary.h"
#include "import/ImportTask.h"
#include "target/TargetFixture.h"
#include "target/TargetTreeNode.h"

/** A device disk, a Project Library and an Audio File Library in a temporary folder, with
    helpers that write device songs and playlists and run an import task on them. */
class ImportFixture : public TargetFixture
{
protected:
    void SetUp() override
    {
        /* The base fixture has to run first, because the library folders are made inside its
           folder. */
        TargetFixture::SetUp();
        projectLib = folder.getChildFile ("ProjectLib");
        audioLib = folder.getChildFile ("AudioLib");
        projectLib.createDirectory();
        audioLib.createDirectory();
        /* These settings are global, so each test's imports land in its own temporary libraries
           and not in whatever paths an earlier test left behind. */
        Settings::setProjectLibraryPath (projectLib.getFullPathName());
        Settings::setAudioLibraryPath (audioLib.getFullPathName());
    }

public:
    /** A multichannel segment whose every sample tells its channel and frame apart. */
    static juce::File writeSegment (const juce::File& file,
                                    int channels,
                                    int frames,
                                    int bits,
                                    int firstFrame = 0,
                                    juce::Array<int> markers = {})
    {
        file.getParentDirectory().createDirectory();
        /* Markers go into the WAV metadata as cue points: identifiers count from 1 and offsets are
           in frames of this file, so {2000, 6000} gives Cue0 at 2000 with id 1 and Cue1 at 6000
           with id 2. */
        juce::StringPairArray metadata;
        if (! markers.isEmpty())
        {
            metadata.set ("NumCuePoints", juce::String (markers.size()));
            for (int i = 0; i < markers.size(); ++i)
            {
                metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
                metadata.set ("Cue" + juce::String (i) + "Offset", juce::String (markers[i]));
            }
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file),
                                 48000.0,
                                 (unsigned int) channels,
                                 bits,
                                 metadata,
                                 0));
        /* Samples are built as full-scale 32-bit ints, one vector per channel; the writer reduces
           them to the requested bit depth. */
        std::vector<std::vector<int>> data ((size_t) channels, std::vector<int> ((size_t) frames));
        std::vector<const int*> pointers;
        for (int c = 0; c < channels; ++c)
        {
            /* The pattern is indexed by song frame and not by file frame, so a later segment
               written with firstFrame set to the earlier segments' total continues the song
               exactly. */
            for (int i = 0; i < frames; ++i)
                data[(size_t) c][(size_t) i] = sampleFor (c, firstFrame + i);
            pointers.push_back (data[(size_t) c].data());
        }
        /* The writer takes a channel pointer array ended by a null entry, so the terminator is
           needed even though the channel count is already known. */
        pointers.push_back (nullptr);
        writer->write (pointers.data(), frames);
        return file;
    }

    /** Full-scale 32-bit value of a channel at a song frame, exact at 16 bits and above. */
    static int sampleFor (int channel, int frame)
    {
        /* The inner value lies in [-30000, 29999] and the multiply by 65536 leaves the low 16 bits
           at zero, so a 16-bit file still holds it exactly. For example, channel 1 at frame 2
           gives (74 + 5011) % 60000 = 5085, minus 30000 = -24915, times 65536 = -1632829440. */
        return (((frame * 37 + channel * 5011) % 60000) - 30000) * 65536;
    }

    /** The mono file's samples, checked against the song's frames [first, first + count). */
    static ::testing::AssertionResult
    holdsFrames (const juce::File& file, int channel, int first, int count)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return ::testing::AssertionFailure() << "unreadable " << file.getFullPathName();
        /* Both the channel count and the length have to match, so a file with extra or missing
           frames fails here before any sample is compared. */
        if (reader->numChannels != 1 || reader->lengthInSamples != count)
            return ::testing::AssertionFailure()
                   << file.getFileName() << " holds " << reader->lengthInSamples << " frames in "
                   << reader->numChannels << " channels";
        std::vector<int> samples ((size_t) count);
        int* dest[] = { samples.data() };
        /* The reader returns 32-bit ints scaled to full range, which lines up with sampleFor's
           scaling at every bit depth the fixture writes. */
        reader->read (dest, 1, 0, count, false);
        for (int i = 0; i < count; ++i)
            if (samples[(size_t) i] != sampleFor (channel, first + i))
                return ::testing::AssertionFailure()
                       << file.getFileName() << " differs at frame " << i;
        return ::testing::AssertionSuccess();
    }

protected:
    /** An Orvex song folder MultiTrack/<path>/<name> with its set file and segments. */
    juce::File writeOrvexSong (const juce::String& path,
                               const juce::String& name,
                               int channels,
                               juce::Array<int> segmentFrames,
                               int bits = 24,
                               juce::Array<int> markers = {},
                               const juce::String& syncDevice = {})
    {
        /* The song folder is MultiTrack/<path>/<name>, and segments are called <name>(0001).wav,
           <name>(0002).wav and so on. */
        auto songFolder = root.getChildFile ("MultiTrack").getChildFile (path).getChildFile (name);
        juce::String switches, channelXml;
        int offset = 0;
        /* The offset adds up the segment lengths. With {5000, 3000} the second segment starts its
           pattern at frame 5000, the only switch written is 5000, and total_sample_count becomes
           8000. */
        for (int n = 0; n < segmentFrames.size(); ++n)
        {
            writeSegment (songFolder.getChildFile (name + "(000" + juce::String (n + 1) + ").wav"),
                          channels,
                          segmentFrames[n],
                          bits,
                          offset,
                          n == 0 ? markers : juce::Array<int>());
            /* Only the first segment gets the markers, so marker offsets count from the start of
               the song. */
            offset += segmentFrames[n];
            if (n + 1 < segmentFrames.size())
                switches << "<switch>" << offset << "</switch>";
        }
        /* Channel c gets id c and the name Tr<c+1>. The imports name their track files after these
           names, as Tr1.wav, Tr2.wav and so on. */
        for (int c = 0; c < channels; ++c)
            channelXml << TargetFixture::channelXml (c, c, "Tr" + juce::String (c + 1));
        auto header =
            "<target_device>Orvex</target_device>"
            + (syncDevice.isNotEmpty() ? "<sync_device>" + syncDevice + "</sync_device>"
                                       : juce::String())
            + "<playback_type>multitrack</playback_type><sampling_rate>48000</sampling_rate><resolution>"
            + juce::String (bits) + "</resolution><total_sample_count>" + juce::String (offset)
            + "</total_sample_count><wave_file_switches>" + switches + "</wave_file_switches>";
        /* The literal song name in layoutB's output is swapped for the requested one; if that
           exact text is not present, the name stays as it was. */
        auto xml =
            layoutB (header, channelXml)
                .replace ("<song_name>Song</song_name>", "<song_name>" + name + "</song_name>");
        return writeText (songFolder.getChildFile (name + ".set"), xml);
    }

    /** A Quen-B song Recording/<path>/<name> with one mono file per track. */
    juce::File writeQuenSong (const juce::String& path,
                              const juce::String& name,
                              juce::StringArray tracks,
                              int frames)
    {
        auto songFolder = root.getChildFile ("Recording").getChildFile (path).getChildFile (name);
        juce::String levels, pans, mutes;
        for (int i = 0; i < tracks.size(); ++i)
        {
            /* Track files are <track>_NN.wav with NN counted from 01, and each track starts its
               pattern 1000 frames later than the one before, so the tracks hold different samples. */
            auto nn = juce::String (i + 1).paddedLeft ('0', 2);
            writeSegment (
                songFolder.getChildFile (tracks[i] + "_" + nn + ".wav"), 1, frames, 24, i * 1000);
            /* Channel ids in the level, pan and mute lists count from 1, each track getting a
               level of -6.0 with pan and mute at 0. */
            levels << "<chan id=\"" << (i + 1) << "\">-6.0</chan>";
            pans << "<chan id=\"" << (i + 1) << "\">0</chan>";
            mutes << "<chan id=\"" << (i + 1) << "\">0</chan>";
        }
        return writeText (
            songFolder.getChildFile ("song.set"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<song_settings><version>2.0</version>"
            "<target_device>Quen-B</target_device><song_name>"
                + name
                + "</song_name><playback_type>multitrack</playback_type><sampling_rate>48000</sampling_rate>"
                  "<resolution>24</resolution><output_level>"
                + levels + "</output_level><monitor_pan>" + pans + "</monitor_pan><channel_mute>"
                + mutes + "</channel_mute></song_settings>");
    }

    TargetTreeNode::Ptr songNode (const juce::File& setFile)
    {
        juce::StringArray messages;
        auto song = TargetMTSong::load (setFile, messages);
        /* Any scan message fails the test, yet a node is still returned, so the test keeps
           running. */
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
        /* When the load fails the result is a null Ptr, which jobs then receive as their node. */
        return song != nullptr ? TargetTreeNode::createMultitrack (root, song, messages)
                               : TargetTreeNode::Ptr();
    }

    /** Runs the task as the job pool would, on this thread. */
    void runTask (ImportTask& task)
    {
        /* Same order as the job pool: started, then run, then finished. */
        task.started();
        task.run();
        task.finished();
    }

    static juce::String allErrors (const ImportJob& job)
    {
        return job.getErrors().joinIntoString (" | ");
    }

    static juce::Array<juce::File> filesIn (const juce::File& dir)
    {
        /* Lists files only, searching recursively, so empty folders left behind do not count and
           tests must check folders themselves. */
        auto found = dir.findChildFiles (juce::File::findFiles, true, "*");
        juce::Array<juce::File> files;
        for (auto& f : found)
            files.add (f);
        return files;
    }

    juce::File projectLib, audioLib;
};
