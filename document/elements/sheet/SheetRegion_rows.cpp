// SheetRegion: inserting and deleting rows and columns (the model moves the cells and their
// references; the element asks, clears, resizes and repaints), the size commands and the
// selection helpers.
#include <algorithm>
#include <string>

#include "document/elements/sheet/SheetRegion.h"
#include "document/tree/ElementEnvironment.h"
#include "platform/grid/grid.h"
#include "util/messages.h"

namespace {

constexpr int kQuestionYesNo = 4160;   // Yes and No, Yes the default
constexpr int kAnswerYes = 2;

// The corners are inclusive. A positive shift moves the lines down or right, a negative one up or
// left.
CellBlock shifted(int r0, int c0, int r1, int c1, int rows, int columns) {
    CellBlock b{r0, c0, r1, c1};
    b.rowShift = rows, b.columnShift = columns;
    return b;
}

}  // namespace

CellBlock SheetRegion::orderedBlock(const CellBlock& b) {
    CellBlock o = b;
    // Both results are taken from b, not from o, so the max still sees the corner that the min may
    // just have replaced. A block selected upwards, rows 5 to 2, becomes rows 2 to 5; the shifts
    // are copied as they are.
    o.firstRow = std::min(b.firstRow, b.lastRow), o.lastRow = std::max(b.firstRow, b.lastRow);
    o.firstColumn = std::min(b.firstColumn, b.lastColumn), o.lastColumn = std::max(b.firstColumn, b.lastColumn);
    return o;
}

// ---- block moves -----------------------------------------------------------------------------------

void SheetRegion::moveBlock(const CellBlock& block) {
    const int dr = block.rowShift, dc = block.columnShift;
    model_.moveLines(block);
    // The area to refresh covers where the cells were and where they went. Rows 3 to 10 moved down
    // by 1 refresh rows 3 to 11; rows 4 to 10 moved up by 1 refresh rows 3 to 10. A shift of 0
    // widens nothing.
    CellBlock seen = orderedBlock(block);
    if (dr < 1) seen.firstRow += dr;
    else seen.lastRow += dr;
    if (dc < 1) seen.firstColumn += dc;
    else seen.lastColumn += dc;
    refreshBlock(seen);
}

// ---- inserting and deleting ------------------------------------------------------------------------

std::string SheetRegion::lastRowQuestion(int row) {
    return "The cells of row " + std::to_string(row) +
           ", the last row of the spreadsheet, will be lost, and references to them will become ~REF.\n"
           "Insert the row?";
}

std::string SheetRegion::lastColumnQuestion(int column) {
    return "The cells of column " + columnLetters(column) +
           ", the last column of the spreadsheet, will be lost, and references to them will become ~REF.\n"
           "Insert the column?";
}

// When the used area reaches the grid's last row, the row falls off the grid: only after a Yes.
bool SheetRegion::insertRow(int a) {
    const int rows = grid().rowCount(), columns = grid().columnCount();
    int ur = 0, uc = 0;
    model().usedExtent(ur, uc);
    // A row below the used area is refused, since no cells would have to move.
    if (a < 1 || ur < a) return false;
    if (ur >= rows) {
        // The question comes before the first change, so any answer but Yes leaves the sheet as it
        // was.
        if (askQuestion(lastRowQuestion(rows).c_str(), kQuestionYesNo) != kAnswerYes) return false;
        // References to the lost row are invalidated before the move, while its number still means
        // the cells that are about to go. The -1 names no column, so the whole row is meant.
        model().invalidateReferencesTo(rows, -1);
        clearBlock(CellBlock{rows, 1, rows, columns}, true, true);
    }
    // With a used area of 10 rows, inserting at row 3 moves rows 3 to 10 down by one and leaves
    // row 3 free; moveSizes then moves the heights from the same row on.
    moveBlock(shifted(a, 1, ur, uc, 1, 0));
    moveSizes(true, a, 1);
    grid().repaint();
    return true;
}

bool SheetRegion::insertColumn(int a) {
    const int rows = grid().rowCount(), columns = grid().columnCount();
    int ur = 0, uc = 0;
    model().usedExtent(ur, uc);
    if (a < 1 || uc < a) return false;
    // The same steps as in insertRow with the axes exchanged: ask, invalidate, clear, then move.
    // With 5 used rows and 4 used columns, inserting at column 2 moves the block from row 1,
    // column 2 to row 5, column 4 one to the right.
    if (uc >= columns) {
        if (askQuestion(lastColumnQuestion(columns).c_str(), kQuestionYesNo) != kAnswerYes) return false;
        model().invalidateReferencesTo(-1, columns);
        clearBlock(CellBlock{1, columns, rows, columns}, true, true);
    }
    moveBlock(shifted(1, a, ur, uc, 0, 1));
    moveSizes(false, a, 1);
    grid().repaint();
    return true;
}

