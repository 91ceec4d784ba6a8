/*
 * Tests a drive detector that reads a mount table and tells its listeners when the set of drives
 * changes. DriveRecorder copies each notification: when it came, each drive's name, presence and
 * file system, and whether it ran on the message thread. It can also keep only the calls where one
 * drive's presence changed, because a live table may change for other reasons while a test runs.
 * The table fixture writes its own mountinfo-style file that points at temporary folders, which
 * keeps results repeatable. The candidate tests check the fixed-drive setting against a hand-built
 * entry, and the mount fixture mounts a real tmpfs as root. Most tests call refresh and then pump
 * the message loop until the recorder has what they wait for.
 */
#include "platform/PnPDetector.h"
#include "MessagePump.h"
#include "core/SettingsFixture.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using MessagePump::pump;
using MessagePump::pumpUntil;

/** Records every notification: when it came and what the drives looked like. */
struct DriveRecorder final : public PnPDetector::Listener
{
    // One notification. The three arrays run in parallel, so index i of names, present and
    // fileSystems all describe the same drive, in the order the detector listed it.
    struct Call
    {
        // The millisecond counter when the call came. Tests subtract a time they took earlier to
        // show that the refresh delay was waited out.
        juce::uint32 time;
        juce::StringArray names;
        juce::Array<bool> present;
        juce::StringArray fileSystems;
        // Lets tests check that notifications reach listeners on the message thread, including
        // when a scan finished late.
        bool onMessageThread;
    };

    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>& drives) override
    {
        // The arrays start empty and are filled in drive order below. The strings are copied, so a
        // later refresh cannot change what was recorded.
        Call call { juce::Time::getMillisecondCounter(),
                    {},
                    {},
                    {},
                    juce::MessageManager::getInstance()->isThisTheMessageThread() };
        for (auto* drive : drives)
        {
            call.names.add (drive->displayName);
            call.present.add (drive->present);
            call.fileSystems.add (drive->fileSystem);
        }
        calls.push_back (call);
    }

    /** The calls in which the drive's presence changed: other programs may mount things while a
        test runs, and the detector reports those changes too. */
    std::vector<Call> changesOf (const juce::String& name) const
    {
        std::vector<Call> result;
        int last = -1;
        for (auto& call : calls)
        {
            auto now = presenceIn (call, name);
            // Keeps a call whenever presence differs from the previous call, except the step from
            // unlisted (-1) to listed but absent (0). For example, presences -1, 1, 1, 0 over four
            // calls keep the second and the fourth.
            if (now != last && ! (last == -1 && now == 0))
                result.push_back (call);
            last = now;
        }
        return result;
    }

    /** The drive's presence in a call, or -1 when it is not listed. */
    static int presenceIn (const Call& call, const juce::String& name)
    {
        auto index = call.names.indexOf (name);
        // indexOf needs the whole display name to match exactly. present is read at the same index
        // because the arrays are parallel.
        return index < 0 ? -1 : (call.present[index] ? 1 : 0);
    }

    // Every notification, in the order it arrived.
    std::vector<Call> calls;
};

// Matches on the root rather than the display name, so it finds an entry with or without a label.
// The pointer it returns is compared across refreshes to show that the detector keeps the same
// entry object.
const PnPDetector::DriveEntry* findDrive (PnPDetector& detector, const juce::File& root)
{
    for (auto* drive : detector.getDrives())
        if (drive->root == root)
            return drive;
    return nullptr;
}
} // namespace

