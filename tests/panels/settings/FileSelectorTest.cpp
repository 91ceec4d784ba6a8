/*
 * Exercises the path chooser in a temporary folder that holds a subfolder "A" and no "Default"
 * folder. A listener records the path each time it is told of a change. The tests require that
 * choosing an existing folder notifies once, and that choosing it again or choosing a missing
 * folder notifies nothing. Typed text that names no folder must give way to the held path, and
 * reverting must create the default folder.
 */
#include "panels/settings/FileSelector.h"
#include <gtest/gtest.h>

namespace
{
struct ChangeCounter final : public FileSelector::Listener
{
    void fileSelectorChanged (FileSelector& selector) override { paths.add (selector.getPath()); }
    juce::StringArray paths;
};
} // namespace

class FileSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only yields an unused name, and creating "A" below it brings the folder
        // into being. "Default" is deliberately left absent so the revert test can watch it being
        // made.
        folder = juce::File::createTempFile ("plexa2-selector");
        folder.getChildFile ("A").createDirectory();
        selector = std::make_unique<FileSelector> (
            "Library: ", "Select the library.", folder.getChildFile ("Default").getFullPathName());
        selector->setBounds (0, 0, 500, FileSelector::preferredHeight);
        selector->addListener (&counter);
    }

    void TearDown() override
    {
        // The selector is reset before the folder is deleted, while it still holds a pointer to
        // counter, which is declared earlier and so outlives it.
        selector = nullptr;
        folder.deleteRecursively();
    }

    juce::File folder;
    ChangeCounter counter;
    std::unique_ptr<FileSelector> selector;
};

TEST_F (FileSelectorTest, ListenersHearOfEachNewFolderOnce)
{
    auto a = folder.getChildFile ("A").getFullPathName();
    EXPECT_TRUE (selector->choose (juce::File (a)));
    EXPECT_TRUE (selector->choose (juce::File (a))); // the same again: taken, nothing new
    EXPECT_FALSE (selector->choose (folder.getChildFile ("Missing")));
    // A relative path names no existing folder, so the label must fall back to the held path a,
    // and no notification may follow.
    selector->getPathLabel().setText ("relative/path", juce::sendNotificationSync);
    EXPECT_EQ (selector->getPathLabel().getText(), a);
    EXPECT_EQ (counter.paths, juce::StringArray { a });
    EXPECT_EQ (selector->getBrowseButton().getTooltip(), "Select the directory");
}

TEST_F (FileSelectorTest, RevertMakesTheDefaultFolderWhenItIsMissing)
{
    auto defaultFolder = folder.getChildFile ("Default");
    ASSERT_FALSE (defaultFolder.exists());
    selector->revertToDefault();
    EXPECT_TRUE (defaultFolder.isDirectory());
    EXPECT_EQ (selector->getPath(), defaultFolder.getFullPathName());
    EXPECT_EQ (counter.paths, juce::StringArray { defaultFolder.getFullPathName() });
}
