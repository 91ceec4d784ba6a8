/*
 * Builds the main window's content. It fills one shared AppContext and creates one head button and
 * one panel per PanelIndex. Toggling the buttons shows and hides the panels through buttonClicked.
 * A one-shot timer starts the library upgrade. When the upgrade finishes, or when there is nothing
 * to upgrade, either the welcome wizard opens or the settings are saved and the library scans
 * restart. The destructor closes popups, stops the timer, the threads and the jobs, and then
 * removes the buttons and panels.
 */
#include "MainContentComponent.h"
#include "PlaylistEditorApplication.h"
#include "audio/BackgroundThreadOwner.h"
#include "audio/SharedBackgroundThread.h"
#include "core/Settings.h"
#include "juce-derived/MyAudioDeviceSelectorComponent.h"
#include "panels/export/PanelExportComponent.h"
#include "panels/import/PanelImportComponent.h"
#include "panels/library/HomePanel.h"
#include "panels/settings/PanelSettingsComponent.h"
#include "panels/settings/WelcomeWizard.h"
#include "panels/support/PanelSupportComponent.h"
#include "panels/target/PanelExternalEditComponent.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupDialog2Btn.h"

namespace
{
// Set by the constructor and cleared last by the destructor. getInstance and goToSettingsPanel
// read it.
MainContentComponent* mainContent = nullptr;

// Draws the 32 by 32 logo in code: a filled disc with a dark V-shaped stroke on top.
juce::Image makeLogo()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffe8a33d));
    g.fillEllipse (2.0f, 2.0f, 28.0f, 28.0f);
    g.setColour (juce::Colour (0xff1e1f22));
    juce::Path v;
    v.startNewSubPath (9.0f, 9.0f);
    v.lineTo (16.0f, 24.0f);
    v.lineTo (23.0f, 9.0f);
    g.strokePath (
        v,
        juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

// No listener is passed, so nobody here is told when this re-check finishes.
void checkLibraryStructure()
{
    FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (nullptr);
}

// The audio parts need the application object, which a test of the main content has not.
bool hasApplication()
{
    return dynamic_cast<PlaylistEditorApplication*> (juce::JUCEApplicationBase::getInstance())
           != nullptr;
}

/** The audio parts of the context: they reach the application's device holder. */
void addAudioServices (AppContext& context)
{
    // Without an application object, there is no device holder, opening a device reports false,
    // and no selector is made.
    context.audioDevices =
        hasApplication() ? &PlaylistEditorApplication::getAudioDeviceHolder() : nullptr;
    context.openAudioDevice = [] (bool interactive) {
        return hasApplication() && PlaylistEditorApplication::openAudioDevice (interactive);
    };
    context.createAudioSelector = []() -> std::unique_ptr<juce::Component> {
        if (! hasApplication())
            return nullptr;
        return std::make_unique<MyAudioDeviceSelectorComponent> (
            PlaylistEditorApplication::getAudioDeviceManager(),
            0,
            0,
            2,
            2,
            false,
            false,
            true,
            false);
    };
}
} // namespace

