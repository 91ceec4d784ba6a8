/*
 * Checks the head strip of the Export panel. setTotals turns the selected, to-copy and free byte
 * counts into label texts and Room colours, and the room table runs once per row through a
 * parameterised suite. The other tests build a fresh head after setting Settings, because the head
 * reads its target, model, mode and ticks when it is constructed. They also check that the head
 * stores a new choice before it tells its listeners, that the model list follows the enabled
 * devices, and where the verify and dither ticks are laid out.
 */
#include "panels/export/ExportHeadComponent.h"
#include "core/Settings.h"
#include "core/SettingsFixture.h"
#include "core/Vocabulary.h"
#include "ui/MyLookAndFeel.h"

namespace
{
// One MiB, 2^20 bytes; the expected texts show that 150 * mib prints as "150.0 MB", so the size
// labels count in binary units.
constexpr juce::int64 mib = 1048576;

using Room = ExportHeadComponent::Room;

// One row of the room table: the free and to-copy byte counts given to setTotals, then the text
// and Room class expected for the free label and for the free-after label.
struct RoomCase
{
    const char* name;
    juce::int64 freeBytes, toCopyBytes;
    const char* freeText;
    Room freeRoom;
    const char* afterText;
    Room afterRoom;
};

// Lets googletest print a failing row by its name instead of as raw bytes.
void PrintTo (const RoomCase& c, std::ostream* os) { *os << c.name; }

// Rows are chosen around the colour edges, and the free label's class depends on what is left
// after the copy as well as on whether the copy fits. TooFull shows that the after text stops at
// "0 bytes" rather than going to minus 50 MiB. A free count of -1 gives dashes in the normal
// colour.
const RoomCase roomCases[] = {
    // 50 MiB to spare on the disk, nothing left after the export.
    { "Free150Copy100", 150 * mib, 100 * mib, "150.0 MB", Room::warning, "50.0 MB", Room::error },
    { "PlentyOfRoom", 1024 * mib, 100 * mib, "1.0 GB", Room::normal, "924.0 MB", Room::normal },
    // Exactly 200 MiB to spare is no longer plenty; 100 MiB after the copy is still some.
    { "Exactly200MiBToSpare",
      300 * mib,
      100 * mib,
      "300.0 MB",
      Room::warning,
      "200.0 MB",
      Room::warning },
    { "TooFull", 50 * mib, 100 * mib, "50.0 MB", Room::error, "0 bytes", Room::error },
    { "NoTarget", -1, 100 * mib, "-", Room::normal, "-", Room::normal },
};

// Maps a Room class to the label colour the head must use: the look-and-feel's orange for a
// warning, a fixed light red for an error, and the ordinary text colour for normal.
juce::Colour expectedColour (Room room)
{
    switch (room)
    {
        case Room::warning:
            return MyLookAndFeel::getNamedColour ("colMeterOrange");
        case Room::error:
            return juce::Colour (0xffff9494); // readable on the head's grey, unlike pure red
        case Room::normal:
            break;
    }
    return MyLookAndFeel::colourText;
}

// Listener that logs each callback as one line, so a test can compare the whole sequence and its
// order in a single check.
struct Recorder final : public ExportHeadComponent::Listener
{
    void exportTargetChanged (ExportHeadComponent& head) override
    {
        // The new choice is stored before the panel hears of it.
        told.add ("target " + Settings::getExportPanelSelectedTargetLocation() + " "
                  + head.getTargetLocation());
    }
    // Pairs the stored device type with the head's model; equal numbers show that Settings already
    // holds the new model when the listener is called.
    void exportModelChanged (ExportHeadComponent& head) override
    {
        told.add ("model " + juce::String (Settings::getExportPanelSelectedDeviceType()) + " "
                  + juce::String (head.getModel()));
    }
    void exportModeChanged (ExportHeadComponent& head) override
    {
        told.add ("mode " + juce::String (head.getMode()));
    }
    juce::StringArray told;
};
} // namespace

class ExportHeadRoomTest : public SettingsFixture, public ::testing::WithParamInterface<RoomCase>
{};

