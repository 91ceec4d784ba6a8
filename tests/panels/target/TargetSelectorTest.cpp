#include "MessagePump.h"
#include "core/GlobalProgressThread.h"
#include "core/Vocabulary.h"
#include "panels/target/PanelExternalEditComponent.h"
#include "target/TargetFixture.h"

namespace
{
/** Everything a target selector told, in order: "target:<path>" and "removed:<root>". */
struct SelectorRecorder final : public TargetSelector::Listener
{
    void targetLocationChanged (TargetSelector&, const juce::String& path) override
    {
        told.add ("target:" + path);
    }
    void selectedDriveRemoved (TargetSelector&, const juce::File& root) override
    {
        told.add ("removed:" + root.getFullPathName());
    }
    juce::StringArray told;
};

juce::StringArray comboTexts (juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}
} // namespace

/** A drive detector fed by a mount table file of the test's own: its "drives" are folders
    "disk-a", "disk-b" and "disk-c" of the temporary folder, mounted from /dev/sdz<n> as ext4, so
    the mount rules take them for drives. */
class TargetSelectorTest : public TargetFixture
{
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        table = folder.getChildFile ("mountinfo");
        for (auto name : { "disk-a", "disk-b", "disk-c" })
            ASSERT_TRUE (driveRoot (name).createDirectory());
        writeWav (driveRoot ("disk-b").getChildFile ("Music/OnB.wav"), 2);
        mount ({ "disk-a", "disk-b" });
        detector = std::make_unique<PnPDetector> (table, folder.getChildFile ("by-label"));
        settle();
    }

    void TearDown() override
    {
        panel = nullptr;
        selector = nullptr;
        detector = nullptr;
        TargetFixture::TearDown();
    }

    juce::File driveRoot (const juce::String& name) const { return folder.getChildFile (name); }

    void mount (const juce::StringArray& names)
    {
        juce::String text ("1 0 0:20 / /proc rw - proc proc rw\n");
        int minor = 0;
        for (auto& name : names)
        {
            ++minor;
            text << "2 1 8:" << minor << " / " << driveRoot (name).getFullPathName()
                 << " rw,relatime - ext4 /dev/sdz" << minor << " rw\n";
        }
        ASSERT_TRUE (table.replaceWithText (text));
    }

    /** Rescans the table now and lets the listeners hear it. */
    void settle()
    {
        detector->refresh (false);
        MessagePump::pumpUntil ([this] { return ! detector->isScanPending(); });
        MessagePump::pump (20);
    }

    juce::Array<juce::File> roots (std::initializer_list<const char*> names) const
    {
        juce::Array<juce::File> result;
        for (auto name : names)
            result.add (driveRoot (name));
        return result;
    }

    juce::File table;
    std::unique_ptr<PnPDetector> detector;
    std::unique_ptr<TargetSelector> selector;
    AppContext context;
    std::unique_ptr<PanelExternalEditComponent> panel;
    SelectorRecorder recorder;
};

