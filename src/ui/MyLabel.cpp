/*
 * Draws one line of text in one of two modes. Plain text uses the stored font and justification.
 * Rich text is parsed by the look and feel's markup into coloured runs. Each setter repaints, and
 * the text setters skip the repaint when nothing changed.
 */
#include "MyLabel.h"

#include "MyLookAndFeel.h"

MyLabel::MyLabel (const juce::String& plainText) : text (plainText) {}

void MyLabel::setText (const juce::String& plainText)
{
    // The same text switched between plain and rich still repaints, because the two modes draw
    // differently.
    if (text == plainText && ! rich)
        return;
    text = plainText;
    rich = false;
    repaint();
}

void MyLabel::setRichText (const juce::String& markupText)
{
    if (text == markupText && rich)
        return;
    text = markupText;
    rich = true;
    repaint();
}

void MyLabel::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void MyLabel::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

void MyLabel::paint (juce::Graphics& g)
{
    // A disabled label draws at half alpha in both modes.
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    if (rich)
    {
        juce::AttributedString runs;
        MyLookAndFeel::appendMarkup (
            runs, text, font, MyLookAndFeel::colourText.withMultipliedAlpha (alpha));
        MyLookAndFeel::drawMarkupText (g, runs, getLocalBounds().toFloat());
        return;
    }
    g.setColour (MyLookAndFeel::colourText.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawFittedText (text, getLocalBounds(), justification, 1);
}
