#pragma once
// SheetDrag: dragging a spreadsheet's selected block of cells and dropping blocks on it
// (SheetDrag.cpp tells the steps).  The sheet holds its drag by value; the drag borrows the
// sheet for its whole life and keeps what a drag in progress needs: whether it started here,
// whether a drop is being taken, and the drop's undo group.

#include "document/elements/sheet/SheetUndoGroup.h"

class SheetRegion;

class SheetDrag {
public:
    explicit SheetDrag(SheetRegion& sheet) : sheet_(sheet), group_(sheet) {}
    SheetDrag(const SheetDrag&) = delete;
    SheetDrag& operator=(const SheetDrag&) = delete;

    // How near the selected block's outer border (in pixels, inside it) a press starts a drag.
    static constexpr int kBorderBand = 4;
    // Whether the point of the control lies on a cell of the selected block within kBorderBand
    // pixels of the block's outer border.
    bool isOnSelectionBorder(int x, int y) const;
    // Drags the selected block through the worksheet window (copy: Ctrl held); true when a
    // target took it.  False without a window.
    bool startDrag(bool copy);
    // The window comes to the top; the fragment the drag carries is offered to the sheet.
    bool takeDraggedFragment();
    // A block dropped at a point of the control over the cell (row, column): one undo group
    // "Drag and Drop" holds the sheet before the drop; a move that started on this sheet clears
    // the source block; the window pastes the dragged fragment at the cell.  The group closes
    // when the drop returns, or at the end of the evaluation run the paste started.
    bool dropBlock(int x, int y, int row, int column, bool move);
    bool isDragSource() const { return dragSource_; }
    bool isDropping() const { return dropping_; }
    bool dragGroupOpen() const { return group_.isOpen(); }
    // The drop's group ends (the run its paste started ended), or is dropped (the sheet goes).
    void closeGroup() { group_.close(); }
    void dropGroup() { group_.drop(); }

private:
    SheetRegion& sheet_;
    SheetUndoGroup group_;
    bool dragSource_ = false;   // a drag started on this sheet runs
    bool dropping_ = false;     // a block is being dropped on this sheet
};