TEST_F (TargetSelectorTest, DriveListFollowsTheDetectorAndTheSelectionFallsBack)
{
    selector = std::make_unique<TargetSelector> (
        "Target:", "Export to a directory", "Export to an external drive", *detector);
    selector->setBounds (0, 0, 700, 30);
    selector->addListener (&recorder);
    auto& drives = selector->getDriveSelector();
    auto& combo = drives.getComboBox();
    EXPECT_EQ (drives.getDriveRoots(), roots ({ "disk-a", "disk-b" }));
    EXPECT_EQ (comboTexts (combo)[1], driveRoot ("disk-b").getFullPathName() + " (ext4)");

    selector->chooseDriveMode();
    EXPECT_TRUE (drives.isVisible());
    EXPECT_FALSE (selector->getBrowseButton().isVisible());
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getTextWhenNothingSelected(), "Select removable drive");
    drives.chooseDrive (1);
    EXPECT_EQ (selector->getTargetLocation(), driveRoot ("disk-b").getFullPathName());

    // A drive arrives: listed, the selection stays.
    mount ({ "disk-a", "disk-b", "disk-c" });
    settle();
    EXPECT_EQ (drives.getDriveRoots(), roots ({ "disk-a", "disk-b", "disk-c" }));
    EXPECT_EQ (drives.getSelectedDrive(), driveRoot ("disk-b"));

    // The selected drive leaves: the selection falls back to none and the listener hears it.
    recorder.told.clear();
    mount ({ "disk-a", "disk-c" });
    settle();
    EXPECT_EQ (drives.getDriveRoots(), roots ({ "disk-a", "disk-c" }));
    EXPECT_EQ (drives.getSelectedDrive(), juce::File());
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getTextWhenNothingSelected(), "Select removable drive");
    EXPECT_EQ (recorder.told,
               juce::StringArray ("removed:" + driveRoot ("disk-b").getFullPathName(), "target:"));

    // Back again: offered, not chosen behind the user's back.
    recorder.told.clear();
    mount ({ "disk-a", "disk-b", "disk-c" });
    settle();
    EXPECT_TRUE (drives.getDriveRoots().contains (driveRoot ("disk-b")));
    EXPECT_EQ (selector->getTargetLocation(), "");
    EXPECT_TRUE (recorder.told.isEmpty());

    // All gone: the combo says so; a drive the user marked as fixed is never offered.
    mount ({});
    settle();
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_EQ (combo.getTextWhenNoChoicesAvailable(), "No removable drive");
    Settings::setFixedDrive (driveRoot ("disk-a").getFullPathName(), true);
    mount ({ "disk-a", "disk-c" });
    settle();
    EXPECT_EQ (drives.getDriveRoots(), roots ({ "disk-c" }));
    selector->removeListener (&recorder);
}

TEST_F (TargetSelectorTest, DirectoryChoiceAndRestoredLocations)
{
    selector = std::make_unique<TargetSelector> (
        "Target location:", "Directory location", "External drive location", *detector);
    selector->setBounds (0, 0, 700, 30);
    selector->addListener (&recorder);
    EXPECT_FALSE (selector->isDriveChoice());
    EXPECT_EQ (selector->getTargetLocation(), "");

    selector->setDirectory (root);
    EXPECT_EQ (recorder.told, juce::StringArray ({ "target:" + root.getFullPathName() }));
    EXPECT_EQ (selector->getDirectoryLabel().getText(), root.getFullPathName());

    // Switching choices tells each choice's own target.
    selector->getDriveSelector().chooseDrive (0);
    selector->chooseDriveMode();
    selector->chooseDirectoryMode();
    EXPECT_EQ (recorder.told,
               juce::StringArray ("target:" + root.getFullPathName(),
                                  "target:" + driveRoot ("disk-a").getFullPathName(),
                                  "target:" + root.getFullPathName()));

    // Restoring tells nothing: a listed drive's root takes the drive choice, any other path the
    // directory choice.
    recorder.told.clear();
    selector->restoreTargetLocation (driveRoot ("disk-b").getFullPathName());
    EXPECT_TRUE (selector->isDriveChoice());
    EXPECT_EQ (selector->getTargetLocation(), driveRoot ("disk-b").getFullPathName());
    selector->restoreTargetLocation (root.getFullPathName());
    EXPECT_FALSE (selector->isDriveChoice());
    EXPECT_EQ (selector->getTargetLocation(), root.getFullPathName());
    selector->restoreTargetLocation ("relative/path");
    EXPECT_EQ (selector->getTargetLocation(), root.getFullPathName());
    EXPECT_TRUE (recorder.told.isEmpty());
    selector->removeListener (&recorder);
}

/** The Edit Target panel with the detector above and the background scan. */
class EditTargetPanelTest : public TargetSelectorTest
{
protected:
    void SetUp() override
    {
        TargetSelectorTest::SetUp();
        jobs = std::make_unique<GlobalProgressThread>();
    }

    void TearDown() override
    {
        panel = nullptr;
        jobs = nullptr;
        TargetSelectorTest::TearDown();
    }

    void makePanel()
    {
        context.drives = detector.get();
        panel = std::make_unique<PanelExternalEditComponent> (context);
        panel->setBounds (0, 0, 1000, 700);
        panel->panelShown();
    }

