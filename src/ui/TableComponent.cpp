/*
 * Shows rows of text cells in a JUCE TableListBox that uses this component as its own model.
 * setRows stores the rows and refreshes the list, and paintCell reads each cell through getCell,
 * which turns a column id into a cell index by the order in which addColumn registered the ids. A
 * click on a sortable header reorders the stored rows themselves and moves the selection to the
 * rows' new positions. Selection changes and double-clicks are passed on to Listeners.
 */
#include "TableComponent.h"

#include "MyLookAndFeel.h"
#include <numeric>

TableComponent::TableComponent()
{
    table.setMultipleSelectionEnabled (true);
    table.setRowHeight (22);
    table.setColour (juce::ListBox::backgroundColourId, MyLookAndFeel::colourBackground);
    table.getHeader().setStretchToFitActive (false);
    addAndMakeVisible (table);
}

// Detaches this object as the table's model before the members are destroyed, so the list box
// keeps no pointer to a model that is partly gone.
TableComponent::~TableComponent() { table.setModel (nullptr); }

void TableComponent::addColumn (const juce::String& title, int columnId, int width, bool sortable)
{
    int columnFlags = juce::TableHeaderComponent::defaultFlags;
    // Only the sortable bit is cleared; the other default header flags stay.
    if (! sortable)
        columnFlags &= ~juce::TableHeaderComponent::sortable;
    // 30 is the column's minimum width, and -1 leaves its maximum unlimited.
    table.getHeader().addColumn (title, columnId, width, 30, -1, columnFlags);
    // A column's cell index is its position here, so the first column added reads cell 0 of each
    // row.
    columnIds.add (columnId);
}

void TableComponent::setRows (std::vector<juce::StringArray> newRows)
{
    rows = std::move (newRows);
    // Without this deselect, the old selected indices would point at unrelated rows of the new
    // data.
    table.deselectAllRows();
    table.updateContent();
    table.repaint();
}

int TableComponent::getColumnIndex (int columnId) const { return columnIds.indexOf (columnId); }

juce::String TableComponent::getCell (int row, int columnId) const
{
    const int column = getColumnIndex (columnId);
    // A column id that was never added gives -1. StringArray's operator[] gives an empty string
    // past the end of a short row.
    if (row < 0 || row >= (int) rows.size() || column < 0)
        return {};
    return rows[(size_t) row][column];
}

void TableComponent::selectRow (int row, bool addToSelection)
{
    // JUCE's third argument deselects the other rows first, so it is the inverse of
    // addToSelection.
    table.selectRow (row, false, ! addToSelection);
}

void TableComponent::resized() { table.setBounds (getLocalBounds()); }

void TableComponent::paintRowBackground (
    juce::Graphics& g, int, int width, int height, bool selected)
{
    MyLookAndFeel::drawRowBackground (g, { 0, 0, width, height }, selected, false);
}

void TableComponent::paintCell (
    juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getListFont());
    g.drawFittedText (
        getCell (row, columnId), 4, 0, width - 8, height, juce::Justification::centredLeft, 1);
}

void TableComponent::sortOrderChanged (int columnId, bool isForwards)
{
    const int column = getColumnIndex (columnId);
    if (column < 0)
        return;
    // An index permutation is sorted instead of the rows, so each new position still knows its old
    // row. For example, keys b, a, c sorted forwards give order 1, 0, 2, and equal keys keep their
    // previous order.
    std::vector<int> order (rows.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) {
        const int c = rows[(size_t) a][column].compareNatural (rows[(size_t) b][column]);
        return isForwards ? c < 0 : c > 0;
    });

    const auto wasSelected = table.getSelectedRows();
    std::vector<juce::StringArray> sorted;
    juce::SparseSet<int> nowSelected;
    // Row i of the result was old row order[i]. With order 1, 0, 2 and old selection {0}, the new
    // selection is {1}.
    for (size_t i = 0; i < order.size(); ++i)
    {
        sorted.push_back (rows[(size_t) order[i]]);
        if (wasSelected.contains (order[i]))
            nowSelected.addRange ({ (int) i, (int) i + 1 });
    }
    rows = std::move (sorted);
    table.updateContent();
    // The same rows are still selected, so listeners are not told again.
    table.setSelectedRows (nowSelected, juce::dontSendNotification);
    table.repaint();
}

void TableComponent::selectedRowsChanged (int)
{
    // The checker ends the loop if a listener deletes this component.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.tableSelectionChanged (*this); });
}

void TableComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&] (Listener& l) { l.tableRowDoubleClicked (*this, row); });
}
