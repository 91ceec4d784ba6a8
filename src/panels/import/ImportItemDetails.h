#pragma once

#include "target/TargetTreeNode.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The "Details" of the Import panel: the facts of the source explorer's current item as caption
    and value lines (type, rate, resolution, tracks, length, size, date, MIDI file, markers), and
    the "Import location" group telling where the import will put its audio and project, worked
    out by the same rules as the import jobs.

    For a song of a synchronised group whose model the set file does not tell, a device-type combo
    box (component id "CMB_SELDEVTYP") lets the user tell it.
    Threads: message thread only. */
class ImportItemDetails final : public juce::Component
{
public:
    /** The head's choices the import locations depend on. */
    struct Choices
    {
        juce::String sessionName;
        juce::File audioDestination;
        int syncUnitMode = 0;
        bool importToProjectLibrary = true;
    };

    /** One line: a caption and its value; a group line has a caption only. */
    struct Line
    {
        juce::String caption, value;
        bool isGroup = false;
        juce::Colour colour;
    };

    ImportItemDetails();
    ~ImportItemDetails() override;

    /** Shows the item (nullptr: nothing). */
    void setItem (TargetTreeNode::Ptr node);
    TargetTreeNode::Ptr getItem() const { return item; }
    void setChoices (const Choices& newChoices);
    /** Only the state of "Import to Project Library" changed. */
    void setImportToProjectLibrary (bool shouldImport);
    const Choices& getChoices() const { return choices; }
    /** The item's explanatory line, shown above its facts (empty: none). */
    void setExplanation (const juce::String& text);

    const juce::Array<Line>& getLines() const { return lines; }
    /** The value of the first line with that caption; empty when there is none. */
    juce::String getValue (const juce::String& caption) const;
    /** The device-type combo box while it is shown, else nullptr. */
    juce::ComboBox* getDeviceTypeCombo() const;

    /** Called when the user has told the model of the item through the combo box. */
    std::function<void()> onDeviceTypeChanged;

    /** Where the import of the item writes: the audio folder (multitrack), the wav file
        (stereo); empty for other kinds. */
    static juce::File getAudioLocation (TargetTreeNode& node, const Choices& choices);
    /** The project file the import of the item writes (empty for folders and unknown kinds). */
    static juce::File getProjectLocation (TargetTreeNode& node, const Choices& choices);

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int lineHeight = 20;

private:
    void rebuild();
    void addLine (const juce::String& caption, const juce::String& value);
    void addGroup (const juce::String& caption);
    void addFolderLines (TargetTreeNode& node);
    void addMultitrackLines (TargetTreeNode& node);
    void addStereoLines (TargetTreeNode& node);
    void addPlaylistLines (TargetTreeNode& node);
    void addLocationLines (TargetTreeNode& node);

    TargetTreeNode::Ptr item;
    Choices choices;
    juce::String explanation;
    juce::Array<Line> lines;
    int comboLine = -1;
    std::unique_ptr<juce::ComboBox> deviceTypeCombo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportItemDetails)
};