bool SheetRegion::insertRowAtCaret() {
    int row = -1, column = -1;
    return grid().activePosition(row, column) && insertRow(row);
}

bool SheetRegion::insertColumnAtCaret() {
    int row = -1, column = -1;
    return grid().activePosition(row, column) && insertColumn(column);
}

bool SheetRegion::deleteRow(int a) {
    if (a < 1) return false;
    // This has to come before the move: afterwards row a holds the cells that were in row a + 1,
    // and their references would be hit instead.
    model().invalidateReferencesTo(a, -1);
    clearRow(a, true);
    moveSizes(true, a, -1);
    int ur = 0, uc = 0;
    model().usedExtent(ur, uc);
    // The extent is read after the clearing. When it ends above row a nothing has to move up, and
    // the deletion still counts as done; the sizes have moved by then in either case.
    if (ur < a) return true;
    moveBlock(shifted(a + 1, 1, ur, uc, -1, 0));
    grid().repaint();
    return true;
}

bool SheetRegion::deleteColumn(int a) {
    if (a < 1) return false;
    // As in deleteRow, the references go first, while the number still means the deleted column.
    // Deleting column 2 of 6 then moves columns 3 to 6 one to the left.
    model().invalidateReferencesTo(-1, a);
    clearColumn(a, true);
    moveSizes(false, a, -1);
    int ur = 0, uc = 0;
    model().usedExtent(ur, uc);
    if (uc < a) return true;
    moveBlock(shifted(1, a + 1, ur, uc, 0, -1));
    grid().repaint();
    return true;
}

bool SheetRegion::deleteSelectedRows() {
    CellBlock b;
    if (!grid().selectedBlock(b) || blockIsUnset(b)) return false;
    b = orderedBlock(b);
    // Each deletion pulls the following rows up, so the same row number is deleted again and
    // again: for rows 3 to 5, row 3 three times. The block must be ordered first, as one selected
    // upwards would give a count below 1 and delete nothing.
    for (int n = b.lastRow - b.firstRow + 1; n > 0; --n) deleteRow(b.firstRow);
    selectBlockStart();
    return true;
}

bool SheetRegion::deleteSelectedColumns() {
    CellBlock b;
    if (!grid().selectedBlock(b) || blockIsUnset(b)) return false;
    b = orderedBlock(b);
    for (int n = b.lastColumn - b.firstColumn + 1; n > 0; --n) deleteColumn(b.firstColumn);
    selectBlockStart();
    return true;
}

// ---- sizes ---------------------------------------------------------------------------------------------

bool SheetRegion::rowHeightCommand() {
    int row = -1, column = -1;
    CellBlock b;
    if (!grid().activePosition(row, column) || !grid().selectedBlock(b) || blockIsUnset(b)) return false;
    int height = 0;
    // The dialog shows and answers sheet units; the control takes pixels of the view.
    const int current = toSheetUnits(grid().rowHeightOr(row, model_.rowHeights().at(row)));
    // The active row only supplies the height the dialog starts with; the answer goes to every row
    // of the selected block. Without dialogs, or when the dialog is declined, the method leaves
    // before redrawing is switched off.
    if (!dialogs_ || !dialogs_->askRowHeight(current, height)) return false;
    b = orderedBlock(b);
    grid().redrawOff();
    for (int r = b.firstRow; r <= b.lastRow; ++r) {
        grid().setRowHeight(r, toControlPixels(height));
        // The height is read back from the control rather than stored as asked, so the model keeps
        // what the control really took, rounding to pixels included.
        model().storeRowHeight(r, toSheetUnits(grid().rowHeightOr(r, model_.rowHeights().at(r))));
    }
    grid().redrawOn();
    return true;
}

