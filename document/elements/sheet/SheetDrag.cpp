// SheetDrag: dragging a selected block of cells and dropping blocks on the sheet.
//
// A press on the selected block's outer border (within 4 pixels inside it) starts a drag through
// the worksheet window, which copies the sheet's block into the drag data and runs the drag.  A
// drop on a sheet is taken in two steps from the grid: the dragged fragment is offered to the
// sheet, then the drop itself opens the undo group "Drag and Drop" with the sheet as it was,
// clears the source block when the move started on this very sheet, makes the drop's cell the
// active one and hands the drop to the window, which pastes the fragment there (the sheet's
// paste).  A paste that starts an evaluation run leaves the group to the run's end; any other
// drop closes it when it returns, so that one undo gives back the sheet as it was before.
#include "document/elements/sheet/SheetDrag.h"

#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/WorksheetFragment.h"

bool SheetDrag::isOnSelectionBorder(int x, int y) const {
    CellBlock block;
    int row = -1, column = -1;
    ElementRect rect;
    if (!sheet_.grid().selectedBlock(block) || blockIsUnset(block) || !sheet_.grid().cellFromPoint(x, y, row, column)) return false;
    const CellBlock b = orderedBlock(block);
    if (!blockContains(b, row, column) || !sheet_.grid().cellRectangle(row, column, rect)) return false;
    const int right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
    auto near = [](int distance) { return distance >= 0 && distance <= kBorderBand; };
    // Grid lines count to the cell left of and above them, so a point one past the last pixel
    // still lies on that cell.
    auto nearFar = [](int distance) { return distance >= -1 && distance <= kBorderBand; };
    return (column == b.firstColumn && near(x - rect.x)) || (column == b.lastColumn && nearFar(right - x)) ||
           (row == b.firstRow && near(y - rect.y)) || (row == b.lastRow && nearFar(bottom - y));
}

bool SheetDrag::startDrag(bool copy) {
    ElementWindow* window = worksheetWindowOf(sheet_);
    if (!window) return false;
    dragSource_ = true;
    WindowDrag* drag = window->drag();
    const bool taken = drag && drag->startDrag(copy);
    dragSource_ = false;
    return taken;
}

bool SheetDrag::takeDraggedFragment() {
    ElementWindow* window = worksheetWindowOf(sheet_);
    if (!window) return false;
    WindowDrag* drag = window->drag();
    if (!drag) return false;
    drag->bringToTop();
    WorksheetFragment* dragged = drag->dragData();
    return dragged && sheet_.takeFragment(dragged);
}

bool SheetDrag::dropBlock(int x, int y, int row, int column, bool move) {
    // Without the window's drag nothing can be dropped: the block stays where it is.
    WindowDrag* drag = dragOf(worksheetWindowOf(sheet_));
    if (!drag) return false;
    dropping_ = true;
    CellBlock source;
    const bool selected = sheet_.grid().selectedBlock(source);
    if (!group_.isOpen()) group_.open("Drag and Drop");
    if (move && dragSource_ && selected) sheet_.editing().clearBlock(source, false, true);
    sheet_.grid().selectBlock(CellBlock{row, column, row, column});
    // The drop's point in the window: the control sits at its child window's place there.
    std::int32_t left = 0, top = 0;
    if (ChildWindow* child = sheet_.childWindow()) child->getPos(left, top);
    const bool dropped = drag->dropAt(x + left, y + top, move ? 1 : 2);
    sheet_.caretArrived();
    dropping_ = false;
    // A paste that started a run leaves the group to the run's end; otherwise it ends here.
    if (!sheet_.evaluation().evaluationRunning()) group_.close();
    return dropped;
}
