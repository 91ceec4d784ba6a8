/*
 * Builds a sample setup for trying plexa2-cli. runDemo creates ProjectLib, AudioLib and Disk
 * inside a new or empty folder, points the in-memory settings at the first two, and fills them
 * with songs whose tracks are generated tones. writeTone writes each wav, and makeSong and
 * makeStereoSong write their tracks and then save the project; a playlist, a copied stereo file
 * and an export of one song onto Disk follow. A failed write does not stop the run: every failed
 * path is gathered in one list, which decides the exit status and the report, given as JSON or as
 * text with suggested commands.
 */
#include "CliCommands.h"
#include "CliText.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPaths.h"
#include "export/ExportTask.h"
#include "export/Exportjob_Song.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** A few seconds of a tone (its pitch tells the tracks apart), with optional cue markers. */
bool writeTone (const juce::File& file,
                int channels,
                double rate,
                int bits,
                double seconds,
                double pitch,
                const juce::Array<int>& markers = {})
{
    // Creates the whole folder chain, such as the song's folder under the model's folder, before
    // the writer opens the file.
    file.getParentDirectory().createDirectory();
    // Any earlier file is removed, so the new wav starts at byte 0 rather than after old content.
    file.deleteFile();
    juce::StringPairArray metadata;
    // Markers {48000, 240000} give NumCuePoints 2, cue 0 with identifier 1 at offset 48000, and
    // cue 1 with identifier 2 at offset 240000; offsets count sample frames.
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
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, metadata, 0));
    if (writer == nullptr)
        return false;
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, frames);
    // Channel c sounds at pitch × (c + 1) with an amplitude of 0.3, so a stereo tone at 220 Hz has
    // 220 Hz on the left and 440 Hz on the right.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c,
                              i,
                              0.3f
                                  * (float) std::sin (juce::MathConstants<double>::twoPi * pitch
                                                      * (c + 1) * i / rate));
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// One track of a demo song. channel is the number passed to addTrack, a fileRate of 0 means the
// song's own rate, and markers are cue offsets in frames of the file.
struct DemoTrack
{
    int channel;
    const char* name;
    double fileRate;
    juce::Array<int> markers;
};

std::unique_ptr<SongProject> makeSong (const juce::File& audioLib,
                                       int model,
                                       const juce::String& libraryFolder,
                                       const juce::String& name,
                                       int rateCode,
                                       int resolutionCode,
                                       int units,
                                       const std::vector<DemoTrack>& tracks,
                                       double seconds,
                                       juce::StringArray& failures)
{
    auto song = std::make_unique<SongProject> (
        rateCode, resolutionCode, ProjectType::MultitrackSong, model);
    song->songName = name;
    song->syncUnits = units;
    song->durationSeconds = seconds;
    auto audioFolder =
        audioLib.getChildFile (deviceModelToLibraryFolderName (model)).getChildFile (name);
    song->audioFolder = audioFolder;
    // The pitch rises by a quarter for each track (110, 137.5, 171.875 Hz and so on), so the
    // tracks can be told apart by ear.
    double pitch = 110.0;
    for (auto& t : tracks)
    {
        auto file = audioFolder.getChildFile (juce::String (t.name) + ".wav");
        // A track with its own fileRate is written at that rate instead of the song's: the
        // Ballad's Strings track is 48000 Hz in a 44100 Hz song.
        auto rate = t.fileRate > 0 ? t.fileRate : (double) sampleRateCodeToHz (rateCode);
        // Each track is written in mono at the song's resolution. A failed write is recorded, but
        // the track is still added, so the project is saved in any case.
        if (! writeTone (
                file, 1, rate, resolutionCodeToBits (resolutionCode), seconds, pitch, t.markers))
            failures.add (file.getFullPathName());
        pitch *= 1.25;
        auto& track = song->addTrack (t.channel, t.name, -6.0f, false, 0.0f, file, {}, 6, -1);
        track.setAudioFile (AudioFile::Load (file));
    }
    // A song with a libraryFolder, such as "Live", goes into that subfolder of the model's
    // section; with an empty libraryFolder it is saved at the section's top.
    auto section = LibraryPaths::getSectionFolder (model, ProjectType::MultitrackSong);
    // Absolute audio paths: the demo's songs play from wherever the settings point the libraries.
    if (song->saveAs (libraryFolder.isEmpty() ? section : section.getChildFile (libraryFolder),
                      false)
        != FileResult::Success)
        failures.add (song->projectFile.getFullPathName());
    // The song is returned even after failures, so the caller can still build the playlist and the
    // export from it.
    return song;
}

