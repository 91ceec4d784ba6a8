/*
 * Builds the inspector's plain rows and list rows from MyLabels whose component names hold their
 * text without markup, so the stack's texts can be read back and a row found by what it shows. A
 * group lays its rows out below a title with a 12-pixel indent, asking each row for its height. A
 * list row divides its width between fixed and shared cells, and hands right-clicks and
 * double-clicks to callbacks that its owner sets.
 */
#include "ViewPortRows.h"
#include "ui/MyLookAndFeel.h"

juce::String withoutMarkup (const juce::String& text)
{
    juce::String plain;
    for (int i = 0; i < text.length(); ++i)
    {
        // A code is five characters: "{#", two more, then "}". So "{#CR}Missing" becomes
        // "Missing"; i += 4 plus the loop's ++i steps over the whole code.
        if (text.substring (i, i + 2) == "{#" && text.substring (i + 4, i + 5) == "}")
            i += 4;
        else
            plain << text[i];
    }
    return plain;
}

namespace
{
/** The label is found by its text without markup, and leaves the mouse to its row. */
void nameAfterText (MyLabel& label)
{
    label.setName (withoutMarkup (label.getText()));
    // Clicks pass through to the row, so the row's popup and double-click still work.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

//==============================================================================
ViewPort_Group::ViewPort_Group (const juce::String& titleText) : title (titleText)
{
    title.setFont (juce::Font (15.0f, juce::Font::bold));
    nameAfterText (title);
    addAndMakeVisible (title);
}

void ViewPort_Group::addRow (std::unique_ptr<ViewPortContainerItem> row)
{
    addAndMakeVisible (*row);
    rows.add (row.release());
    heightChanged();
}

int ViewPort_Group::getPreferredHeight (int width) const
{
    // The height is the title row plus 2 pixels above the rows and 2 below. Each row is asked at
    // the width less the 12-pixel indent, the same width resized gives it.
    int height = rowHeight + 2;
    for (auto* row : rows)
        height += row->getPreferredHeight (width - 12);
    return height + 2;
}

void ViewPort_Group::resized()
{
    title.setBounds (0, 0, getWidth(), rowHeight);
    int y = rowHeight + 2;
    for (auto* row : rows)
    {
        const auto height = row->getPreferredHeight (getWidth() - 12);
        row->setBounds (12, y, getWidth() - 12, height);
        y += height;
    }
}

//==============================================================================
ViewPort_LabelText::ViewPort_LabelText (const juce::String& labelText,
                                        const juce::String& valueText,
                                        bool richValue)
    : label (labelText)
{
    if (richValue)
        value.setRichText (valueText);
    else
        value.setText (valueText);
    for (auto* l : { &label, &value })
    {
        l->setFont (juce::Font (14.0f));
        nameAfterText (*l);
        addAndMakeVisible (*l);
    }
}

void ViewPort_LabelText::resized()
{
    // The label takes its text's width plus 6, at most half the row; the value gets the rest.
    const auto labelWidth =
        juce::jmin (getWidth() / 2, label.getFont().getStringWidth (label.getText()) + 6);
    label.setBounds (0, 0, labelWidth, getHeight());
    value.setBounds (labelWidth, 0, getWidth() - labelWidth, getHeight());
}

//==============================================================================
ViewPort_LabelTextButton::ViewPort_LabelTextButton (const juce::String& labelText,
                                                    const juce::String& valueText,
                                                    const juce::String& buttonText,
                                                    const juce::String& buttonId)
    : ViewPort_LabelText (labelText, valueText), button (buttonText)
{
    button.setComponentID (buttonId);
    addAndMakeVisible (button);
}

void ViewPort_LabelTextButton::resized()
{
    ViewPort_LabelText::resized();
    const auto buttonWidth = 70;
    button.setBounds (getWidth() - buttonWidth, 1, buttonWidth, getHeight() - 2);
    // The value is cut to end 4 pixels before the 70-pixel button, so the two never overlap.
    value.setBounds (value.getBounds().withRight (button.getX() - 4));
}

//==============================================================================
void ViewPort_HorizontalLine::paint (juce::Graphics& g)
{
    g.setColour (MyLookAndFeel::colourText.withAlpha (0.3f));
    g.fillRect (0, getHeight() / 2, getWidth(), 1);
}

//==============================================================================
ViewPortListRow::ViewPortListRow (const juce::StringArray& cells,
                                  const juce::Array<int>& cellWidths)
    : widths (cellWidths)
{
    for (auto& text : cells)
    {
        auto* cell = labels.add (new MyLabel (text));
        cell->setFont (juce::Font (14.0f));
        nameAfterText (*cell);
        addAndMakeVisible (*cell);
    }
    // The row's own name is its first cell's text.
    setName (cells[0]);
}

void ViewPortListRow::setCellMarkup (int cell, const juce::String& markup)
{
    if (auto* label = labels[cell])
    {
        // The markup goes in front of the stored plain text, so a second call replaces the first
        // instead of adding to it. An index out of range is ignored.
        label->setRichText (markup + label->getName());
        label->repaint();
    }
}

juce::String ViewPortListRow::getCellText (int cell) const
{
    if (auto* label = labels[cell])
        return label->getName();
    return {};
}

void ViewPortListRow::paint (juce::Graphics& g)
{
    // The true argument keeps the highlight while the pointer is over a cell label as well.
    if (isMouseOver (true))
        g.fillAll (MyLookAndFeel::colourMidGrey.withAlpha (0.5f));
}

void ViewPortListRow::mouseEnter (const juce::MouseEvent&) { repaint(); }

void ViewPortListRow::mouseExit (const juce::MouseEvent&) { repaint(); }

void ViewPortListRow::resized()
{
    int fixed = 0, shared = 0;
    for (int i = 0; i < labels.size(); ++i)
        (widths[i] > 0 ? fixed : shared) += juce::jmax (0, widths[i]) + (widths[i] > 0 ? 0 : 1);
    const auto freeWidth = juce::jmax (0, getWidth() - fixed - 4 * labels.size());
    auto x = 0;
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto w = widths[i] > 0 ? widths[i] : freeWidth / juce::jmax (1, shared);
        labels[i]->setBounds (x, 0, w, getHeight());
        x += w + 4;
    }
}

void ViewPortListRow::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onPopupMenu != nullptr)
        onPopupMenu();
}

void ViewPortListRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click made with the popup modifier does not count.
    if (! e.mods.isPopupMenu() && onDoubleClick != nullptr)
        onDoubleClick();
}
