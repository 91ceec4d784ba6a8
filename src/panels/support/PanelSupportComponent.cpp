/*
 * Builds the Support panel from one link button per entry of getButtonTexts plus an About box.
 * Every click, the logo's included, goes through openPage, which opens only web addresses and
 * otherwise shows the reason in a popup or writes it to the log. The credits roll runs only while
 * the panel is shown.
 */
#include "PanelSupportComponent.h"
#include "core/Settings.h"
#include "platform/WebBrowser.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupDialog1Btn.h"
#include "ui/PopupManager.h"

PanelSupportComponent::MyButton::MyButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
    setName (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PanelSupportComponent::MyButton::paintButton (juce::Graphics& g,
                                                   bool isMouseOver,
                                                   bool /*isButtonDown*/)
{
    // The colour is looked up as the label text colour, searching the parents, so the button
    // follows its surroundings; the fill uses the same colour at the lower opacity.
    auto colour = findColour (juce::Label::textColourId, true);
    auto area = getLocalBounds().toFloat().reduced (8.0f);
    g.setColour (colour.withAlpha (getFillOpacity (isMouseOver)));
    g.fillRoundedRectangle (area, 8.0f);

    g.setColour (colour);
    g.setFont (MyLookAndFeel::getLargeFont());
    // Up to three lines are allowed, so a text with a line break, such as the forum link, fits.
    g.drawFittedText (
        getButtonText(), area.reduced (8.0f).toNearestInt(), juce::Justification::centred, 3);
}

//==============================================================================
PanelSupportComponent::PanelSupportComponent (AppContext& appContext)
    : context (appContext), aboutBox ([this] { openPage (Settings::getHomePageUrl()); })
{
    setName ("Support");
    // Buttons are created in the order of getButtonTexts, so a button's index equals its Link
    // value; buttonClicked and getButton depend on this.
    for (auto& text : getButtonTexts())
    {
        auto* button = buttons.add (new MyButton (text));
        button->addListener (this);
        addAndMakeVisible (button);
    }
    addAndMakeVisible (aboutBox);
}

PanelSupportComponent::~PanelSupportComponent()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

juce::StringArray PanelSupportComponent::getButtonTexts()
{
    return { "Open the vortane audio website",
             "Open the User Manual",
             "Need help?\nGo to the forum",
             "Check for driver and firmware update" };
}

juce::String PanelSupportComponent::getLinkAddress (int link)
{
    switch (link)
    {
        case websiteLink:
            return Settings::getHomePageUrl();
        case forumLink:
            return Settings::getForumPageUrl();
        case userManualLink:
        // The manual and the update link both open the downloads page; any other value, numLinks
        // included, gives an empty address.
        case updateLink:
            return Settings::getDownloadsPageUrl();
        default:
            return {};
    }
}

bool PanelSupportComponent::openPage (const juce::String& url)
{
    // The addresses are read from the settings file, which anyone can edit: only a web page is
    // ever handed to the desktop.
    if (! WebBrowser::isOpenableWebAddress (url))
    {
        showMessage ("\"" + url
                     + "\" is not a web page address (http or https) and was not opened.");
        return false;
    }
    if (! WebBrowser::openInWebBrowser (url))
    {
        showMessage ("The web browser could not be started to open " + url + ".");
        return false;
    }
    return true;
}

void PanelSupportComponent::showMessage (const juce::String& text)
{
    // No modal loop: the click that led here is still being handled.
    if (auto* manager = context.popups)
        manager->show ("Support", *new PopupDialog1Btn (text, "OK", true), 0.4f);
    else
        juce::Logger::writeToLog (text);
}

void PanelSupportComponent::buttonClicked (juce::Button* button)
{
    // indexOf gives -1 for a button not in the list, and such a click is ignored.
    auto link = buttons.indexOf (static_cast<MyButton*> (button));
    if (link >= 0)
        openPage (getLinkAddress (link));
}

// Each showing restarts the roll from its first step, while hiding holds it where it is.
void PanelSupportComponent::panelShown() { aboutBox.getCredits().start(); }

void PanelSupportComponent::panelHidden() { aboutBox.getCredits().stop(); }

void PanelSupportComponent::resized()
{
    // One below another on the left third, each a third of the width and a sixth of the
    // height, the column centred from top to bottom; the About box takes the rest.
    auto width = getWidth() / 3;
    auto height = getHeight() / 6;
    // With a 900 by 600 panel, each button is 300 by 100 and top = (600 - 400) / 2 = 100, so the
    // buttons sit at y = 100, 200, 300 and 400 and the About box starts at x = 300.
    auto top = (getHeight() - height * buttons.size()) / 2;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (0, top + i * height, width, height);
    aboutBox.setBounds (getLocalBounds().withTrimmedLeft (width));
}
