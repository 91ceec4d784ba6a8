/*
 * Checks two target view parts against data built by hand. The song list made from a
 * TargetPlaylist marks entries whose resolved file is absent. The device selection reports the
 * model chosen in its combo, goes back to the model it was built with when reset is clicked, and
 * calls onChange for each change.
 */
#include "panels/target/ViewPortTarget.h"
#include "core/Vocabulary.h"
#include <gtest/gtest.h>

TEST (ViewPortTargetTest, ADevicePlaylistMarksTheSongsThatAreNotOnTheDisk)
{
    // createTempFile only names an unused path; createDirectory turns it into the disk folder, and
    // present.create() makes the MUSIC folder along with the empty file.
    const auto disk = juce::File::createTempFile ("plexa2-disk");
    ASSERT_TRUE (disk.createDirectory());
    const auto present = disk.getChildFile ("MUSIC/Intro.wav");
    ASSERT_TRUE (present.create());

    TargetPlaylist::Ptr playlist (new TargetPlaylist());
    for (auto [name, file] : { std::pair<const char*, juce::File> { "Intro", present },
                               { "Gone", disk.getChildFile ("MUSIC/Gone.wav") } })
    {
        auto* entry = playlist->entries.add (new TargetPlaylistEntry (*playlist));
        entry->name = name;
        entry->resolvedFile = file;
        entry->durationSeconds = 65.0;
    }

    ViewPort_TargetSonglist list (playlist);
    ASSERT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getRow (0)->getCellText (0), "Intro");
    // Column 3 holds the missing mark: empty for Intro, whose file exists, and set for Gone, whose
    // file was never created.
    EXPECT_EQ (list.getRow (0)->getCellText (3), "");
    EXPECT_EQ (list.getRow (1)->getCellText (3), "Missing Song");
    disk.deleteRecursively();
}

TEST (ViewPortTargetTest, ResetGivesBackTheDeviceTheSourceNamed)
{
    ViewPort_TargetDeviceSelection selection (DeviceModel::Orvex);
    juce::Array<int> told;
    selection.onChange = [&told] (int model) { told.add (model); };
    EXPECT_EQ (selection.getSelectedModel(), DeviceModel::Orvex);

    // Id 100 is the combo's Unknown item, which reads back as model 0.
    selection.getChoice().setSelectedId (100, juce::sendNotificationSync); // "Unknown"
    EXPECT_EQ (selection.getSelectedModel(), 0);
    selection.getResetButton().triggerClick();
    // Gives the click's messages time to be handled before the model and the told list are
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (selection.getSelectedModel(), DeviceModel::Orvex);
    EXPECT_EQ (told, (juce::Array<int> { 0, DeviceModel::Orvex }));
    EXPECT_EQ (selection.getResetButton().getTooltip(),
               "Reset the value provided by the source file.");

    // A source without a known device starts at "Unknown".
    ViewPort_TargetDeviceSelection unknown (0);
    EXPECT_EQ (unknown.getChoice().getText(), "Unknown");
}
