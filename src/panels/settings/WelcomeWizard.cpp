/*
 * Runs a two-page first-run setup popup: the wizard owns the pages, shows one at a time and
 * enables Prev, Next and Finish to match the page shown. The first page edits which offered
 * devices are enabled and where the two libraries are. The second edits which present drives count
 * as fixed, and its list follows the drive detector while it is open. Library locations go to
 * Settings as soon as a selector reports a change. Device and drive choices are written only when
 * Finish calls every page's apply and then marks the settings current.
 */
#include "WelcomeWizard.h"
#include "PanelSettingsComponent.h"
#include "core/Settings.h"
#include "ui/MyLookAndFeel.h"

namespace
{
const char* const deviceProperty = "DEV";
const char* const driveProperty = "DRIVE";

// Turns a stored library path into a file only when it is absolute; an empty or relative path
// yields a default juce::File, so the validators below compare against no location at all.
juce::File fileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Draws one left-aligned line of text in a band 20 pixels high starting at y.
void drawLine (juce::Graphics& g, const juce::String& text, int x, int y, int width)
{
    g.drawText (text, x, y, width, 20, juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
WelcomeWizard::WelcomeWizard (PnPDetector* driveDetector,
                              std::function<void()> checkLibraryStructure,
                              bool deleteOnClose)
    : BasePopupComponent (deleteOnClose)
{
    setName ("Initial Setup");
    // The pages must be added in this order, because getPage1 and getPage2 cast pages[0] and
    // pages[1] to these types without checking.
    pages.add (new Page1 (std::move (checkLibraryStructure)));
    pages.add (new Page2 (driveDetector));
    for (auto* page : pages)
        addChildComponent (page);

    // addButton can return null, and then the button gets no ID; otherwise it is given an ID such
    // as "wizard:Next".
    for (auto [text, id] : { std::pair { "Prev", prevId },
                             std::pair { "Next", nextId },
                             std::pair { "Finish", finishId } })
        if (auto* button = addButton (text, id))
            button->setComponentID (juce::String ("wizard:") + text);
    // Pages are added hidden; showPage makes the first one visible and sets the buttons' enabled
    // states.
    showPage (0);
}

WelcomeWizard::~WelcomeWizard() = default;

WelcomeWizard::Page1& WelcomeWizard::getPage1() { return *static_cast<Page1*> (pages[0]); }
WelcomeWizard::Page2& WelcomeWizard::getPage2() { return *static_cast<Page2*> (pages[1]); }

void WelcomeWizard::showPage (int index)
{
    // The index is clamped, so with two pages showPage (5) shows page 1 and showPage (-1) shows
    // page 0; Prev and Next can never step outside the list.
    currentPage = juce::jlimit (0, pages.size() - 1, index);
    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setVisible (i == currentPage);

    auto& bar = getButtonBar();
    // With two pages, only Next is enabled on page 0, and Prev and Finish on page 1.
    bar.setButtonEnabled (prevId, currentPage > 0);
    bar.setButtonEnabled (nextId, currentPage < pages.size() - 1);
    bar.setButtonEnabled (finishId, currentPage == pages.size() - 1);
}

void WelcomeWizard::applyAll()
{
    // Page 1 stores the device choices before page 2 stores the fixed drives, and the settings are
    // marked current only after both.
    for (auto* page : pages)
        page->apply();
    Settings::markSettingsCurrent();
}

void WelcomeWizard::popupButtonClicked (int buttonId)
{
    // Prev and Next rely on showPage's clamping, while Finish is acted on only from the last page,
    // even if a click arrives while it is disabled.
    if (buttonId == prevId)
        showPage (currentPage - 1);
    else if (buttonId == nextId)
        showPage (currentPage + 1);
    else if (buttonId == finishId && currentPage == pages.size() - 1)
    {
        applyAll();
        // closePopup must be the last step: once the popup can be deleted, nothing may touch the
        // wizard's members.
        closePopup (finishId); // may delete this
    }
}

int WelcomeWizard::getFrameHeight (int, int ownerHeight) const
{
    // The frame is 400 pixels high unless the owner is shorter, in which case it takes the owner's
    // height.
    return juce::jmin (preferredHeight, ownerHeight);
}

void WelcomeWizard::resizeContent (juce::Rectangle<int> area)
{
    // Every page, hidden or not, gets the same bounds inset by 20 and 6, so switching pages needs
    // no new layout.
    for (auto* page : pages)
        page->setBounds (area.reduced (20, 6));
}

//==============================================================================
WelcomeWizard::Page1::Page1 (std::function<void()> check)
    : checkLibraryStructure (std::move (check)),
      projectSelector ("Project Library: ",
                       "Select the default Project location.",
                       Settings::getDefaultProjectLibraryPath().getFullPathName()),
      audioSelector ("Audio File Library: ",
                     "Select the default Audio File library location.",
                     Settings::getDefaultAudioLibraryPath().getFullPathName())
{
    // One toggle is made per offered device, in the order given; the device's model is kept in the
    // toggle's properties so apply and getDeviceToggle can find it again.
    for (auto& [model, text] : PanelSettingsComponent::getOfferedDevices())
    {
        auto* toggle = deviceToggles.add (new juce::ToggleButton (text));
        toggle->getProperties().set (deviceProperty, model);
        toggle->setComponentID ("wizard:device:" + text);
        // The toggle starts from the stored setting, but nothing is written until apply runs on
        // Finish.
        toggle->setToggleState (Settings::isDeviceEnabled (model), juce::dontSendNotification);
        addAndMakeVisible (toggle);
    }

    projectCaption.setText ("Project Library Location", juce::dontSendNotification);
    audioCaption.setText ("Audio File Library Location", juce::dontSendNotification);
    addAndMakeVisible (projectCaption);
    addAndMakeVisible (audioCaption);

    projectSelector.setComponentID ("wizard:projectLibrary");
    audioSelector.setComponentID ("wizard:audioLibrary");
    projectSelector.getPathLabel().setComponentID ("wizard:projectLibrary:path");
    audioSelector.getPathLabel().setComponentID ("wizard:audioLibrary:path");
    // The selectors are built with the default locations and then set to the stored ones with
    // dontSendNotification, so construction does not go through fileSelectorChanged and write the
    // paths back.
    projectSelector.setPath (Settings::getProjectLibraryPath(), juce::dontSendNotification);
    audioSelector.setPath (Settings::getAudioLibraryPath(), juce::dontSendNotification);
    // Each validator checks a chosen folder against the other library's location as stored when
    // the check runs, not when the page was built, so a location just changed on this page is
    // taken into account.
    projectSelector.setValidator ([] (const juce::File& f) {
        return PanelSettingsComponent::checkLibraryLocation (
            f, fileOf (Settings::getAudioLibraryPath()), "Audio File Library");
    });
    audioSelector.setValidator ([] (const juce::File& f) {
        return PanelSettingsComponent::checkLibraryLocation (
            f, fileOf (Settings::getProjectLibraryPath()), "Project Library");
    });
    // The page listens to both selectors; its destructor removes it from both again.
    for (auto* selector : { &projectSelector, &audioSelector })
    {
        selector->addListener (this);
        addAndMakeVisible (selector);
    }
}

WelcomeWizard::Page1::~Page1()
{
    projectSelector.removeListener (this);
    audioSelector.removeListener (this);
}

void WelcomeWizard::Page1::apply()
{
    // Writes the current state of every device toggle, with the model read back from the toggle's
    // properties.
    for (auto* toggle : deviceToggles)
        Settings::setDeviceEnabled (toggle->getToggleState(),
                                    toggle->getProperties()[deviceProperty]);
}

juce::ToggleButton* WelcomeWizard::Page1::getDeviceToggle (int model) const
{
    // Returns the first toggle whose stored model matches, or null when that model is not offered.
    for (auto* toggle : deviceToggles)
        if ((int) toggle->getProperties()[deviceProperty] == model)
            return toggle;
    return nullptr;
}

// The structure check runs only when setProjectLibraryPath reports success and a callback was
// given; the Audio File Library is stored without any check.
void WelcomeWizard::Page1::fileSelectorChanged (FileSelector& selector)
{
    // The locations are stored at once, as in the Settings panel.
    if (&selector == &audioSelector)
        Settings::setAudioLibraryPath (selector.getPath());
    else if (Settings::setProjectLibraryPath (selector.getPath())
             && checkLibraryStructure != nullptr)
        checkLibraryStructure();
}

void WelcomeWizard::Page1::resized()
{
    // The top 90 pixels are left for the text that paint draws: a 30-pixel heading, two 18-pixel
    // steps, a 4-pixel gap and the 20-pixel device prompt at y = 70.
    auto area = getLocalBounds().withTrimmedTop (30 + 2 * 18 + 4 + 20);
    auto toggles = area.removeFromTop (22);
    // Each device toggle gets a 110-pixel slot, left to right, in a single row 22 pixels high.
    for (auto* toggle : deviceToggles)
        toggle->setBounds (toggles.removeFromLeft (110));
    area.removeFromTop (6);
    projectCaption.setBounds (area.removeFromTop (20));
    projectSelector.setBounds (area.removeFromTop (FileSelector::preferredHeight));
    audioCaption.setBounds (area.removeFromTop (20));
    audioSelector.setBounds (area.removeFromTop (FileSelector::preferredHeight));
}

void WelcomeWizard::Page1::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getDisplayFont (24.0f));
    g.drawText ("Welcome to the vortane audio Plexa",
                0,
                0,
                getWidth(),
                30,
                juce::Justification::centredLeft);
    g.setFont (15.0f);
    // The y positions 30, 48 and 70 match the 90 pixels that resized keeps free above the toggles.
    drawLine (g, "Please confirm the following settings values.", 0, 30, getWidth());
    drawLine (g, "You can change them later from the [Settings] tab.", 0, 48, getWidth());
    drawLine (g, "Select the devices to be managed by this application.", 0, 70, getWidth());
}

//==============================================================================
WelcomeWizard::Page2::Page2 (PnPDetector* driveDetector)
    : detector (driveDetector), listDefinedAtStart (Settings::isFixedDriveListDefined())
{
    // Without a detector the page shows no drives; with one, it starts from the detector's current
    // list and follows its changes until destroyed.
    if (detector != nullptr)
    {
        detector->addListener (this);
        setDrives (detector->getDrives());
    }
}

WelcomeWizard::Page2::~Page2()
{
    if (detector != nullptr)
        detector->removeListener (this);
}

void WelcomeWizard::Page2::setDrives (const juce::OwnedArray<PnPDetector::DriveEntry>& drives)
{
    // Each shown toggle's state is remembered by drive root before the toggles are rebuilt, so a
    // choice the user already made survives a rescan.
    std::map<juce::String, bool> shown;
    for (auto* toggle : driveToggles)
        shown[toggle->getProperties()[driveProperty].toString()] = toggle->getToggleState();

    // Deleting the old toggles also removes them from this component.
    driveToggles.clear();
    for (auto* drive : drives)
    {
        // A drive that is listed but not present gets no toggle, so apply writes nothing for it.
        if (! drive->present)
            continue;
        auto root = drive->root.getFullPathName();
        // The default comes from the stored list when one existed when the page was built,
        // otherwise from the file system: an NTFS drive is proposed as fixed, while a FAT32 drive
        // or one with an empty file system name is not.
        bool fixed = listDefinedAtStart
                         ? Settings::isFixedDrive (root)
                         : drive->fileSystem.isNotEmpty() && drive->fileSystem != "FAT32";
        // A state already shown for the same root overrides that default.
        if (auto it = shown.find (root); it != shown.end())
            fixed = it->second;
        auto* toggle = driveToggles.add (new juce::ToggleButton (drive->displayName));
        toggle->getProperties().set (driveProperty, root);
        toggle->setComponentID ("wizard:drive:" + root);
        toggle->setToggleState (fixed, juce::dontSendNotification);
        addAndMakeVisible (toggle);
    }
    // New toggles have no bounds until laid out, so the layout is redone here.
    resized();
}

void WelcomeWizard::Page2::apply()
{
    // Choices made earlier in the Settings panel are kept.
    if (listDefinedAtStart)
        return;
    // A choice is written only for the drives currently shown.
    for (auto* toggle : driveToggles)
        Settings::setFixedDrive (toggle->getProperties()[driveProperty].toString(),
                                 toggle->getToggleState());
}

juce::ToggleButton* WelcomeWizard::Page2::getDriveToggle (const juce::String& root) const
{
    for (auto* toggle : driveToggles)
        if (toggle->getProperties()[driveProperty].toString() == root)
            return toggle;
    return nullptr;
}

void WelcomeWizard::Page2::resized()
{
    // Toggles start at y = 70, below the two-line text and the "Fixed Drives" caption at y = 46,
    // and each takes 20 pixels, so three drives sit at 70, 90 and 110, each at most 400 wide.
    int y = 70;
    for (auto* toggle : driveToggles)
    {
        toggle->setBounds (20, y, juce::jmin (400, getWidth() - 20), 20);
        y += 20;
    }
}

void WelcomeWizard::Page2::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (15.0f);
    // The introduction is wrapped into at most two lines within the top 40 pixels.
    g.drawFittedText (
        "Here is list of hard drives found on your computer. Please confirm the fixed "
        "drives selection.\nTip: unplug all removable drives.",
        0,
        0,
        getWidth(),
        40,
        juce::Justification::topLeft,
        2);
    drawLine (g, "Fixed Drives: ", 0, 46, getWidth());
}
