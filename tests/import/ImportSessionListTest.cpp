/*
 * Tests the list of import sessions: where its file lives, how a default name is formed and
 * counted up, which names count as in use, the XML it writes and reads back, and how buildTree
 * groups sessions by age. Each test gets a fresh project library set in the settings, and file is
 * the list's default file inside it, so saveSession and loadSessions in one test share it.
 */
#include "import/ImportSessionList.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"

class ImportSessionListTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        library = folder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
        file = ImportSessionList::getDefaultFile();
    }

    static juce::Time day (int year, int month, int dayOfMonth, int hours = 12)
    {
        // juce::Time counts months from zero, hence month - 1. The final true reads the fields as
        // local time, so day(2024, 3, 5) is noon on 5 March 2024, local time.
        return juce::Time (year, month - 1, dayOfMonth, hours, 0, 0, 0, true);
    }

    juce::File library, file;
};

TEST_F (ImportSessionListTest, FileLivesInTheProjectLibrary)
{
    EXPECT_EQ (file, library.getChildFile ("sessions.xml"));
}

TEST_F (ImportSessionListTest, DefaultNameIsTheDateThenCounted)
{
    ImportSessionList list;
    const auto when = day (2024, 3, 5);
    EXPECT_EQ (list.createDefaultSessionName (when), "20240305");

    list.saveSession ("20240305", file);
    // Once 20240305 is saved, the date alone is taken, so the counter starts at (1). That name
    // becomes the pending new session, which isNewSession matches exactly.
    EXPECT_EQ (list.createDefaultSessionName (when), "20240305(1)");
    ASSERT_NE (list.getNewSession(), nullptr);
    EXPECT_EQ (list.getNewSession()->name, "20240305(1)");
    EXPECT_TRUE (list.isNewSession ("20240305(1)"));
    EXPECT_FALSE (list.isNewSession ("20240305"));

    // A library folder of that name counts too.
    LibraryPaths::getSectionFolder (DeviceModel::QuenA, ProjectType::Playlist)
        .getChildFile ("20240305(1)")
        .createDirectory();
    // The folder sits in a QuenA playlist section rather than the Orvex song one, so names are
    // checked against more than one device's content folders.
    EXPECT_EQ (list.createDefaultSessionName (when), "20240305(2)");
}

TEST_F (ImportSessionListTest, NameInUseIsExactAndLooksAtEveryContentFolder)
{
    ImportSessionList list;
    list.saveSession ("Gig", file);
    EXPECT_TRUE (list.isSessionNameInUse ("Gig"));
    // The match is case-sensitive: gig does not count as Gig.
    EXPECT_FALSE (list.isSessionNameInUse ("gig"));

    EXPECT_FALSE (list.isSessionNameInUse ("Night"));
    LibraryPaths::getSectionFolder (DeviceModel::Orvex, ProjectType::MultitrackSong)
        .getChildFile ("Night")
        .create();
    EXPECT_TRUE (list.isSessionNameInUse ("Night"));
    // A name with a path part is not in use, though the plain name Night is.
    EXPECT_FALSE (list.isSessionNameInUse ("../Night"));
}

TEST_F (ImportSessionListTest, SaveAndLoadRoundTripNewestFirst)
{
    ImportSessionList list;
    list.saveSession ("First", file);
    // The pause gives the two sessions different dates, so the newest-first order depends on the
    // date alone.
    juce::Thread::sleep (5);
    list.saveSession ("Second", file);

    auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE (text.contains ("<ns0:sessiontree xmlns:ns0=\""));
    EXPECT_TRUE (text.contains ("<ns0:version>1</ns0:version>"));
    EXPECT_TRUE (text.contains ("<ns0:item date=\""));
    EXPECT_FALSE (text.contains ("DOCTYPE"));

    ImportSessionList loaded;
    loaded.loadSessions (file);
    ASSERT_EQ (loaded.getSessions().size(), 2);
    EXPECT_EQ (loaded.getSessions()[0].name, "Second");
    EXPECT_EQ (loaded.getSessions()[1].name, "First");
    // Dates are compared to the millisecond, so the date written to the file must keep millisecond
    // precision through the round trip.
    EXPECT_EQ (loaded.getSessions()[1].date.toMilliseconds(),
               list.getSessions()[0].date.toMilliseconds());

    // Reusing a name updates its date in place.
    juce::Thread::sleep (5);
    loaded.saveSession ("First", file);
    ASSERT_EQ (loaded.getSessions().size(), 2);
    EXPECT_EQ (loaded.getSessions()[1].name, "First");
    // First stays at index 1 although its date is now newer than Second's, so reusing a name does
    // not reorder the loaded list.
    EXPECT_GT (loaded.getSessions()[1].date, loaded.getSessions()[0].date);
}

