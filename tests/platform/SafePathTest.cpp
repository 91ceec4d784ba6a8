/*
 * Tests path operations that stay inside a root folder: creating folders, checking a path, and
 * removing files, empty folders or whole trees. Each refuses to pass through a symbolic link or to
 * leave the root. Every test gets a root holding Music/Song and an outside folder whose contents
 * are snapshotted at setup, and comparing that snapshot afterwards proves nothing outside changed.
 * A result carries ok, a reason and, where a link stopped it, the path of that link.
 */
#include "platform/SafePath.h"
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

/** A root folder with content, and a folder outside it that links below the root lead to. */
class SafePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = juce::File::createTempFile ("plexa2-safepath");
        root = top.getChildFile ("root");
        outside = top.getChildFile ("outside");
        ASSERT_TRUE (root.getChildFile ("Music/Song").createDirectory().wasOk());
        ASSERT_TRUE (outside.getChildFile ("deep").createDirectory().wasOk());
        outside.getChildFile ("keep.wav").replaceWithText ("precious");
        outside.getChildFile ("deep/also.txt").replaceWithText ("precious too");
        // Taken after the outside content is written, so any later change to it shows up in the
        // comparison.
        before = snapshot (outside);
    }

    void TearDown() override { top.deleteRecursively(); }

    /** A symbolic link at root/relative leading to `to`. */
    juce::File linkAt (const juce::String& relative, const juce::File& to)
    {
        auto link = root.getChildFile (relative);
        link.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_EQ (::symlink (to.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()),
                   0);
        return link;
    }

    /** Every file and folder below `dir` with its content, links not followed. */
    static std::map<juce::String, juce::String> snapshot (const juce::File& dir)
    {
        std::map<juce::String, juce::String> entries;
        // Links are not followed, so a link inside the outside folder would not pull in anything
        // beyond it.
        for (const auto& e : juce::RangedDirectoryIterator (dir,
                                                            true,
                                                            "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
            entries[e.getFile().getRelativePathFrom (dir)] =
                e.isDirectory() ? juce::String ("<dir>") : e.getFile().loadFileAsString();
        return entries;
    }

    juce::File top, root, outside;
    std::map<juce::String, juce::String> before;
};

TEST_F (SafePathTest, CreatesMissingFoldersBelowTheRoot)
{
    auto folder = root.getChildFile ("Music/Song/Part1/Deeper");
    auto outcome = SafePath::createFolder (root, folder);
    EXPECT_TRUE (outcome.ok) << outcome.reason;
    EXPECT_TRUE (folder.isDirectory());
    // Creating a folder that already exists, or the root itself, still succeeds.
    EXPECT_TRUE (SafePath::createFolder (root, folder).ok); // already there
    EXPECT_TRUE (SafePath::createFolder (root, root).ok);
}

TEST_F (SafePathTest, CreatesAMissingRootAsGiven)
{
    auto newRoot = top.getChildFile ("fresh/lib");
    // The root does not exist yet and is created along with a/b.
    EXPECT_TRUE (SafePath::createFolder (newRoot, newRoot.getChildFile ("a/b")).ok);
    EXPECT_TRUE (newRoot.getChildFile ("a/b").isDirectory());
}

/** A link somewhere on the way (`link`), and a path through or at it (`path`). */
struct LinkCase
{
    const char* name;
    const char* link;
    const char* path;
};

void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.name; }

// The link sits at the folder itself, at its parent, or just below the root. In every case the
// path leads into the outside folder.
const LinkCase linkCases[] = {
    { "TheFolderItself", "Music/Song/Gig", "Music/Song/Gig" },
    { "ItsParent", "Music/Song/Gig", "Music/Song/Gig/Sub" },
    { "NearTheRoot", "Elsewhere", "Elsewhere/Song/Gig" },
};

class SafePathLinkTest : public SafePathTest, public ::testing::WithParamInterface<LinkCase>
{};

