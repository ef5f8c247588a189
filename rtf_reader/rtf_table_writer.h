#pragma once

#include "rtf_reader/rtf_row_def.h"

#include <QList>

class QTextCursor;
class QTextTable;
class QTextTableCell;
class RtfColorTable;

// Builds QTextTables from RTF rows as they come, one row at a time: the
// columns are the cells' right edges (\cellx) of all rows so far, a cell
// spanning several of them where its row has fewer, wider cells; merged
// cells (\clmgf/\clmrg, \clvmgf/\clvmrg) are merged in the table.
class RtfTableWriter {
public:
    explicit RtfTableWriter(QTextCursor& cursor)
        : m_cursor(cursor) {}

    bool inTable() const { return m_table != nullptr; }
    bool inRow() const { return m_inRow; }
    // A \cell beyond the row's last has come; text for it needs a place.
    bool pastLastCell() const { return m_inRow && m_cell >= m_cellColumns.size(); }

    // Puts the cursor at the end of the current cell, starting the row
    // (and the table) when none is open, or making room for a cell past
    // the row's last.
    void enterCell(const RtfRowDef& def, const RtfColorTable& colors);
    // \cell: on to the next cell of the row.
    void nextCell();
    // \row: the row is complete.
    void endRow();
    // Leaves the table: the cursor goes to the paragraph after it.
    void close();

private:
    void startRow(const RtfRowDef& def, const RtfColorTable& colors);
    bool fitGrid(const std::vector<int>& rights);
    void splitColumn(int column, int right);
    void formatCell(const RtfRowDef& def, size_t index, size_t lastIndex,
                    const QTextTableCell& cell, const RtfColorTable& colors);
    void setWidths();
    void moveToCell();

    // Word's own limit; wider rows keep their first 63 cells.
    static constexpr int kMaxColumns = 63;
    // Qt rebuilds a table's grid from all of its cells for each row added,
    // cell looked up or merged, so a row costs as much as the table so far;
    // a longer table goes on as a new one right below.
    static constexpr int kMaxRows = 100;

    QTextCursor& m_cursor;
    QTextTable* m_table = nullptr;
    QList<int> m_grid; // the columns' right edges, twips
    int m_leftTwips = 0;
    bool m_inRow = false;
    int m_row = -1;
    // For each \cell of the row, the column its cell starts at.
    QList<int> m_cellColumns;
    int m_cell = 0;
};
