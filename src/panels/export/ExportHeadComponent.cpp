/*
 * Builds the export panel's head: combos for device model and export mode, a row for a target
 * selector passed in, four size read-outs and two tick boxes. Model, mode and target choices are
 * stored in Settings and passed to the Listeners through tell(). The tick boxes write to Settings
 * directly and tell no listener. setTotals() fills in the read-outs and colours the free space by
 * how much room is left.
 */
#include "ExportHeadComponent.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "ui/MyLookAndFeel.h"

// GCC 12 takes the listener list's record of its loop iterator (a local, unlinked again when the
// loop ends) for a dangling pointer, wherever the call is inlined.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")

namespace
{
// These are getRoom's limits. More than 200 MiB spare is normal, more than 10 MiB is a warning,
// and anything less is an error.
constexpr juce::int64 plentyOfRoom = 209715200; // 200 MiB
constexpr juce::int64 someRoom = 10485760;      // 10 MiB
constexpr int rowHeight = 26;
constexpr int captionWidth = 130;

// There is one caption per row in resized(), and they are in the same order as the controls there.
const char* const captionTexts[] = { "Target Type:", "Target:", "Selected:",
                                     "To Copy:",     "Free:",   "Free After Export:" };
} // namespace

ExportHeadComponent::ExportHeadComponent (juce::Component* selector) : targetSelector (selector)
{
    setComponentID ("exportHead");
    addAndMakeVisible (group);
    for (auto* text : captionTexts)
    {
        auto* caption = captions.add (new juce::Label ({}, text));
        caption->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (caption);
    }
    modelCombo.setComponentID ("exportModel");
    modeCombo.setComponentID ("exportMode");
    modeCombo.addItem ("Quick Export", ExportPlanning::quickExport);
    modeCombo.addItem ("Force Overwrite", ExportPlanning::forceOverwrite);
    modeCombo.setSelectedId (ExportPlanning::quickExport, juce::dontSendNotification);
    // The tooltip is set by hand because no change notification is sent here.
    updateModeTooltip();
    addAndMakeVisible (modelCombo);
    addAndMakeVisible (modeCombo);
    if (targetSelector != nullptr)
        addAndMakeVisible (targetSelector);

    const char* ids[] = { "exportSelected", "exportToCopy", "exportFree", "exportFreeAfter" };
    juce::Label* values[] = { &selectedValue, &toCopyValue, &freeValue, &freeAfterValue };
    for (int i = 0; i < 4; ++i)
    {
        values[i]->setComponentID (ids[i]);
        values[i]->setText ("-", juce::dontSendNotification);
        values[i]->setColour (juce::Label::textColourId, getRoomColour (Room::normal));
        addAndMakeVisible (values[i]);
    }

    verifyTick.setComponentID ("exportVerify");
    verifyTick.setTooltip ("Reads every exported song back from the disk and compares it with "
                           "what was written.");
    // Each tick box starts from its Settings value and writes back on each click.
    verifyTick.setToggleState (Settings::getVerifyAfterCopying(), juce::dontSendNotification);
    verifyTick.onClick = [this] { Settings::setVerifyAfterCopying (verifyTick.getToggleState()); };
    ditherTick.setComponentID ("exportDither");
    ditherTick.setTooltip ("Adds a faint noise (TPDF dither) where a track is exported with fewer "
                           "bits than its source, instead of cutting the low bits off.");
    ditherTick.setToggleState (Settings::getDitherWhenReducingResolution(),
                               juce::dontSendNotification);
    ditherTick.onClick = [this] {
        Settings::setDitherWhenReducingResolution (ditherTick.getToggleState());
    };
    addAndMakeVisible (verifyTick);
    addAndMakeVisible (ditherTick);

    // The stored target is taken without telling listeners, since none can have been added yet.
    targetLocation = Settings::getExportPanelSelectedTargetLocation();
    // The combo is filled before onChange is set, so this first fill neither stores a model nor
    // calls modelChosen().
    refreshModels();
    modelCombo.onChange = [this] { modelChosen(); };
    modeCombo.onChange = [this] { modeChosen(); };
}

