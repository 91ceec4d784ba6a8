/*
 * Draws a row with a check box on the left and text fitted to the rest. Clicks outside the box
 * pass through to the enclosing list, and box clicks are forwarded to the nearest BaseList
 * ancestor's itemCheckChanged.
 */
#include "BaseListItem_WithCheckBoxButton.h"

#include "BaseList.h"
#include "MyLookAndFeel.h"

BaseListItem_WithCheckBoxButton::BaseListItem_WithCheckBoxButton (const juce::String& itemText,
                                                                  bool checked)
    : text (itemText)
{
    setName (itemText);
    checkBox.setState (checked ? 1 : 0);
    checkBox.addListener (this);
    addAndMakeVisible (checkBox);
    // Clicks outside the box belong to the list (selection, drags).
    setInterceptsMouseClicks (false, true);
}

BaseListItem_WithCheckBoxButton::~BaseListItem_WithCheckBoxButton()
{
    checkBox.removeListener (this);
}

void BaseListItem_WithCheckBoxButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void BaseListItem_WithCheckBoxButton::resized()
{
    // The box is a square of row height plus 2 pixels on the left.
    checkBox.setBounds (getLocalBounds().removeFromLeft (getHeight() + 2));
}

void BaseListItem_WithCheckBoxButton::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourText.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (MyLookAndFeel::getListFont());
    // The text starts 4 pixels past the box and is drawn half transparent when disabled.
    auto area = getLocalBounds().withTrimmedLeft (getHeight() + 6).withTrimmedRight (4);
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
}

void BaseListItem_WithCheckBoxButton::buttonClicked (juce::Button*)
{
    // Outside any BaseList the box toggles with no one told.
    if (auto* list = findParentComponentOfClass<BaseList>())
        list->itemCheckChanged (*this, isChecked());
}
