#pragma once

#include "ViewPortContainer.h"
#include "ui/MyLabel.h"
#include "ui/PushButton.h"

/** The simple entries of the project inspector's stack: a titled group of rows, a label with its
    value, the same with a button, a line. The labels carry their texts as component names, so a
    row is found by what it shows.
    Threads: message thread only. */

/** A title and the rows below it, indented. */
class ViewPort_Group final : public ViewPortContainerItem
{
public:
    explicit ViewPort_Group (const juce::String& title);

    /** Appends a row (owned) and returns it. */
    template <typename ItemType>
    ItemType& add (std::unique_ptr<ItemType> row)
    {
        auto& added = *row;
        addRow (std::move (row));
        return added;
    }
    void addRow (std::unique_ptr<ViewPortContainerItem> row);

    int getPreferredHeight (int width) const override;
    void resized() override;

private:
    MyLabel title;
    juce::OwnedArray<ViewPortContainerItem> rows;
};

/** "Label: value". A rich value is drawn with its markup ({#CR} ...). */
class ViewPort_LabelText : public ViewPortContainerItem
{
public:
    ViewPort_LabelText (const juce::String& label,
                        const juce::String& value,
                        bool richValue = false);

    const juce::String& getValue() const noexcept { return value.getText(); }
    int getPreferredHeight (int) const override { return rowHeight; }
    void resized() override;

protected:
    MyLabel label, value;
};

/** "Label: value" and a button with a text and an id (its component ID). */
class ViewPort_LabelTextButton final : public ViewPort_LabelText
{
public:
    ViewPort_LabelTextButton (const juce::String& label,
                              const juce::String& value,
                              const juce::String& buttonText,
                              const juce::String& buttonId);

    PushButton& getButton() noexcept { return button; }
    void resized() override;

private:
    PushButton button;
};

/** A separating line inside the stack. */
class ViewPort_HorizontalLine final : public ViewPortContainerItem
{
public:
    int getPreferredHeight (int) const override { return 9; }
    void paint (juce::Graphics& g) override;
};

/** One row of the inspector's lists: cells of text side by side (the first takes the free width),
    a selection look, and the double-click and right-click of the row handed to its owner. */
class ViewPortListRow final : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The cells; widths 0 share the free width. */
    ViewPortListRow (const juce::StringArray& cells, const juce::Array<int>& widths);

    std::function<void()> onDoubleClick;
    std::function<void()> onPopupMenu;

    /** Draws a cell's text after the markup ("{#CR}" for a problem, "{#CG}" for a note). */
    void setCellMarkup (int cell, const juce::String& markup);
    /** A cell's text without markup. */
    juce::String getCellText (int cell) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    juce::OwnedArray<MyLabel> labels;
    juce::Array<int> widths;
};

/** The text without the markup codes ("{#CR}", "{#F2}", ...). */
juce::String withoutMarkup (const juce::String& text);
