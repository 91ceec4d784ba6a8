#include "ImportFixture.h"
#include "import/ImportJob_MTSong.h"
#include "import/ImportJob_STSong.h"
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
/** Every file, folder and link below `dir` with its content, links not followed. */
std::map<juce::String, juce::String> snapshot (const juce::File& dir)
{
    std::map<juce::String, juce::String> entries;
    for (const auto& e : juce::RangedDirectoryIterator (
             dir, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        entries[e.getFile().getRelativePathFrom (dir)] =
            e.getFile().isSymbolicLink() ? juce::String ("<link>")
            : e.isDirectory()            ? juce::String ("<dir>")
                                         : e.getFile().loadFileAsString();
    return entries;
}
} // namespace

/** Imports into libraries that hold a symbolic link leading out of them, to a folder with the
    user's own files. */
class ImportFsSafetyTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        outside = folder.getChildFile ("Elsewhere");
        outside.getChildFile ("Photos").createDirectory();
        outside.getChildFile ("notes.txt").replaceWithText ("mine");
        outside.getChildFile ("Photos/one.jpg").replaceWithText ("jpeg");
        before = snapshot (outside);
    }

    juce::File linkAt (const juce::String& relative)
    {
        auto link = folder.getChildFile (relative);
        link.getParentDirectory().createDirectory();
        EXPECT_EQ (
            ::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()),
            0);
        return link;
    }

    juce::File outside;
    std::map<juce::String, juce::String> before;
};

struct LinkedLibraryCase
{
    const char* name;
    bool quen;        // a Quen song is copied file by file, an Orvex song converted
    const char* link; // below the test folder (AudioLib, ProjectLib)
    const char* message;
};

void PrintTo (const LinkedLibraryCase& c, std::ostream* os) { *os << c.name; }

const LinkedLibraryCase linkedLibraryCases[] = {
    { "OrvexSongAudioFolder", false, "AudioLib/Night/Live/Song", "File creation error (0x722)" },
    { "OrvexSessionFolder", false, "AudioLib/Night", "File creation error (0x722)" },
    { "QuenSongAudioFolder", true, "AudioLib/Night/Live/Song", "File creation error (0x722)" },
    { "ProjectLibraryModelFolder", false, "ProjectLib/Orvex", "Failed to import (0x712)" },
};

class ImportLinkedLibraryTest : public ImportFsSafetyTest,
                                public ::testing::WithParamInterface<LinkedLibraryCase>
{};

TEST_P (ImportLinkedLibraryTest, WritesNothingThroughTheLinkAndFailsTheSong)
{
    const auto& c = GetParam();
    auto link = linkAt (c.link);
    auto set = c.quen ? writeQuenSong ("Live", "Song", { "Kick", "Snare" }, 5000)
                      : writeOrvexSong ("Live", "Song", 2, { 5000 });
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (songNode (set), "Night", audioLib, {});
    task.addJob (job);
    runTask (task);

    EXPECT_FALSE (task.succeeded());
    EXPECT_EQ (job->getErrors(),
               juce::StringArray (juce::String (c.message) + "\n" + link.getFullPathName()))
        << allErrors (*job);
    EXPECT_EQ (snapshot (outside), before) << "the folder outside the library was changed";
    EXPECT_TRUE (link.isSymbolicLink());
    // What did get written inside the libraries went again with the failed song.
    for (auto& [path, content] : snapshot (audioLib))
        EXPECT_TRUE (content == "<dir>" || content == "<link>") << path;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportLinkedLibraryTest,
                          ::testing::ValuesIn (linkedLibraryCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ImportFsSafetyTest, AStereoSongFolderThatLeadsOutGetsNoCopy)
{
    auto link = linkAt ("AudioLib/Stereo/Night");
    auto wav = writeSegment (root.getChildFile ("Music/Mix.wav"), 2, 3000, 24);
    auto node = TargetTreeNode::createStereo (root, AudioFile::Load (wav));
    ASSERT_NE (node, nullptr);
    ImportTask task (nullptr);
    auto* job = new ImportJob_STSong (node, "Night", audioLib, true);
    task.addJob (job);
    runTask (task);

    EXPECT_FALSE (task.succeeded());
    EXPECT_TRUE (allErrors (*job).contains (link.getFullPathName())) << allErrors (*job);
    EXPECT_EQ (snapshot (outside), before);
}

TEST_F (ImportFsSafetyTest, ASegmentCutShortWhileItIsReadFailsTheSongAndRemovesItsFiles)
{
    // Regression: the frames after the cut came into the library as silence, and the import
    // reported success.
    constexpr int frames = 48000 * 30; // far more than the writer's queue and the read-ahead
    auto set = writeOrvexSong ("Live", "Song", 2, { frames });
    auto segment = set.getSiblingFile ("Song(0001).wav");
    ImportTask task (nullptr);
    auto* job = new ImportJob_MTSong (songNode (set), "Night", audioLib, {});
    task.addJob (job);

    // The first queued block means the segment is open and being read: the disk goes then.
    std::atomic<bool> done { false }, cut { false };
    std::thread puller ([&] {
        while (! done.load() && task.getProgressFraction() <= 0.0)
            std::this_thread::yield();
        if (! done.load())
            cut = ::truncate (segment.getFullPathName().toRawUTF8(), segment.getSize() / 4) == 0;
    });
    runTask (task);
    done = true;
    puller.join();

    ASSERT_TRUE (cut.load());
    EXPECT_FALSE (task.succeeded());
    EXPECT_EQ (job->getErrors(),
               juce::StringArray ("File reading error (0x727)\n" + segment.getFullPathName()));
    EXPECT_FALSE (task.getReportLines().joinIntoString ("\n").contains ("{#CG}Ok"));
    EXPECT_TRUE (filesIn (audioLib).isEmpty()) << filesIn (audioLib)[0].getFullPathName();
    EXPECT_FALSE (projectLib.getChildFile ("Orvex").exists());
}
