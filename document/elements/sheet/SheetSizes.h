#pragma once
// SheetSizes: a spreadsheet's row heights and column widths between its model's store (sheet
// units) and the grid control (pixels of the active view), and the refresh of a block's cells.
// A light handle over the sheet it is made for (SheetRegion::sheetSizes()), borrowed for the
// handle's short life; the sizes themselves are the model's and the control's.

#include "document/elements/sheet/SheetCell.h"

class SheetRegion;

class SheetSizes {
public:
    explicit SheetSizes(SheetRegion& sheet) : sheet_(sheet) {}

    // Sizes are kept in sheet units: the control's pixels at the active view's zoom of 1.  A size
    // read from the control becomes size * zoom denominator / zoom numerator; a stored size goes
    // to the control as size * numerator / denominator (the view's drawing ratio).
    // Stores the row's height; -1 reads the control's height of the row back, in sheet units
    // (nothing stored when the control has no such row).
    void setRowHeight(int row, int height);
    void setColumnWidth(int column, int width);
    // The control's row height set, then read back into the store.
    void resizeRow(int row, int height);
    void resizeColumn(int column, int width);
    // Resizes the row when forced or when the control's row is lower; answers the height given.
    int growRowHeight(int row, int height, bool force);
    int growColumnWidth(int column, int width, bool force);
    // Every stored size, up to the control's counts, goes to the control (nothing without an
    // active view).  The store is not read back: it already holds these sizes.
    void applyRowHeights();
    void applyColumnWidths();
    // A row (column) inserted at `at` (step 1) or deleted there (step -1): the stored sizes from
    // there on move with their rows (columns), the new or freed place takes the default size,
    // and the control follows.
    void moveSizes(bool rows, int at, int step);
    // Refreshes every stored cell inside the block; the block's row and column shifts are the
    // re-typeset and fit flags.
    void refreshCellsInBlock(const CellBlock& block);
    // A length between sheet units and the active view's pixels (unchanged without a view).
    int toSheetUnits(int pixels);
    int toControlPixels(int sheetUnits);

private:
    SheetRegion& sheet_;
};
