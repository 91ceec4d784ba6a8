/*
 * Builds the Settings panel: a Viewport scrolls a ViewPane that stacks four groups in one column,
 * placed by layoutGroups, which either only measures or also sets bounds. Device toggles are read
 * from Settings in panelShown and written back only in panelHidden. Drive toggles write
 * Settings::setFixedDrive on each click, and each FileSelector writes its library path when a
 * choice is taken, validated against the other library's stored path. The drive rows are rebuilt
 * on every setDrives, and the same-parent warning is recomputed after every load or change of a
 * location.
 */
#include "PanelSettingsComponent.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "platform/DriveQueries.h"
#include "ui/MyLookAndFeel.h"

namespace
{
const char* const deviceProperty = "DEV";
const char* const driveProperty = "DRIVE";
constexpr int gap = 10;
constexpr int rowHeight = 24;
constexpr int driveRowHeight = 20;

// Drops one trailing separator, then cuts at the last separator of either kind: "C:\Music\Audio\"
// gives "C:\Music". A path with no separator, the empty one included, gives an empty text, so two
// such paths count as having the same parent.
juce::String parentOf (juce::String path)
{
    if (path.endsWithChar ('/') || path.endsWithChar ('\\'))
        path = path.dropLastCharacters (1);
    auto cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return cut >= 0 ? path.substring (0, cut) : juce::String();
}

// Stored paths come from the settings file: only an absolute one makes a File.
juce::File fileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
PanelSettingsComponent::PanelSettingsComponent (AppContext& appContext) : context (appContext)
{
    setName ("Settings");
    pane = std::make_unique<ViewPane> (context);
    viewport.setViewedComponent (pane.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

// The pane is owned by the unique_ptr, not the viewport, so it is detached here; otherwise the
// viewport would be left pointing at it once the members are destroyed.
PanelSettingsComponent::~PanelSettingsComponent() { viewport.setViewedComponent (nullptr, false); }

void PanelSettingsComponent::panelShown()
{
    if (context.openAudioDevice != nullptr)
        context.openAudioDevice (false);
    // The toggles are read from Settings again on each show, since they are written back only in
    // panelHidden.
    pane->loadDevices();
    pane->refreshAudioSelector();
    resized();
}

void PanelSettingsComponent::panelHidden() { pane->storeDevices(); }

void PanelSettingsComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    // The pane is 520 pixels wide (500 plus a 10-pixel gap on each side) and as tall as
    // layoutGroups measures.
    pane->setSize (ViewPane::groupWidth + 2 * gap, pane->getContentHeight());
}

juce::String PanelSettingsComponent::checkLibraryLocation (const juce::File& folder,
                                                           const juce::File& otherLibrary,
                                                           const juce::String& otherName)
{
    auto path = folder.getFullPathName();
    // A file is tested before isDirectory so that it gets its own message instead of "does not
    // exist".
    if (folder.existsAsFile())
        return path + " is a file, not a folder.";
    if (! folder.isDirectory())
        return "The folder " + path + " does not exist.";
    if (! folder.hasWriteAccess())
        return "The folder " + path + " cannot be written.";
    // An empty other library, as fileOf gives for a relative stored path, skips the overlap test.
    // Otherwise the folder is refused when it equals the other library or lies anywhere below it,
    // e.g. D:/Lib/Audio against D:/Lib.
    if (otherLibrary != juce::File()
        && (folder == otherLibrary || folder.isAChildOf (otherLibrary)))
        return "The folder " + path + " lies inside the " + otherName + ".";
    return {};
}

bool PanelSettingsComponent::haveSameParent (const juce::String& a, const juce::String& b)
{
    return parentOf (a) == parentOf (b);
}

std::vector<std::pair<int, juce::String>> PanelSettingsComponent::getOfferedDevices()
{
    // Quen-A has no toggle: its enablement keeps whatever value it has.
    return { { DeviceModel::Zentrix, "Zen-trix" },
             { DeviceModel::Orvex, "Orvex" },
             { DeviceModel::QuenB, "Quen-B" } };
}

//==============================================================================
PanelSettingsComponent::ViewPane::ViewPane (AppContext& c)
    : context (c), projectSelector ("Project Library: ",
                                    "Select the default Project location.",
                                    Settings::getDefaultProjectLibraryPath().getFullPathName()),
      audioSelector ("Audio File Library: ",
                     "Select the default Audio File library location.",
                     Settings::getDefaultAudioLibraryPath().getFullPathName())
{
    for (auto* group : { &devicesGroup, &locationsGroup, &drivesGroup, &audioGroup })
        addAndMakeVisible (group);

    devicesText.setText ("Select the devices to be managed by this application.",
                         juce::dontSendNotification);
    addAndMakeVisible (devicesText);
    // Each toggle carries its model in the DEV property, which loadDevices, storeDevices and
    // getDeviceToggle read back. Device toggles get no listener because they are stored only when
    // the panel is hidden.
    for (auto& [model, text] : getOfferedDevices())
    {
        auto* toggle = deviceToggles.add (new juce::ToggleButton (text));
        toggle->getProperties().set (deviceProperty, model);
        toggle->setComponentID ("settings:device:" + text);
        addAndMakeVisible (toggle);
    }

    projectSelector.setComponentID ("settings:projectLibrary");
    audioSelector.setComponentID ("settings:audioLibrary");
    projectSelector.getPathLabel().setComponentID ("settings:projectLibrary:path");
    audioSelector.getPathLabel().setComponentID ("settings:audioLibrary:path");
    // The other library's path is read from Settings when the check runs, so each validator sees
    // the other selector's latest taken value.
    projectSelector.setValidator ([] (const juce::File& f) {
        return checkLibraryLocation (
            f, fileOf (Settings::getAudioLibraryPath()), "Audio File Library");
    });
    audioSelector.setValidator ([] (const juce::File& f) {
        return checkLibraryLocation (
            f, fileOf (Settings::getProjectLibraryPath()), "Project Library");
    });
    for (auto* selector : { &projectSelector, &audioSelector })
    {
        selector->addListener (this);
        addAndMakeVisible (selector);
    }
    warning.setColour (juce::Label::textColourId,
                       MyLookAndFeel::getColour (MyLookAndFeel::accentText));
    warning.setJustificationType (juce::Justification::topLeft);
    warning.setMinimumHorizontalScale (1.0f);
    addChildComponent (warning);

    audioViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (audioViewport);

    // Both selectors are loaded without notification, so filling them in here does not write the
    // paths back to Settings.
    loadLocations();
    // Without a drive detector, the drives group stays empty until setDrives is called. With one,
    // the current list is shown at once, and the listener is added before the refresh is
    // requested.
    if (context.drives != nullptr)
    {
        context.drives->addListener (this);
        setDrives (context.drives->getDrives());
        context.drives->refresh (true);
    }
    setSize (groupWidth + 2 * gap, getContentHeight());
}

PanelSettingsComponent::ViewPane::~ViewPane()
{
    if (context.drives != nullptr)
        context.drives->removeListener (this);
    if (audioSelectorComponent != nullptr)
        audioSelectorComponent->removeComponentListener (this);
    // The selector is owned by audioSelectorComponent, so the viewport lets go of it before that
    // member is destroyed.
    audioViewport.setViewedComponent (nullptr, false);
}

void PanelSettingsComponent::ViewPane::loadDevices()
{
    for (auto* toggle : deviceToggles)
        toggle->setToggleState (Settings::isDeviceEnabled (toggle->getProperties()[deviceProperty]),
                                juce::dontSendNotification);
}

void PanelSettingsComponent::ViewPane::storeDevices()
{
    // setDeviceEnabled tells the others (once, 100 ms later) only when a value changed.
    for (auto* toggle : deviceToggles)
        Settings::setDeviceEnabled (toggle->getToggleState(),
                                    toggle->getProperties()[deviceProperty]);
}

void PanelSettingsComponent::ViewPane::refreshAudioSelector()
{
    // Made once, on the first call that finds a factory; if the factory returns null, it is asked
    // again on the next call. The width set here is provisional: layoutGroups sets it to the
    // viewport width less the scrollbar.
    if (audioSelectorComponent == nullptr && context.createAudioSelector != nullptr)
    {
        audioSelectorComponent = context.createAudioSelector();
        if (audioSelectorComponent != nullptr)
        {
            audioSelectorComponent->setSize (groupWidth - 40, audioHeight);
            audioSelectorComponent->addComponentListener (this);
            audioViewport.setViewedComponent (audioSelectorComponent.get(), false);
        }
    }
    if (audioSelectorComponent != nullptr)
        audioSelectorComponent->resized();
}

void PanelSettingsComponent::ViewPane::setDrives (
    const juce::OwnedArray<PnPDetector::DriveEntry>& drives)
{
    // clear() deletes the old toggles, which also removes them from this component. Only drives
    // marked present get a row, ticked from Settings::isFixedDrive.
    driveToggles.clear();
    for (auto* drive : drives)
    {
        if (! drive->present)
            continue;
        auto root = drive->root.getFullPathName();
        auto* toggle = driveToggles.add (new juce::ToggleButton (drive->displayName));
        toggle->getProperties().set (driveProperty, root);
        toggle->setComponentID ("settings:drive:" + root);
        toggle->setToggleState (Settings::isFixedDrive (root), juce::dontSendNotification);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }
    // The height changes with the number of rows. resized is also called directly because setSize
    // does not call it when the size stays the same, and the new toggles still need bounds.
    setSize (getWidth(), getContentHeight());
    resized();
}

void PanelSettingsComponent::ViewPane::loadLocations()
{
    projectSelector.setPath (Settings::getProjectLibraryPath(), juce::dontSendNotification);
    audioSelector.setPath (Settings::getAudioLibraryPath(), juce::dontSendNotification);
    updateWarning();
}

juce::ToggleButton* PanelSettingsComponent::ViewPane::getDeviceToggle (int model) const
{
    for (auto* toggle : deviceToggles)
        if ((int) toggle->getProperties()[deviceProperty] == model)
            return toggle;
    return nullptr;
}

juce::ToggleButton*
PanelSettingsComponent::ViewPane::getDriveToggle (const juce::String& root) const
{
    for (auto* toggle : driveToggles)
        if (toggle->getProperties()[driveProperty].toString() == root)
            return toggle;
    return nullptr;
}

int PanelSettingsComponent::ViewPane::getContentHeight() const
{
    // With apply false, layoutGroups sets no bounds, so the const_cast only lets a measuring pass
    // run from a const method.
    return const_cast<ViewPane*> (this)->layoutGroups (false);
}

void PanelSettingsComponent::ViewPane::resized() { layoutGroups (true); }

int PanelSettingsComponent::ViewPane::layoutGroups (bool apply)
{
    const int titleAndMargins = AreaGroupComponent::titleHeight + 2 * devicesGroup.getMargins();
    auto place = [apply] (juce::Component& c, juce::Rectangle<int> r) {
        if (apply)
            c.setBounds (r);
    };
    int y = gap;
    // Places g at the running y, moves y past it plus a gap, and returns its content area: inset
    // by the margins, narrowed by the strip, and ending one margin above the group's bottom.
    // Example with three device toggles: contentHeight is 24 × 4 = 96, the group spans y 10 to 10
    // + titleAndMargins + 96, and y becomes 20 + titleAndMargins + 96.
    auto group = [&] (AreaGroupComponent& g, int contentHeight) {
        place (g, { gap, y, groupWidth, titleAndMargins + contentHeight });
        y += titleAndMargins + contentHeight + gap;
        return juce::Rectangle<int> (gap + g.getMargins(),
                                     y - gap - contentHeight - g.getMargins(),
                                     groupWidth - 2 * g.getMargins()
                                         - AreaGroupComponent::stripWidth,
                                     contentHeight);
    };

    auto devices = group (devicesGroup, rowHeight * (1 + deviceToggles.size()));
    place (devicesText, devices.removeFromTop (rowHeight));
    for (auto* toggle : deviceToggles)
        place (*toggle, devices.removeFromTop (rowHeight).withWidth (200));

    // Two selectors of 44 pixels each, then 44 more for the warning below them.
    auto locations = group (locationsGroup, 2 * FileSelector::preferredHeight + 44);
    place (projectSelector, locations.removeFromTop (FileSelector::preferredHeight));
    place (audioSelector, locations.removeFromTop (FileSelector::preferredHeight));
    place (warning, locations);

    // At least one row high, so the group keeps its height when no drive is present.
    auto drives = group (drivesGroup, juce::jmax (1, driveToggles.size()) * driveRowHeight);
    for (auto* toggle : driveToggles)
        place (*toggle, drives.removeFromTop (driveRowHeight).withWidth (200));

    auto audio = group (audioGroup, audioHeight);
    place (audioViewport, audio);
    // A selector taller than audioHeight keeps its height, and the viewport scrolls it vertically.
    if (apply && audioSelectorComponent != nullptr)
        audioSelectorComponent->setSize (
            audio.getWidth() - audioViewport.getScrollBarThickness(),
            juce::jmax (audioHeight, audioSelectorComponent->getHeight()));
    // y ends one gap below the last group, which is the height getContentHeight reports.
    return y;
}

void PanelSettingsComponent::ViewPane::buttonClicked (juce::Button* button)
{
    // Only drive toggles carry a DRIVE property and this listener; the empty-text test ignores any
    // other button.
    auto root = button->getProperties()[driveProperty].toString();
    if (root.isNotEmpty())
        Settings::setFixedDrive (root, button->getToggleState());
}

void PanelSettingsComponent::ViewPane::fileSelectorChanged (FileSelector& selector)
{
    if (&selector == &projectSelector)
    {
        // The library structure check runs only when setProjectLibraryPath returns true and the
        // context supplies it; the audio path is stored with no further step.
        if (Settings::setProjectLibraryPath (selector.getPath())
            && context.checkLibraryStructure != nullptr)
            context.checkLibraryStructure();
    }
    else
        Settings::setAudioLibraryPath (selector.getPath());
    updateWarning();
}

void PanelSettingsComponent::ViewPane::updateWarning()
{
    auto audio = Settings::getAudioLibraryPath();
    // The message index depends on whether the stored audio library is on a remote drive. The
    // warning is shown only when the two libraries do not share a parent folder, as parentOf
    // computes it.
    warning.setText (getMessageText (isRemoteDrive (fileOf (audio)) ? 0 : 1),
                     juce::dontSendNotification);
    warning.setVisible (! haveSameParent (Settings::getProjectLibraryPath(), audio));
}
