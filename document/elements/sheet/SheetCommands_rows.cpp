// SheetCommands: inserting and deleting rows and columns (the model moves the cells and their
// references; the element asks, clears, resizes and repaints), the size commands and the
// selection helpers.
#include <algorithm>
#include <string>

#include "document/elements/sheet/SheetCommands.h"

#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/sheet/SheetUndoGroup.h"
#include "document/tree/ElementEnvironment.h"
#include "platform/grid/grid.h"
#include "util/messages.h"

namespace {

constexpr int kQuestionYesNo = 4160;   // Yes and No, Yes the default
constexpr int kAnswerYes = 2;

// Builds a block that carries its own move: positive shifts go down or right, negative ones up or
// left.
CellBlock shifted(int r0, int c0, int r1, int c1, int rows, int columns) {
    CellBlock b{r0, c0, r1, c1};
    b.rowShift = rows, b.columnShift = columns;
    return b;
}

}  // namespace

// Passes -1 for all four corners, a position no cell has, since cells count from 1.
void SheetCommands::clearSelection() { sheet_.grid().selectBlock(CellBlock{-1, -1, -1, -1}); }

// ---- block moves -----------------------------------------------------------------------------------

void SheetCommands::moveBlock(const CellBlock& block) {
    const int dr = block.rowShift, dc = block.columnShift;
    sheet_.model().moveLines(block);
    // The repainted block covers both the places left and the places reached. Rows 3 to 7 moved
    // down by 1 repaint rows 3 to 8; moved up by 1, rows 2 to 7. A shift of 0 adds nothing.
    CellBlock seen = orderedBlock(block);
    if (dr < 1) seen.firstRow += dr;
    else seen.lastRow += dr;
    if (dc < 1) seen.firstColumn += dc;
    else seen.lastColumn += dc;
    refreshBlock(seen);
}

// ---- inserting and deleting ------------------------------------------------------------------------

std::string SheetCommands::lastRowQuestion(int row) {
    return "The cells of row " + std::to_string(row) +
           ", the last row of the spreadsheet, will be lost, and references to them will become ~REF.\n"
           "Insert the row?";
}

std::string SheetCommands::lastColumnQuestion(int column) {
    return "The cells of column " + columnLetters(column) +
           ", the last column of the spreadsheet, will be lost, and references to them will become ~REF.\n"
           "Insert the column?";
}

// When the used area reaches the grid's last row, the row falls off the grid: only after a Yes.
bool SheetCommands::insertRow(int a) {
    const int rows = sheet_.grid().rowCount(), columns = sheet_.grid().columnCount();
    int ur = 0, uc = 0;
    sheet_.model().usedExtent(ur, uc);
    // Below the used area there is nothing to move, so the insertion is refused.
    if (a < 1 || ur < a) return false;
    // The question comes before the undo step, so any answer but Yes leaves both the sheet and the
    // undo list alone.
    if (ur >= rows && askQuestion(lastRowQuestion(rows).c_str(), kQuestionYesNo) != kAnswerYes) return false;
    SheetUndoStep step(sheet_, "Insert Row");
    if (ur >= rows) {
        // The -1 stands for the whole row. References to the last row are invalidated and its
        // cells removed before the move, so no content is pushed past the grid's edge.
        sheet_.model().invalidateReferencesTo(rows, -1);
        clearBlock(CellBlock{rows, 1, rows, columns}, true, true);
    }
    // With a = 3 and 7 used rows, rows 3 to 7 move to 4 to 8 and row 3 is left free.
    moveBlock(shifted(a, 1, ur, uc, 1, 0));
    // The row sizes move with the cells, so each row keeps its height at its new place.
    sheet_.sheetSizes().moveSizes(true, a, 1);
    sheet_.grid().repaint();
    return true;
}

// The same steps as insertRow with the axes exchanged: the last column is given up only after a
// Yes, then columns a to uc move right by one.
bool SheetCommands::insertColumn(int a) {
    const int rows = sheet_.grid().rowCount(), columns = sheet_.grid().columnCount();
    int ur = 0, uc = 0;
    sheet_.model().usedExtent(ur, uc);
    if (a < 1 || uc < a) return false;
    if (uc >= columns && askQuestion(lastColumnQuestion(columns).c_str(), kQuestionYesNo) != kAnswerYes)
        return false;
    SheetUndoStep step(sheet_, "Insert Column");
    if (uc >= columns) {
        sheet_.model().invalidateReferencesTo(-1, columns);
        clearBlock(CellBlock{1, columns, rows, columns}, true, true);
    }
    moveBlock(shifted(1, a, ur, uc, 0, 1));
    sheet_.sheetSizes().moveSizes(false, a, 1);
    sheet_.grid().repaint();
    return true;
}