//==============================================================================
/** A detector fed by a mount table file of the test's own, whose "drives" are temp folders. */
class PnPDetectorTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile gives a name that is not in use yet. It becomes a folder holding the
        // table and the drive folders, so TearDown removes everything at once.
        folder = juce::File::createTempFile ("plexa2-pnp");
        ASSERT_TRUE (folder.createDirectory());
        table = folder.getChildFile ("mountinfo");
        // Mixed case and a space, to test the sort order and the \040 escape.
        for (auto name : { "b disk", "a-disk", "C-disk" })
            folder.getChildFile (name).createDirectory();
        writeTable ({ "b disk", "a-disk", "C-disk" });
    }

    void TearDown() override
    {
        // The detector is destroyed before the table and folders it was given are deleted.
        detector = nullptr;
        folder.deleteRecursively();
    }

    void writeTable (juce::StringArray names)
    {
        // Fields as in mountinfo: id, parent id, major:minor, root, mount point, options, the "-"
        // separator, file system type, source and super options. The proc line comes first, and
        // the tests expect it not to be listed as a drive.
        juce::String text ("1 0 0:20 / /proc rw - proc proc rw\n");
        int minor = 0;
        for (auto& name : names)
        {
            // The minor number counts from 1, so every line gets its own device number and source:
            // /dev/sdz1, /dev/sdz2, and so on.
            ++minor;
            // Spaces are written as \040, the octal escape mountinfo uses, so "b disk" appears as
            // ".../b\040disk" and the detector has to unescape it.
            text << "2 1 8:" << minor << " / "
                 << rootOf (name).getFullPathName().replace (" ", "\\040")
                 << " rw,relatime - ext4 /dev/sdz" << minor << " rw\n";
        }
        // Rewrites the whole file, so after each call the table lists exactly the names given.
        ASSERT_TRUE (table.replaceWithText (text));
    }

    void makeDetector()
    {
        // The by-label folder is never created, so no labels are found and display names fall back
        // to full paths.
        detector = std::make_unique<PnPDetector> (table, folder.getChildFile ("by-label"));
        // Registered right after construction, so the recorder sees the very first notification.
        detector->addListener (&recorder);
    }

    juce::File rootOf (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder, table;
    DriveRecorder recorder;
    std::unique_ptr<PnPDetector> detector;
};

TEST_F (PnPDetectorTableTest, RefreshNowListsTheDrivesSortedByName)
{
    makeDetector();
    // refresh(false) asks for a scan now. The result comes through the message loop, so the test
    // pumps until the recorder sees it and then 50 ms more to catch a stray second call.
    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return ! recorder.calls.empty(); }));
    pump (50);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_TRUE (recorder.calls[0].onMessageThread);

    auto& drives = detector->getDrives();
    ASSERT_EQ (drives.size(), 3);
    // Ascending text order: upper case before lower case, as the names are compared.
    EXPECT_EQ (drives[0]->root, rootOf ("C-disk"));
    EXPECT_EQ (drives[1]->root, rootOf ("a-disk"));
    EXPECT_EQ (drives[2]->root, rootOf ("b disk")) << "the \\040 in the table is a space";
    for (auto* drive : drives)
    {
        EXPECT_TRUE (drive->present);
        EXPECT_EQ (drive->fileSystem, "ext4");
        EXPECT_EQ (drive->displayName, drive->root.getFullPathName()) << "no label known";
    }
}

TEST_F (PnPDetectorTableTest, ListenerMayRemoveItselfAndAnotherWhileTold)
{
    // Whichever remover is told first takes both off the list: the other is not told, the
    // recorder still is, once.
    struct Remover final : public PnPDetector::Listener
    {
        explicit Remover (PnPDetector& d) : owner (d) {}
        // Removes itself and its partner while the detector is still notifying, so the detector
        // must cope with its listener list shrinking in the middle of a round.
        void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&) override
        {
            ++calls;
            owner.removeListener (this);
            owner.removeListener (other);
        }
        PnPDetector& owner;
        Remover* other = nullptr;
        int calls = 0;
    };
    makeDetector();
    Remover first (*detector), second (*detector);
    first.other = &second;
    second.other = &first;
    detector->addListener (&first);
    detector->addListener (&second);

    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return ! recorder.calls.empty(); }));
    pump (50);
    // A sum of 1 means exactly one remover ran, whichever one the detector told first.
    EXPECT_EQ (first.calls + second.calls, 1);
    // The recorder is still told exactly once, even though two removals happened during the same
    // round.
    EXPECT_EQ (recorder.calls.size(), 1u);
}

