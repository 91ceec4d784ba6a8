#pragma once

#include "MessagePump.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "export/ExportFixture.h"
#include "export/ExportPaths.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include "library/PlaylistProject.h"
#include "platform/PnPDetector.h"
#include "ui/AppContext.h"
#include "ui/PopupManager.h"

/** A real Project Library with Orvex enabled, an empty target folder chosen in the settings,
    the job pool, a drive detector on a mount table of its own, and a popup host: what the
    Export panel and the batch need around them. Songs are made on real wav files. */
class ExportPanelFixture : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        library = folder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
        Settings::setAudioLibraryPath (audio.getFullPathName());
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        Settings::setExportPanelSelectedDeviceType (DeviceModel::Orvex);
        Settings::setExportPanelSelectedTargetLocation (root.getFullPathName());
        // The device change is announced later: let it pass before anything listens.
        MessagePump::pump (150);

        mountTable = folder.getChildFile ("mountinfo");
        mountTable.replaceWithText ({});
        detector = std::make_unique<PnPDetector> (mountTable, folder.getChildFile ("labels"));
        host.setBounds (0, 0, 1200, 800);
        popups = std::make_unique<PopupManager> (host);
        popups->setFadesEnabled (false);
        jobs = std::make_unique<GlobalProgressThread>();
        collection = std::make_unique<AllProjectCollection>();
    }

    void TearDown() override
    {
        host.removeAllChildren();
        popups = nullptr;
        if (collection != nullptr)
            collection->shutdown();
        GlobalProgressThread::stopAllJobs();
        collection = nullptr;
        jobs = nullptr;
        detector = nullptr;
        MessagePump::pump (20);
        ExportFixture::TearDown();
    }

    juce::File songFolder() const
    {
        return LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::MultitrackSong);
    }

    /** An Orvex song of `tracks` tracks on one wav file each (every track reads its own file),
        over `units` synchronised units (the second unit's tracks start at channel 24). */
    juce::File addSong (const juce::String& name,
                        double seconds,
                        int tracks = 2,
                        int units = 1,
                        int rateCode = SampleRateCode::SR48000)
    {
        auto file = songFolder().getChildFile (name + ".songprj");
        file.getParentDirectory().createDirectory();
        auto song = createMultitrackSongProject (file, DeviceModel::Orvex);
        song->samplingRate = rateCode;
        song->syncUnits = units;
        song->durationSeconds = seconds;
        const auto rate = (double) sampleRateCodeToHz (rateCode);
        for (int unit = 0; unit < units; ++unit)
            for (int t = 0; t < tracks; ++t)
            {
                auto wav = writeWav (audio.getChildFile (name + "_" + juce::String (unit) + "_"
                                                         + juce::String (t) + ".wav"),
                                     1,
                                     (int) (seconds * rate),
                                     rate,
                                     24,
                                     t + 1);
                addTrack (*song, unit * 24 + t, "T" + juce::String (t + 1), wav);
            }
        EXPECT_EQ (song->save(), 0);
        return file;
    }

    juce::File addPlaylist (const juce::String& name, const juce::Array<juce::File>& songs)
    {
        auto folderOfLists =
            LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::Playlist);
        folderOfLists.createDirectory();
        PlaylistProject list (ProjectType::Playlist, folderOfLists);
        list.setPlaylistName (name);
        for (auto& song : songs)
            list.entries.add (new PlaylistEntry (song, 1, 0));
        EXPECT_EQ (list.save(), 0);
        return list.projectFile;
    }

    static void waitForIdle (const std::function<bool()>& alsoDone = nullptr)
    {
        // A new target is scanned 200 ms after it is set; plans follow the scan.
        MessagePump::pump (300);
        MessagePump::pumpUntil (
            [&] {
                return GlobalProgressThread::getInstance()->isIdle()
                       && (alsoDone == nullptr || alsoDone());
            },
            20000);
        MessagePump::pump (50);
    }

    struct Host final : public juce::Component
    {};

    juce::File library, mountTable;
    Host host;
    /** What a panel of the program would be given, from the fixture's parts. */
    AppContext& makeContext()
    {
        context.projects = collection.get();
        context.drives = detector.get();
        context.popups = popups.get();
        context.jobs = jobs.get();
        return context;
    }

    AppContext context;
    std::unique_ptr<PopupManager> popups;
    std::unique_ptr<GlobalProgressThread> jobs;
    std::unique_ptr<PnPDetector> detector;
    std::unique_ptr<AllProjectCollection> collection;
};
