// SheetGridStandIn: the active cell and the selected block a sheet without a grid control
// keeps for itself.
#include "document/elements/sheet/SheetGridControl.h"

#include "document/elements/sheet/SheetCell.h"

namespace {

// A corner that stands for a whole row or column: the grid's "all" and "header" marks.
bool coversWholeDimension(int v) { return v == -1 || v == -32767; }

}  // namespace

bool SheetGridStandIn::activePosition(int& row, int& column) const {
    row = state_.activeRow;
    column = state_.activeColumn;
    if (row > 0 && column > 0) return true;
    row = column = -1;
    return false;
}

bool SheetGridStandIn::selectedBlock(CellBlock& block) const {
    block = state_.selected;
    if (!state_.blockSelected) {
        int row = -1, column = -1;
        const bool active = activePosition(row, column);
        block = CellBlock{row, column, row, column};
        return active;
    }
    if (coversWholeDimension(block.firstRow) || coversWholeDimension(block.lastRow))
        block.firstRow = 1, block.lastRow = rowCount();
    if (coversWholeDimension(block.firstColumn) || coversWholeDimension(block.lastColumn))
        block.firstColumn = 1, block.lastColumn = columnCount();
    return true;
}

void SheetGridStandIn::selectBlock(const CellBlock& block) {
    if (blockIsUnset(block)) {
        state_.blockSelected = false;
        state_.selected = CellBlock{};
        return;
    }
    state_.activeRow = block.firstRow, state_.activeColumn = block.firstColumn;
    state_.blockSelected = block.firstRow != block.lastRow || block.firstColumn != block.lastColumn;
    state_.selected = state_.blockSelected ? block : CellBlock{};
}
