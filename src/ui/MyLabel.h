#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A one-line text. A plain text is drawn as it is (font, colourText, centred-left by default);
    a rich text is parsed for the markup ({#CR}, {#F2}, ...) and drawn with the look and feel's
    rich-text drawing, cut with "..." when it does not fit.
    Threads: message thread only. */
class MyLabel : public juce::Component
{
public:
    MyLabel() = default;
    explicit MyLabel (const juce::String& plainText);

    /** Shows the text literally, markup codes included. */
    void setText (const juce::String& plainText);
    /** Shows the text with its markup applied. */
    void setRichText (const juce::String& markupText);
    const juce::String& getText() const noexcept { return text; }
    bool isRichText() const noexcept { return rich; }

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }
    /** Applies to plain text; a rich text is always drawn centred-left. */
    void setJustification (juce::Justification newJustification);

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    bool rich = false;
    juce::Font font { 15.0f };
    juce::Justification justification { juce::Justification::centredLeft };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLabel)
};