ExportHeadComponent::~ExportHeadComponent() = default;

void ExportHeadComponent::setTargetLocation (const juce::String& location, bool isDrive)
{
    // The drive flag is stored even when the location is unchanged, but never for an empty
    // location. Listeners hear only of a new location.
    if (location.isNotEmpty())
        Settings::getUserSettings().setValue (targetIsDriveKey, isDrive);
    if (location == targetLocation)
        return;
    targetLocation = location;
    Settings::setExportPanelSelectedTargetLocation (location);
    tell ([this] (Listener& l) { l.exportTargetChanged (*this); });
}

void ExportHeadComponent::setTargetAbsent()
{
    // Only the shown target is cleared. The location in Settings is kept.
    if (targetLocation.isEmpty())
        return;
    targetLocation = {};
    tell ([this] (Listener& l) { l.exportTargetChanged (*this); });
}

bool ExportHeadComponent::isStoredTargetADrive()
{
    return Settings::getUserSettings().getBoolValue (targetIsDriveKey, false);
}

// Never below 0. It is 0 when no model is selected.
int ExportHeadComponent::getModel() const { return juce::jmax (0, modelCombo.getSelectedId()); }

int ExportHeadComponent::getMode() const
{
    // Any id other than forceOverwrite, including no selection, counts as quick export.
    return modeCombo.getSelectedId() == ExportPlanning::forceOverwrite
               ? ExportPlanning::forceOverwrite
               : ExportPlanning::quickExport;
}

void ExportHeadComponent::refreshModels()
{
    // A refresh keeps the current choice. The first fill uses the device type stored in Settings.
    auto wanted = modelCombo.getNumItems() > 0 ? modelCombo.getSelectedId()
                                               : Settings::getExportPanelSelectedDeviceType();
    modelCombo.clear (juce::dontSendNotification);
    // Enabled models are added in id order from QuenB to Zentrix, each using its model as the item
    // id.
    for (int model = DeviceModel::QuenB; model <= DeviceModel::Zentrix; ++model)
        if (Settings::isDeviceEnabled (model))
            modelCombo.addItem (deviceModelToDisplayName (model), model);
    // When the wanted model is no longer offered, the first enabled model is chosen. With none
    // enabled, nothing is selected.
    if (modelCombo.indexOfItemId (wanted) < 0)
        wanted = modelCombo.getNumItems() > 0 ? modelCombo.getItemId (0) : DeviceModel::None;
    // Nothing is sent, so a refresh updates neither Settings nor listeners.
    if (wanted != DeviceModel::None)
        modelCombo.setSelectedId (wanted, juce::dontSendNotification);
}

void ExportHeadComponent::modelChosen()
{
    Settings::setExportPanelSelectedDeviceType (getModel());
    tell ([this] (Listener& l) { l.exportModelChanged (*this); });
}

void ExportHeadComponent::modeChosen()
{
    updateModeTooltip();
    tell ([this] (Listener& l) { l.exportModeChanged (*this); });
}

void ExportHeadComponent::tell (const std::function<void (Listener&)>& call)
{
    listeners.call (call);
}

void ExportHeadComponent::updateModeTooltip()
{
    modeCombo.setTooltip (getMessageText (getMode() == ExportPlanning::forceOverwrite ? 11 : 12));
}

juce::String ExportHeadComponent::describeBytes (juce::int64 bytes)
{
    // Negative byte counts mean there is nothing to show, and they show as "-".
    return bytes < 0 ? juce::String ("-") : juce::File::descriptionOfSizeInBytes (bytes);
}

ExportHeadComponent::Room ExportHeadComponent::getRoom (juce::int64 shownBytes,
                                                        juce::int64 toCopyBytes)
{
    // A negative copy size counts as zero. With 300 MiB shown and 150 MiB to copy, 150 MiB is
    // spare, which is a warning.
    const auto spare = shownBytes - juce::jmax ((juce::int64) 0, toCopyBytes);
    return spare > plentyOfRoom ? Room::normal : spare > someRoom ? Room::warning : Room::error;
}

