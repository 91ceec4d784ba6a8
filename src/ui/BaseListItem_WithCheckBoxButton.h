#pragma once

#include "CheckBoxButton.h"

/** A BaseList row with a check box in front of its text. A click on the box toggles it and tells
    the list's listeners; a click on the text selects the row.
    Threads: message thread only. */
class BaseListItem_WithCheckBoxButton : public juce::Component, private juce::Button::Listener
{
public:
    explicit BaseListItem_WithCheckBoxButton (const juce::String& text, bool checked = false);
    ~BaseListItem_WithCheckBoxButton() override;

    bool isChecked() const noexcept { return checkBox.getState() != 0; }

    const juce::String& getText() const noexcept { return text; }
    void setText (const juce::String& newText);

    CheckBoxButton& getCheckBox() noexcept { return checkBox; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void buttonClicked (juce::Button*) override;

    juce::String text;
    CheckBoxButton checkBox { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseListItem_WithCheckBoxButton)
};
