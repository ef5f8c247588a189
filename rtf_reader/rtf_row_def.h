#pragma once

#include <vector>

// One side of a cell's or a row's frame: \brdrs and the like turn it on,
// \brdrw gives its width in twips, \brdrcf its colour.
struct RtfBorder {
    bool on = false;
    int widthTwips = 0; // 0 with a line: the thinnest one
    int color = 0;      // colour table index, 0 is automatic
};

// A cell as \trowd ... \cellx describes it; \cellx gives its right edge.
struct RtfCellDef {
    int rightTwips = 0;
    bool mergeFirst = false;  // \clmgf: first of horizontally merged cells
    bool merged = false;      // \clmrg: merged into the cell before it
    bool vmergeFirst = false; // \clvmgf: first of vertically merged cells
    bool vmerged = false;     // \clvmrg: merged into the cell above it
    RtfBorder top, left, bottom, right;
    int shading = 0;       // \clcbpat: colour table index of the background
    int verticalAlign = 0; // -1 top, 0 unset, 1 centre, 2 bottom
};

// A table row's definition, from \trowd on: where it starts, the space
// between cells, its frame and its cells.
struct RtfRowDef {
    int leftTwips = 0; // \trleft
    int gapTwips = 0;  // \trgaph: half the space between the texts of two cells
    RtfBorder top, left, bottom, right, insideH, insideV;
    std::vector<RtfCellDef> cells;
    RtfCellDef pending; // the cell whose \cellx has not come yet
};
