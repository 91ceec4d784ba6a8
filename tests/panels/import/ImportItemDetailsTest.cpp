/*
 * Tests the details the import panel lists for a selected source item, over ImportFixture's disk
 * and libraries. Each test writes songs or WAV files, finds their nodes, and gives
 * ImportItemDetails a set of choices and an item. It then reads the lines back by caption. The
 * tests set choices and item in either order, and later changes to either, or to the
 * project-library flag, must refresh the lines.
 */
#include "panels/import/ImportItemDetails.h"
#include "import/ImportFixture.h"
#include "target/AllTargetCollection.h"

/** The details of device content as the Import panel shows them, over a disk, a Project Library
    and an Audio File Library in a temporary folder. */
class ImportItemDetailsTest : public ImportFixture
{
protected:
    ImportItemDetails::Choices choices (int syncMode = 0, bool toLibrary = true) const
    {
        // Session "Gig", the fixture's audio library, the sync unit mode and whether a library
        // project is written.
        return { "Gig", audioLib, syncMode, toLibrary };
    }

    /** The song's set file names a MIDI file, which the folder may or may not hold. */
    static void nameMidiFile (const juce::File& setFile, const juce::String& name)
    {
        // The element is inserted just before the first playback_type tag. A set file without that
        // tag is rewritten unchanged.
        setFile.replaceWithText (setFile.loadFileAsString().replace (
            "<playback_type>", "<midi_file>" + name + "</midi_file><playback_type>"));
    }

    // Captions are collected in display order, so tests can compare the whole layout.
    static juce::StringArray captionsOf (const ImportItemDetails& details)
    {
        juce::StringArray captions;
        for (auto& line : details.getLines())
            captions.add (line.caption);
        return captions;
    }
};

TEST_F (ImportItemDetailsTest, MultitrackSongShowsItsFactsMarkersAndWhereTheImportWrites)
{
    auto set = writeOrvexSong ("Live", "Song", 3, { 9600 }, 24, { 2400, 7200 });
    nameMidiFile (set, "click.mid");
    auto node = songNode (set);
    ASSERT_NE (node, nullptr);

    ImportItemDetails details;
    details.setChoices (choices());
    details.setItem (node);

    const juce::StringArray expectedCaptions { "Type: ",
                                               "Sample rate: ",
                                               "Resolution: ",
                                               "Track count: ",
                                               "Length: ",
                                               "Size (including related items): ",
                                               "Modification date: ",
                                               "MIDI file: ",
                                               "Markers: ",
                                               "  [1]: ",
                                               "  [2]: ",
                                               "Import location",
                                               "Audio Directory:",
                                               "Project:" };
    // Joining with "|" compares the whole list at once, so a missing, extra or reordered caption
    // fails in one message.
    EXPECT_EQ (captionsOf (details).joinIntoString ("|"), expectedCaptions.joinIntoString ("|"));
    EXPECT_EQ (details.getValue ("Type: "), "Multitrack Song");
    EXPECT_EQ (details.getValue ("Track count: "), "3");
    // click.mid is named in the set file but is not on disk yet, so the line reports it missing.
    EXPECT_EQ (details.getValue ("MIDI file: "), "Missing MIDI file");
    EXPECT_EQ (details.getValue ("  [1]: "), "2400");
    EXPECT_EQ (details.getValue ("  [2]: "), "7200");
    // The size counts the set file plus its segment file Song(0001).wav.
    EXPECT_EQ (details.getValue ("Size (including related items): "),
               juce::File::descriptionOfSizeInBytes (
                   set.getSize() + set.getSiblingFile ("Song(0001).wav").getSize()));
    // Audio goes under the session, the song's folder and its name, while the project goes under
    // the Orvex multitrack songs folder of the project library.
    EXPECT_EQ (details.getValue ("Audio Directory:"),
               audioLib.getChildFile ("Gig/Live/Song").getFullPathName());
    EXPECT_EQ (
        details.getValue ("Project:"),
        projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song.songprj").getFullPathName());

    // The MIDI file appears: its name is shown; without the library project no project line.
    set.getSiblingFile ("click.mid").replaceWithText ("MThd");
    // Changing this choice rebuilds the lines, which also picks up the MIDI file written just
    // before.
    details.setImportToProjectLibrary (false);
    EXPECT_EQ (details.getValue ("MIDI file: "), "click.mid");
    EXPECT_EQ (details.getValue ("Project:"), "-");
}

TEST_F (ImportItemDetailsTest, SlaveUnitOfASyncGroupGoesToItsOwnFolderInTheRedundantMode)
{
    // The last argument writes the song as unit Slave2 of a sync group.
    auto set = writeOrvexSong ("Live", "Song", 2, { 4800 }, 24, {}, "Slave2");
    auto node = songNode (set);
    ASSERT_NE (node, nullptr);
    ImportItemDetails details;
    details.setItem (node);

    // In mode 2 the unit name is appended to both the audio folder and the project name.
    details.setChoices (choices (2));
    EXPECT_EQ (details.getValue ("Target Device: "), "Orvex");
    EXPECT_EQ (details.getValue ("Audio Directory:"),
               audioLib.getChildFile ("Gig/Live/Song_Slave2").getFullPathName());
    EXPECT_EQ (details.getValue ("Project:"),
               projectLib.getChildFile ("Orvex/Multitrack Songs/Live/Song_Slave2.songprj")
                   .getFullPathName());

    details.setChoices (choices (1));
    EXPECT_EQ (details.getValue ("Audio Directory:"),
               audioLib.getChildFile ("Gig/Live/Song").getFullPathName())
        << "the stacked mode merges every unit into one song";

    // A group song whose model the disk does not tell asks for it.
    node->modelKnown = false;
    node->model = 0;
    details.setItem (node);
    auto* combo = details.getDeviceTypeCombo();
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getComponentID(), "CMB_SELDEVTYP");
    int told = 0;
    details.onDeviceTypeChanged = [&] { ++told; };
    // A synchronous notification runs the callback before the next line. Choosing sets the node's
    // model, shows its display name and removes the combo.
    combo->setSelectedId (DeviceModel::Zentrix, juce::sendNotificationSync);
    EXPECT_EQ (told, 1);
    EXPECT_EQ (node->model, DeviceModel::Zentrix);
    EXPECT_EQ (details.getValue ("Target Device: "), "Zen-trix");
    EXPECT_EQ (details.getDeviceTypeCombo(), nullptr);
}

