// SheetSizes: the row heights and column widths between the store (sheet units) and the grid
// control (pixels of the active view), and the refresh of a block's cells.
#include "document/elements/sheet/SheetSizes.h"

#include <algorithm>

#include "document/elements/sheet/SheetRegion.h"

// Moves row heights and column widths between the sheet's model and its grid control, holding only
// a reference to the sheet and no sizes of its own. Explicit sizes go straight to the store, while
// resizing and growing work in control pixels and store the result read back. Applying and moving
// sizes run from store to control, converting each one by the view's zoom. The division truncates:
// at zoom 1/2, 25 pixels become 50 units, but 51 units also become 25 pixels.
int SheetSizes::toSheetUnits(int pixels) {
    DocumentView* view = activeViewOf(sheet_);
    if (!view || view->zoomNumerator() <= 0 || view->zoomDenominator() <= 0) return pixels;
    return int((long long)pixels * view->zoomDenominator() / view->zoomNumerator());
}

int SheetSizes::toControlPixels(int sheetUnits) {
    DocumentView* view = activeViewOf(sheet_);
    if (!view || view->zoomNumerator() <= 0 || view->zoomDenominator() <= 0) return sheetUnits;
    return int((long long)sheetUnits * view->zoomNumerator() / view->zoomDenominator());
}

void SheetSizes::setRowHeight(int row, int height) {
    // Any other value is taken as sheet units and stored without conversion, and the control is
    // not touched.
    if (height == -1) {
        int pixels = 0;
        if (!sheet_.grid().rowHeight(row, pixels)) return;
        height = toSheetUnits(pixels);
    }
    sheet_.model().storeRowHeight(row, height);
}

void SheetSizes::setColumnWidth(int column, int width) {
    if (width == -1) {
        int pixels = 0;
        if (!sheet_.grid().columnWidth(column, pixels)) return;
        width = toSheetUnits(pixels);
    }
    sheet_.model().storeColumnWidth(column, width);
}

void SheetSizes::resizeRow(int row, int height) {
    // The read-back must follow the set, because it asks the control for the height that is now in
    // force.
    if (sheet_.grid().setRowHeight(row, height)) setRowHeight(row, -1);
}

void SheetSizes::resizeColumn(int column, int width) {
    if (sheet_.grid().setColumnWidth(column, width)) setColumnWidth(column, -1);
}

int SheetSizes::growRowHeight(int row, int height, bool force) {
    int current = 0;
    // A row at 20 pixels asked for 18 keeps its height, yet the caller still gets 18 back; only
    // force can shrink it.
    if (force || (sheet_.grid().rowHeight(row, current) && current < height)) resizeRow(row, height);
    return height;
}

int SheetSizes::growColumnWidth(int column, int width, bool force) {
    int current = 0;
    if (force || (sheet_.grid().columnWidth(column, current) && current < width)) resizeColumn(column, width);
    return width;
}

void SheetSizes::applyRowHeights() {
    // Without a view the conversion would hand sheet units to the control as if they were pixels.
    if (!activeViewOf(sheet_)) return;
    const int last = std::min(sheet_.grid().rowCount(), sheet_.model().rowHeights().count() - 1);
    for (int row = 1; row <= last; ++row) sheet_.grid().setRowHeight(row, toControlPixels(sheet_.model().rowHeights().at(row)));
}

void SheetSizes::applyColumnWidths() {
    if (!activeViewOf(sheet_)) return;
    const int last = std::min(sheet_.grid().columnCount(), sheet_.model().columnWidths().count() - 1);
    for (int column = 1; column <= last; ++column)
        sheet_.grid().setColumnWidth(column, toControlPixels(sheet_.model().columnWidths().at(column)));
}

void SheetSizes::moveSizes(bool rows, int at, int step) {
    const GrowableIntArray& sizes = rows ? sheet_.model().rowHeights() : sheet_.model().columnWidths();
    const int last = std::max(rows ? sheet_.grid().rowCount() : sheet_.grid().columnCount(), sizes.count() - 1);
    // Place 0 is the header and never moves; a place past both the control and the store has
    // nothing to move.
    if (at < 1 || at > last) return;
    // The store must move first, since the loop below reads the moved sizes back from it.
    sheet_.model().moveSizes(rows, at, step, last);
    // The control's sizes from the place on follow the store.
    for (int i = at; i <= last; ++i) {
        if (rows) sheet_.grid().setRowHeight(i, toControlPixels(sheet_.model().storedSize(true, i)));
        else sheet_.grid().setColumnWidth(i, toControlPixels(sheet_.model().storedSize(false, i)));
    }
}

void SheetSizes::refreshCellsInBlock(const CellBlock& block) {
    // Collected first: a refresh may change the store.
    std::vector<SheetModel::CellSlot> inside;
    sheet_.model().forEachCell([&](const SheetModel::CellSlot& slot) {
        if (blockContains(block, slot.row, slot.column)) inside.push_back(slot);
    });
    // The shifts serve only as flags here, so a shift of -2 counts the same as 1.
    for (const SheetModel::CellSlot& slot : inside)
        sheet_.grid().refreshCell(slot.row, slot.column, block.rowShift != 0, block.columnShift != 0);
}
