#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** A folder chooser in one row: the caption, the path (a label that turns into a text field on a
    click, so a folder can also be typed), a browse button that opens the desktop's folder chooser
    and, optionally, "Revert to default location". Below the row it says why a choice was refused.

    Every choice (browsed, typed, reverted) goes through the validator (by default: an existing
    folder); a refused choice leaves the path as it was. The listeners hear of a taken choice
    that differs from the current path.
    Threads: message thread only; the chooser runs asynchronously and calls back there. */
class FileSelector final : public juce::Component,
                           private juce::Label::Listener,
                           private juce::Button::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fileSelectorChanged (FileSelector&) {}
    };

    /** The problem with a folder, or an empty text when it may be taken. */
    using Validator = std::function<juce::String (const juce::File&)>;

    FileSelector (const juce::String& caption,
                  const juce::String& chooserPrompt,
                  const juce::String& defaultPath = {},
                  bool foldersOnly = true);
    ~FileSelector() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Shows the path without checking it; the listeners are told when asked to. */
    void setPath (const juce::String& newPath, juce::NotificationType notification);
    const juce::String& getPath() const noexcept { return currentPath; }

    void setValidator (Validator newValidator) { validator = std::move (newValidator); }

    /** A choice of the user: checked, then taken (the listeners told when it differs) or refused
        with the reason shown. True when taken. */
    bool choose (const juce::File& chosen);
    /** Opens the desktop's folder chooser, titled with the prompt, at the current path. */
    void browse();
    /** Chooses the default path. */
    void revertToDefault();

    /** Why the last choice was refused; empty after a taken one. */
    const juce::String& getProblem() const noexcept { return problem; }

    juce::Label& getPathLabel() { return pathLabel; }
    juce::Button& getBrowseButton() { return browseButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int rowHeight = 24;
    static constexpr int preferredHeight = 44;

private:
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;

    juce::Label captionLabel;
    juce::String currentPath;
    juce::String prompt;
    juce::Label pathLabel;
    juce::TextButton browseButton { "..." };
    std::unique_ptr<juce::TextButton> revertButton;
    juce::String defaultPath;
    bool foldersOnly = true;
    juce::ListenerList<Listener> listeners;

    Validator validator;
    juce::String problem;
    static constexpr int captionWidth = 130;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSelector)
};
