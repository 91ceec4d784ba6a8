#include "panels/import/ImportHeadComponent.h"
#include "MessagePump.h"
#include "core/SettingsFixture.h"
#include "panels/StandInDrives.h"

namespace
{
// These are int64 so products such as 11 * gib, beyond 32-bit range, do not overflow.
constexpr juce::int64 mib = 1024 * 1024;
constexpr juce::int64 gib = 1024 * mib;

// One table row: a name for the test output, the selected and free byte counts, and the ARGB value
// expected back.
struct ColourCase
{
    const char* name;
    juce::int64 selected, free;
    juce::uint32 argb;
};

// GoogleTest calls this to print a failing parameter, so a failure shows the case name instead of
// raw bytes.
void PrintTo (const ColourCase& c, std::ostream* os) { *os << c.name; }

// The free space is 10 GiB unless the case says otherwise; the bounds lie 200 MiB and 10 MiB
// below it.
const ColourCase colourCases[] = {
    { "NothingSelected", 0, 10 * gib, 0xffffffff },
    { "NegativeSelection", -5, 10 * gib, 0xffffffff },
    { "WellBelow", 1 * gib, 10 * gib, 0xff90ee90 },
    { "JustBelow200MiBMargin", 10 * gib - 200 * mib - 1, 10 * gib, 0xff90ee90 },
    { "At200MiBMargin", 10 * gib - 200 * mib, 10 * gib, 0xff19f06b },
    { "JustBelow10MiBMargin", 10 * gib - 10 * mib - 1, 10 * gib, 0xff19f06b },
    { "At10MiBMargin", 10 * gib - 10 * mib, 10 * gib, 0xffff9494 },
    { "MoreThanFree", 11 * gib, 10 * gib, 0xffff9494 },
    { "NoFreeSpace", 1, 0, 0xffff9494 },
};

class FreeSpaceColourTest : public ::testing::TestWithParam<ColourCase>
{};
} // namespace

// Worked bound: with 10 GiB free the 200 MiB bound is 10240 - 200 = 10040 MiB. One byte below it
// keeps the first colour, and exactly 10040 MiB switches to the second. Zero or negative
// selections give opaque white, and with no free space a selection of one byte already gives the
// last colour.
TEST_P (FreeSpaceColourTest, FollowsTheSelectionAgainstTheFreeSpace)
{
    const auto& c = GetParam();
    EXPECT_EQ (ImportHeadComponent::getFreeSpaceColour (c.selected, c.free).getARGB(), c.argb);
}

// The name generator makes each instance's name its case name instead of an index.
INSTANTIATE_TEST_SUITE_P (Table,
                          FreeSpaceColourTest,
                          ::testing::ValuesIn (colourCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class ImportHeadComponentTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        audioLib = folder.getChildFile ("AudioLib");
        audioLib.createDirectory();
        // The audio library path points at a real directory, so the head's destination and its
        // free space come from there.
        Settings::setAudioLibraryPath (audioLib.getFullPathName());
        drives = makeStandInDrives (folder.getChildFile ("drives"));
    }

    juce::File audioLib;
    std::unique_ptr<PnPDetector> drives;
};

TEST_F (ImportHeadComponentTest, StartsFromTheSettingsAndWritesSplitAndSizeBackWhenDestroyed)
{
    Settings::setImportSplitAtMarkers (true);
    Settings::setImportFileSplitSize (3);
    Settings::setImportPanelSelectedSource ("/media/disk");
    {
        // The block scope makes the head's destructor run before the checks after it.
        ImportHeadComponent head { *drives };
        EXPECT_TRUE (head.getSplitAtMarkers());
        EXPECT_EQ (head.getMaxFileSizeId(), 3);
        EXPECT_EQ (head.getAudioDestination(), audioLib.getFullPathName());
        // The source folder is checked only after refreshFromSettings loads it.
        head.refreshFromSettings();
        EXPECT_EQ (head.getSourceFolder(), juce::File ("/media/disk"));

        // Both controls change with dontSendNotification, so no listener writes the new values
        // early.
        head.getSplitAtMarkersButton().setToggleState (false, juce::dontSendNotification);
        head.getMaxFileSizeBox().setSelectedId (4, juce::dontSendNotification);
        // Only the destruction writes these two back.
        EXPECT_TRUE (Settings::getImportSplitAtMarkers());
        EXPECT_EQ (Settings::getImportFileSplitSize(), 3);

        head.setSourceFolder ("/media/other");
        // The source folder, unlike split and size, is written to the settings at once.
        EXPECT_EQ (Settings::getImportPanelSelectedSource(), "/media/other");
    }
    EXPECT_FALSE (Settings::getImportSplitAtMarkers());
    EXPECT_EQ (Settings::getImportFileSplitSize(), 4);
}

TEST_F (ImportHeadComponentTest, SelectionShowsSizesAndEnablesTheUnitModesOnlyForSyncContent)
{
    ImportHeadComponent head { *drives };
    EXPECT_EQ (head.getSelectedLabel().getText(), "-");
    EXPECT_FALSE (head.getStackedButton().isEnabled());

    // The second argument says whether the selection holds synchronised content. With true, both
    // unit buttons are enabled but no mode is chosen yet (0).
    head.setSelection (3 * mib, true);
    EXPECT_TRUE (head.getStackedButton().isEnabled());
    EXPECT_TRUE (head.getRedundantButton().isEnabled());
    EXPECT_EQ (head.getSelectedLabel().getText(), juce::File::descriptionOfSizeInBytes (3 * mib));
    EXPECT_EQ (head.getSyncUnitMode(), 0);
    head.getRedundantButton().triggerClick();
    MessagePump::pump (20);
    EXPECT_EQ (head.getSyncUnitMode(), 2);
    head.getStackedButton().triggerClick();
    MessagePump::pump (20);
    // The redundant button gives mode 2 and the stacked button mode 1.
    EXPECT_EQ (head.getSyncUnitMode(), 1) << "the two buttons form one radio group";

    // Without synchronised content no mode stays chosen.
    head.setSelection (3 * mib, false);
    EXPECT_EQ (head.getSyncUnitMode(), 0);
    EXPECT_FALSE (head.getStackedButton().isEnabled());

    // With 3 MiB selected against the volume's real free space, the colour matches the table's
    // WellBelow row.
    EXPECT_EQ (head.getFreeSpaceLabel().getText(),
               juce::File::descriptionOfSizeInBytes (audioLib.getBytesFreeOnVolume()));
    EXPECT_EQ (head.getFreeSpaceLabel().findColour (juce::Label::textColourId),
               juce::Colour (0xff90ee90));

    // A destination that does not exist shows a dash and zero free space. With 3 MiB still
    // selected, this lands on the NoFreeSpace row's colour.
    head.setAudioDestination (audioLib.getChildFile ("missing").getFullPathName());
    EXPECT_EQ (head.getFreeSpaceLabel().getText(), "-");
    EXPECT_EQ (head.getFreeSpace(), 0);
    EXPECT_EQ (head.getFreeSpaceLabel().findColour (juce::Label::textColourId),
               juce::Colour (0xffff9494))
        << "a missing destination counts as no free space";
}