TEST_F (PnPDetectorTableTest, UnpluggedDriveKeepsItsEntryAndComesBack)
{
    makeDetector();
    detector->refresh (false);
    // Waits for the list itself, not for a call count, before taking the entry pointer that later
    // checks compare against.
    ASSERT_TRUE (pumpUntil ([this] { return detector->getDrives().size() == 3; }));
    auto* entry = findDrive (*detector, rootOf ("a-disk"));
    ASSERT_NE (entry, nullptr);

    // a-disk leaves the table. The test keeps its raw pointer and reads it after the refresh,
    // which only works if the detector marks the entry absent rather than deleting it.
    writeTable ({ "b disk", "C-disk" });
    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return recorder.calls.size() == 2; }));
    EXPECT_EQ (detector->getDrives().size(), 3);
    EXPECT_EQ (findDrive (*detector, rootOf ("a-disk")), entry) << "the entry itself stays";
    EXPECT_FALSE (entry->present);
    EXPECT_EQ (entry->fileSystem, "ext4") << "what was read stays known";
    // 0 means a-disk is still listed in the second notification, but as absent.
    EXPECT_EQ (DriveRecorder::presenceIn (recorder.calls[1], entry->displayName), 0);

    // a-disk comes back on the third line, so its device becomes 8:3 instead of 8:2. Matching by
    // root still finds the same entry.
    writeTable ({ "b disk", "C-disk", "a-disk" });
    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return recorder.calls.size() == 3; }));
    EXPECT_EQ (findDrive (*detector, rootOf ("a-disk")), entry);
    EXPECT_TRUE (entry->present);
}

TEST_F (PnPDetectorTableTest, FolderThatVanishedUnderItsMountIsNotPresent)
{
    makeDetector();
    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return detector->getDrives().size() == 3; }));

    // Still in the table, but the mount point is gone (a device pulled without unmounting).
    rootOf ("C-disk").deleteRecursively();
    // The table still lists C-disk, so only a check of the folder at refresh time can mark it
    // absent.
    detector->refresh (false);
    ASSERT_TRUE (pumpUntil ([this] { return recorder.calls.size() == 2; }));
    auto* entry = findDrive (*detector, rootOf ("C-disk"));
    ASSERT_NE (entry, nullptr);
    EXPECT_FALSE (entry->present);
}

TEST_F (PnPDetectorTableTest, DeferredRefreshesCoalesceIntoOneNotification)
{
    makeDetector();
    juce::uint32 lastCall = 0;
    // Four deferred requests 120 ms apart. The test expects one notification that comes no sooner
    // than refreshDelayMs after the last request, so every request must push the delay back.
    for (int i = 0; i < 4; ++i)
    {
        lastCall = juce::Time::getMillisecondCounter();
        detector->refresh (true);
        // Pumping between requests lets any timer that is due fire, so the coalescing has to hold
        // while the loop is live.
        pump (120);
    }
    ASSERT_TRUE (pumpUntil ([this] { return ! recorder.calls.empty(); }));
    pump (700);
    ASSERT_EQ (recorder.calls.size(), 1u);
    // Unsigned subtraction. The call came after lastCall, so the difference is the delay that
    // actually passed.
    EXPECT_GE (recorder.calls[0].time - lastCall, (juce::uint32) PnPDetector::refreshDelayMs);
    EXPECT_EQ (detector->getDrives().size(), 3);
}

