/*
 * Exercises Exportjob_Playlist inside an ExportTask built on ExportFixture. makePlaylist builds a
 * PlaylistProject of songs, and each test queues one job with that project, the target .play file
 * and the songs' .set files. It then runs the task and checks the title and report lines the
 * fixture collected. One test reads the written file back with TargetPlaylist::load to confirm
 * that an existing file is overwritten with the list's name and entry order; the other blocks the
 * target folder so the failure must be reported.
 */
#include "export/Exportjob_Playlist.h"
#include "ExportFixture.h"
#include "library/PlaylistProject.h"
#include "target/TargetPlaylist.h"

class Exportjob_PlaylistTest : public ExportFixture
{
protected:
    // Each name becomes a 1.0 s DeviceModel::Orvex song, added in the given order, so the entry
    // order read back from the target can be compared with the input.
    std::unique_ptr<PlaylistProject> makePlaylist (const juce::StringArray& songNames)
    {
        auto list = std::make_unique<PlaylistProject> (ProjectType::Playlist,
                                                       folder.getChildFile ("Lists"));
        list->playlistName = "Friday";
        for (auto& name : songNames)
        {
            auto song = makeSong (DeviceModel::Orvex, name, 1.0);
            list->entries.add (new PlaylistEntry (*song, 1, 0));
        }
        return list;
    }
};

TEST_F (Exportjob_PlaylistTest, WritesThePlayFileInPlaceOfTheOldOne)
{
    auto list = makePlaylist ({ "Opener", "Closer" });
    auto playFile = root.getChildFile ("#PLAYLISTS/Friday.play");
    playFile.getParentDirectory().createDirectory();
    // The target already holds other content, so the test shows that the job replaces the file
    // instead of only creating it.
    playFile.replaceWithText ("an older playlist");
    juce::Array<juce::File> songs { root.getChildFile ("MultiTrack/Opener/Opener.set"),
                                    root.getChildFile ("MultiTrack/Closer/Closer.set") };

    ExportTask task (this);
    task.addJob (new Exportjob_Playlist (DeviceModel::Orvex, root, *list, playFile, songs));
    runTask (task);

    ASSERT_EQ (title, "Export operation successfully finished.") << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].startsWith ("{#F1}{#CD}- Playlist {#FI}Friday{#FD}: {#CG}Ok"))
        << report[0];
    auto back = TargetPlaylist::load (playFile, root);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->playlistName, "Friday");
    ASSERT_EQ (back->entries.size(), 2);
    EXPECT_EQ (back->entries[0]->name, "Opener");
    EXPECT_EQ (back->entries[1]->name, "Closer");
}

TEST_F (Exportjob_PlaylistTest, UnwritablePlaceIsReportedWithItsContext)
{
    auto list = makePlaylist ({ "Opener" });
    // A plain file stands where the #PLAYLISTS folder should be, so Friday.play cannot be created
    // under it.
    root.getChildFile ("#PLAYLISTS").replaceWithText ("a file where the folder belongs");
    auto playFile = root.getChildFile ("#PLAYLISTS/Friday.play");

    ExportTask task (this);
    task.addJob (new Exportjob_Playlist (DeviceModel::Orvex,
                                         root,
                                         *list,
                                         playFile,
                                         { root.getChildFile ("MultiTrack/Opener/Opener.set") }));
    runTask (task);

    // The title lacks "successfully" when a job failed, and the failure lands in the second report
    // line together with its code.
    EXPECT_EQ (title, "Export operation finished.");
    ASSERT_EQ (report.size(), 2);
    EXPECT_TRUE (report[1].contains ("(0x311)")) << report[1];
}