struct SessionFileCase
{
    const char* name;
    const char* xml;
    int expected;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo (const SessionFileCase& c, std::ostream* os) { *os << c.name; }

// Each case gives file text and how many sessions loadSessions must take from it. Only ns0:item
// entries inside an ns0:items list under an ns0:sessiontree root count, items without a date count
// too, and text that does not parse yields none.
const SessionFileCase sessionFileCases[] = {
    { "ForeignRoot",
      "<other><ns0:items><ns0:item date=\"2024-01-01T00:00:00.000Z\" name=\"A\"/></ns0:items></other>",
      0 },
    { "ItemsOutsideItemsAreIgnored",
      "<ns0:sessiontree><ns0:item name=\"Lost\"/><ns0:items><ns0:item date=\"2024-01-01T00:00:00.000Z\" name=\"A\"/></ns0:items></ns0:sessiontree>",
      1 },
    { "TwoItemLists",
      "<ns0:sessiontree><ns0:items><ns0:item name=\"A\"/></ns0:items><ns0:items><ns0:item name=\"B\"/></ns0:items></ns0:sessiontree>",
      2 },
    { "Unparsable", "<ns0:sessiontree><ns0:items>", 0 },
    { "Empty", "", 0 },
};

class ImportSessionFileTest : public ImportSessionListTest,
                              public ::testing::WithParamInterface<SessionFileCase>
{};

TEST_P (ImportSessionFileTest, ReadsOnlyItsOwnItems)
{
    // replaceWithText overwrites the default file, so loadSessions reads only this case's text.
    file.replaceWithText (GetParam().xml);
    ImportSessionList list;
    list.loadSessions (file);
    EXPECT_EQ (list.getSessions().size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ImportSessionFileTest,
                          ::testing::ValuesIn (sessionFileCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (ImportSessionListTest, TreeGroupsByTodayWeekAndDate)
{
    // Now is 20 March 2024 at 15:00. The sessions fall on that day, four days earlier, on 7
    // January, and on the last day of the previous year.
    const auto now = day (2024, 3, 20, 15);
    ImportSessionList list;
    // The list comes from a file so that the dates are ours.
    file.replaceWithText ("<ns0:sessiontree><ns0:items>"
                          "<ns0:item date=\""
                          + day (2024, 3, 20, 9).toISO8601 (true)
                          + "\" name=\"Today\"/>"
                            "<ns0:item date=\""
                          + day (2024, 3, 16).toISO8601 (true)
                          + "\" name=\"Weekend\"/>"
                            "<ns0:item date=\""
                          + day (2024, 1, 7, 10).toISO8601 (true)
                          + "\" name=\"JanA\"/>"
                            "<ns0:item date=\""
                          + day (2024, 1, 7, 9).toISO8601 (true)
                          + "\" name=\"JanB\"/>"
                            "<ns0:item date=\""
                          + day (2023, 12, 31).toISO8601 (true)
                          + "\" name=\"OldYear\"/>"
                            "</ns0:items></ns0:sessiontree>");
    list.loadSessions (file);
    auto tree = list.buildTree (now);

    // There are four top groups: Today, Last 7 days, then one group per year with the newest year
    // first.
    ASSERT_EQ (tree->children.size(), 4);
    auto* today = tree->children[0];
    EXPECT_EQ (today->caption, "Today");
    ASSERT_EQ (today->children.size(), 2);
    // Today's group starts with the default name for now, 20240320, marked isDefault, ahead of the
    // session saved that day.
    EXPECT_TRUE (today->children[0]->isDefault);
    EXPECT_EQ (today->children[0]->caption, "20240320");
    EXPECT_EQ (today->children[1]->caption, "Today");

    auto* week = tree->children[1];
    EXPECT_EQ (week->caption, "Last 7 days");
    ASSERT_EQ (week->children.size(), 2);
    // 16 March is within seven days of 20 March, so Weekend is listed in this group.
    EXPECT_EQ (week->children[1]->caption, "Weekend");

    auto* y2024 = tree->children[2];
    EXPECT_EQ (y2024->caption, "2024");
    ASSERT_EQ (y2024->children.size(), 2);
    // Months are listed newest first, and so are the days within each month. Today's session also
    // appears under March 20, so the recent groups do not take sessions out of the dated tree.
    auto* march = y2024->children[0];
    EXPECT_EQ (march->caption, "March");
    ASSERT_EQ (march->children.size(), 2);
    EXPECT_EQ (march->children[0]->caption, "20");
    EXPECT_EQ (march->children[0]->children[0]->caption, "Today");
    EXPECT_EQ (march->children[1]->caption, "16");
    auto* january = y2024->children[1];
    EXPECT_EQ (january->caption, "January");
    ASSERT_EQ (january->children.size(), 1); // both January sessions share one day group
    EXPECT_EQ (january->children[0]->caption, "7");
    EXPECT_EQ (january->children[0]->children.size(), 2);

    auto* y2023 = tree->children[3];
    EXPECT_EQ (y2023->caption, "2023");
    // The session from 31 December 2023 lands in its own year group even though it is less than
    // three months old.
    EXPECT_EQ (y2023->children[0]->caption, "December");
    EXPECT_EQ (y2023->children[0]->children[0]->caption, "31");
}