TEST_F (PnPDetectorTableTest, AHungTableHoldsTheMessageThreadNoLongerThanTheRefresh)
{
    // A pipe as the mount table: reading it blocks until someone writes, as a hung drive would.
    ASSERT_TRUE (table.deleteFile());
    // A FIFO at the table path: opening it for reading waits for a writer, and reading waits for
    // data.
    ASSERT_EQ (::mkfifo (table.getFullPathName().toRawUTF8(), 0600), 0);
    makeDetector();

    detector->refresh (false); // must come back although the scan is stuck
    EXPECT_TRUE (recorder.calls.empty());
    // The scan was started and is still waiting, yet refresh has already returned.
    EXPECT_TRUE (detector->isScanPending());

    // A one-line table without the proc line, which should yield exactly one drive.
    auto text = "2 1 8:1 / " + rootOf ("a-disk").getFullPathName() + " rw - ext4 /dev/sdz1 rw\n";
    // Opening the FIFO for writing lets the stuck scan go on, and close gives it end of file, so
    // its read finishes.
    std::thread writer ([this, text] {
        auto fd = ::open (table.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd >= 0)
        {
            [[maybe_unused]] auto written =
                ::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
            ::close (fd);
        }
    });
    // Pumps while the writer runs, because the late result is delivered through the message loop.
    // The join comes afterwards.
    auto arrived = pumpUntil ([this] { return ! recorder.calls.empty(); });
    writer.join();
    ASSERT_TRUE (arrived) << "the late scan result is applied when it comes";
    EXPECT_TRUE (recorder.calls[0].onMessageThread);
    EXPECT_EQ (detector->getDrives().size(), 1);
    EXPECT_FALSE (detector->isScanPending());
}

//==============================================================================
struct CandidateCase
{
    const char* name;
    bool present;
    const char* fixedRoot; // marked fixed in the settings, or nullptr
    // The value stored for fixedRoot.
    bool fixedValue;
    // What isCandidateTarget should return.
    bool expected;
};

// gtest prints the case by its name in failure messages instead of dumping its bytes.
void PrintTo (const CandidateCase& c, std::ostream* os) { *os << c.name; }

// Present drives are candidates unless their exact root is marked fixed. A fixed mark on another
// root, or on a prefix of the root ("/media/u/STI"), does not count. An absent drive is never a
// candidate.
const CandidateCase candidateCases[] = {
    { "PresentNeverMarked", true, nullptr, false, true },
    { "PresentMarkedFixed", true, "/media/u/STICK", true, false },
    { "PresentMarkedNotFixed", true, "/media/u/STICK", false, true },
    { "PresentOtherDriveFixed", true, "/media/u/OTHER", true, true },
    { "PrefixOfRootFixed", true, "/media/u/STI", true, true },
    { "AbsentNeverMarked", false, nullptr, false, false },
    { "AbsentMarkedNotFixed", false, "/media/u/STICK", false, false },
};

class PnPDetectorCandidateTest : public SettingsFixture,
                                 public ::testing::WithParamInterface<CandidateCase>
{};

TEST_P (PnPDetectorCandidateTest, FollowsPresenceAndTheFixedDriveList)
{
    const auto& c = GetParam();
    // The NeverMarked cases leave the setting alone.
    if (c.fixedRoot != nullptr)
        Settings::setFixedDrive (c.fixedRoot, c.fixedValue);

    PnPDetector::DriveEntry entry;
    entry.displayName = "/media/u/STICK STICK";
    entry.root = juce::File ("/media/u/STICK");
    entry.present = c.present;
    entry.fileSystem = "FAT32";
    EXPECT_EQ (PnPDetector::isCandidateTarget (entry), c.expected);
}

