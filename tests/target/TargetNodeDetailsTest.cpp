/*
 * Scans a real folder written by the fixture into an AllTargetCollection, looks up the node for
 * one file or folder, and checks what TargetNodeDetails::describe reports for it: its title,
 * label/value pairs read through valueOf, and the offersMixer and offersEdit flags. Expected sizes
 * are read from the file system itself, so the checks hold whatever bytes writeWav produces.
 */
#include "target/TargetNodeDetails.h"
#include "TargetFixture.h"
#include "target/AllTargetCollection.h"
#include <filesystem>
#include <gtest/gtest.h>

/** The details of a device disk's nodes, read headless from a real folder: what the Edit Target
    panel's inspector shows, worked out here from the files themselves. */
class TargetNodeDetailsTest : public TargetFixture
{
protected:
    // Sets the root and runs scanNow before each lookup, so the tree holds the files a test wrote
    // just before calling.
    TargetTreeNode* scanAndFind (const juce::File& file)
    {
        collection.setRoot (root.getFullPathName());
        collection.scanNow();
        return collection.getRootNode()->findNodeForFile (file);
    }

    static juce::int64 sizeOf (const juce::File& file)
    {
        // Measured through std::filesystem instead of juce, so the expected size does not come
        // from the same library calls as the size being checked.
        return (juce::int64) std::filesystem::file_size (file.getFullPathName().toStdString());
    }

    AllTargetCollection collection;
};

TEST_F (TargetNodeDetailsTest, AStereoFileTellsItsFormatLengthAndSizeFromTheDisk)
{
    auto hit = writeWav (root.getChildFile ("Music/Live/Hit.wav"), 2, 48000 * 65, 44100.0, 16);
    auto* node = scanAndFind (hit);
    ASSERT_NE (node, nullptr);
    auto details = TargetNodeDetails::describe (*node);
    EXPECT_EQ (details.title, "Stereo Song");
    EXPECT_EQ (details.valueOf ("Sample rate: "), "44.1 kHz");
    EXPECT_EQ (details.valueOf ("Resolution:"), "16-bit");
    // 48000 * 65 frames at 44.1 kHz last 70.7 seconds.
    EXPECT_EQ (details.valueOf ("Length: "), "01:10");
    EXPECT_EQ (details.valueOf ("Size: "), juce::File::descriptionOfSizeInBytes (sizeOf (hit)));
    // A plain stereo file offers neither the mixer nor the edit action.
    EXPECT_FALSE (details.offersMixer);
    EXPECT_FALSE (details.offersEdit);
}

TEST_F (TargetNodeDetailsTest, AFolderTellsTheSizeOfAllItHoldsAndAGoneNodeSaysItIsMissing)
{
    auto a = writeWav (root.getChildFile ("Music/Live/A.wav"), 2, 4800);
    auto b = writeWav (root.getChildFile ("Music/Live/B.wav"), 2, 9600);
    auto* folderNode = scanAndFind (a.getParentDirectory());
    ASSERT_NE (folderNode, nullptr);
    auto details = TargetNodeDetails::describe (*folderNode);
    EXPECT_EQ (details.title, "Live");
    // A folder's size is the sum of the files below it, here A.wav plus B.wav.
    EXPECT_EQ (details.valueOf ("Size: "),
               juce::File::descriptionOfSizeInBytes (sizeOf (a) + sizeOf (b)));

    auto* gone = collection.getRootNode()->findNodeForFile (b);
    ASSERT_NE (gone, nullptr);
    // The scan is not run again, so the node is flagged missing by hand once its file is gone;
    // describe must then name the full path under Missing.
    ASSERT_TRUE (b.deleteFile());
    gone->missing = true;
    EXPECT_EQ (TargetNodeDetails::describe (*gone).valueOf ("Missing: "), b.getFullPathName());
}
