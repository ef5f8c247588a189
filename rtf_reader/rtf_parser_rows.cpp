/*
 * Reads the row and cell definition words into m_rowDef, which persists across groups until the
 * next \trowd. Cell properties gather in the pending cell until \cellx gives its right edge and
 * adds it to the row's cells. Border words choose a target edge, and the border-property words
 * that follow change whichever edge is targeted. \intbl and \itap set the paragraph's table depth,
 * and placeInTable uses that depth to move the writer into a table or out of it.
 */
#include "rtf_reader/rtf_parser.h"

namespace {

// Edges beyond any page are malformed; keeping them in range keeps the
// arithmetic on them sound.
constexpr int kMaxTwips = 31680; // 22 inches
// Far beyond Word's 63 cells; a row defining more is malformed.
constexpr size_t kMaxCellDefs = 256;

// A value of 40000 becomes 31680 and -40000 becomes -31680.
int twips(const RtfToken& t) {
    return qBound(-kMaxTwips, t.param, kMaxTwips);
}

} // namespace

RtfBorder* RtfParser::borderTarget() {
    // Cell edges point into the pending cell, so border words after a \cellx apply to the next
    // cell defined.
    RtfCellDef& cell = m_rowDef.pending;
    switch (m_borderTarget) {
    case BorderTarget::CellTop:
        return &cell.top;
    case BorderTarget::CellLeft:
        return &cell.left;
    case BorderTarget::CellBottom:
        return &cell.bottom;
    case BorderTarget::CellRight:
        return &cell.right;
    case BorderTarget::RowTop:
        return &m_rowDef.top;
    case BorderTarget::RowLeft:
        return &m_rowDef.left;
    case BorderTarget::RowBottom:
        return &m_rowDef.bottom;
    case BorderTarget::RowRight:
        return &m_rowDef.right;
    case BorderTarget::RowInsideH:
        return &m_rowDef.insideH;
    case BorderTarget::RowInsideV:
        return &m_rowDef.insideV;
    // With no target, border-property words are read and dropped.
    case BorderTarget::None:
        break;
    }
    return nullptr;
}

bool RtfParser::rowWord(RtfKeyword keyword, const RtfToken& t) {
    RtfCellDef& cell = m_rowDef.pending;
    const auto target = [this](BorderTarget side) {
        m_borderTarget = side;
        return true;
    };
    switch (keyword) {
    case RtfKeyword::RowDefaults:
        // This clears the cells, the row borders and the indents together.
        m_rowDef = RtfRowDef();
        m_borderTarget = BorderTarget::None;
        return true;
    case RtfKeyword::RowLeft:
        m_rowDef.leftTwips = twips(t);
        return true;
    case RtfKeyword::RowGap:
        m_rowDef.gapTwips = qMax(0, twips(t));
        return true;
    case RtfKeyword::CellBoundary:
        // The pending cell is reset even when the cap drops it, so the properties of a dropped
        // cell never carry into a later one.
        cell.rightTwips = twips(t);
        if (m_rowDef.cells.size() < kMaxCellDefs)
            m_rowDef.cells.push_back(cell);
        cell = RtfCellDef();
        // A new cell starts with no border target, so width or color words before a new side word
        // change nothing.
        m_borderTarget = BorderTarget::None;
        return true;
    case RtfKeyword::CellMergeFirst:
        cell.mergeFirst = true;
        return true;
    case RtfKeyword::CellMerge:
        cell.merged = true;
        return true;
    case RtfKeyword::CellVMergeFirst:
        cell.vmergeFirst = true;
        return true;
    case RtfKeyword::CellVMerge:
        cell.vmerged = true;
        return true;
    case RtfKeyword::CellShading:
        cell.shading = t.param;
        return true;
    case RtfKeyword::CellAlignTop:
        cell.verticalAlign = -1;
        return true;
    case RtfKeyword::CellAlignMiddle:
        cell.verticalAlign = 1;
        return true;
    case RtfKeyword::CellAlignBottom:
        cell.verticalAlign = 2;
        return true;
    case RtfKeyword::CellBorderTop:
        return target(BorderTarget::CellTop);
    case RtfKeyword::CellBorderLeft:
        return target(BorderTarget::CellLeft);
    case RtfKeyword::CellBorderBottom:
        return target(BorderTarget::CellBottom);
    case RtfKeyword::CellBorderRight:
        return target(BorderTarget::CellRight);
    case RtfKeyword::RowBorderTop:
        return target(BorderTarget::RowTop);
    case RtfKeyword::RowBorderLeft:
        return target(BorderTarget::RowLeft);
    case RtfKeyword::RowBorderBottom:
        return target(BorderTarget::RowBottom);
    case RtfKeyword::RowBorderRight:
        return target(BorderTarget::RowRight);
    case RtfKeyword::RowBorderInsideH:
        return target(BorderTarget::RowInsideH);
    case RtfKeyword::RowBorderInsideV:
        return target(BorderTarget::RowInsideV);
    case RtfKeyword::ParagraphBorder:
        // Paragraph frames are not drawn; their words must not reach a cell.
        return target(BorderTarget::None);
    case RtfKeyword::BorderStyle:
        if (RtfBorder* border = borderTarget())
            border->on = true;
        return true;
    case RtfKeyword::BorderNone:
        if (RtfBorder* border = borderTarget())
            border->on = false;
        return true;
    case RtfKeyword::BorderWidth:
        if (RtfBorder* border = borderTarget())
            border->widthTwips = qMax(0, twips(t));
        return true;
    case RtfKeyword::BorderColor:
        if (RtfBorder* border = borderTarget())
            border->color = t.param;
        return true;
    case RtfKeyword::InTable:
        // Any depth already set is kept, so \itap2 followed by \intbl stays 2.
        top().para.tableDepth = qMax(1, top().para.tableDepth);
        return true;
    case RtfKeyword::TableDepth:
        // Nested tables are read into the cell of the outer one (see
        // NestCell), so any depth past 1 is the same.
        top().para.tableDepth = qBound(0, t.param, 2);
        return true;
    default:
        return false;
    }
}

void RtfParser::placeInTable() {
    // This runs before each write, so the writer follows the depth of the current paragraph.
    if (top().para.tableDepth > 0)
        m_writer.enterTable(m_rowDef, m_colors);
    else
        m_writer.leaveTable();
}
