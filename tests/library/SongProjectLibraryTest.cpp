#include "library/SongProjectLibrary.h"
#include "LibraryFixture.h"
#include "core/CompletionMarker.h"

namespace
{
/** Folders of an Audio File Library with and without completion markers, and which of them a
    library scan must leave in place. */
struct AudioFolderCase
{
    const char* name;
    /** Folders relative to the Audio File Library; a name ending in '*' holds a marker no live
        process holds, one ending in '!' a marker this run holds (a live import). */
    std::vector<const char*> folders;
    /** The folders (without the mark) the scan removes; every other one stays. */
    std::vector<const char*> removed;
};

void PrintTo (const AudioFolderCase& c, std::ostream* os) { *os << c.name; }

const AudioFolderCase audioFolderCases[] = {
    { "NoMarkers", { "A", "B/C" }, {} },
    { "AbandonedSongFolder", { "Song*", "Other" }, { "Song" } },
    { "AbandonedFolderDeeper", { "Orvex/Live/Song*", "Orvex/Live/Kept" }, { "Orvex/Live/Song" } },
    { "LiveImportKeepsItsFolderAndWhatIsBelow", { "Busy!", "Busy/Old*" }, {} },
    // No import writes a folder into its own: one there is not the dead run's to delete.
    { "AbandonedParentWithAFolderInsideStays", { "Dead*", "Dead/Inner" }, {} },
};

class SongProjectLibraryFolderTest : public LibraryFixture,
                                     public ::testing::WithParamInterface<AudioFolderCase>
{
protected:
    static juce::String plain (juce::String name) { return name.trimCharactersAtEnd ("*!"); }

    void scan()
    {
        juce::CriticalSection lock;
        SongProjectLibrary library (lock);
        library.scanNow();
    }
};
} // namespace

TEST_P (SongProjectLibraryFolderTest, ScanRemovesOnlyAbandonedImportFolders)
{
    const auto& c = GetParam();
    juce::OwnedArray<CompletionMarker> held;
    for (juce::String f : c.folders)
    {
        auto dir = audioLib.getChildFile (plain (f));
        ASSERT_TRUE (dir.createDirectory().wasOk());
        ASSERT_TRUE (dir.getChildFile ("t.wav").replaceWithText ("not audio"));
        if (f.endsWithChar ('*'))
        {
            ASSERT_TRUE (
                CompletionMarker::getMarkerFile (dir).replaceWithText (CompletionMarker::text));
        }
        if (f.endsWithChar ('!'))
        {
            ASSERT_EQ (held.add (new CompletionMarker())->write (dir),
                       CompletionMarker::WriteResult::written);
        }
    }

    scan();

    for (juce::String f : c.folders)
    {
        const auto name = plain (f);
        const bool underRemoved = std::any_of (c.removed.begin(), c.removed.end(), [&] (auto r) {
            return name == r || name.startsWith (juce::String (r) + "/");
        });
        EXPECT_EQ (audioLib.getChildFile (name).isDirectory(), ! underRemoved) << name;
    }
    // Nothing of a removed folder is left aside either.
    juce::StringArray expectedTop, top;
    for (juce::String f : c.folders)
    {
        const auto first = plain (f).upToFirstOccurrenceOf ("/", false, false);
        if (std::find (c.removed.begin(), c.removed.end(), first) == c.removed.end())
            expectedTop.addIfNotAlreadyThere (first);
    }
    for (auto& d : audioLib.findChildFiles (juce::File::findDirectories, false))
        top.add (d.getFileName());
    expectedTop.sort (false);
    top.sort (false);
    EXPECT_EQ (top, expectedTop);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SongProjectLibraryFolderTest,
                          ::testing::ValuesIn (audioFolderCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// The song folders are shared out over several threads: every abandoned one among many goes, and
// only those.
TEST_F (SongProjectLibraryFolderTest, ManySongFoldersAreAllLookedAt)
{
    for (int i = 0; i < 300; ++i)
    {
        auto dir = audioLib.getChildFile ("Song " + juce::String (i));
        ASSERT_TRUE (dir.createDirectory().wasOk());
        if (i % 7 == 3)
        {
            ASSERT_TRUE (
                CompletionMarker::getMarkerFile (dir).replaceWithText (CompletionMarker::text));
        }
    }
    scan();
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ (audioLib.getChildFile ("Song " + juce::String (i)).isDirectory(), i % 7 != 3)
            << i;
}

// A link inside the Audio File Library is never entered; the library folder itself may be one.
TEST_F (SongProjectLibraryFolderTest, LinksAreNotFollowedBelowTheLibrary)
{
    auto outside = folder.getChildFile ("Outside/Dead");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (
        CompletionMarker::getMarkerFile (outside).replaceWithText (CompletionMarker::text));

    auto realLibrary = folder.getChildFile ("RealAudio");
    auto inside = realLibrary.getChildFile ("Dead");
    ASSERT_TRUE (inside.createDirectory().wasOk());
    ASSERT_TRUE (CompletionMarker::getMarkerFile (inside).replaceWithText (CompletionMarker::text));
    ASSERT_TRUE (outside.getParentDirectory().createSymbolicLink (
        realLibrary.getChildFile ("LinkOut"), true));
    ASSERT_TRUE (outside.createSymbolicLink (realLibrary.getChildFile ("DeadLink"), true));
    auto linkedLibrary = folder.getChildFile ("AudioLink");
    ASSERT_TRUE (realLibrary.createSymbolicLink (linkedLibrary, true));
    Settings::setAudioLibraryPath (linkedLibrary.getFullPathName());

    scan();
    EXPECT_FALSE (inside.exists()); // inside the library, reached through the library's link
    EXPECT_TRUE (outside.isDirectory());
    EXPECT_TRUE (CompletionMarker::getMarkerFile (outside).existsAsFile());
}