MainContentComponent::MainContentComponent()
{
    // Set before the panels are built, so getInstance already returns this component while they
    // are constructed.
    mainContent = this;
    SharedBackgroundThread::set (&backgroundThread);
    logo = makeLogo();
    addChildComponent (busyIndicator);

    // The context is completed before the loop below, because each panel receives it in its
    // constructor.
    context.projects = &projectCollection;
    context.drives = PnPDetector::getInstance();
    context.popups = &popupManager;
    context.jobs = &globalProgressThread;
    context.backgroundThread = &backgroundThread;
    context.checkLibraryStructure = checkLibraryStructure;
    addAudioServices (context);

    auto texts = getHeadButtonTexts();
    // The index picks the panel type, and the final else covers supportPanel. Panels are added
    // hidden until their button is toggled on.
    for (int i = 0; i < numPanels; ++i)
    {
        auto* button = headButtons.add (new HeadButton (texts[i], i));
        button->addListener (this);
        addAndMakeVisible (button);

        HeadPanel* made = nullptr;
        if (i == homePanel)
            made = new HomePanel (context);
        else if (i == exportPanel)
            made = new PanelExportComponent (context);
        else if (i == importPanel)
            made = new PanelImportComponent (context);
        else if (i == editTargetPanel)
            made = new PanelExternalEditComponent (context);
        else if (i == settingsPanel)
            made = new PanelSettingsComponent (context);
        else
            made = new PanelSupportComponent (context);
        auto* panel = panels.add (made);
        addChildComponent (panel);

        // Stable names for the end-to-end tests, which find components by name: the button is
        // named after its text, its panel likewise, and the IDs tell the two apart.
        button->setName (texts[i]);
        button->setComponentID (getHeadButtonComponentID (i));
        // A name the panel gave itself is kept.
        if (panel->getName().isEmpty())
            panel->setName (texts[i]);
        panel->setComponentID (getPanelComponentID (i));
    }
    addChildComponent (focusHighlighter);

    auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a primary display, 1024 by 800 is assumed. A usable area of 1366 by 728 gives a size
    // of 1024 by 728.
    auto usable = area != nullptr ? area->userArea : juce::Rectangle<int> (0, 0, 1024, 800);
    setSize (juce::jmin (1024, usable.getWidth()), juce::jmin (800, usable.getHeight()));

    backgroundThread.startThread (juce::Thread::Priority::low);
    // The synchronous notification runs buttonClicked at once, so the Home panel is visible when
    // the constructor returns.
    headButtons[homePanel]->setToggleState (true, juce::sendNotificationSync);
    // The upgrade check waits 500 ms. timerCallback stops the timer, so the check runs only once.
    startTimer (500);

    for (int i = 0; i < numPanels; ++i)
    {
        // Tab order is panels 1 to 6 first, then head buttons 7 to 12.
        panels[i]->setExplicitFocusOrder (i + 1);
        headButtons[i]->setExplicitFocusOrder (numPanels + i + 1);
    }
}

MainContentComponent::~MainContentComponent()
{
    // Popups close first and the timer stops, so no upgrade or wizard starts during teardown. The
    // thread is stopped before it is unregistered as the shared thread.
    popupManager.closeAll();
    stopTimer();
    projectCollection.shutdown();
    // Also releases the wave images still being computed, which keep their files alive.
    BackgroundThreadOwner::stopAndRelease (backgroundThread);
    SharedBackgroundThread::set (nullptr);
    GlobalProgressThread::stopAllJobs();
    // Buttons and then panels are removed from the last index down.
    for (int i = headButtons.size(); --i >= 0;)
        headButtons.remove (i);
    for (int i = panels.size(); --i >= 0;)
        panels.remove (i);
    mainContent = nullptr;
}

MainContentComponent* MainContentComponent::getInstance() { return mainContent; }

juce::StringArray MainContentComponent::getHeadButtonTexts()
{
    return { "Home", "Export", "Import", "Edit Target", "Settings", "Support" };
}

juce::String MainContentComponent::getHeadButtonComponentID (int index)
{
    // For example, index 0 gives "headButton:Home". The order of getHeadButtonTexts must match
    // PanelIndex.
    return "headButton:" + getHeadButtonTexts()[index];
}

juce::String MainContentComponent::getPanelComponentID (int index)
{
    return "panel:" + getHeadButtonTexts()[index];
}

int MainContentComponent::getSelectedPanelIndex() const
{
    // Returns the first visible panel, or -1 when none is visible.
    for (int i = 0; i < panels.size(); ++i)
        if (panels[i]->isVisible())
            return i;
    return -1;
}

void MainContentComponent::openUserManual()
{
    if (auto* support = dynamic_cast<PanelSupportComponent*> (panels[supportPanel]))
        support->openPage (
            PanelSupportComponent::getLinkAddress (PanelSupportComponent::userManualLink));
}

void MainContentComponent::goToSettingsPanel()
{
    // Does nothing when no main content exists. The synchronous toggle runs buttonClicked at once.
    if (mainContent != nullptr)
        mainContent->headButtons[settingsPanel]->setToggleState (true, juce::sendNotificationSync);
}

