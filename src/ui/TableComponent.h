#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A table of text cells with a column header: rows of strings, several rows selectable, sorted
    by a click on a column title (again for the other direction; numbers in a text sort as
    numbers), the selection following its rows through a sort.
    Threads: message thread only. */
class TableComponent : public juce::Component, private juce::TableListBoxModel
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void tableSelectionChanged (TableComponent&) {}
        virtual void tableRowDoubleClicked (TableComponent&, int /*row*/) {}
    };

    TableComponent();
    ~TableComponent() override;

    /** Column ids start at 1; a row's cells are in the order the columns were added. */
    void addColumn (const juce::String& title, int columnId, int width, bool sortable = true);
    void setRows (std::vector<juce::StringArray> newRows);
    int getNumRows() override { return (int) rows.size(); }
    /** Empty outside the table. */
    juce::String getCell (int row, int columnId) const;

    void selectRow (int row, bool addToSelection = false);
    juce::SparseSet<int> getSelectedRows() const { return table.getSelectedRows(); }

    juce::TableListBox& getTable() noexcept { return table; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void resized() override;

private:
    void
    paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool) override;
    void sortOrderChanged (int columnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    int getColumnIndex (int columnId) const;

    std::vector<juce::StringArray> rows;
    juce::Array<int> columnIds;
    juce::TableListBox table { "Table", this };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableComponent)
};