TEST_F (ImportItemDetailsTest, FolderAndStereoSongLines)
{
    auto wav = writeWav (root.getChildFile ("Music/Intro.wav"), 2, 48000);
    AllTargetCollection collection;
    collection.setRoot (root.getFullPathName());
    collection.scanNow();
    // The root holds the Music folder that the WAV was written into.
    auto music = collection.getRootNode();
    ASSERT_NE (music, nullptr);
    auto stereo = music->findNodeForFile (wav);
    ASSERT_NE (stereo, nullptr);

    ImportItemDetails details;
    details.setChoices (choices());
    details.setItem (music);
    EXPECT_EQ (details.getValue ("Type: "), "Folder");
    // The root has no files of its own and one subfolder, yet its size equals the WAV's, so the
    // size counts nested content.
    EXPECT_EQ (details.getValue ("File count: "), "0");
    EXPECT_EQ (details.getValue ("Sub-folder count: "), "1");
    EXPECT_EQ (details.getValue ("Size: "), juce::File::descriptionOfSizeInBytes (wav.getSize()));

    details.setItem (stereo);
    EXPECT_EQ (details.getValue ("Type: "), "Stereo Song");
    EXPECT_EQ (details.getValue ("Track count: "), "2");
    EXPECT_EQ (details.getValue ("Length: "), "00:01");
    // A stereo song's audio goes under Stereo, then the session, then the file name. Its project
    // goes under Stereo Songs without a model folder.
    EXPECT_EQ (details.getValue ("Audio File:"),
               audioLib.getChildFile ("Stereo/Gig/Intro.wav").getFullPathName());
    EXPECT_EQ (details.getValue ("Project:"),
               projectLib.getChildFile ("Stereo Songs/Intro.songprj").getFullPathName());
}