// The case name becomes part of the test name, which is why the names have no spaces.
INSTANTIATE_TEST_SUITE_P (Table,
                          PnPDetectorCandidateTest,
                          ::testing::ValuesIn (candidateCases),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
/** Mounts a real tmpfs under /media. Needs root; skipped otherwise. */
class PnPDetectorMountTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first. gtest still calls TearDown after a skip in SetUp, which is
        // why TearDown checks the madeFolder and mounted flags.
        SettingsFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "mounting a tmpfs needs root; run the engine tests as root to test real mounts";

        // The pid and a random hex number keep parallel runs apart. The space in the name checks
        // the \040 unescaping against a real table.
        mountPoint = juce::File ("/media").getChildFile (
            "plexa2 test " + juce::String (::getpid()) + "-"
            + juce::String::toHexString (juce::Random().nextInt()));
        if (! mountPoint.createDirectory())
            GTEST_SKIP() << "cannot create " << mountPoint.getFullPathName();
        // Set only once the folder exists, so TearDown removes only a folder this test made.
        madeFolder = true;
    }

    void TearDown() override
    {
        detector = nullptr;
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        if (madeFolder)
            ::rmdir (mountPoint.getFullPathName().toRawUTF8());
        SettingsFixture::TearDown();
    }

    // On failure this returns false and leaves the errno text in error. A remount also sets
    // mounted, which changes nothing.
    bool mountTmpfs (unsigned long flags, const char* options)
    {
        if (::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", flags, options)
            != 0)
        {
            error = std::strerror (errno);
            return false;
        }
        mounted = true;
        return true;
    }

    /** Waits for a notification and then a while longer, to see that no second one follows. */
    void settle (size_t expectedCalls)
    {
        ASSERT_TRUE (pumpUntil ([&] { return recorder.calls.size() >= expectedCalls; }));
        // After the wanted count is reached, this waits one refresh delay plus 300 ms, long enough
        // for a second, deferred notification to show up if one were coming.
        pump (PnPDetector::refreshDelayMs + 300);
    }

    juce::File mountPoint;
    bool madeFolder = false, mounted = false;
    std::string error;
    DriveRecorder recorder;
    std::unique_ptr<PnPDetector> detector;
};

TEST_F (PnPDetectorMountTest, TmpfsUnderMediaArrivesAndLeavesOnce)
{
    // Default construction reads the system's own mount table.
    detector = std::make_unique<PnPDetector>();
    detector->refresh (false);
    // The first scan finishes before the listener is added, so the starting state is never
    // recorded as a change.
    ASSERT_TRUE (pumpUntil ([&] { return ! detector->isScanPending(); }));
    // Until something is mounted there, the folder is not a drive.
    EXPECT_EQ (findDrive (*detector, mountPoint), nullptr);
    detector->addListener (&recorder);

    // A burst of changes: the mount and a remount right after it.
    if (! mountTmpfs (0, "size=1m"))
        GTEST_SKIP() << "cannot mount a tmpfs here (" << error << ")";
    // A remount right after the mount puts two table changes into one delay window.
    ASSERT_TRUE (mountTmpfs (MS_REMOUNT, "size=2m")) << error;
    auto lastChange = juce::Time::getMillisecondCounter();

    settle (1);
    // Keeps only the changes of this mount point, ignoring other programs' mounts.
    auto changes = recorder.changesOf (mountPoint.getFullPathName());
    ASSERT_EQ (changes.size(), 1u) << "one notification for the whole burst";
    // Measured from the last change of the burst, not the first.
    EXPECT_GE (changes[0].time - lastChange, (juce::uint32) PnPDetector::refreshDelayMs);
    auto* entry = findDrive (*detector, mountPoint);
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (entry->present);
    EXPECT_EQ (entry->fileSystem, "tmpfs");
    EXPECT_EQ (entry->displayName, mountPoint.getFullPathName())
        << "the space in the name survives";
    EXPECT_TRUE (PnPDetector::isCandidateTarget (*entry));
    EXPECT_EQ (DriveRecorder::presenceIn (changes[0], entry->displayName), 1);

    // A plain unmount. Clearing mounted keeps TearDown from unmounting again.
    ASSERT_EQ (::umount2 (mountPoint.getFullPathName().toRawUTF8(), 0), 0) << std::strerror (errno);
    mounted = false;
    auto removedAt = juce::Time::getMillisecondCounter();

    // Waits for at least one call more than has been recorded so far.
    settle (recorder.calls.size() + 1);
    changes = recorder.changesOf (mountPoint.getFullPathName());
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_GE (changes[1].time - removedAt, (juce::uint32) PnPDetector::refreshDelayMs);
    EXPECT_EQ (findDrive (*detector, mountPoint), entry) << "an unplugged drive keeps its entry";
    EXPECT_FALSE (entry->present);
    EXPECT_FALSE (PnPDetector::isCandidateTarget (*entry));
    EXPECT_EQ (DriveRecorder::presenceIn (changes[1], entry->displayName), 0);
}
