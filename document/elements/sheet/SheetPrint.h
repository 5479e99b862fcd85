#pragma once
// The spreadsheet on a printer: a print view has no grid control, so the sheet paints the whole
// grid itself through the view's drawing operations: the corner and the header buttons
// (bevelled faces labelled with the column letters and the row numbers), each cell's frame and
// the cell's typeset lines.
//
// Lengths (view units, each times the view's zoom): header width 400, header height 360, cell
// inset 25, gap between a cell's lines 10, top margin 70 (above the grid and again below it).
//
// Cell sizes come from the grid control in pixels and are printed in twips (1440 per inch at
// the control's dots per inch), each row's height and column's width times its print factor:
// on a printing view (kind 3 or 4 with an output device) the factor makes room for a cell whose
// math measures taller (wider) on the printer than its picture on the screen; it is at least 1,
// 1 for cells of several lines, and 1 where the picture has no extent.  Without a control every
// size is 0.

#include <vector>

#include "document/elements/sheet/PictureSheetCell.h"
#include "document/elements/sheet/SpreadsheetCellAccess.h"

class DocumentView;
class SheetRegion;
struct ExtentRecord;

struct SheetPrintLengths {
    static constexpr int kHeaderWidth = 400;
    static constexpr int kHeaderHeight = 360;
    static constexpr int kInset = 25;
    static constexpr int kLineGap = 10;
    static constexpr int kTopMargin = 70;
};

// A block's printed place and size: the offset of its first cell from the grid's first cell,
// and its extent.
struct SheetPrintedSize {
    int x = 0, y = 0, width = 0, height = 0;
};

// The print factors of the rows and columns up to the block's last, computed once for a
// drawing or a measure (each one lays the row's or column's cells out on the view).
class SheetPrintFactors {
public:
    SheetPrintFactors(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control);
    double row(int index) { return factor(index, true); }
    double column(int index) { return factor(index, false); }
    // The printed place and size of the block.
    SheetPrintedSize printedSize(const CellBlock& block);

private:
    double factor(int index, bool rows);
    SheetRegion& sheet_;
    DocumentView* view_;
    const SheetControlSizes& control_;
    std::vector<double> rows_, columns_;   // 0: not computed yet
};

// The print factor of one row (rows) or column.
double sheetPrintFactor(SheetRegion& sheet, DocumentView* view, int index, bool rows);

// The sheet's printed extent: the used range's printed size, with the border plus the header
// width and height, and twice the top margin.  The sheet's width, height and ascent (= height)
// take the values, as does `out`.
void measureSheetForPrint(SheetRegion& sheet, DocumentView& view, const SheetControlSizes& control,
                          ExtentRecord& out);

// Paints the used range of the sheet with its top-left corner at (x, y) in document units.
void printSheetGrid(SheetRegion& sheet, DocumentView& view, const SheetControlSizes& control, int x, int y);
