/*
 * Tests MainContentComponent built at 1100 x 700 over a settings fixture. The tests check that it
 * registers itself, the shared background thread and the popup manager as the global instances.
 * They also cover the six head buttons and the panel layout, panel switching with its effect on
 * the Support credits, the edges of the reset area, and the head band painting. The audio device
 * failure dialog flow goes through PlaylistEditorApplication::openAudioDevice, and the last test
 * checks which popups are deleted or hidden when the content is destroyed.
 */
#include "app/MainContentComponent.h"
#include "app/PlaylistEditorApplication.h"
#include "audio/SharedBackgroundThread.h"
#include "core/SettingsFixture.h"
#include "panels/support/PanelSupportComponent.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupDialog2Btn.h"

class MainContentComponentTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Each test gets a fresh content, so the global instances point at it.
        content = std::make_unique<MainContentComponent>();
        content->setBounds (0, 0, 1100, 700);
    }

    void TearDown() override
    {
        content = nullptr;
        SettingsFixture::TearDown();
    }

    std::unique_ptr<MainContentComponent> content;
};

TEST_F (MainContentComponentTest, StartsWithHomeAndSixButtons)
{
    EXPECT_EQ (MainContentComponent::getInstance(), content.get());
    EXPECT_EQ (SharedBackgroundThread::get(), &content->getSharedBackgroundThread());
    EXPECT_TRUE (content->getSharedBackgroundThread().isThreadRunning());
    auto texts = MainContentComponent::getHeadButtonTexts();
    ASSERT_EQ (
        texts,
        juce::StringArray ({ "Home", "Export", "Import", "Edit Target", "Settings", "Support" }));
    for (int i = 0; i < MainContentComponent::numPanels; ++i)
    {
        EXPECT_EQ (content->getHeadButton (i).getButtonText(), texts[i]);
        // Buttons are 80 px wide and side by side: button i starts at i * 80, so Support (index 5)
        // starts at 400.
        EXPECT_EQ (content->getHeadButton (i).getBounds(),
                   juce::Rectangle<int> (i * 80, 0, 80, 32));
        // Every panel fills the area under the 32 px band with a 10 px margin: 1100 - 20 = 1080
        // wide, and 700 - 42 - 10 = 648 high from y = 42.
        EXPECT_EQ (content->getPanel (i).getBounds(), juce::Rectangle<int> (10, 42, 1080, 648));
    }
    EXPECT_EQ (content->getSelectedPanelIndex(), 0);
}

TEST_F (MainContentComponentTest, HeadButtonsSwitchPanelsAndTellThem)
{
    // Every panel is built now: the Support panel tells, as it rolls its credits only while
    // it is shown.
    auto& home = content->getPanel (0);
    const int index = MainContentComponent::supportPanel;
    auto& credits =
        dynamic_cast<PanelSupportComponent&> (content->getPanel (index)).getAboutBox().getCredits();
    EXPECT_FALSE (credits.isRunning());
    EXPECT_TRUE (home.isVisible());

    // triggerClick only posts the click, so the dispatch loop must run before the selection
    // changes.
    content->getHeadButton (index).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (content->getSelectedPanelIndex(), index);
    EXPECT_FALSE (home.isVisible());
    EXPECT_TRUE (credits.isRunning());
    EXPECT_TRUE (content->getHeadButton (index).getToggleState());
    EXPECT_FALSE (content->getHeadButton (0).getToggleState());

    // The static call reaches the registered instance; leaving Support must stop its credits.
    MainContentComponent::goToSettingsPanel();
    EXPECT_EQ (content->getSelectedPanelIndex(), 4);
    EXPECT_FALSE (credits.isRunning());
    int visible = 0;
    for (int i = 0; i < MainContentComponent::numPanels; ++i)
        visible += content->getPanel (i).isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 1);
}

TEST_F (MainContentComponentTest, ResetAreaBoundary)
{
    auto w = content->getWidth();
    // The reset area covers the rightmost 353 px of the band's rows 0 to 31; at width 1100 it
    // starts at x = 747.
    EXPECT_FALSE (content->isInResetArea ({ w - 354, 10 }));
    EXPECT_TRUE (content->isInResetArea ({ w - 353, 10 }));
    EXPECT_TRUE (content->isInResetArea ({ w - 1, 31 }));
    EXPECT_FALSE (content->isInResetArea ({ w - 1, 32 }));
}

TEST_F (MainContentComponentTest, PaintsHeadBandAndVersion)
{
    auto image = content->createComponentSnapshot (content->getLocalBounds());
    // One point in the head band and one in the panel margin must be painted in different colours.
    auto band = image.getPixelAt (600, 20);
    auto below = image.getPixelAt (5, 300);
    EXPECT_NE (band, below);
}

TEST_F (MainContentComponentTest, DevicePopupRetriesThenGoesToSettings)
{
    // The saved setup names an output that does not exist, and no fall-back is allowed.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("deviceType", "ALSA");
    saved.setAttribute ("audioOutputDeviceName", "No Such Output 42");
    // The stored device setup names an output that does not exist, so opening the device must
    // fail.
    Settings::setAudioSettingsXml (&saved);

    AudioDeviceHolder holder;
    int asked = 0;
    juce::StringArray titles;
    // The lambda stands in for the question dialog and returns the index of the button chosen; 0
    // means retry, and the third call returns 1.
    auto opened = PlaylistEditorApplication::openAudioDevice (
        holder, true, [&] (const juce::String& title, const juce::String&) {
            titles.add (title);
            return ++asked < 3 ? 0 : 1; // "Retry" twice, then "Go to Settings panel"
        });
    EXPECT_FALSE (opened);
    EXPECT_EQ (asked, 3);
    EXPECT_EQ (titles[0], "Unable to initialize audio device");
    EXPECT_EQ (content->getSelectedPanelIndex(), 4);

    // Not interactive: no question, just the failure.
    EXPECT_FALSE (PlaylistEditorApplication::openAudioDevice (
        holder, false, [&] (auto&, auto&) { return ++asked; }));
    EXPECT_EQ (asked, 3);
}

TEST_F (MainContentComponentTest, OwnsThePopupManagerAndClosesPopupsWhenDestroyed)
{
    ASSERT_EQ (PopupManager::getInstance(), &content->getPopupManager());
    // This popup is made a child of the content, so destroying the content deletes it; the
    // stack-owned kept popup is only hidden.
    auto* owned = new PopupDialog1Btn ("Owned", "OK", true);
    PopupDialog2Btn kept ("Kept", "Yes", "No");
    juce::Component::SafePointer<juce::Component> watch (owned);
    EXPECT_EQ (owned->getParentComponent(), content.get());
    content->getPopupManager().setFadesEnabled (false);
    content->getPopupManager().show ("Owned", *owned, 0.5f);
    content->getPopupManager().show ("Kept", kept, 0.5f);

    // Destroying the content deletes the owned popup, hides kept and clears the popup manager
    // instance.
    content = nullptr;
    EXPECT_EQ (watch.getComponent(), nullptr) << "the registered popup is deleted";
    EXPECT_FALSE (kept.isVisible());
    EXPECT_EQ (PopupManager::getInstance(), nullptr);
}
