#include "rtf_reader/rtf_table_writer.h"

#include "rtf_reader/rtf_state.h"
#include "rtf_reader/rtf_tables.h"

#include <QTextCursor>
#include <QTextTable>

#include <algorithm>

namespace {

// A cell narrower than this (or one whose edge lies left of the one before
// it) is malformed; it gets this much room.
constexpr int kMinCellTwips = 15;
// A row without \cellx: cells of two inches.
constexpr int kDefaultCellTwips = 2880;

void setBorder(QTextTableCellFormat& format, const RtfBorder& border, const RtfColorTable& colors,
               void (QTextTableCellFormat::*width)(qreal),
               void (QTextTableCellFormat::*style)(QTextFrameFormat::BorderStyle),
               void (QTextTableCellFormat::*brush)(const QBrush&)) {
    if (!border.on) {
        (format.*width)(0);
        return;
    }
    // The thinnest line still shows; a line is at most 75 twips (RTF's own cap).
    (format.*width)(qMax(1.0, twipsToPixels(qBound(0, border.widthTwips, 75))));
    (format.*style)(QTextFrameFormat::BorderStyle_Solid);
    const QColor color = colors.color(border.color);
    (format.*brush)(color.isValid() ? color : QColor(Qt::black));
}

} // namespace

void RtfTableWriter::enterCell(const RtfRowDef& def, const RtfColorTable& colors) {
    if (!m_inRow)
        return startRow(def, colors);
    if (!pastLastCell())
        return;
    // More cells than the row defined: the first row grows by cells of the
    // default width, as far as the table may; elsewhere they join the last.
    if (m_row == 0 && m_grid.size() < kMaxColumns) {
        m_table->appendColumns(1);
        m_grid.append(m_grid.back() + kDefaultCellTwips);
        m_cellColumns.append(int(m_grid.size()) - 1);
        setWidths();
    } else {
        m_cell = int(m_cellColumns.size()) - 1;
    }
    moveToCell();
}

void RtfTableWriter::startRow(const RtfRowDef& def, const RtfColorTable& colors) {
    // The cells as shown: a \clmrg cell widens the one before it, and each
    // edge lies right of the one before.
    std::vector<int> rights;
    std::vector<size_t> shownDefs; // the definition of each shown cell
    std::vector<size_t> lastDefs;  // and of the last cell merged into it
    QList<int> shownOf;            // the shown cell of each \cell
    int edge = def.leftTwips;
    for (size_t i = 0; i < def.cells.size(); ++i) {
        const RtfCellDef& cell = def.cells[i];
        const int right = qMax(cell.rightTwips, edge + kMinCellTwips);
        if (cell.merged && !rights.empty()) {
            rights.back() = right;
            lastDefs.back() = i;
        } else if (rights.size() < size_t(kMaxColumns)) {
            rights.push_back(right);
            shownDefs.push_back(i);
            lastDefs.push_back(i);
        }
        edge = rights.back();
        shownOf.append(int(rights.size()) - 1);
    }
    if (rights.empty() && m_table) {
        // No \cellx: the row takes the table's columns.
        rights.assign(m_grid.begin(), m_grid.end());
        for (int column = 0; column < m_grid.size(); ++column)
            shownOf.append(column);
    } else if (rights.empty()) {
        rights.push_back(def.leftTwips + kDefaultCellTwips);
        shownOf.append(0);
    }

    if (m_table && (m_row + 1 >= kMaxRows || !fitGrid(rights)))
        close();
    if (!m_table) {
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setMargin(0);
        format.setLeftMargin(qMax(0.0, twipsToPixels(def.leftTwips)));
        m_table = m_cursor.insertTable(1, int(rights.size()), format);
        m_grid = QList<int>(rights.begin(), rights.end());
        m_leftTwips = def.leftTwips;
        m_row = 0;
        setWidths();
    } else {
        m_table->appendRows(1);
        ++m_row;
        if (def.leftTwips < m_leftTwips) {
            // A row starting further left widens the table's first column.
            m_leftTwips = def.leftTwips;
            setWidths();
        }
    }

    // Where each shown cell starts and ends in the grid.
    QList<int> firstColumns;
    int left = m_leftTwips;
    for (size_t shown = 0; shown < rights.size(); ++shown) {
        const auto first = std::upper_bound(m_grid.begin(), m_grid.end(), left);
        const auto last = std::lower_bound(m_grid.begin(), m_grid.end(), rights[shown]);
        const int column = int(qMin(first - m_grid.begin(), m_grid.size() - 1));
        const int span = qMax(1, int(last - m_grid.begin()) - column + 1);
        firstColumns.append(column);
        left = rights[shown];
        if (span > 1)
            m_table->mergeCells(m_row, column, 1, span);
        const RtfCellDef* cellDef =
            shown < shownDefs.size() ? &def.cells[shownDefs[shown]] : nullptr;
        if (cellDef && cellDef->vmerged && m_row > 0) {
            const QTextTableCell above = m_table->cellAt(m_row - 1, column);
            if (above.column() == column && above.columnSpan() == span)
                m_table->mergeCells(above.row(), column, m_row - above.row() + 1, span);
        }
        if (cellDef && !cellDef->vmerged)
            formatCell(def, shownDefs[shown], lastDefs[shown], m_table->cellAt(m_row, column),
                       colors);
    }
    m_cellColumns.clear();
    for (int shown : shownOf)
        m_cellColumns.append(firstColumns[shown]);
    m_inRow = true;
    m_cell = 0;
    moveToCell();
}