bool SheetCommands::insertRowAtCaret() {
    int row = -1, column = -1;
    return sheet_.grid().activePosition(row, column) && insertRow(row);
}

bool SheetCommands::insertColumnAtCaret() {
    int row = -1, column = -1;
    return sheet_.grid().activePosition(row, column) && insertColumn(column);
}

// Opens no undo step of its own; deleteSelectedRows opens one around all its calls.
bool SheetCommands::deleteRow(int a) {
    if (a < 1) return false;
    // References to the row are invalidated while the rows below still have their old numbers.
    // After the move, number a belongs to the next row, whose references must survive.
    sheet_.model().invalidateReferencesTo(a, -1);
    clearRow(a, true);
    sheet_.sheetSizes().moveSizes(true, a, -1);
    int ur = 0, uc = 0;
    // The extent is read after clearRow, which recomputes the used area, so it no longer counts
    // the deleted row's cells.
    sheet_.model().usedExtent(ur, uc);
    // Nothing used is left at or below the row, so there is nothing to move up. Otherwise, with a
    // = 4 and 9 used rows, rows 5 to 9 move to 4 to 8.
    if (ur < a) return true;
    moveBlock(shifted(a + 1, 1, ur, uc, -1, 0));
    sheet_.grid().repaint();
    return true;
}

bool SheetCommands::deleteColumn(int a) {
    if (a < 1) return false;
    // The order is that of deleteRow: invalidate the references, clear, move the sizes, then read
    // the new extent and move the columns to the right of a.
    sheet_.model().invalidateReferencesTo(-1, a);
    clearColumn(a, true);
    sheet_.sheetSizes().moveSizes(false, a, -1);
    int ur = 0, uc = 0;
    sheet_.model().usedExtent(ur, uc);
    if (uc < a) return true;
    moveBlock(shifted(1, a + 1, ur, uc, 0, -1));
    sheet_.grid().repaint();
    return true;
}

bool SheetCommands::deleteSelectedRows() {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    b = orderedBlock(b);
    SheetUndoStep step(sheet_, "Delete Row");
    // The same number is deleted each time, because the following rows move up into it: for rows 3
    // to 5, deleteRow(3) runs three times. Counting upwards would skip rows.
    for (int n = b.lastRow - b.firstRow + 1; n > 0; --n) deleteRow(b.firstRow);
    // The selected rows are gone, so the selection shrinks to the block's first cell.
    selectBlockStart();
    return true;
}

bool SheetCommands::deleteSelectedColumns() {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    b = orderedBlock(b);
    SheetUndoStep step(sheet_, "Delete Column");
    // As with rows, the columns to the right close up after each deletion, so the first column's
    // number stays the one to delete.
    for (int n = b.lastColumn - b.firstColumn + 1; n > 0; --n) deleteColumn(b.firstColumn);
    selectBlockStart();
    return true;
}

// ---- sizes ---------------------------------------------------------------------------------------------