    bool waitForRows (bool wanted)
    {
        return MessagePump::pumpUntil ([this, wanted] {
            return ! panel->getExplorer().isScanning()
                   && (panel->getExplorer().getNumRowsInTree() > 0) == wanted;
        });
    }

    std::unique_ptr<GlobalProgressThread> jobs;
};

TEST_F (EditTargetPanelTest, RemovedDriveEmptiesTheExplorerAndComesBackSelectable)
{
    makePanel();
    auto& explorer = panel->getExplorer();
    EXPECT_EQ (explorer.getEmptyViewText(), "No target location selected.");
    auto& panelSelector = panel->getSelector();
    panelSelector.chooseDriveMode();
    panelSelector.getDriveSelector().chooseDrive (1);
    ASSERT_TRUE (waitForRows (true));
    EXPECT_NE (explorer.findItem (driveRoot ("disk-b").getChildFile ("Music/OnB.wav")), nullptr);
    EXPECT_EQ (Settings::getInSituPanelSelectedTargetLocation(),
               driveRoot ("disk-b").getFullPathName());

    mount ({ "disk-a" });
    settle();
    ASSERT_TRUE (waitForRows (false));
    EXPECT_EQ (explorer.getEmptyViewText(), "No target location selected.");
    EXPECT_TRUE (explorer.getNotice().contains (driveRoot ("disk-b").getFullPathName()))
        << explorer.getNotice();
    EXPECT_EQ (Settings::getInSituPanelSelectedTargetLocation(),
               driveRoot ("disk-b").getFullPathName())
        << "the stored choice stays for when the drive is back";
    panel->createComponentSnapshot (panel->getLocalBounds()); // paints the notice

    mount ({ "disk-a", "disk-b" });
    settle();
    ASSERT_EQ (panelSelector.getDriveSelector().getDriveRoots(), roots ({ "disk-a", "disk-b" }));
    panelSelector.getDriveSelector().chooseDrive (1);
    ASSERT_TRUE (waitForRows (true));
    EXPECT_EQ (explorer.getNotice(), "");
}

// Regression: a drive target whose drive was not plugged in at the next start came back as a
// directory target on the empty mount point, and a drive plugged in again had to be chosen anew.
TEST_F (EditTargetPanelTest, ADriveTargetWaitsForItsDriveAndIsTakenBackWhenItIsPluggedIn)
{
    makePanel();
    panel->getSelector().chooseDriveMode();
    panel->getSelector().getDriveSelector().chooseDrive (1);
    ASSERT_TRUE (waitForRows (true));
    panel = nullptr;

    mount ({ "disk-a" });
    settle();
    makePanel();
    auto& explorer = panel->getExplorer();
    EXPECT_TRUE (panel->getSelector().isDriveChoice());
    EXPECT_EQ (panel->getSelector().getTargetLocation(), "");
    EXPECT_TRUE (explorer.getNotice().contains (driveRoot ("disk-b").getFullPathName()))
        << explorer.getNotice();
    ASSERT_TRUE (waitForRows (false));

    mount ({ "disk-a", "disk-b" });
    settle();
    EXPECT_TRUE (MessagePump::pumpUntil ([&] {
        return panel->getSelector().getTargetLocation() == driveRoot ("disk-b").getFullPathName();
    }));
    ASSERT_TRUE (waitForRows (true));
    EXPECT_NE (explorer.findItem (driveRoot ("disk-b").getChildFile ("Music/OnB.wav")), nullptr);
    EXPECT_EQ (explorer.getNotice(), "");

    // Unplugged while chosen, and back: taken back the same way.
    mount ({ "disk-a" });
    settle();
    ASSERT_TRUE (waitForRows (false));
    mount ({ "disk-a", "disk-b" });
    settle();
    EXPECT_TRUE (MessagePump::pumpUntil ([&] {
        return panel->getSelector().getTargetLocation() == driveRoot ("disk-b").getFullPathName();
    }));
    EXPECT_TRUE (waitForRows (true));
}

