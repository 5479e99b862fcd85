// SheetRegion: the row heights and column widths between the store (sheet units) and the grid
// control (pixels of the active view), and the refresh of a block's cells.
#include <algorithm>

#include "document/elements/sheet/SheetRegion.h"

// Converts row heights and column widths between the model's store and the grid control, scaling
// by the active view's zoom ratio. A resize sets the control first and then reads the accepted
// size back into the store; the apply methods push the stored sizes the other way. Without a view
// or with a non-positive ratio, a conversion returns its input unchanged. Both conversions
// multiply in 64 bits and truncate, so a round trip can lose a pixel: at zoom 3/2, 100 pixels
// become 66 units, which become 99 pixels.
int SheetRegion::toSheetUnits(int pixels) {
    DocumentView* view = activeView();
    if (!view || view->zoomNumerator() <= 0 || view->zoomDenominator() <= 0) return pixels;
    return int((long long)pixels * view->zoomDenominator() / view->zoomNumerator());
}

int SheetRegion::toControlPixels(int sheetUnits) {
    DocumentView* view = activeView();
    if (!view || view->zoomNumerator() <= 0 || view->zoomDenominator() <= 0) return sheetUnits;
    return int((long long)sheetUnits * view->zoomNumerator() / view->zoomDenominator());
}

void SheetRegion::setRowHeight(int row, int height) {
    if (height == -1) {
        int pixels = 0;
        // A failed query leaves the stored height as it was, since the -1 is only a request and
        // must not reach the store.
        if (!grid().rowHeight(row, pixels)) return;
        height = toSheetUnits(pixels);
    }
    model().storeRowHeight(row, height);
}

void SheetRegion::setColumnWidth(int column, int width) {
    if (width == -1) {
        int pixels = 0;
        if (!grid().columnWidth(column, pixels)) return;
        width = toSheetUnits(pixels);
    }
    model().storeColumnWidth(column, width);
}

void SheetRegion::resizeRow(int row, int height) {
    // The height is in control pixels. Reading it back stores what the control actually took; a
    // refused size leaves the store alone.
    if (grid().setRowHeight(row, height)) setRowHeight(row, -1);
}

void SheetRegion::resizeColumn(int column, int width) {
    if (grid().setColumnWidth(column, width)) setColumnWidth(column, -1);
}

int SheetRegion::growRowHeight(int row, int height, bool force) {
    int current = 0;
    // With force the current height isn't queried; otherwise an equal height causes no resize.
    if (force || (grid().rowHeight(row, current) && current < height)) resizeRow(row, height);
    return height;
}

int SheetRegion::growColumnWidth(int column, int width, bool force) {
    int current = 0;
    if (force || (grid().columnWidth(column, current) && current < width)) resizeColumn(column, width);
    return width;
}

void SheetRegion::applyRowHeights() {
    if (!activeView()) return;
    // Index 0 is the header, so a store with a count of 8 ends at row 7; an empty store gives -1
    // and the loop doesn't run.
    const int last = std::min(grid().rowCount(), model().rowHeights().count() - 1);
    for (int row = 1; row <= last; ++row) grid().setRowHeight(row, toControlPixels(model().rowHeights().at(row)));
}

void SheetRegion::applyColumnWidths() {
    if (!activeView()) return;
    const int last = std::min(grid().columnCount(), model().columnWidths().count() - 1);
    for (int column = 1; column <= last; ++column)
        grid().setColumnWidth(column, toControlPixels(model().columnWidths().at(column)));
}

void SheetRegion::moveSizes(bool rows, int at, int step) {
    const GrowableIntArray& sizes = rows ? model_.rowHeights() : model_.columnWidths();
    // The larger bound is used so that sizes stored beyond the control's count move too: 10
    // control rows and a store count of 13 give 12.
    const int last = std::max(rows ? grid().rowCount() : grid().columnCount(), sizes.count() - 1);
    if (at < 1 || at > last) return;
    model_.moveSizes(rows, at, step, last);
    // The control's sizes from the place on follow the store.
    for (int i = at; i <= last; ++i) {
        if (rows) grid().setRowHeight(i, toControlPixels(model_.storedSize(true, i)));
        else grid().setColumnWidth(i, toControlPixels(model_.storedSize(false, i)));
    }
}

void SheetRegion::refreshCellsInBlock(const CellBlock& block) {
    // Collected first: a refresh may change the store.
    std::vector<CellSlot> inside;
    model().forEachCell([&](const CellSlot& slot) {
        if (blockContains(block, slot.row, slot.column)) inside.push_back(slot);
    });
    for (const CellSlot& slot : inside)
        grid().refreshCell(slot.row, slot.column, block.rowShift != 0, block.columnShift != 0);
}
