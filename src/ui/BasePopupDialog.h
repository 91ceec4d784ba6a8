#pragma once

#include "BasePopupComponent.h"

/** A popup with a message, an optional detail text, an optional list of detail lines and an
    optional input field; the message popups build on it. Texts take the markup of MyLookAndFeel.
    Its height follows its content: message + 20, detail + 20, 20 per list line + 40, the extra
    40-pixel band, at most 0.8 of the main content's height.
    Threads: message thread only. */
class BasePopupDialog : public BasePopupComponent, public juce::ListBoxModel
{
public:
    explicit BasePopupDialog (bool deleteWhenClosed);
    ~BasePopupDialog() override;

    /** The theme font at height 18, in which messages are set. */
    static juce::Font getMessageFont();

    void setMessage (const juce::String& markup);
    void setDetail (const juce::String& markup);
    void setListLines (const juce::StringArray& lines);
    /** The band below the texts that holds the input field or a caller's controls. */
    void setExtraBand (bool shouldHaveBand);
    /** Shows a text field in the extra band and returns it. */
    juce::TextEditor& enableInput (const juce::String& initialText);
    juce::String getInputText() const;

    const juce::AttributedString& getMessage() const { return message; }
    const juce::AttributedString& getDetail() const { return detail; }

    /** The content height for a given text width and the main content's height. */
    int getPreferredHeight (int textWidth, int parentHeight) const;
    /** The laid-out height of a text at a width. */
    static int getTextHeight (const juce::AttributedString& text, int width);

    int getNumRows() override;
    void paintListBoxItem (
        int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void paint (juce::Graphics& g) override;

    /** Shows a message popup at half the main content's size and runs it; without a main window
        the message goes to the log and the popup's escape id comes back. */
    static int runMessagePopup (BasePopupDialog& popup, const juce::String& title);

    static constexpr int sideMargin = 40;
    static constexpr int listRowHeight = 20;

protected:
    int getFrameHeight (int frameWidth, int ownerHeight) const override;
    void resizeContent (juce::Rectangle<int> area) override;

private:
    juce::AttributedString message, detail;
    juce::StringArray listLines;
    juce::ListBox list;
    std::unique_ptr<juce::TextEditor> input;
    bool extraBand = false;
    juce::Rectangle<int> messageArea, detailArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePopupDialog)
};
