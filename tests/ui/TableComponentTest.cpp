/*
 * Checks a sortable table through a real window: it clicks header titles and a cell, then reads
 * the cells back in the order they are shown. SetUp fills three rows whose order differs under
 * each sort. column() collects one column from top to bottom, and titleOf() gives the point to
 * click for a column. The tests that click skip when there is no display, but the test of cells
 * outside the table needs no window.
 */
#include "ui/TableComponent.h"
#include "WidgetWindow.h"

class TableComponentTest : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        table.addColumn ("Song", 1, 150);
        table.addColumn ("Tracks", 2, 80);
        // As text, "10" < "2" < "9", but as numbers 2 < 9 < 10, so only a numeric sort gives the
        // first expectation below. The names are out of order too.
        table.setRows ({ { "Verse", "9" }, { "Alpha", "10" }, { "Coda", "2" } });
        host.addAndMakeVisible (table);
        // 260 pixels holds both columns (150 + 80 = 230), so both titles can be clicked.
        table.setBounds (10, 10, 260, 200);
    }

    juce::StringArray column (int id)
    {
        juce::StringArray result;
        for (int r = 0; r < table.getNumRows(); ++r)
            result.add (table.getCell (r, id));
        return result;
    }

    /** The centre of a column's title in the header. */
    juce::Point<int> titleOf (int columnId)
    {
        auto& header = table.getTable().getHeader();
        // With true, the index counts only visible columns, which is the index getColumnPosition
        // expects.
        return header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).getCentre();
    }

    TableComponent table;
};

TEST_F (TableComponentTest, ClickingATitleSortsByThatColumnNumbersAsNumbersThenReverses)
{
    SHOW_WINDOW_OR_SKIP();
    auto& header = table.getTable().getHeader();
    click (header, titleOf (2));
    EXPECT_EQ (column (2), juce::StringArray ("2", "9", "10"));
    click (header, titleOf (2));
    EXPECT_EQ (column (2), juce::StringArray ("10", "9", "2"));
    click (header, titleOf (1));
    EXPECT_EQ (column (1), juce::StringArray ("Alpha", "Coda", "Verse"));
}

TEST_F (TableComponentTest, TheSelectionFollowsItsRowThroughASort)
{
    SHOW_WINDOW_OR_SKIP();
    auto& rows = table.getTable();
    // Row 0 ("Verse") with a real click on its cell.
    click (rows, { 40, rows.getHeaderHeight() + rows.getRowHeight() / 2 });
    ASSERT_TRUE (table.getSelectedRows().contains (0));

    click (rows.getHeader(), titleOf (1));
    const auto selected = table.getSelectedRows();
    ASSERT_EQ (selected.size(), 1);
    // Sorting by name moves "Verse" from row 0 to row 2, so the selection has to move with the
    // row, not stay on index 0.
    EXPECT_EQ (table.getCell (selected[0], 1), "Verse");
}

TEST_F (TableComponentTest, CellsOutsideTheTableAreEmpty)
{
    // Row 3 is one past the last of three rows, and 7 is no column id.
    EXPECT_EQ (table.getCell (3, 1), "");
    EXPECT_EQ (table.getCell (-1, 1), "");
    EXPECT_EQ (table.getCell (0, 7), "");
    EXPECT_EQ (table.getCell (1, 2), "10");
}