bool MainContentComponent::isInResetArea (juce::Point<int> position) const
{
    // With a width of 1024, the area is x above 670 and y from 0 to 31.
    return position.x > getWidth() - 354 && position.y <= 31;
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (MyLookAndFeel::colourBackground);

    // The band is dimmed until the first-run setup has been done.
    // White text must stand out from the band's lightest, top line.
    auto head = MyLookAndFeel::colourHeadBand;
    // The properties holder is checked first, so the upgrade flag is read only when settings are
    // attached.
    auto alpha = Settings::getPropertiesHolder() != nullptr && Settings::isLibraryUpgradeNeeded()
                     ? 0.4f
                     : 1.0f;
    // The gradient runs from the head colour at y 0 to the darkened accent at y 36, both scaled by
    // the same alpha.
    g.setGradientFill (juce::ColourGradient::vertical (
        head.withMultipliedAlpha (alpha),
        0.0f,
        MyLookAndFeel::colourAccent.darker (0.45f).withMultipliedAlpha (alpha),
        36.0f));
    g.fillRect (0, 0, getWidth(), 36);

    g.drawImageAt (logo, getWidth() - 32, 0);
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getDisplayFont (18.0f));
    // The version box ends 40 px before the right edge, just left of the 32 px logo.
    g.drawText ("V" + juce::String (PLEXA2_VERSION_TEXT),
                getWidth() - 160,
                0,
                120,
                32,
                juce::Justification::centredRight);
}

void MainContentComponent::resized()
{
    busyIndicator.setBounds (getWidth() - 460, 0, 40, 40);
    for (int i = 0; i < headButtons.size(); ++i)
        headButtons[i]->setBounds (i * 80, 0, 80, 32);
    for (auto* panel : panels)
        panel->setBounds (10, 42, getWidth() - 20, getHeight() - 52);
}

void MainContentComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isInResetArea (e.getPosition()) && e.mods.isCtrlDown())
        askForSettingsReset();
}

void MainContentComponent::askForSettingsReset()
{
    // Escape answers "No": a reset is never the accidental choice.
    if (PopupDialog2Btn::showMessage2 (
            "Reset Settings",
            "Are you sure you want to reset the application settings to default values?",
            "Yes",
            "No",
            1)
        != 0)
        return;
    Settings::resetSettings();
    PopupDialog1Btn::showMessage1 (
        "Reset Settings",
        "The settings are set to default values. Please restart the application to see the Startup Wizard window.",
        "OK");
}

void MainContentComponent::buttonClicked (juce::Button*)
{
    for (int i = 0; i < numPanels; ++i)
    {
        // The clicked button is ignored. Every panel whose visibility differs from its button's
        // state is switched, and only those panels get panelShown or panelHidden.
        auto shouldShow = headButtons[i]->getToggleState();
        if (shouldShow == panels[i]->isVisible())
            continue;
        panels[i]->setVisible (shouldShow);
        if (shouldShow)
            panels[i]->panelShown();
        else
            panels[i]->panelHidden();
    }
}

void MainContentComponent::timerCallback()
{
    stopTimer();
    startLibraryUpgrade();
}

void MainContentComponent::startLibraryUpgrade()
{
    // The upgrade job calls back when it has finished; without anything to upgrade we go on now.
    if (! FolderStructureUpgrader_To_2_0::startLibraryUpgradeIfNeeded (this))
        upgradeFinished();
}

void MainContentComponent::upgradeFinished()
{
    // The flag is read again here, after the upgrade, to choose between the wizard and saving the
    // settings.
    if (Settings::isLibraryUpgradeNeeded())
        showWelcomeWizard();
    else
        setUpDone();
}

void MainContentComponent::showWelcomeWizard()
{
    // Shown without a modal loop of its own (this runs in a timer or a job's callback); the
    // settings are saved and the scans restarted once it is closed.
    auto* wizard = new WelcomeWizard (PnPDetector::getInstance(), checkLibraryStructure, true);
    popupManager.show ("Initial Setup", *wizard, 0.6f);
    // The wizard may close after this component is gone, so the callback reaches it only through a
    // SafePointer.
    juce::Component::SafePointer<MainContentComponent> safe (this);
    wizard->runModalAsync ([safe] (int) {
        if (safe != nullptr)
        {
            safe->setUpDone();
            safe->repaint(); // the head band is no longer dimmed
        }
    });
}

void MainContentComponent::setUpDone()
{
    // The settings are saved before the scans restart.
    Settings::saveNow();
    restartLibraryScans();
}

void MainContentComponent::restartLibraryScans() { projectCollection.restartScanning(); }