bool RtfTableWriter::fitGrid(const std::vector<int>& rights) {
    QList<int> added;
    for (int right : rights) {
        if (!std::binary_search(m_grid.begin(), m_grid.end(), right))
            added.append(right);
    }
    if (m_grid.size() + added.size() > kMaxColumns)
        return false;
    for (int right : added) {
        const auto at = std::upper_bound(m_grid.begin(), m_grid.end(), right);
        if (at == m_grid.end()) {
            m_table->appendColumns(1);
            m_grid.append(right);
        } else {
            splitColumn(int(at - m_grid.begin()), right);
        }
    }
    if (!added.isEmpty())
        setWidths();
    return true;
}

void RtfTableWriter::splitColumn(int column, int right) {
    // The new column goes right of the one it splits; the cells of the rows
    // so far that ended with the split column widen over it again.
    m_table->insertColumns(column + 1, 1);
    m_grid.insert(column, right);
    for (int row = 0; row < m_table->rows(); ++row) {
        const QTextTableCell cell = m_table->cellAt(row, column);
        if (cell.row() != row)
            continue; // covered by the cell above, widened with it
        if (m_table->cellAt(row, column + 1) != cell)
            m_table->mergeCells(row, cell.column(), cell.rowSpan(), cell.columnSpan() + 1);
    }
}

void RtfTableWriter::formatCell(const RtfRowDef& def, size_t index, size_t lastIndex,
                                const QTextTableCell& cell, const RtfColorTable& colors) {
    const RtfCellDef& cellDef = def.cells[index];
    // Cells merged across take their right edge's frame from the last of them.
    const RtfCellDef& rightDef = def.cells[lastIndex];
    const bool first = index == 0;
    const bool last = lastIndex + 1 == def.cells.size();
    // A cell's own frame, else the row's: outside at the row's ends, inside
    // between cells.
    const auto pick = [](const RtfBorder& own, const RtfBorder& row) { return own.on ? own : row; };
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    setBorder(format, pick(cellDef.top, m_row == 0 ? def.top : def.insideH), colors,
              &QTextTableCellFormat::setTopBorder, &QTextTableCellFormat::setTopBorderStyle,
              &QTextTableCellFormat::setTopBorderBrush);
    setBorder(format, pick(cellDef.bottom, def.bottom.on ? def.bottom : def.insideH), colors,
              &QTextTableCellFormat::setBottomBorder, &QTextTableCellFormat::setBottomBorderStyle,
              &QTextTableCellFormat::setBottomBorderBrush);
    setBorder(format, pick(cellDef.left, first ? def.left : def.insideV), colors,
              &QTextTableCellFormat::setLeftBorder, &QTextTableCellFormat::setLeftBorderStyle,
              &QTextTableCellFormat::setLeftBorderBrush);
    setBorder(format, pick(rightDef.right, last ? def.right : def.insideV), colors,
              &QTextTableCellFormat::setRightBorder, &QTextTableCellFormat::setRightBorderStyle,
              &QTextTableCellFormat::setRightBorderBrush);
    const qreal gap = twipsToPixels(qBound(0, def.gapTwips, 1440));
    format.setLeftPadding(gap);
    format.setRightPadding(gap);
    const QColor shading = colors.color(cellDef.shading);
    if (cellDef.shading > 0 && shading.isValid())
        format.setBackground(shading);
    if (cellDef.verticalAlign == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    else if (cellDef.verticalAlign == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    QTextTableCell(cell).setFormat(format);
}

void RtfTableWriter::setWidths() {
    QList<QTextLength> widths;
    int left = m_leftTwips;
    for (int right : m_grid) {
        widths.append(QTextLength(QTextLength::FixedLength, twipsToPixels(right - left)));
        left = right;
    }
    QTextTableFormat format = m_table->format();
    format.setColumnWidthConstraints(widths);
    m_table->setFormat(format);
}

void RtfTableWriter::moveToCell() {
    // Merged cells and cells past the row's last share the cell they lie in;
    // what they hold follows its text.
    const int column = m_cellColumns.value(m_cell, m_cellColumns.back());
    m_cursor = m_table->cellAt(m_row, column).lastCursorPosition();
}

void RtfTableWriter::nextCell() {
    if (!m_inRow)
        return;
    ++m_cell;
    // Past the last cell nothing moves until text comes for it.
    if (!pastLastCell())
        moveToCell();
}

void RtfTableWriter::endRow() {
    m_inRow = false;
}

void RtfTableWriter::close() {
    if (!m_table)
        return;
    m_cursor = m_table->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_table = nullptr;
    m_grid.clear();
    m_inRow = false;
    m_row = -1;
}
