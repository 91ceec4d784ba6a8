/*
 * A base fixture for export tests. SetUp makes an Audio folder for source wavs and an empty Disk
 * target folder inside the settings fixture's folder. The fixture is also the task's listener:
 * runTask calls started, run and finished in that order on the test thread, and the callbacks keep
 * the totals, the closing title, the report lines and a count of throughput reports for the test
 * to check. Subclasses override exportWriteThroughput to act while an export is under way.
 */
#pragma once

#include "audio/AudioFile.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "export/ExportTask.h"
#include "library/SongProject.h"
#include <juce_audio_formats/juce_audio_formats.h>

/** A settings file of its own, a folder of source wav files and an empty target folder, with
    helpers that build song projects on real files and run an export task on the test thread. */
class ExportFixture : public SettingsFixture, public ExportTask::Listener
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        audio = folder.getChildFile ("Audio");
        root = folder.getChildFile ("Disk");
        audio.createDirectory();
        root.createDirectory();
    }

    /** A wav whose samples differ per channel and frame, so a misplaced sample shows. */
    static juce::File writeWav (const juce::File& file,
                                int channels,
                                int frames,
                                double rate = 48000.0,
                                int bits = 24,
                                int seed = 1)
    {
        /* The old file is deleted because a juce::FileOutputStream on an existing file writes at
           its end, which would leave stale data in front of the new wav. */
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
        /* When no writer can be made, an empty File is returned, and any read of it fails. */
        if (writer == nullptr)
            return {};
        /* At least one frame, so a request for 0 frames still makes a buffer; nothing is written
           then. */
        juce::AudioBuffer<float> buffer (channels, juce::jmax (1, frames));
        /* A sine whose speed grows with channel + seed, plus a small step pattern; e.g. frame 0,
           channel 0, seed 1 gives 0 + 0.001 * 1 = 0.001. The peak stays below 0.4 + 0.096 = 0.496. */
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c,
                                  i,
                                  0.4f * std::sin ((float) i * 0.01f * (float) (c + seed))
                                      + 0.001f * (float) ((i * 7 + c * 13 + seed) % 97));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    /** All samples of one channel of a wav file, as the 32-bit integers the export moves. */
    static std::vector<int> readChannel (const juce::File& file, int channel)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (AudioFile::CreateReader (file));
        /* Empty for an unreadable file or a channel the file does not have. */
        if (reader == nullptr || channel >= (int) reader->numChannels)
            return {};
        std::vector<int> samples ((size_t) reader->lengthInSamples);
        /* Only the asked channel has a destination; the others are null, and the last argument
           false means they are not filled with copies. */
        std::vector<int*> table (reader->numChannels, nullptr);
        table[(size_t) channel] = samples.data();
        reader->read (table.data(), (int) reader->numChannels, 0, (int) samples.size(), false);
        return samples;
    }

    static juce::int64 lengthOf (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (AudioFile::CreateReader (file));
        /* -1 marks a file that cannot be read. */
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    /* The song has a name and a length but no tracks; addTrack adds them. */
    std::unique_ptr<SongProject> makeSong (int model,
                                           const juce::String& name,
                                           double seconds,
                                           int rateCode = SampleRateCode::SR48000,
                                           int resolutionCode = ResolutionCode::Bits24)
    {
        auto song = std::make_unique<SongProject> (
            rateCode, resolutionCode, ProjectType::MultitrackSong, model);
        song->songName = name;
        song->durationSeconds = seconds;
        return song;
    }

    static void addTrack (SongProject& song,
                          int channel,
                          const juce::String& name,
                          const juce::File& file,
                          int sourceChannel = -1)
    {
        /* The other track settings are fixed, so tests vary only the channel, name, file and
           source channel. */
        song.addTrack (channel, name, -6.0f, false, 0.0f, file, {}, 6, sourceChannel);
    }

    /** Runs the task as the job pool would, on this thread. */
    void runTask (ExportTask& task)
    {
        task.started();
        task.run();
        task.finished();
    }

    void exportStarted (const ExportTask::Totals& totals) override { startedWith = totals; }

    void
    exportFinished (ExportTask&, const juce::String& t, const juce::StringArray& lines) override
    {
        title = t;
        report = lines;
    }

    /* Only counts the reports; subclasses replace it to cut a source or detach a mount at the
       first one. */
    void exportWriteThroughput (juce::int64, float) override { ++writeReports; }

    juce::File audio, root;
    ExportTask::Totals startedWith;
    juce::String title;
    juce::StringArray report;
    std::atomic<int> writeReports { 0 };
};
