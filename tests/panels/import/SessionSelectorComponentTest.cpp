/*
 * Tests the session selector and its popup tree against a temporary Project Library whose
 * "sessions.xml" each test writes itself. The tree checks rebuild the popup for a fixed time and
 * compare an indented text dump of its rows, so grouping, ordering, selection and openness are all
 * checked in one string. A change listener records each name announced, after message pumping. The
 * window tests put the selector on a real host window and drive the popup with clicks.
 */
#include "panels/import/SessionSelectorComponent.h"
#include "core/SettingsFixture.h"
#include "ui/WidgetWindow.h"

namespace
{
/** The tree as indented text: one line per item, "*" before the selected one, "+" after an open
    group, " (default)" after the offered name. */
void dump (juce::TreeViewItem& parent, int depth, juce::StringArray& out)
{
    // Walks the subtree depth first, indenting two spaces per level, so the result lists rows in
    // display order.
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        // Sub-items that are not session rows are skipped, and so are their children.
        auto* item = dynamic_cast<SessionSelectorPopup::TVItem*> (parent.getSubItem (i));
        if (item == nullptr)
            continue;
        // "+" is added only to groups, so sessions never show it. For example, the open group
        // "Today" at depth 0 gives "Today +", and the selected offered name under it gives "
        // *20260315 (default)".
        auto line = juce::String::repeatedString ("  ", depth) + (item->isSelected() ? "*" : "")
                    + item->getCaption() + (item->isDefault() ? " (default)" : "")
                    + (! item->isSession() && item->isOpen() ? " +" : "");
        out.add (line);
        dump (*item, depth + 1, out);
    }
}

// Gives an empty list when the popup has no root item.
juce::StringArray dumpTree (SessionSelectorPopup& popup)
{
    juce::StringArray out;
    if (auto* root = popup.getRootItem())
        dump (*root, 0, out);
    return out;
}

// Keeps every name announced, so tests can check both the number and the order of notifications.
struct ChangeCounter final : public SessionSelectorComponent::Listener
{
    void sessionSelectionChanged (SessionSelectorComponent& s) override
    {
        names.add (s.getSessionName());
    }
    juce::StringArray names;
};
} // namespace

/** A Project Library of its own holding a "sessions.xml" written here, with sessions of today,
    of this week, of one day of an earlier month and of last year, seen on 15 March 2026. */
class SessionSelectorComponentTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        library = folder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
    }

    // juce::Time counts months from zero, hence month - 1. For example, iso (2026, 3, 15, 10)
    // builds Time (2026, 2, 15, 10, 0), which is 15 March at 10:00 local time.
    static juce::String iso (int year, int month, int day, int hour)
    {
        return juce::Time (year, month - 1, day, hour, 0).toISO8601 (true);
    }

    // "OutsideItems" sits outside ns0:items. The expected tree below has no such row, so only
    // children of ns0:items count as sessions.
    void writeSessions()
    {
        // Out of date order on purpose: the list is sorted newest first when read.
        library.getChildFile ("sessions.xml")
            .replaceWithText (
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<ns0:sessiontree xmlns:ns0=\"http://example.invalid/sessiontree/1.0\">"
                "<ns0:version>1</ns0:version><ns0:items>"
                "<ns0:item date=\""
                + iso (2026, 1, 20, 8) + "\" name=\"Older\"/><ns0:item date=\""
                + iso (2026, 3, 15, 10) + "\" name=\"Gig\"/><ns0:item date=\""
                + iso (2025, 12, 5, 20) + "\" name=\"LastYear\"/><ns0:item date=\""
                + iso (2026, 3, 12, 21) + "\" name=\"Rehearsal\"/><ns0:item date=\""
                + iso (2026, 1, 20, 22)
                + "\" name=\"Old\"/>"
                  "</ns0:items><ns0:item date=\""
                + iso (2026, 3, 15, 9) + "\" name=\"OutsideItems\"/></ns0:sessiontree>");
    }

    // The month index 2 is March, so this is noon on 15 March 2026, the day the written sessions
    // are reckoned against.
    const juce::Time now { 2026, 2, 15, 12, 0 };
    juce::File library;
};

