/*
 * Builds a popup that stacks, between the title strip and the button bar, a message, an optional
 * detail text, an optional list of lines and an optional bottom band for an input field or a
 * caller's controls. Each setter stores its content and re-runs the layout, which cuts the area
 * into messageArea, detailArea, the input band and the list's bounds; paint then draws the texts
 * into those rectangles. getFrameHeight and resizeContent use the same margins, so the height
 * asked for matches the space later handed out.
 */
#include "BasePopupDialog.h"
#include "MyLookAndFeel.h"
#include "PopupManager.h"

BasePopupDialog::BasePopupDialog (bool shouldDeleteWhenClosed)
    : BasePopupComponent (shouldDeleteWhenClosed)
{
    // The dialog is its own list model: getNumRows and paintListBoxItem serve listLines.
    list.setModel (this);
    list.setRowHeight (listRowHeight);
    list.setColour (juce::ListBox::backgroundColourId,
                    MyLookAndFeel::colourBackground.darker (0.2f));
    addChildComponent (list);
}

// The model is cleared first so the list, destroyed after this body, never calls back into a
// dialog being torn down.
BasePopupDialog::~BasePopupDialog() { list.setModel (nullptr); }

juce::Font BasePopupDialog::getMessageFont() { return MyLookAndFeel::getEmbeddedFont (0, 18.0f); }

void BasePopupDialog::setMessage (const juce::String& markup)
{
    // Each call replaces the text rather than adding to it; the relayout keeps messageArea matched
    // to the new height.
    message = {};
    MyLookAndFeel::appendMarkup (message, markup, getMessageFont(), MyLookAndFeel::colourText);
    resized();
    repaint();
}

void BasePopupDialog::setDetail (const juce::String& markup)
{
    detail = {};
    // An empty markup leaves detail empty, which drops the detail block and its 20 pixels of
    // margin from both layout and height.
    if (markup.isNotEmpty())
        MyLookAndFeel::appendMarkup (
            detail, markup, MyLookAndFeel::getEmbeddedFont (0, 15.0f), MyLookAndFeel::colourText);
    resized();
    repaint();
}

void BasePopupDialog::setListLines (const juce::StringArray& lines)
{
    listLines = lines;
    list.updateContent();
    // An empty array hides the list and removes its rows and its 40-pixel margin from the
    // preferred height.
    list.setVisible (! listLines.isEmpty());
    resized();
}

void BasePopupDialog::setExtraBand (bool shouldHaveBand)
{
    extraBand = shouldHaveBand;
    resized();
}

juce::TextEditor& BasePopupDialog::enableInput (const juce::String& initialText)
{
    // The field is created on the first call only; later calls reuse it and just replace its text,
    // without a change notification.
    if (input == nullptr)
    {
        input = std::make_unique<juce::TextEditor>();
        input->setFont (MyLookAndFeel::getEmbeddedFont (0, 16.0f));
        addAndMakeVisible (*input);
    }
    input->setText (initialText, false);
    setExtraBand (true);
    return *input;
}

juce::String BasePopupDialog::getInputText() const
{
    return input != nullptr ? input->getText() : juce::String();
}

int BasePopupDialog::getTextHeight (const juce::AttributedString& text, int width)
{
    // Empty text takes no height, so a dialog without a message still keeps its 20 pixels of
    // margin.
    if (text.getText().isEmpty())
        return 0;
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, width));
    return (int) std::ceil (layout.getHeight());
}

int BasePopupDialog::getPreferredHeight (int textWidth, int parentHeight) const
{
    // Example: a 40-pixel message, no detail and three list lines give 40 + 20 + 60 + 40 = 160; in
    // a 150-pixel parent the 0.8 cap cuts this to 120.
    auto height = getTextHeight (message, textWidth) + 10 + 10;
    if (detail.getText().isNotEmpty())
        height += getTextHeight (detail, textWidth) + 20;
    if (! listLines.isEmpty())
        height += listRowHeight * listLines.size() + 40;
    if (extraBand)
        height += 40;
    return juce::jmin (height, (int) ((float) parentHeight * 0.8f));
}

int BasePopupDialog::getFrameHeight (int frameWidth, int ownerHeight) const
{
    // The text width is the frame less sideMargin on both sides, the same narrowing resizeContent
    // applies, so heights measured here match those laid out.
    return titleHeight + buttonBarHeight
           + getPreferredHeight (frameWidth - 2 * sideMargin, ownerHeight);
}

void BasePopupDialog::resizeContent (juce::Rectangle<int> area)
{
    area.reduce (sideMargin, 0);
    area.removeFromTop (10);
    messageArea = area.removeFromTop (getTextHeight (message, area.getWidth()));
    area.removeFromTop (10);

    if (detail.getText().isNotEmpty())
    {
        area.removeFromTop (10);
        detailArea = area.removeFromTop (getTextHeight (detail, area.getWidth()));
        area.removeFromTop (10);
    }
    else
    {
        detailArea = {};
    }

    // The field gets the bottom 40 pixels, 28 high and centred in them; a band without a field is
    // left empty for a caller's controls.
    if (input != nullptr)
        input->setBounds (area.removeFromBottom (40).withSizeKeepingCentre (area.getWidth(), 28));
    else if (extraBand)
        area.removeFromBottom (40);

    // The list takes what is left once its margins are kept: the popup never outgrows the window.
    list.setBounds (area.reduced (0, 20));
}

int BasePopupDialog::getNumRows() { return listLines.size(); }

void BasePopupDialog::paintListBoxItem (
    int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    MyLookAndFeel::drawRowBackground (g, { width, height }, rowIsSelected, false);
    juce::AttributedString line;
    MyLookAndFeel::appendMarkup (line,
                                 listLines[row],
                                 MyLookAndFeel::getListFont().withHeight (14.0f),
                                 MyLookAndFeel::colourText);
    // List lines are markup too, drawn with a 6-pixel inset on both sides.
    MyLookAndFeel::drawMarkupText (
        g, line, juce::Rectangle<int> (6, 0, width - 12, height).toFloat());
}

void BasePopupDialog::paint (juce::Graphics& g)
{
    BasePopupComponent::paint (g);
    // Empty texts and empty areas are skipped, such as detailArea after the detail is cleared.
    auto draw = [&g] (const juce::AttributedString& text, juce::Rectangle<int> area) {
        if (text.getText().isEmpty() || area.isEmpty())
            return;
        juce::TextLayout layout;
        layout.createLayout (text, (float) area.getWidth());
        layout.draw (g, area.toFloat());
    };
    draw (message, messageArea);
    draw (detail, detailArea);
}

int BasePopupDialog::runMessagePopup (BasePopupDialog& popup, const juce::String& title)
{
    auto* manager = PopupManager::getInstance();
    // With no manager there is no window to show in: the message goes to the log and the popup
    // answers as if Escape were pressed, without running modal.
    if (manager == nullptr)
    {
        juce::Logger::writeToLog (title + ": " + popup.getMessage().getText());
        popup.setChosenId (popup.getButtonBar().getEscapeId());
        return popup.getChosenId();
    }
    // The popup is shown at half size, and runModal then blocks until a button closes it.
    manager->show (title, popup, 0.5f);
    return popup.runModal();
}