TEST_P (ExportHeadRoomTest, FreeSpaceIsColouredByWhatItKeepsAfterTheCopy)
{
    const auto& c = GetParam();
    ExportHeadComponent head;
    // The selected total is fixed at 200 MiB because only the free and to-copy counts decide the
    // room classes.
    head.setTotals (200 * mib, c.toCopyBytes, c.freeBytes);
    EXPECT_EQ (head.getFreeValue().getText(), c.freeText);
    EXPECT_EQ (head.getFreeAfterValue().getText(), c.afterText);
    EXPECT_EQ (head.getFreeValue().findColour (juce::Label::textColourId),
               expectedColour (c.freeRoom));
    EXPECT_EQ (head.getFreeAfterValue().findColour (juce::Label::textColourId),
               expectedColour (c.afterRoom));
}

// Names each instance after its row, e.g.
// Table/ExportHeadRoomTest.FreeSpaceIsColouredByWhatItKeepsAfterTheCopy/Free150Copy100.
INSTANTIATE_TEST_SUITE_P (Table,
                          ExportHeadRoomTest,
                          ::testing::ValuesIn (roomCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class ExportHeadComponentTest : public SettingsFixture
{};

TEST_F (ExportHeadComponentTest, ANothingSelectedShowsDashesForTheSelectionAndTheCopy)
{
    ExportHeadComponent head;
    // Zero bytes selected and zero to copy read as nothing chosen, so both labels show a dash
    // while the free space is still shown.
    head.setTotals (0, 0, 150 * mib);
    EXPECT_EQ (head.getSelectedValue().getText(), "-");
    EXPECT_EQ (head.getToCopyValue().getText(), "-");
    EXPECT_EQ (head.getFreeValue().getText(), "150.0 MB");

    // Non-zero totals replace the dashes; the free value for -1 is not checked here.
    head.setTotals (3 * mib, 1 * mib, -1);
    EXPECT_EQ (head.getSelectedValue().getText(), "3.0 MB");
    EXPECT_EQ (head.getToCopyValue().getText(), "1.0 MB");
}

TEST_F (ExportHeadComponentTest, RestoresItsChoicesAndStoresNewOnesBeforeTelling)
{
    // Only QuenB and Orvex are enabled, Orvex is the stored model and a target is stored; the head
    // must pick all of these up when it is built.
    Settings::setDeviceEnabled (true, DeviceModel::QuenB);
    Settings::setDeviceEnabled (true, DeviceModel::Orvex);
    Settings::setExportPanelSelectedDeviceType (DeviceModel::Orvex);
    Settings::setExportPanelSelectedTargetLocation ("/media/disk");

    ExportHeadComponent head;
    Recorder recorder;
    head.addListener (&recorder);
    EXPECT_EQ (head.getTargetLocation(), "/media/disk");
    EXPECT_EQ (head.getModel(), DeviceModel::Orvex);
    ASSERT_EQ (head.getModelCombo().getNumItems(), 2) << "only the enabled devices";
    EXPECT_EQ (head.getModelCombo().getItemText (0), "Quen-B");

    head.setTargetLocation ("/media/other");
    // sendNotificationSync runs the combo's change handler before setSelectedId returns, so the
    // recorder has its line without pumping messages.
    head.getModelCombo().setSelectedId (DeviceModel::QuenB, juce::sendNotificationSync);
    head.getModeCombo().setSelectedId (2, juce::sendNotificationSync);
    // One line per change, in the order the changes were made; "model 1 1" matches as long as
    // QuenB's value is 1.
    EXPECT_EQ (recorder.told,
               juce::StringArray ({ "target /media/other /media/other", "model 1 1", "mode 2" }));
    head.removeListener (&recorder);
}

TEST_F (ExportHeadComponentTest, TheModeTooltipExplainsTheChosenMode)
{
    ExportHeadComponent head;
    // With nothing stored, mode 1 is the default.
    EXPECT_EQ (head.getMode(), 1);
    EXPECT_EQ (head.getModeCombo().getTooltip(),
               "Export only new content and any modified song settings and playlist files.");
    head.getModeCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (
        head.getModeCombo().getTooltip(),
        "Export all audio content, song settings and playlists, overwriting existing content in the target location.");
}

TEST_F (ExportHeadComponentTest, AModelNoLongerEnabledGivesWayToAnEnabledOne)
{
    Settings::setDeviceEnabled (true, DeviceModel::Orvex);
    Settings::setDeviceEnabled (true, DeviceModel::Zentrix);
    Settings::setExportPanelSelectedDeviceType (DeviceModel::Orvex);
    ExportHeadComponent head;
    EXPECT_EQ (head.getModel(), DeviceModel::Orvex);
    Settings::setDeviceEnabled (false, DeviceModel::Orvex);
    // refreshModels reads the enabled devices again: the disabled Orvex gives way to Zentrix, and
    // once no device is enabled the model becomes 0.
    head.refreshModels();
    EXPECT_EQ (head.getModel(), DeviceModel::Zentrix);
    Settings::setDeviceEnabled (false, DeviceModel::Zentrix);
    head.refreshModels();
    EXPECT_EQ (head.getModel(), 0);
}

TEST_F (ExportHeadComponentTest, TheCopyTicksShowTheirSettingsAndStoreAClickAtOnce)
{
    {
        ExportHeadComponent head;
        EXPECT_EQ (head.getVerifyTick().getButtonText(), "Verify after copying");
        EXPECT_EQ (head.getDitherTick().getButtonText(), "Dither when reducing resolution");
        EXPECT_TRUE (head.getVerifyTick().getToggleState()) << "verifying is on unless turned off";
        EXPECT_FALSE (head.getDitherTick().getToggleState()) << "dither is off unless asked for";

        // Clicked as the user clicks: the toggle flips, then the handler runs.
        head.getVerifyTick().triggerClick();
        head.getDitherTick().triggerClick();
        // triggerClick posts the click to the message queue, so the loop must run before either
        // handler has stored anything.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_FALSE (Settings::getVerifyAfterCopying());
        EXPECT_TRUE (Settings::getDitherWhenReducingResolution());
    }
    // What was stored is on the disk, and a head built later shows it.
    ASSERT_TRUE (Settings::saveNow());
    juce::PropertiesFile reread (optionsFor (folder));
    EXPECT_FALSE (reread.getBoolValue ("VerifyAfterCopying", true));
    EXPECT_TRUE (reread.getBoolValue ("DitherWhenReducingResolution", false));
    // A head built afterwards takes its tick states from the stored settings.
    ExportHeadComponent later;
    EXPECT_FALSE (later.getVerifyTick().getToggleState());
    EXPECT_TRUE (later.getDitherTick().getToggleState());

    // A second click turns verifying back on, so the setting follows every click and not just the
    // first.
    later.getVerifyTick().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (Settings::getVerifyAfterCopying());
}

TEST_F (ExportHeadComponentTest, TheTicksSitRightOfTheValuesUnderTheMode)
{
    ExportHeadComponent head;
    // The checks below assume the layout at a width of 900 pixels and the head's preferred height.
    head.setBounds (0, 0, 900, ExportHeadComponent::preferredHeight);
    auto& verify = head.getVerifyTick();
    auto& dither = head.getDitherTick();
    EXPECT_TRUE (head.getLocalBounds().contains (dither.getBounds()));
    EXPECT_GE (verify.getY(), head.getModeCombo().getBottom());
    EXPECT_GE (dither.getY(), verify.getBottom());
    for (auto* value : { &head.getSelectedValue(),
                         &head.getToCopyValue(),
                         &head.getFreeValue(),
                         &head.getFreeAfterValue() })
    {
        EXPECT_FALSE (value->getBounds().intersects (verify.getBounds()));
        EXPECT_FALSE (value->getBounds().intersects (dither.getBounds()));
    }
    // The longer text is not cut off.
    const auto textWidth = juce::Font (15.0f).getStringWidth (dither.getButtonText());
    // Requires 24 pixels beyond the text width, so the tick box and its gap fit beside the longer
    // label.
    EXPECT_GE (dither.getWidth(), textWidth + 24);
}