TEST_P (SafePathLinkTest, NeitherCreationNorRemovalGoesThroughTheLink)
{
    auto link = linkAt (GetParam().link, outside);
    auto path = root.getChildFile (GetParam().path);

    // at names the link found on the way, not the requested folder.
    auto created = SafePath::createFolder (root, path.getChildFile ("New"));
    EXPECT_FALSE (created.ok);
    EXPECT_EQ (created.at, link) << created.reason;
    EXPECT_TRUE (created.reason.contains ("symbolic link")) << created.reason;

    auto checked = SafePath::check (root, path.getChildFile ("file.wav"));
    EXPECT_FALSE (checked.ok);
    EXPECT_EQ (checked.at, link);

    auto removed = SafePath::remove (root, path);
    EXPECT_FALSE (removed.ok);
    EXPECT_EQ (removed.at, link);
    // Through the link, these paths reach the real keep.wav and deep in the outside folder.
    EXPECT_FALSE (SafePath::removeFile (root, path.getChildFile ("keep.wav")).ok);
    EXPECT_FALSE (SafePath::removeEmptyFolder (root, path.getChildFile ("deep")).ok);

    EXPECT_EQ (snapshot (outside), before) << "the folder the link leads to was changed";
    // The link itself is not removed either.
    EXPECT_TRUE (link.isSymbolicLink());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SafePathLinkTest,
                          ::testing::ValuesIn (linkCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SafePathTest, RemovesATreeAndOnlyTheLinksInsideIt)
{
    auto song = root.getChildFile ("Music/Song");
    song.getChildFile ("Song(0001).wav").replaceWithText ("audio");
    song.getChildFile ("Sub").createDirectory();
    song.getChildFile ("Sub/x.txt").replaceWithText ("x");
    // Links to a folder, to a file and to nothing. Removing the tree must delete the links
    // themselves and never follow them.
    linkAt ("Music/Song/ToFolder", outside);
    linkAt ("Music/Song/Sub/ToFile", outside.getChildFile ("keep.wav"));
    linkAt ("Music/Song/Dangling", outside.getChildFile ("nothing"));

    auto outcome = SafePath::remove (root, song);
    EXPECT_TRUE (outcome.ok) << outcome.reason << " " << outcome.at.getFullPathName();
    EXPECT_FALSE (song.exists());
    // Only the given tree goes; its parent stays.
    EXPECT_TRUE (root.getChildFile ("Music").isDirectory());
    EXPECT_EQ (snapshot (outside), before);
}

TEST_F (SafePathTest, RemovesSingleFilesAndLeavesFoldersInTheirPlace)
{
    auto file = root.getChildFile ("Music/a.play");
    file.replaceWithText ("list");
    EXPECT_TRUE (SafePath::remove (root, file).ok);
    EXPECT_FALSE (file.exists());
    // Removing a file that is already gone still counts as success.
    EXPECT_TRUE (SafePath::remove (root, file).ok); // missing is no failure

    // A recorded file whose name now holds a folder: not ours to delete.
    EXPECT_FALSE (SafePath::removeFile (root, root.getChildFile ("Music/Song")).ok);
    EXPECT_TRUE (root.getChildFile ("Music/Song").isDirectory());
    // A link in the file's place goes as a link.
    auto link = linkAt ("Music/b.wav", outside.getChildFile ("keep.wav"));
    EXPECT_TRUE (SafePath::removeFile (root, link).ok);
    // The link is gone, and the file it pointed to is untouched.
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (snapshot (outside), before);
}

TEST_F (SafePathTest, RemovesOnlyEmptyFolders)
{
    auto song = root.getChildFile ("Music/Song");
    song.getChildFile ("x.wav").replaceWithText ("x");
    // A folder that still holds a file is left in place, and the call still reports ok.
    EXPECT_TRUE (SafePath::removeEmptyFolder (root, song).ok);
    EXPECT_TRUE (song.isDirectory());
    song.getChildFile ("x.wav").deleteFile();
    EXPECT_TRUE (SafePath::removeEmptyFolder (root, song).ok);
    EXPECT_FALSE (song.exists());
}

TEST_F (SafePathTest, CheckAllowsMissingPartsAndRefusesLinksAndPathsOutsideTheRoot)
{
    EXPECT_TRUE (SafePath::check (root, root.getChildFile ("Music/New/Deeper/x.wav")).ok);
    EXPECT_TRUE (SafePath::check (root, root.getChildFile ("Music/Song")).ok);
    // A dangling link would let the file be created wherever it points.
    auto dangling = linkAt ("Music/Song/x.wav", outside.getChildFile ("new.wav"));
    // A dangling link is refused.
    EXPECT_FALSE (SafePath::check (root, dangling).ok);
    root.getChildFile ("Music/file").replaceWithText ("f");
    // A path that runs through a regular file fails.
    EXPECT_FALSE (SafePath::check (root, root.getChildFile ("Music/file/x.wav")).ok);
    // A path outside the root fails.
    EXPECT_FALSE (SafePath::check (root, outside.getChildFile ("keep.wav")).ok);
    // Removing the root itself fails.
    EXPECT_FALSE (SafePath::remove (root, root).ok);
    // A path that climbs out of the root with ".." fails.
    EXPECT_FALSE (SafePath::remove (root, root.getChildFile ("Music/../../outside")).ok);
    EXPECT_EQ (snapshot (outside), before);
}

TEST_F (SafePathTest, FileSystemIdIsSharedWithinOneFileSystem)
{
    // An existing path gives an id of 0 or more, folders on the same file system share it, and a
    // missing path gives -1.
    EXPECT_GE (SafePath::getFileSystemId (root), 0);
    EXPECT_EQ (SafePath::getFileSystemId (root),
               SafePath::getFileSystemId (root.getChildFile ("Music")));
    EXPECT_EQ (SafePath::getFileSystemId (root.getChildFile ("missing")), -1);
}