bool SheetCommands::rowHeightCommand() {
    int row = -1, column = -1;
    CellBlock b;
    // The active cell's row supplies the height the dialog starts with; the answer is applied to
    // every row of the selected block.
    if (!sheet_.grid().activePosition(row, column) || !sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    int height = 0;
    // The dialog shows and answers sheet units; the control takes pixels of the view.
    const int current = sheet_.sheetSizes().toSheetUnits(sheet_.grid().rowHeightOr(row, sheet_.model().rowHeights().at(row)));
    // Without dialogs, or when the dialog is not confirmed, the method ends before an undo step is
    // opened.
    if (!sheet_.dialogs() || !sheet_.dialogs()->askRowHeight(current, height)) return false;
    b = orderedBlock(b);
    SheetUndoStep step(sheet_, "Set Row Height");
    sheet_.grid().redrawOff();
    for (int r = b.firstRow; r <= b.lastRow; ++r) {
        sheet_.grid().setRowHeight(r, sheet_.sheetSizes().toControlPixels(height));
        // The height is read back from the control rather than taken from the answer, so the model
        // stores what the control really shows, including any rounding to pixels.
        sheet_.model().storeRowHeight(r, sheet_.sheetSizes().toSheetUnits(sheet_.grid().rowHeightOr(r, sheet_.model().rowHeights().at(r))));
    }
    sheet_.grid().redrawOn();
    return true;
}

bool SheetCommands::columnWidthCommand() {
    int row = -1, column = -1;
    CellBlock b;
    if (!sheet_.grid().activePosition(row, column) || !sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    int width = 0;
    // As in rowHeightCommand, the current width is converted to sheet units for the dialog, and
    // the answer back to pixels below.
    const int current = sheet_.sheetSizes().toSheetUnits(sheet_.grid().columnWidthOr(column, sheet_.model().columnWidths().at(column)));
    if (!sheet_.dialogs() || !sheet_.dialogs()->askColumnWidth(current, width)) return false;
    b = orderedBlock(b);
    SheetUndoStep step(sheet_, "Set Column Width");
    sheet_.grid().redrawOff();
    for (int c = b.firstColumn; c <= b.lastColumn; ++c) {
        sheet_.grid().setColumnWidth(c, sheet_.sheetSizes().toControlPixels(width));
        // Stores the width the control answers after the change, for the same reason as with row
        // heights.
        sheet_.model().storeColumnWidth(c, sheet_.sheetSizes().toSheetUnits(sheet_.grid().columnWidthOr(c, sheet_.model().columnWidths().at(c))));
    }
    sheet_.grid().redrawOn();
    return true;
}

bool SheetCommands::fitToCells(bool all) {
    CellBlock b;
    if (all) {
        // Brings the used area up to date first, so the size is fitted to the cells in use now.
        sheet_.model().recomputeUsedArea();
        int rows = 0, columns = 0;
        sheet_.model().usedExtent(rows, columns);
        b = CellBlock{1, 1, rows, columns};
    } else if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) {
        return false;
    }
    b = orderedBlock(b);
    // The control's sizes; the stored ones where it answers none.
    auto shownWidth = [this](int c) { return sheet_.grid().columnWidthOr(c, sheet_.model().columnWidths().at(c)); };
    auto shownHeight = [this](int r) { return sheet_.grid().rowHeightOr(r, sheet_.model().rowHeights().at(r)); };
    // Row 0 and column 0 lie outside the cells, which count from 1, but always take up room. The
    // loops start at 1 so as not to add them twice. The sums are long long so that many large
    // sizes cannot overflow before the cap below.
    long long width = shownWidth(0), height = shownHeight(0);
    for (int c = std::max(b.firstColumn, 1); c <= b.lastColumn; ++c) width += shownWidth(c);
    for (int r = std::max(b.firstRow, 1); r <= b.lastRow; ++r) height += shownHeight(r);
    // Leaves room for a handle on both sides: a handle size of 6 gives a margin of 15.
    const int margin = 2 * sheet_.handleSize() + 3;
    // The cap is applied before the casts to 32 bits in setSize.
    width = std::min<long long>(width + margin, SheetRegion::MAX_DISPLAY_SIZE);
    height = std::min<long long>(height + margin, SheetRegion::MAX_DISPLAY_SIZE);
    sheet_.setSize(StoredSize{std::int32_t(width), std::int32_t(height), std::int32_t(height)});
    markNeedsLayout(sheet_);
    return true;
}

// ---- selection ----------------------------------------------------------------------------------------

void SheetCommands::selectToEnd(bool inRow, bool extend) {
    int row = -1, column = -1;
    if (!sheet_.grid().activePosition(row, column)) return;
    // Within a row only the column changes; in the other case usedExtent replaces both values,
    // giving the last cell of the used area.
    int targetRow = row, targetColumn = 0;
    if (inRow) {
        targetColumn = sheet_.model().lastUsedColumnInRow(row);
    } else {
        sheet_.model().recomputeUsedArea();
        sheet_.model().usedExtent(targetRow, targetColumn);
    }
    // Extending keeps the active cell as one corner. The end may lie before it, so this block's
    // corners are not always in order.
    if (extend) sheet_.grid().selectBlock(CellBlock{row, column, targetRow, targetColumn});
    else sheet_.grid().selectBlock(CellBlock{targetRow, targetColumn, targetRow, targetColumn});
}

void SheetCommands::selectBlockStart() {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return;
    b = orderedBlock(b);
    sheet_.grid().selectBlock(CellBlock{b.firstRow, b.firstColumn, b.firstRow, b.firstColumn});
}

// Accepts corners in any order and cuts the block to the grid. moveBlock relies on this, as its
// widened block can reach one line past the last row or column.
void SheetCommands::refreshBlock(const CellBlock& block) {
    if (blockIsUnset(block)) return;
    const CellBlock b = orderedBlock(block);
    for (int c = std::max(b.firstColumn, 1); c <= std::min(b.lastColumn, sheet_.grid().columnCount()); ++c)
        for (int r = std::max(b.firstRow, 1); r <= std::min(b.lastRow, sheet_.grid().rowCount()); ++r)
            sheet_.grid().refreshCell(r, c, false, true);
}