std::unique_ptr<SongProject> makeStereoSong (const juce::File& audioLib,
                                             const juce::String& name,
                                             double seconds,
                                             juce::StringArray& failures)
{
    // A single 44100 Hz, 16-bit stereo wav is the song's only track. The project goes into the
    // stereo songs folder rather than a model section.
    auto file = audioLib.getChildFile ("Stereo").getChildFile (name + ".wav");
    if (! writeTone (file, 2, 44100.0, 16, seconds, 220.0))
        failures.add (file.getFullPathName());
    auto song = std::make_unique<SongProject> (SampleRateCode::SR44100,
                                               ResolutionCode::Bits16,
                                               ProjectType::StereoSong,
                                               DeviceModel::StereoSongs);
    song->songName = name;
    song->durationSeconds = seconds;
    auto& track = song->addTrack (0, name, 0.0f, false, 0.0f, file, {}, 6, -1);
    track.setAudioFile (AudioFile::Load (file));
    if (song->saveAs (LibraryPaths::getStereoSongsFolder(), false) != FileResult::Success)
        failures.add (song->projectFile.getFullPathName());
    return song;
}
} // namespace

int runDemo (CliContext& cli)
{
    // Options are checked before the argument count, so a stray option is reported by name. This
    // check also fails when a common option was malformed.
    if (! cli.checkNoOptionsLeft())
        return CliContext::exitBadInput;
    if (cli.getArgs().size() != 1)
    {
        CliContext::err ("plexa2-cli: demo DIR (a new or empty folder)");
        return CliContext::exitBadInput;
    }
    auto dir = CliContext::fileFromArgument (cli.getArgs()[0]);
    // A missing folder or an empty one is accepted. A file, or a folder with anything in it, is
    // refused, so the demo never mixes with existing content.
    if (dir.exists()
        && (! dir.isDirectory()
            || dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0))
    {
        CliContext::err ("plexa2-cli: " + dir.getFullPathName() + " is not an empty folder");
        return CliContext::exitBadInput;
    }
    auto projectLib = dir.getChildFile ("ProjectLib"), audioLib = dir.getChildFile ("AudioLib"),
         disk = dir.getChildFile ("Disk");
    for (auto& f : { projectLib, audioLib, disk })
    {
        if (! f.createDirectory().wasOk())
        {
            CliContext::err ("plexa2-cli: cannot create the folder "
                             + CliText::escape (f.getFullPathName()));
            return CliContext::exitBadInput;
        }
    }
    juce::StringArray failures;
    Settings::setProjectLibraryPath (projectLib.getFullPathName());
    Settings::setAudioLibraryPath (audioLib.getFullPathName());

    using D = DemoTrack;
    // Opener is an 8-second Orvex song at 48000 Hz and 24 bits in the Live folder. The markers on
    // its Keys track fall at 1 and 5 seconds.
    auto opener = makeSong (audioLib,
                            DeviceModel::Orvex,
                            "Live",
                            "Opener",
                            SampleRateCode::SR48000,
                            ResolutionCode::Bits24,
                            1,
                            { D { 0, "Kick", 0, {} },
                              D { 1, "Snare", 0, {} },
                              D { 2, "Bass", 0, {} },
                              D { 3, "Keys", 0, { 48000, 240000 } } },
                            8.0,
                            failures);
    auto ballad = makeSong (audioLib,
                            DeviceModel::Orvex,
                            "Live",
                            "Ballad",
                            SampleRateCode::SR44100,
                            ResolutionCode::Bits24,
                            1,
                            { D { 0, "Piano", 0, {} }, D { 1, "Strings", 48000.0, {} } },
                            6.0,
                            failures);
    // Big Room uses channels 24 and 25 and a syncUnits of 2, and the printed hints export it with
    // --unit 2.
    auto bigRoom = makeSong (audioLib,
                             DeviceModel::Orvex,
                             "",
                             "Big Room",
                             SampleRateCode::SR48000,
                             ResolutionCode::Bits24,
                             2,
                             { D { 0, "Drums", 0, {} },
                               D { 1, "Bass", 0, {} },
                               D { 24, "Choir", 0, {} },
                               D { 25, "Brass", 0, {} } },
                             5.0,
                             failures);
    auto rehearsal =
        makeSong (audioLib,
                  DeviceModel::QuenB,
                  "",
                  "Rehearsal",
                  SampleRateCode::SR44100,
                  ResolutionCode::Bits16,
                  1,
                  { D { 0, "Click", 0, {} }, D { 1, "Guitar", 0, {} }, D { 2, "Vocal", 0, {} } },
                  5.0,
                  failures);
    auto midi = audioLib.getChildFile ("QuenB/Rehearsal/Rehearsal.mid");
    juce::MidiFile midiFile;
    // The file holds a single quarter note: note 60 on channel 1 at velocity 100, from tick 0 to
    // tick 96, with 96 ticks per quarter note.
    midiFile.setTicksPerQuarterNote (96);
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    sequence.addEvent (juce::MidiMessage::noteOff (1, 60), 96);
    midiFile.addTrack (sequence);
    if (juce::FileOutputStream out (midi); out.openedOk())
        midiFile.writeTo (out);
    // The MIDI file and its length are set after makeSong has already saved the project, so the
    // project is saved again to keep them.
    rehearsal->midiFile = midi;
    rehearsal->midiDuration = 4.0;
    rehearsal->save (false);
    // Nothing later refers to Sketch or Wide; only their files are kept. Wide spreads its tracks
    // over channels 0, 10, 20 and 30.
    makeSong (audioLib,
              DeviceModel::QuenA,
              "",
              "Sketch",
              SampleRateCode::SR48000,
              ResolutionCode::Bits24,
              1,
              { D { 0, "Left", 0, {} }, D { 1, "Right", 0, {} } },
              4.0,
              failures);
    makeSong (audioLib,
              DeviceModel::Zentrix,
              "",
              "Wide",
              SampleRateCode::SR48000,
              ResolutionCode::Bits24,
              1,
              { D { 0, "One", 0, {} },
                D { 10, "Eleven", 0, {} },
                D { 20, "TwentyOne", 0, {} },
                D { 30, "ThirtyOne", 0, {} } },
              4.0,
              failures);
    auto intro = makeStereoSong (audioLib, "Intro", 4.0, failures);
    makeStereoSong (audioLib, "Outro", 3.0, failures);

    // The playlist is saved in the Orvex playlist section, and it mixes the stereo song Intro with
    // two Orvex multitrack songs.
    PlaylistProject friday (
        ProjectType::Playlist,
        LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist));
    friday.setPlaylistName ("Friday");
    friday.entries.add (new PlaylistEntry (*intro, 1, 0));
    friday.entries.add (new PlaylistEntry (*opener, 2, 5));
    friday.entries.add (new PlaylistEntry (*ballad, 1, 0));
    if (friday.save() != FileResult::Success)
        failures.add (friday.projectFile.getFullPathName());

    // A stereo song the device holds already.
    auto outro = audioLib.getChildFile ("Stereo/Outro.wav");
    auto diskOutro = disk.getChildFile (DeviceFolder::music).getChildFile ("Outro.wav");
    if (! diskOutro.getParentDirectory().createDirectory().wasOk()
        || ! outro.copyFileTo (diskOutro))
        failures.add (diskOutro.getFullPathName());

    // Content already on the disk: the opener as the device holds it, so a plan shows a Quick
    // Export for it.
    ExportTask task (nullptr);
    task.addJob (
        new Exportjob_Song (DeviceModel::Orvex,
                            *opener,
                            ExportPaths::getSongTargetFile (disk, DeviceModel::Orvex, *opener),
                            false,
                            0));
    task.started();
    task.run();
    task.finished();
    if (task.hasFailed())
        for (auto& line : task.getReport())
            failures.add (line);

    // Only a demo whose every file was written is reported as created.
    const bool ok = failures.isEmpty();
    // With --json, one object carries ok, the folders and the failed paths. A failure still exits
    // with exitItemFailed.
    if (cli.wantsJson())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ok", ok);
        o->setProperty ("folder", dir.getFullPathName());
        o->setProperty ("projectLib", projectLib.getFullPathName());
        o->setProperty ("audioLib", audioLib.getFullPathName());
        o->setProperty ("disk", disk.getFullPathName());
        juce::Array<juce::var> errors;
        for (auto& f : failures)
            errors.add (f);
        o->setProperty ("errors", errors);
        CliContext::out (juce::JSON::toString (juce::var (o)));
        return ok ? CliContext::exitOk : CliContext::exitItemFailed;
    }
    if (! ok)
    {
        CliContext::err ("plexa2-cli: the demo in " + CliText::escape (dir.getFullPathName())
                         + " is incomplete; these could not be written:");
        for (auto& f : failures)
            CliContext::err ("  " + CliText::escape (f));
        return CliContext::exitItemFailed;
    }
    // --quiet drops only these hints; a complete demo still exits with exitOk.
    if (! cli.isQuiet())
    {
        // Each hint passes both libraries, quoted for the shell, because a new run reads the
        // user's settings again rather than these in-memory values.
        auto lib = projectLib.getFullPathName().quoted() + " --audio-lib "
                   + audioLib.getFullPathName().quoted();
        CliContext::out ("Demo created in " + dir.getFullPathName());
        CliContext::out ("Try:");
        CliContext::out ("  plexa2-cli --project-lib " + lib + " scan-library");
        CliContext::out (
            "  plexa2-cli --project-lib " + lib + " plan --target "
            + disk.getFullPathName().quoted()
            + " --model orvex \"Orvex/Multitrack Songs/Live/Opener.songprj\" \"Orvex/Multitrack Songs/Live/Ballad.songprj\" \"Orvex/Playlists/Friday.playlistprj\"");
        CliContext::out ("  plexa2-cli --project-lib " + lib + " export --target "
                         + disk.getFullPathName().quoted()
                         + " --model orvex --unit 2 \"Orvex/Multitrack Songs/Big Room.songprj\"");
        CliContext::out ("  plexa2-cli --project-lib " + lib + " export --target "
                         + disk.getFullPathName().quoted()
                         + " --model quen-b \"QuenB/Multitrack Songs/Rehearsal.songprj\"");
        CliContext::out ("  plexa2-cli scan-target " + disk.getFullPathName().quoted());
    }
    return CliContext::exitOk;
}