TEST_F (SessionSelectorComponentTest, TreeGroupsTodayTheWeekAndEarlierMonthsByYearMonthAndDay)
{
    writeSessions();
    SessionSelectorComponent selector;
    SessionSelectorPopup popup (selector);
    // Passing a fixed time makes the Today, Last 7 days and month groups independent of the real
    // clock.
    popup.rebuildTree (now);

    // The offered name is the day's date; it is selected, so only "Today" is open.
    EXPECT_EQ (selector.getSessionName(), "20260315");
    // Gig appears under both Today and Last 7 days, as well as under its day. On 20 January, Old
    // (22:00) comes before Older (8:00) because sessions are listed newest first.
    const juce::StringArray expected { "Today +",   "  *20260315 (default)",
                                       "  Gig",     "Last 7 days",
                                       "  Gig",     "  Rehearsal",
                                       "2026",      "  March",
                                       "    15",    "      Gig",
                                       "    12",    "      Rehearsal",
                                       "  January", "    20",
                                       "      Old", "      Older",
                                       "2025",      "  December",
                                       "    5",     "      LastYear" };
    EXPECT_EQ (dumpTree (popup).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (SessionSelectorComponentTest, PickingAnEarlierSessionNamesItAndOpensItsDayWhenShownAgain)
{
    writeSessions();
    SessionSelectorComponent selector;
    ChangeCounter counter;
    selector.addListener (&counter);
    SessionSelectorPopup popup (selector);
    popup.rebuildTree (now);
    // Lets the notifications from building pass, so that after clearing only the pick below is
    // counted.
    MessagePump::pump (20);
    counter.names.clear();

    // Root row 2 is "2026", after Today and Last 7 days; its row 1 is January, after March.
    auto* january = popup.getRootItem()->getSubItem (2)->getSubItem (1);
    // The first day under January is the 20th, and its first session is Old, the newer of the two.
    auto* old = january->getSubItem (0)->getSubItem (0);
    old->setSelected (true, true);
    EXPECT_EQ (selector.getSessionName(), "Old");
    EXPECT_FALSE (selector.isNewSession());
    MessagePump::pump (20);
    // Exactly one notification, carrying the picked name.
    EXPECT_EQ (counter.names, juce::StringArray ({ "Old" }));

    // Rebuilding opens the groups on the path to the selected session.
    popup.rebuildTree (now);
    auto tree = dumpTree (popup);
    EXPECT_TRUE (tree.contains ("2026 +")) << tree.joinIntoString ("\n");
    EXPECT_TRUE (tree.contains ("  January +"));
    EXPECT_TRUE (tree.contains ("    20 +"));
    EXPECT_TRUE (tree.contains ("      *Old"));
    EXPECT_TRUE (tree.contains ("Today")) << "groups not on the way stay closed";
    EXPECT_TRUE (tree.contains ("  20260315 (default)"));
    selector.removeListener (&counter);
}

// This test uses the real clock, because the default name is made from the current date.
TEST_F (SessionSelectorComponentTest, ClearingTheFieldPutsAFreshDefaultNameBack)
{
    // A library folder of today's name makes the next candidate the one offered.
    const auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    // A song folder with today's name means that name is taken, so the suffix "(1)" is offered.
    library.getChildFile ("Orvex")
        .getChildFile ("Multitrack Songs")
        .getChildFile (today)
        .createDirectory();
    SessionSelectorComponent selector;
    ChangeCounter counter;
    selector.addListener (&counter);
    selector.createDefaultSessionName();
    EXPECT_EQ (selector.getSessionName(), today + "(1)");
    EXPECT_TRUE (selector.isNewSession());

    // Synchronous notification lets the selector react before the next check.
    selector.getLabel().setText ("Typed", juce::sendNotificationSync);
    EXPECT_FALSE (selector.isNewSession());
    // An empty field restores the offered name and makes the session new again.
    selector.getLabel().setText ({}, juce::sendNotificationSync);
    EXPECT_EQ (selector.getSessionName(), today + "(1)");
    EXPECT_TRUE (selector.isNewSession());
    MessagePump::pump (20);
    EXPECT_TRUE (counter.names.contains ("Typed"));
    EXPECT_EQ (counter.names[counter.names.size() - 1], today + "(1)");
    selector.removeListener (&counter);
}

TEST_F (SessionSelectorComponentTest, SavingRecordsTheNameOnceAndAForeignFileGivesNoSessions)
{
    // A file with a different root element yields no sessions and is replaced when saving.
    library.getChildFile ("sessions.xml").replaceWithText ("<other><ns0:items/></other>");
    {
        SessionSelectorComponent selector;
        EXPECT_TRUE (selector.getSessionList().getSessions().isEmpty());
        selector.setSessionName ("Gig");
        selector.saveCurrentSession();
        // A second save of the same name adds no second item, as the count of one below shows.
        selector.saveCurrentSession();
    }
    auto xml = juce::XmlDocument::parse (library.getChildFile ("sessions.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ns0:sessiontree");
    auto* items = xml->getChildByName ("ns0:items");
    ASSERT_NE (items, nullptr);
    EXPECT_EQ (items->getNumChildElements(), 1);
    EXPECT_EQ (items->getChildElement (0)->getStringAttribute ("name"), "Gig");

    // A fresh selector reads the file back from disk.
    SessionSelectorComponent reread;
    EXPECT_TRUE (reread.isSessionNameInUse ("Gig"));
    EXPECT_FALSE (reread.isSessionNameInUse ("gig")) << "names compare case-sensitively";
}

/** The popup on a real window: the arrow opens it below the field, a press outside its content
    closes it, a click on a session picks it. */
class SessionSelectorWindowTest : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        // Each test gets its own settings folder, deleted in TearDown.
        settingsFolder = juce::File::createTempFile ("plexa2-sessions");
        settingsFolder.createDirectory();
        properties.setStorageParameters (SettingsFixture::optionsFor (settingsFolder));
        Settings::attachPropertiesHolder (&properties);
        auto library = settingsFolder.getChildFile ("ProjectLib");
        library.createDirectory();
        Settings::setProjectLibraryPath (library.getFullPathName());
    }

    void TearDown() override
    {
        // The window goes first, so the settings stay attached while its components are destroyed.
        WidgetWindow::TearDown();
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        settingsFolder.deleteRecursively();
    }

    juce::File settingsFolder;
    juce::ApplicationProperties properties;
};

TEST_F (SessionSelectorWindowTest, ArrowOpensThePopupBelowTheFieldAndAPressOutsideClosesIt)
{
    // Skips the test where no window can be shown.
    SHOW_WINDOW_OR_SKIP();
    SessionSelectorComponent selector;
    host.addAndMakeVisible (selector);
    selector.setBounds (20, 30, 240, 24);
    selector.createDefaultSessionName();
    const auto offered = selector.getSessionName();
    // A typed name differs from the offered one, so picking the offered name later is a real
    // change.
    selector.setSessionName ("Typed");
    MessagePump::pump (20);

    // Eight pixels from the right edge, at mid height, is where the arrow lies.
    click (selector, { selector.getWidth() - 8, 12 });
    ASSERT_TRUE (selector.isPopupShown());
    auto* popup = selector.getPopup();
    EXPECT_EQ (popup->getParentComponent(), &host);
    // The popup starts at the field's left (20) and at its bottom, 30 + 24 = 54, with a 300 by 300
    // content area.
    EXPECT_EQ (popup->getContentBounds(), juce::Rectangle<int> (20, 54, 300, 300));

    // This point lies outside the content bounds (20..320, 54..354).
    click (host, { 600, 420 });
    EXPECT_FALSE (selector.isPopupShown());

    // Open again and pick the offered name under "Today" with the mouse.
    click (selector, { selector.getWidth() - 8, 12 });
    ASSERT_TRUE (selector.isPopupShown());
    auto& tree = popup->getTree();
    // Today is root row 0. Opening it lays out its first row, the offered name, so that row has a
    // position to click.
    auto* today = popup->getRootItem()->getSubItem (0);
    today->setOpen (true);
    MessagePump::pump (20);
    auto* item = today->getSubItem (0);
    auto area = item->getItemPosition (true);
    // The item position is relative to the tree, so the click lands inside the row, a quarter of
    // its width left of centre.
    click (tree, area.getCentre() + juce::Point<int> (-area.getWidth() / 4, 0));
    // Waits up to a second for the pick to close the popup.
    MessagePump::pumpUntil ([&] { return ! selector.isPopupShown(); }, 1000);
    EXPECT_EQ (selector.getSessionName(), offered);
    EXPECT_TRUE (selector.isNewSession());
    EXPECT_FALSE (selector.isPopupShown());
    // Detaches the selector from the host, which outlives this local.
    host.removeChildComponent (&selector);
}