juce::Colour ExportHeadComponent::getRoomColour (Room room)
{
    switch (room)
    {
        case Room::warning:
            return MyLookAndFeel::getNamedColour ("colMeterOrange");
        case Room::error: // pure red is too dark on the head's grey to be read
            return MyLookAndFeel::getColour (MyLookAndFeel::errorText);
        case Room::normal:
            break;
    }
    return MyLookAndFeel::colourText;
}

void ExportHeadComponent::setTotals (juce::int64 selectedBytes,
                                     juce::int64 toCopyBytes,
                                     juce::int64 freeBytes)
{
    // With nothing selected (0 or less), both the selected and the to-copy values show "-".
    selectedValue.setText (describeBytes (selectedBytes > 0 ? selectedBytes : -1),
                           juce::dontSendNotification);
    toCopyValue.setText (describeBytes (selectedBytes > 0 ? toCopyBytes : -1),
                         juce::dontSendNotification);
    const auto toCopy = juce::jmax ((juce::int64) 0, toCopyBytes);
    // Free space after the copy is floored at zero, and unknown free space (negative) stays -1.
    // For example, 1024 MiB free minus 900 MiB to copy gives 124 MiB.
    const auto freeAfter = freeBytes < 0 ? -1 : juce::jmax ((juce::int64) 0, freeBytes - toCopy);
    freeValue.setText (describeBytes (freeBytes), juce::dontSendNotification);
    freeAfterValue.setText (describeBytes (freeAfter), juce::dontSendNotification);
    // When free space is unknown, the value is shown in the normal colour rather than as an error.
    freeValue.setColour (
        juce::Label::textColourId,
        getRoomColour (freeBytes < 0 ? Room::normal : getRoom (freeBytes, toCopy)));
    freeAfterValue.setColour (
        juce::Label::textColourId,
        getRoomColour (freeAfter < 0 ? Room::normal : getRoom (freeAfter, toCopy)));
}

void ExportHeadComponent::resized()
{
    group.setBounds (getLocalBounds());
    auto area = group.getContentArea();
    // Controls line up with the captions by index. A null targetSelector leaves its row holding
    // the caption alone.
    juce::Component* controls[] = { &modelCombo,  targetSelector, &selectedValue,
                                    &toCopyValue, &freeValue,     &freeAfterValue };
    auto rows = area;
    for (int i = 0; i < captions.size(); ++i)
    {
        auto row = rows.removeFromTop (rowHeight);
        // The target selector brings its own caption: it takes the whole row.
        const bool ownCaption = controls[i] == targetSelector && targetSelector != nullptr;
        captions[i]->setVisible (! ownCaption);
        if (! ownCaption)
            captions[i]->setBounds (row.removeFromLeft (captionWidth));
        if (controls[i] != nullptr)
            controls[i]->setBounds (row.reduced (2, 1));
    }
    // The mode and the tick boxes sit at the right of the value rows.
    auto modeRow = area.withTrimmedTop (2 * rowHeight).withHeight (rowHeight);
    modeCombo.setBounds (
        modeRow.removeFromRight (juce::jmin (180, modeRow.getWidth() / 3)).reduced (2, 1));
    const auto tickWidth = juce::jmin (270, area.getWidth() / 3);
    auto tickArea = area.withTrimmedTop (3 * rowHeight).removeFromRight (tickWidth);
    verifyTick.setBounds (tickArea.removeFromTop (rowHeight).reduced (2, 1));
    ditherTick.setBounds (tickArea.removeFromTop (rowHeight).reduced (2, 1));
    // Each value is narrowed to end 4 px before the mode combo or the tick boxes, whichever lies
    // further left. With the value at x 132, the mode at 600 and the ticks at 540, the width is at
    // most 404.
    for (auto* value : { &selectedValue, &toCopyValue, &freeValue, &freeAfterValue })
        value->setSize (
            juce::jmin (value->getWidth(),
                        juce::jmin (modeCombo.getX(), verifyTick.getX()) - value->getX() - 4),
            value->getHeight());
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