bool SheetRegion::columnWidthCommand() {
    int row = -1, column = -1;
    CellBlock b;
    if (!grid().activePosition(row, column) || !grid().selectedBlock(b) || blockIsUnset(b)) return false;
    int width = 0;
    const int current = toSheetUnits(grid().columnWidthOr(column, model_.columnWidths().at(column)));
    if (!dialogs_ || !dialogs_->askColumnWidth(current, width)) return false;
    b = orderedBlock(b);
    // Nothing returns between here and redrawOn, so redrawing cannot stay switched off; a new
    // early exit in the loop would have to switch it on again.
    grid().redrawOff();
    for (int c = b.firstColumn; c <= b.lastColumn; ++c) {
        grid().setColumnWidth(c, toControlPixels(width));
        model().storeColumnWidth(c, toSheetUnits(grid().columnWidthOr(c, model_.columnWidths().at(c))));
    }
    grid().redrawOn();
    return true;
}

bool SheetRegion::fitToCells(bool all) {
    CellBlock b;
    if (all) {
        model().recomputeUsedArea();
        int rows = 0, columns = 0;
        model().usedExtent(rows, columns);
        b = CellBlock{1, 1, rows, columns};
    } else if (!grid().selectedBlock(b) || blockIsUnset(b)) {
        return false;
    }
    b = orderedBlock(b);
    // The control's sizes; the stored ones where it answers none.
    auto shownWidth = [this](int c) { return grid().columnWidthOr(c, model_.columnWidths().at(c)); };
    auto shownHeight = [this](int r) { return grid().rowHeightOr(r, model_.rowHeights().at(r)); };
    long long width = shownWidth(0), height = shownHeight(0);
    for (int c = std::max(b.firstColumn, 1); c <= b.lastColumn; ++c) width += shownWidth(c);
    for (int r = std::max(b.firstRow, 1); r <= b.lastRow; ++r) height += shownHeight(r);
    // Room for a handle on both sides and 3 more: a handle size of 6 gives 15.
    const int margin = 2 * handleSize() + 3;
    width = std::min<long long>(width + margin, MAX_DISPLAY_SIZE);
    height = std::min<long long>(height + margin, MAX_DISPLAY_SIZE);
    setSize(StoredSize{std::int32_t(width), std::int32_t(height), std::int32_t(height)});
    markNeedsLayout();
    return true;
}

// ---- selection ----------------------------------------------------------------------------------------

void SheetRegion::selectToEnd(bool inRow, bool extend) {
    int row = -1, column = -1;
    if (!grid().activePosition(row, column)) return;
    int targetRow = row, targetColumn = 0;
    if (inRow) {
        targetColumn = model().lastUsedColumnInRow(row);
    } else {
        model().recomputeUsedArea();
        model().usedExtent(targetRow, targetColumn);
    }
    // The target can lie above or left of the active cell, for instance when that cell is below
    // the used area; the block is then passed with its corners reversed.
    if (extend) grid().selectBlock(CellBlock{row, column, targetRow, targetColumn});
    else grid().selectBlock(CellBlock{targetRow, targetColumn, targetRow, targetColumn});
}

void SheetRegion::selectBlockStart() {
    CellBlock b;
    if (!grid().selectedBlock(b) || blockIsUnset(b)) return;
    b = orderedBlock(b);
    grid().selectBlock(CellBlock{b.firstRow, b.firstColumn, b.firstRow, b.firstColumn});
}

void SheetRegion::refreshBlock(const CellBlock& block) {
    if (blockIsUnset(block)) return;
    const CellBlock b = orderedBlock(block);
    for (int c = std::max(b.firstColumn, 1); c <= std::min(b.lastColumn, grid().columnCount()); ++c)
        for (int r = std::max(b.firstRow, 1); r <= std::min(b.lastRow, grid().rowCount()); ++r)
            grid().refreshCell(r, c, false, true);
}

// ---- the input line ---------------------------------------------------------------------------------------

std::string SheetRegion::inputLineText() {
    SheetCell* c = activeCell(true);
    return c ? c->inputText() : std::string();
}

void SheetRegion::showCellInInputLine() {
    if (WindowBars* bars = barsOf(worksheetWindow())) bars->showContextBar(kInputLineBar, this);
}

bool SheetRegion::inputLineChanged(const std::string& text) {
    int row = -1, column = -1;
    if (!grid().activePosition(row, column)) return false;
    // The cell and its content are made before the texts are compared, so they exist afterwards
    // even when the text turns out to be unchanged and the answer is false.
    SheetCell* c = model().cell(row, column, false);
    if (!c || !cellContent(row, column, false) || c->inputText() == text) return false;
    c->setInputText(text);
    // Only the first edit marks and refreshes the cell. While it stays marked, further edits just
    // replace the input text.
    if (!c->testFlags(SheetCell::kChanged)) {
        c->setFlags(SheetCell::kChanged);
        grid().refreshCell(row, column, false, false);
    }
    return true;
}