TEST_F (EditTargetPanelTest, DirectoryTargetIsRestoredAndFollowsItsDrive)
{
    // The directory lies on disk-b: it goes when disk-b is unmounted (the drive's folder is
    // moved away here, as an unmounted mount point would be left empty) and comes back with it.
    const auto directory = driveRoot ("disk-b").getChildFile ("Music");
    Settings::setInSituPanelSelectedTargetLocation (directory.getFullPathName());
    makePanel();
    auto& explorer = panel->getExplorer();
    EXPECT_FALSE (panel->getSelector().isDriveChoice());
    EXPECT_EQ (panel->getSelector().getTargetLocation(), directory.getFullPathName());
    ASSERT_TRUE (waitForRows (true));

    // Selecting a row shows its details, read in the background.
    ASSERT_TRUE (explorer.selectNodeForFile (directory.getChildFile ("OnB.wav")));
    auto& inspector = panel->getInspector();
    ASSERT_TRUE (
        MessagePump::pumpUntil ([&] { return inspector.getDetails().title.isNotEmpty(); }));
    EXPECT_EQ (inspector.getDetails().title, "Stereo Song");

    auto away = folder.getChildFile ("away");
    ASSERT_TRUE (driveRoot ("disk-b").moveFileTo (away));
    mount ({ "disk-a" });
    settle();
    ASSERT_TRUE (waitForRows (false));
    EXPECT_EQ (explorer.getEmptyViewText(), TargetExplorer::unavailableText);
    EXPECT_TRUE (explorer.getNotice().contains ("no longer available")) << explorer.getNotice();
    EXPECT_TRUE (inspector.getDetails().title.isEmpty());

    ASSERT_TRUE (away.moveFileTo (driveRoot ("disk-b")));
    mount ({ "disk-a", "disk-b" });
    settle();
    ASSERT_TRUE (waitForRows (true));
    EXPECT_EQ (explorer.getNotice(), "");
}

TEST_F (EditTargetPanelTest, DriveRemovedWhileItIsBeingScannedLeavesNoRows)
{
    makePanel();
    auto& explorer = panel->getExplorer();
    panel->getSelector().chooseDriveMode();
    panel->getSelector().getDriveSelector().chooseDrive (1);
    EXPECT_TRUE (explorer.isScanning());

    // Gone before the scan has told anything: the scan's result, if any, is not shown.
    mount ({ "disk-a" });
    settle();
    ASSERT_TRUE (waitForRows (false));
    MessagePump::pump (400);
    EXPECT_EQ (explorer.getNumRowsInTree(), 0);
    EXPECT_EQ (explorer.getEmptyViewText(), "No target location selected.");
    EXPECT_TRUE (explorer.getNotice().isNotEmpty());
}

TEST_F (TargetSelectorTest, ADirectoryTooLongForItsRowIsShortenedInTheMiddle)
{
    selector = std::make_unique<TargetSelector> (
        "Target:", "Export to a directory", "Export to an external drive", *detector);
    selector->setFieldOnOwnRow (true);
    selector->setBounds (0, 0, 460, 52);
    auto& label = selector->getDirectoryLabel();
    EXPECT_GE (label.getY(), 26) << "the directory has the second row";
    EXPECT_GT (label.getWidth(), 400);

    // A usual path shows whole; one deeper than any row is wide keeps its start and its last
    // folder, and the tooltip gives it whole.
    const auto deep = root.getChildFile (
        juce::String::repeatedString ("a folder inside another folder/", 12) + "Friday set");
    for (auto& target : { root, deep })
    {
        selector->setDirectory (target);
        const auto path = target.getFullPathName();
        const auto shown = label.getShownText();
        const auto inner = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        EXPECT_LE (label.getFont().getStringWidthFloat (shown), (float) inner.getWidth()) << shown;
        EXPECT_EQ (label.getText(), path);
        EXPECT_EQ (label.getTooltip(), path);
        if (target == root)
            EXPECT_EQ (shown, path);
        else
        {
            EXPECT_TRUE (shown.contains ("...")) << shown;
            EXPECT_TRUE (shown.startsWith (path.substring (0, 8))) << shown;
            EXPECT_TRUE (shown.endsWith ("/Friday set")) << shown;
        }
    }
}
