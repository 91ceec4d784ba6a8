#pragma once

#include "audio/AudioTestHelpers.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "core/SettingsFixture.h"
#include "core/UserPrompts.h"
#include "core/Vocabulary.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "library/SongProject.h"
#include "ui/WidgetWindow.h"

/** Records the messages the panels show; questions get "no". */
struct RecordingPrompts final : public UserPrompts
{
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        shown.add (title + ": " + text);
    }

    bool confirm (const juce::String& title,
                  const juce::String& text,
                  const juce::String&,
                  const juce::String&) override
    {
        shown.add (title + ": " + text);
        return false;
    }

    juce::StringArray shown;
};

/** A Project Library and an Audio File Library of their own, with Orvex enabled and its settings
    attached, for the tests of the Home panel and its parts. The songs are written by the tests
    with real wav files; scan() reads the library as the program would. */
class PanelLibraryFixture : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        root = juce::File::createTempFile ("plexa2-panels");
        root.createDirectory();
        properties.setStorageParameters (SettingsFixture::optionsFor (root));
        Settings::attachPropertiesHolder (&properties);
        library = root.getChildFile ("ProjectLib");
        audioLibrary = root.getChildFile ("AudioLib");
        library.createDirectory();
        audioLibrary.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
        Settings::setAudioLibraryPath (audioLibrary.getFullPathName());
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        // The change is announced asynchronously: let it pass before the collection listens.
        MessagePump::pump (50);
        songs = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::MultitrackSong);
        playlists = LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
        songs.createDirectory();
        playlists.createDirectory();
        UserPrompts::install (&prompts);
        jobs = std::make_unique<GlobalProgressThread>();
        collection = std::make_unique<AllProjectCollection>();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        MessagePump::pump (20);
        host.removeAllChildren();
        destroyPanels();
        if (collection != nullptr)
            collection->shutdown();
        collection = nullptr;
        GlobalProgressThread::stopAllJobs();
        MessagePump::pump (20);
        jobs = nullptr;
        UserPrompts::install (nullptr);
        WidgetWindow::TearDown();
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        root.deleteRecursively();
    }

    /** Deletes what the test built on the collection, before the collection goes. */
    virtual void destroyPanels() {}

    /** A mono 48 kHz wav of a tenth of a second. */
    static juce::File writeTrackFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (audiotest::writeWav (file, 48000.0, 1, 4800, [] (int, juce::int64 i) {
            return (float) std::sin ((double) i * 0.05) * 0.5f;
        }));
        return file;
    }

    struct Track
    {
        int channel;
        juce::String name;
        juce::File file;
    };

    /** Saves a song of the type into the folder. Tracks whose file exists are recorded as
        checked by the library at the file's time, as a scan leaves them. */
    static std::unique_ptr<SongProject> writeSong (const juce::File& folder,
                                                   const juce::String& name,
                                                   const std::vector<Track>& tracks,
                                                   int type = ProjectType::MultitrackSong,
                                                   int units = 1)
    {
        folder.createDirectory();
        const auto model =
            type == ProjectType::StereoSong ? DeviceModel::StereoSongs : DeviceModel::Orvex;
        auto song = std::make_unique<SongProject> (
            SampleRateCode::SR48000, ResolutionCode::Bits24, type, model);
        song->songName = name;
        song->syncUnits = units;
        song->durationSeconds = 0.1;
        for (auto& t : tracks)
            song->addTrack (t.channel,
                            t.name,
                            0.0f,
                            false,
                            0.0f,
                            t.file,
                            juce::Time (LibraryPaths::getModificationMs (t.file)),
                            SampleRateCode::SR48000,
                            -1);
        EXPECT_EQ (song->saveAs (folder, false), 0);
        return song;
    }

    static void writePlaylist (const juce::String& name,
                               const std::vector<const SongProject*>& entries)
    {
        PlaylistProject list (
            ProjectType::Playlist,
            LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist));
        list.setPlaylistName (name);
        for (auto* song : entries)
            list.entries.add (new PlaylistEntry (*song, 1, 0));
        EXPECT_EQ (list.save(), 0);
    }

    void scan()
    {
        collection->scanNow();
        MessagePump::pump (50);
    }

    juce::File root, library, audioLibrary, songs, playlists;
    juce::ApplicationProperties properties;
    RecordingPrompts prompts;
    std::unique_ptr<GlobalProgressThread> jobs;
    std::unique_ptr<AllProjectCollection> collection;
};
