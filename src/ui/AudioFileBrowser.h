#pragma once

#include "AudioFileBrowserItem.h"
#include "MyLabel.h"
#include "PushButton.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The wav file browser that feeds the multitrack editor: a folder selector captioned "Audio
    Files Location", a warning line when the folder is on a network drive, a list of the
    folder's sub-folders and wav files (each channel of a multichannel file on a row of its own
    below the file), a "File Name" / "Length" header and a count of the selected rows.
    Double-clicking a folder (or "[Up]") opens it. Dragging selected files or channels carries
    the text "AUDIOFILEBROWSER" followed by one tab-separated field per selected channel,
    path + "|" + channel index; it needs a DragDropHelper_Container above the browser.
    Threads: message thread only. */
class AudioFileBrowser final : public juce::Component,
                               public juce::ListBoxModel,
                               private juce::TableHeaderComponent::Listener,
                               private PushButton::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** After each refresh: the folder now shown. */
        virtual void audioFileBrowserFolderChanged (AudioFileBrowser&, const juce::File&) {}
        virtual void audioFileBrowserSelectionChanged (AudioFileBrowser&) {}
    };

    AudioFileBrowser();
    ~AudioFileBrowser() override;

    /** Shows the folder (refreshes). */
    void setFolder (const juce::File& folder);
    const juce::File& getFolder() const noexcept { return folder; }
    /** Rebuilds the rows from the folder as it is now on disk. */
    void refresh();

    int getNumItems() const noexcept { return (int) items.size(); }
    const AudioFileBrowserItem& getItem (int row) const { return items[(size_t) row]; }
    /** The row showing the file (channel -1) or one of its channels, -1 when there is none. */
    int findRow (const juce::File& file, int channel = -1) const;

    /** The drag text for the given rows; void when they hold no wav file. */
    juce::var getDragDescription (const juce::SparseSet<int>& rows) const;
    juce::var getDragDescription() const { return getDragDescription (list.getSelectedRows()); }

    juce::ListBox& getList() noexcept { return list; }
    juce::TableHeaderComponent& getHeader() noexcept { return header; }
    const juce::Label& getWarningLabel() const noexcept { return warning; }
    const MyLabel& getCountLabel() const noexcept { return countLabel; }

    /** "3 items", "1 item", or empty for none. */
    static juce::String formatSelectionCount (int selectedRows);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // ListBoxModel
    int getNumRows() override { return getNumItems(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    void tableColumnsChanged (juce::TableHeaderComponent*) override {}
    void tableColumnsResized (juce::TableHeaderComponent*) override { list.repaint(); }
    void tableSortOrderChanged (juce::TableHeaderComponent*) override {}
    void pushButtonClicked (PushButton&) override;
    void _AddWavFile (const juce::File& file);
    void _OpenRow (int row);

    juce::File folder;
    std::vector<AudioFileBrowserItem> items;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::FileChooser> chooser;

    MyLabel caption { "Audio Files Location" };
    juce::TextEditor pathEditor;
    PushButton browseButton { "...", "Choose the folder" };
    juce::Label warning;
    juce::TableHeaderComponent header;
    juce::ListBox list { "AudioFiles", this };
    MyLabel countLabel;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileBrowser)
};
