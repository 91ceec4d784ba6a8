#pragma once

#include "AboutBox.h"
#include "panels/HeadPanel.h"
#include "ui/AppContext.h"

/** The Support panel: four link buttons to the maker's web pages on the left third and the About
    box to their right. The addresses come from the settings; only http and https addresses are
    opened (in the desktop's browser, through WebBrowser), anything else is refused with a
    message.
    Threads: message thread only. */
class PanelSupportComponent final : public HeadPanel, private juce::Button::Listener
{
public:
    /** A link: a rounded rectangle tinted with the text colour (stronger under the mouse) and its
        text. */
    class MyButton final : public juce::Button
    {
    public:
        explicit MyButton (const juce::String& buttonText);

        /** The tint's opacity: 0.3 under the mouse, 0.2 otherwise. */
        static float getFillOpacity (bool isMouseOver) { return isMouseOver ? 0.3f : 0.2f; }

        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyButton)
    };

    enum Link
    {
        websiteLink,
        userManualLink,
        forumLink,
        updateLink,
        numLinks
    };

    /** Shows its messages in the context's popups (or the log without them). */
    explicit PanelSupportComponent (AppContext& context);
    ~PanelSupportComponent() override;

    static juce::StringArray getButtonTexts();
    /** The address the link opens, as the settings hold it now. */
    static juce::String getLinkAddress (int link);

    /** Opens the page in the browser; refuses anything but an http or https address and tells
        the user (popup) when it refused or the browser could not be started. True when the
        browser was started. */
    bool openPage (const juce::String& url);

    MyButton& getButton (int link) { return *buttons[link]; }
    AboutBox& getAboutBox() { return aboutBox; }

    void panelShown() override;
    void panelHidden() override;
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void showMessage (const juce::String& text);

    AppContext& context;
    juce::OwnedArray<MyButton> buttons;
    AboutBox aboutBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSupportComponent)
};
